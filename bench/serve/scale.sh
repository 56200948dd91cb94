#!/bin/sh
# A whole school on one wardround-serve: classes of 100, 300, 1,000 and
# 3,000 learners (or the sizes given), each size a run of serve_load.js
# with its learners spread over several client processes. Prints a table;
# the JSON of each run is kept in BUILD/serve-bench/scale-N.json.
#   bench/serve/scale.sh BUILD [SIZE...]
# Needs the main build (make) and the descriptors and ptys of the class
# (ulimit -n, kernel.pty.max): each learner holds a socket and a terminal.
set -eu
build=$1
shift
[ $# -gt 0 ] || set -- 100 300 1000 3000
top=$(cd "$(dirname "$0")/../.." && pwd)
out="$build/serve-bench"
mkdir -p "$out"
export WARDROUND_SERVE="$top/$build/wardround-serve" WARDROUND="$top/$build/wardround" \
  WARDROUND_CASES="$top/cases" WARDROUND_GUIDES="$top/docs/cases" SERVE_KEY_PLAN="$top/$build/serve_key_plan" \
  NODE_PATH="$top/$build/tests/serve/test-npm/node_modules"
# A school's learners read the screen before the next key: each waits a
# quarter second once the program waits for it (SERVE_LOAD_THINK_MS).
export SERVE_LOAD_THINK_MS="${SERVE_LOAD_THINK_MS:-250}"
# The server raises its own soft limit to the hard one; the clients need theirs.
ulimit -n "$(ulimit -H -n)" 2>/dev/null || true
files=
for size in "$@"; do
  node "$top/bench/serve/serve_load.js" wardround-serve "$size" >"$out/scale-$size.json" 2>"$out/scale-$size.log" ||
    echo '{}' >"$out/scale-$size.json"
  files="$files $out/scale-$size.json"
done
node "$top/bench/serve/scale_table.js" $files
