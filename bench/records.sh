#!/bin/sh
# The records over a school's years: a database of 10,000 learners x 11
# parts x 3 attempts (330,000 plays cloned from real plays), in SQLite and
# in a PostgreSQL server this script starts; wardround-report's views and
# exports, and the teacher's pages of a wardround-serve on it.
#   bench/records.sh BUILD_DIRECTORY RESULTS_FILE LOG_DIRECTORY [LEARNERS]
# Appends "NAME VALUE" lines to RESULTS_FILE (names records_<db>_...).
set -eu
build=$(cd "$1" && pwd)
results=$2
logs=$3
learners=${4:-10000}
bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")
report=$build/wardround/wardround-report
serve=$build/wardround/wardround-serve
work=$(mktemp -d "${TMPDIR:-/tmp}/wardround-records-XXXXXX")
chmod 755 "$work"  # the PostgreSQL server's user reaches its directory below
record() { echo "$1 $2" >>"$results"; }
ms() { awk -v s="$1" 'BEGIN { printf "%.1f", s * 1000 }'; }

as=""
[ "$(id -u)" -eq 0 ] && as="runuser -u postgres --"
pgbin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
server_pid=""
stop() {
  [ -z "$server_pid" ] || kill "$server_pid" 2>/dev/null || true
  [ -z "$pgbin" ] || $as "$pgbin/pg_ctl" -D "$work/pg/data" -m immediate -w stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM

# Median wall time (ms) and peak memory (MB) of a report: "MS MB".
measure() {
  runs=$1; shift
  "$build/bench_measure" "$runs" "$report" "$@" | awk '{ printf "%s %.1f\n", $1, $3 / 1024 }'
}

# Seconds, status and bytes of one teacher's page (the median of five),
# fetched signed in.
page_seconds() {
  for _ in 1 2 3 4 5; do
    curl -s -o /dev/null -b "$work/cookies" -w '%{time_total} %{http_code} %{size_download}\n' "$url$1"
  done | sort -n | sed -n 3p
}
server_rss_mb() { awk '/^VmRSS/ { printf "%.1f", $2 / 1024 }' "/proc/$server_pid/status"; }

measure_db() {
  name=$1 db=$2
  echo "bench: records in $name: generating $((learners * 33)) plays" >&2
  start=$(date +%s.%N)
  plays=$("$build/bench_records_db" "$db" "$learners")
  record "records_${name}_generate_s" "$(awk -v a="$start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.0f", b - a }')"
  record "records_${name}_plays" "$plays"
  set -- $(measure 5 --db "$db" --learner learner$((learners / 2)))
  record "records_${name}_learner_ms" "$1"
  set -- $(measure 3 --db "$db" --part 0 1)
  record "records_${name}_part_ms" "$1"
  set -- $(measure 3 --db "$db" --class)
  record "records_${name}_class_ms" "$1"
  record "records_${name}_class_mb" "$2"
  for export in csv xapi; do
    if [ $export = csv ]; then set -- $(measure 1 --db "$db" --class --csv); else set -- $(measure 1 --db "$db" --xapi); fi
    record "records_${name}_${export}_mb" "$2"
    record "records_${name}_${export}_plays_s" "$(awk -v n="$plays" -v ms="$1" 'BEGIN { printf "%.0f", n / (ms / 1000) }')"
  done

  echo "bench: records in $name: the teacher's pages" >&2
  "$serve" --hash-password <<EOP >"$work/teacher.hash" 2>/dev/null
bench horse battery
EOP
  chmod 600 "$work/teacher.hash"
  rm -rf "$work/data"
  "$serve" --cases "$root/cases" --data "$work/data" --db "$db" --listen 127.0.0.1:0 --open-class \
    --teacher-password-file "$work/teacher.hash" >"$logs/records_serve_$name.txt" 2>&1 &
  server_pid=$!
  url=""
  for _ in $(seq 100); do
    url=$(grep -o 'http://127.0.0.1:[0-9]*/' "$logs/records_serve_$name.txt" | head -n 1) && [ -n "$url" ] && break
    sleep 0.1
  done
  curl -s -o /dev/null -c "$work/cookies" -H "Origin: ${url%/}" --data 'password=bench+horse+battery' "${url}teacher/signin"
  : >"$logs/records_pages_$name.txt"
  before=$(server_rss_mb)
  worst=0
  for page in "teacher" "teacher?after=0.1..learner9000" "teacher/part?case=0&part=1" "teacher/learner?name=learner$((learners / 2))" \
      "teacher?from=2024-01-01&to=2024-01-07"; do
    set -- $(page_seconds "$page")
    t=$1
    echo "  $page: $(ms "$t") ms, status $2, $3 bytes" >>"$logs/records_pages_$name.txt"
    [ "$2" = 200 ] || t=999
    worst=$(awk -v a="$worst" -v b="$(ms "$t")" 'BEGIN { print (b > a ? b : a) }')
  done
  record "records_${name}_page_worst_ms" "$worst"
  record "records_${name}_server_kept_mb" "$(awk -v a="$before" -v b="$(server_rss_mb)" 'BEGIN { printf "%.1f", b - a }')"
  kill "$server_pid"
  wait "$server_pid" 2>/dev/null || true
  server_pid=""
}

# RECORDS_DATABASES=postgres (or sqlite) measures one alone.
only=${RECORDS_DATABASES:-sqlite postgres}
case " $only " in *" sqlite "*) measure_db sqlite "$work/records.db" ;; esac

if ! case " $only " in *" postgres "*) true ;; *) false ;; esac; then
  :
elif [ -n "$pgbin" ]; then
  mkdir -p "$work/pg"
  [ -z "$as" ] || chown postgres "$work/pg"
  $as "$pgbin/initdb" -A trust -U wardround -D "$work/pg/data" >"$logs/records_initdb.txt" 2>&1 &&
    $as "$pgbin/pg_ctl" -D "$work/pg/data" -l "$work/pg/server.log" -w \
      -o "-k $work/pg -c listen_addresses='' -c fsync=off" start >/dev/null &&
    "$pgbin/createdb" -h "$work/pg" -U wardround class &&
    measure_db postgres "postgresql:///class?host=$work/pg&user=wardround" ||
    { cp "$work/pg/server.log" "$logs/records_pg.txt" 2>/dev/null; echo "bench: PostgreSQL failed (see $logs/records_pg.txt)" >&2; }
else
  echo "bench: no PostgreSQL server programs: no PostgreSQL rows" >&2
fi
