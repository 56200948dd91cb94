#!/bin/sh
# The real program with --record, in tmux: a part of the bundled chest pain
# case played to "What Next?" leaves exactly one finished record, and one
# cut short by a hang-up keeps its orders, chart and score, in a
# SQLite file and in a real PostgreSQL server that this script starts;
# wardround-report shows the learners (names with quotes and semicolons
# kept as text) and writes xAPI statements that validate.
#   tests/records/recorded_program.sh WARDROUND WARDROUND-REPORT CASES_DIR
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
report=$2
cases=$3
tests=$(cd "$(dirname "$0")/.." && pwd)
. "$tests/terminal/tmux_lib.sh"

# A PostgreSQL server of this script's own, on a socket in $work (as the
# "postgres" user when root: the server will not run as root).
as=""
[ "$(id -u)" -eq 0 ] && as="runuser -u postgres --"
bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -n 1)
pgdir=$(mktemp -d "${TMPDIR:-/tmp}/wardround-pg-XXXXXX")
[ -z "$as" ] || chown postgres "$pgdir"
stop_pg() {
  $as "$bin/pg_ctl" -D "$pgdir/data" -m immediate -w stop >/dev/null 2>&1
  rm -rf "$pgdir"
  cleanup
}
trap stop_pg EXIT
$as "$bin/initdb" -A trust -U wardround -D "$pgdir/data" >"$pgdir/initdb.log" 2>&1 &&
  $as "$bin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -o "-k $pgdir -c listen_addresses=''" start \
    >/dev/null || { echo "FAIL: cannot start PostgreSQL: $(cat "$pgdir/"*.log)"; exit 1; }
"$bin/createdb" -h "$pgdir" -U wardround class
pg="postgresql:///class?host=$pgdir&user=wardround"

mkdir "$work/learner"
printf 'video("cga","color","on")\r\nsound_effects("off")\r\n' >"$work/learner/INSTALL.DBA"

# Plays part 0-1 with no orders: F10 takes every prompt's last entry, any
# key goes on past the score; Enter at "What Next?" leaves the case, and
# the program is then ended from outside.
play() {
  name=$1 db=$2 learner=$3
  shift 3
  start_run "$name" "$work/learner" --cases "$cases" --play 0 1 --no-editors --record "$db" --learner "$learner" "$@"
  for _ in $(seq 40); do
    shows "$name" "What Next" || ! flag_is "$name" pane_dead 0 && break
    press_one_by_one "$name" F10
  done
  shows "$name" "What Next" || { fail "$name: never reached What Next?"; return; }
  tmx send-keys -t "$name" Enter
  wait_until 10 eval '! shows "$name" "What Next"' || fail "$name: What Next? did not take Enter"
  kill -s TERM "$(cat "$work/$name.pid")"
  check_ending "$name" 143
}

# A part cut short by a hang-up (sign-out, the idle limit, a stopping
# server): one order given, then SIGHUP; or SIGHUP at "What Next?" after
# the score was shown. The record keeps the order, the chart, the score.
hang_up() {
  name=$1 db=$2 learner=$3 where=$4
  start_run "$name" "$work/learner" --cases "$cases" --play 0 1 --no-editors --record "$db" --learner "$learner"
  wait_until 10 shows "$name" "Observations on arrival" || fail "$name: no presentation"
  if [ "$where" = mid-part ]; then
    press_one_by_one "$name" F10 Enter Enter
    wait_until 10 shows "$name" "Result" || fail "$name: no result of the first order"
  else
    for _ in $(seq 40); do
      shows "$name" "What Next" || ! flag_is "$name" pane_dead 0 && break
      press_one_by_one "$name" F10
    done
    shows "$name" "What Next" || fail "$name: never reached What Next?"
  fi
  kill -s HUP "$(cat "$work/$name.pid")"
  check_ending "$name" 129
  "$report" --db "$db" --learner "$learner" --csv >"$work/$name.csv" || fail "$name: no records of $learner"
  "$report" --db "$db" --learner "$learner" >"$work/$name.txt"
  row=$(tail -n 1 "$work/$name.csv" | tr -d '\r')
  case "$where:$row" in
    mid-part:*",program ended,,,1") ;;
    what-next:*",program ended,"[0-9]*,[a-z]*,*) ;;
    *) fail "$name: the record lost what the part had: $row" ;;
  esac
  grep -q "EMERGENCY DEPARTMENT" "$work/$name.txt" || fail "$name: the chart so far is not in the record"
}
hang_up hup_sqlite "$work/hup.db" Hana mid-part
hang_up hup_postgres "$pg" Hana mid-part
hang_up hup_score "$pg" Hugo what-next

# PostgreSQL restarted while a learner plays: down when the part starts
# (the learner is told once and plays on), up again before its end. The
# record is written whole, and once.
pg_start() {
  $as "$bin/pg_ctl" -D "$pgdir/data" -l "$pgdir/server.log" -w -o "-k $pgdir -c listen_addresses=''" start >/dev/null
}
$as "$bin/pg_ctl" -D "$pgdir/data" -m fast -w stop >/dev/null || fail "cannot stop PostgreSQL"
start_run restart "$work/learner" --cases "$cases" --play 0 1 --no-editors --record "$pg" --learner Rita
wait_until 10 shows restart "not being recorded" || fail "restart: the learner was not told"
for _ in $(seq 40); do
  shows restart "What Next" || ! flag_is restart pane_dead 0 && break
  press_one_by_one restart F10
done
shows restart "What Next" || fail "restart: never reached What Next?"
pg_start || fail "cannot start PostgreSQL again"
tmx send-keys -t restart Enter
wait_until 10 eval '! shows restart "What Next"' || fail "restart: What Next? did not take Enter"
kill -s TERM "$(cat "$work/restart.pid")"
check_ending restart 143
"$report" --db "$pg" --learner Rita --csv >"$work/restart.csv" || fail "restart: no records of Rita"
[ "$(grep -c ',0-1,' "$work/restart.csv")" -eq 1 ] || fail "restart: not one record: $(cat "$work/restart.csv")"
grep -q ',finished,-*[0-9]' "$work/restart.csv" || fail "restart: the record is not whole: $(cat "$work/restart.csv")"

play sqlite "$work/class.db" "O'Hara\"; DROP TABLE plays; --"
play postgres "$pg" "O'Hara\"; DROP TABLE plays; --"
play postgres2 "$pg" "Ben"

for db in "$work/class.db" "$pg"; do
  "$report" --db "$db" --class --csv >"$work/class.csv" || fail "$db: --class failed"
  grep -q "^\"O'Hara\"\"; DROP TABLE plays; --\",,0-1,.*,1,[0-9-]*,[0-9-]*,[a-z]*"$(printf '\r')"\$" "$work/class.csv" ||
    fail "$db: the class table lacks the learner: $(cat "$work/class.csv")"
  "$report" --db "$db" --xapi --xapi-base https://teaching.example/wardround >"$work/statements.jsonl"
  python3 "$tests/records/validate_xapi.py" "$tests/records/xapi_statement.schema.json" "$work/statements.jsonl" ||
    fail "$db: the xAPI statements do not validate"
done
[ "$(grep -c 'verbs/completed' "$work/statements.jsonl")" -eq 4 ] || fail "postgres: not one completion per scored part"
grep -q '^Ben,,0-1,' "$work/class.csv" || fail "postgres: the second learner is missing"
[ "$(grep -c ',0-1,' "$work/class.csv")" -eq 5 ] || fail "postgres: not exactly five rows"

# A part of a named set: its row names the set, and --case-set picks it
# out of every report.
play named "$work/class.db" "Ada" --case-set acute
"$report" --db "$work/class.db" --class --csv >"$work/class.csv" || fail "named: --class failed"
grep -q '^Ada,acute,0-1,' "$work/class.csv" || fail "named: the row lacks its set: $(cat "$work/class.csv")"
"$report" --db "$work/class.db" --class --csv --case-set acute >"$work/acute.csv" || fail "named: --case-set failed"
[ "$(grep -c ',0-1,' "$work/acute.csv")" -eq 1 ] || fail "named: not the set's one row: $(cat "$work/acute.csv")"
"$report" --db "$work/class.db" --part 0 1 >"$work/part.txt" 2>&1 && fail "named: a part of two sets was not refused"
grep -q 'name one with --case-set' "$work/part.txt" || fail "named: the refusal says nothing: $(cat "$work/part.txt")"
"$report" --db "$work/class.db" --part 0 1 --case-set acute >"$work/part.txt" || fail "named: --part of the set failed"
grep -q '^Part 0-1 of case set acute: ' "$work/part.txt" || fail "named: the part names no set: $(cat "$work/part.txt")"
"$report" --db "$work/class.db" --learner Ada --csv --case-set acute | grep -q ',acute,0-1,' ||
  fail "named: the learner's record lacks its set"
"$report" --db "$work/class.db" --xapi --case-set acute | grep -q '/sets/acute/cases/0/parts/1"' ||
  fail "named: the statements name no set"
"$report" --db "$work/class.db" --xapi --case-set acute | grep -q "O'Hara" && fail "named: another set's statements"
"$report" --db "$work/class.db" --erase-learner Ada --case-set acute 2>/dev/null && fail "named: --case-set taken by erase"

[ "$failures" -eq 0 ] || exit 1
echo "every recorded play is in the records and in the reports"
