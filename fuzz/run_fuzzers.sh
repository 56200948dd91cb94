#!/bin/sh
# Runs every fuzz target at once for a bounded time and prints one line per
# target: executions, and whether anything crashed, hung or leaked.
#   fuzz/run_fuzzers.sh BUILD_DIR SECONDS [RUNS]
# With RUNS, each target instead makes that many runs from a fixed seed, so
# the result is the same on every machine (what CI uses).
# New inputs found go to BUILD_DIR/corpus/<target> (the seeds in
# fuzz/corpus/<target> are only read); a failing input is saved in
# BUILD_DIR/artifacts/<target>/ and belongs in tests/regressions/<target>/.
set -u
build=$1
seconds=$2
runs=${3:-}
if [ -n "$runs" ]; then bound="-runs=$runs -seed=1"; else bound="-max_total_time=$seconds"; fi
here=$(cd "$(dirname "$0")" && pwd)
targets="fact_file text_file key_decoder front_token paint_picture checker_output records_readers serve_input"

for target in $targets; do
  mkdir -p "$build/corpus/$target" "$build/artifacts/$target"
  rm -f "$build/artifacts/$target"/*
  # shellcheck disable=SC2086
  "$build/${target}_fuzz" $bound -timeout=10 -rss_limit_mb=2048 -max_len=8192 \
    -print_final_stats=1 -artifact_prefix="$build/artifacts/$target/" \
    "$build/corpus/$target" "$here/corpus/$target" >"$build/$target.log" 2>&1 &
  echo $! >"$build/$target.pid"
done

failed=0
printf '%-15s %12s  %s\n' target executions result
for target in $targets; do
  if wait "$(cat "$build/$target.pid")"; then result=ok; else result=FAILED; failed=1; fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/$target.log" | tail -n 1)
  printf '%-15s %12s  %s\n' "$target" "${runs:-?}" "$result"
  if [ "$result" = FAILED ]; then
    tail -n 30 "$build/$target.log"
    ls "$build/artifacts/$target"
  fi
done
exit $failed
