#!/bin/sh
# Runs every measurement against the programs of a benchmark build and
# prints one table: what, measured, target, ratio and verdict.
#   bench/run.sh BUILD_DIRECTORY      (make bench builds build-bench first)
# Inputs are generated into BUILD_DIRECTORY/inputs, the bundled cases are
# copied to BUILD_DIRECTORY/play, raw figures go to results.txt and the
# benchmarks' own output to logs/.
set -eu
build=$(cd "$1" && pwd)
bench=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$bench")
inputs=$build/inputs
play=$build/play
logs=$build/logs
results=$build/results.txt
program=$build/wardround/wardround
mkdir -p "$inputs" "$logs"
: >"$results"

step() { echo "bench: $*" >&2; }
record() { echo "$1 $2" >>"$results"; }
# The field of a "NAME VALUE" list.
field() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }
# Median of the numbers on standard input.
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }

step "generating the inputs"
"$build/bench_generate" "$inputs" "$root/cases"
record fact_file_mb "$(wc -c <"$inputs/FACTS200K.DBA" | awk '{ printf "%.1f", $1 / 1e6 }')"

rm -rf "$play"
mkdir -p "$play"
cp "$root"/cases/*.DBA "$root"/cases/*.TXT "$play"/
# Installed: colour monitor, no snow check, sound off; no installation questions.
printf 'video("cga","color","off")\r\nsound_effects("off")\r\n' >"$play/INSTALL.DBA"

# A measurement that fails leaves its rows without figures; the others go on.
failed() { step "$1 failed (see $logs)"; }

step "benchmarks of the pieces (Google Benchmark)"
# Five runs of each on this shared machine; the table takes their median.
(cd "$inputs" && "$build/wardround_bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
  --benchmark_out="$logs/pieces.csv" --benchmark_out_format=csv >"$logs/pieces.txt" 2>&1) ||
  failed "the benchmarks of the pieces"
touch "$logs/pieces.csv"
# A column of a benchmark's median: 3 real_time, 4 cpu_time (in its unit),
# 6 bytes per second, 7 items per second.
piece() {
  awk -F, -v n="\"$1_median\"" -v col="$2" '$1 == n { print $col }' "$logs/pieces.csv"
}
record load_inprocess_ms "$(piece 'BM_LoadFacts200k/min_time:1.000' 3)"
record parse_inprocess_ms "$(piece 'BM_ParseFacts200k/min_time:1.000' 3)"
record text_file_mb_s "$(piece 'BM_ParseTextFile200k/min_time:1.000' 6 | awk '{ printf "%.1f", $1 / 1e6 }')"
record text_lines_ns "$(piece BM_TextLines 3)"
record text_lines_copied_ns "$(piece BM_TextLinesCopied 3)"
record text_lines_strings_ns "$(piece BM_TextLinesAsStrings 3)"
record has_text_ns "$(piece 'BM_HasText/present:1' 3)"
record has_text_missing_ns "$(piece 'BM_HasText/present:0' 3)"
record nearest_text_key_ns "$(piece BM_NearestTextKey 3)"
record empty_case_ms "$(piece 'BM_EmptyCaseGroup200k/iterations:200/manual_time' 3)"
record chart_end_home_ms "$(piece BM_ChartEndOrHome30k 4)"
record review_chart_ms "$(piece BM_ReviewTheChart30k 4)"
# Ten keys an iteration.
record menu_key_ms "$(piece BM_MenuKeys2M 4 | awk '$1 != "" { printf "%.4f", $1 / 10 }')"
record xapi_statements_s "$(piece BM_XapiStatements 7 | awk '$1 != "" { printf "%.0f", $1 }')"

step "loading the facts in a whole process"
if set -- $(cd "$inputs" && "$build/bench_measure" 11 "$build/bench_load_facts" FACTS200K.DBA) && [ $# -eq 3 ]; then
  record load_process_ms "$1"
  record load_process_rss_mb "$(awk -v kb="$3" 'BEGIN { printf "%.1f", kb / 1024 }')"
else
  failed "the whole-process load"
fi

step "loading 20,000 and 2,000,000 facts in a whole process (and one, for what a process costs)"
printf 'means("a","b")\r\n' >"$inputs/FACTS1.DBA"
for size in 1 20K 2M; do
  if set -- $(cd "$inputs" && "$build/bench_measure" 5 "$build/bench_load_facts" "FACTS$size.DBA") && [ $# -eq 3 ]; then
    record "load_process_${size}_ms" "$1"
    record "load_process_${size}_rss_mb" "$(awk -v kb="$3" 'BEGIN { printf "%.1f", kb / 1024 }')"
  else
    failed "the whole-process load of FACTS$size.DBA"
  fi
done

step "the peer: SWI-Prolog (installed when missing)"
if "$bench/install_peer.sh" >"$logs/install_peer.txt" 2>&1; then
  cd "$inputs"
  # The compiled form sits apart from the source, so consulting the
  # source never picks it up.
  cp facts200k.pl facts200k_q.pl
  swipl -q -g "qcompile('facts200k_q.pl')" -t halt >"$logs/qcompile.txt" 2>&1 || failed "qcompile"
  swipl_load() { swipl "$bench/prolog_load.pl" -- "$1" 2>>"$logs/swipl.txt" | tail -n 1; }
  record swipl_qlf_ms "$(for _ in 1 2 3 4 5; do swipl_load facts200k_q.qlf; done | median)"
  record swipl_consult_ms "$(for _ in 1 2 3 4 5; do swipl_load facts200k.pl; done | median)"
  # Prints "MEDIAN_MS PEAK_MB".
  swipl_process() {
    "$build/bench_measure" "$1" swipl -q -f none -g "load_files('$2',[silent(true)])" -t halt |
      awk '{ printf "%s %.1f\n", $1, $3 / 1024 }'
  }
  set -- $(swipl_process 11 facts200k_q.qlf)
  record swipl_qlf_process_ms "${1:-}"
  record swipl_qlf_process_rss_mb "${2:-}"
  record swipl_consult_process_ms "$(swipl_process 5 facts200k.pl | awk '{ print $1 }')"
  cd "$build"
else
  step "SWI-Prolog could not be installed (see $logs/install_peer.txt): no comparison"
fi

step "the checker on a part of 200,000 facts, 20,000 of them faulty (and ten times as many)"
for size in "" _2M; do
  dir=$build/check$size
  rm -rf "$dir"
  mkdir -p "$dir"
  cp "$root"/cases/*.DBA "$root"/cases/*.TXT "$dir"/
  cp "$inputs/CHECK01$size.DBA" "$dir/CASE01.DBA"
  # It finds errors, so it exits with 1; 2 would be a failure to run.
  runs=5; [ -z "$size" ] || runs=3
  if set -- $("$build/bench_measure" $runs sh -c '"$0" "$1" >/dev/null; [ $? -le 1 ]' \
      "$build/wardround/wardround-check" "$dir") && [ $# -eq 3 ]; then
    record "check${size}_s" "$(awk -v ms="$1" 'BEGIN { printf "%.2f", ms / 1000 }')"
  else
    failed "the checker on CHECK01$size.DBA"
  fi
done

step "bytes sent to the terminal"
"$build/bench_screen_bytes" "$root/cases" --frames "$logs/frames.bin" >"$logs/screen_bytes.txt" 2>&1 ||
  failed "the walk through the cases"
: >"$logs/ncurses_peer.txt"
if [ -x "$build/bench_ncurses_peer" ]; then
  "$build/bench_ncurses_peer" "$logs/frames.bin" >"$logs/ncurses_peer.txt" 2>&1 || failed "the ncurses peer"
else
  step "no ncurses peer (libncurses-dev missing when the benchmarks were built)"
fi
for k in unchanged one_cell chart_scroll full_screen menu_bar menu_bar_back open_menu; do
  record "bytes_$k" "$(field "$logs/screen_bytes.txt" $k)"
  record "ncurses_$k" "$(field "$logs/ncurses_peer.txt" $k)"
done

step "start-up to the first frame"
if set -- $("$build/bench_first_frame" 21 "$play" "$program") && [ $# -eq 3 ]; then
  record startup_ms "$1"
  record startup_min_ms "$2"
else
  failed "the start-up measurement"
fi

step "CPU while waiting (in tmux, about 30 s)"
: >"$logs/wait_cpu.txt"
if ! command -v tmux >/dev/null 2>&1; then
  step "tmux is missing: no figures of CPU while waiting"
elif ! "$bench/wait_cpu.sh" "$play" "$program" >"$logs/wait_cpu.txt" 2>&1; then
  failed "the CPU measurement"
fi
for k in title_cpu_percent title_cpu_percent_ns title_wakeups_per_s prompt_wakeups prompt_cpu_ms \
    private_dirty_kb uss_kb pss_kb; do
  record "$k" "$(field "$logs/wait_cpu.txt" $k)"
done

step "the records over a school's years (SQLite and PostgreSQL)"
"$bench/records.sh" "$build" "$results" "$logs" || failed "the records measurement"

"$bench/table.sh" "$results"
