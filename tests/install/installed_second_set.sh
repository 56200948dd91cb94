#!/bin/sh
# The second bundled case set as installed beside the first: its editors
# executable, clean for the installed checker (no error, no warning), and
# a start in it played in tmux (its first presentation, Escape and Y, the
# way out).
#   tests/install/installed_second_set.sh BINDIR CASES_2_DIR
set -u
bindir=$(cd "$1" && pwd)
cases=$2
program=$bindir/wardround
. "$(dirname "$0")/../terminal/tmux_lib.sh"

for file in MEDCASE.DBA TEXTALL.TXT WINDOWS.DBA CASE01.DBA TEXT13.TXT; do
  [ -f "$cases/$file" ] || fail "$file of the second set is not installed"
done
for editor in TEXTEDIT FACTEDIT; do
  [ -x "$cases/$editor" ] || fail "$editor of the second set is not executable"
done
if "$bindir/wardround-check" "$cases" >"$work/check.out" 2>&1; then
  grep -q "0 errors, 0 warnings" "$work/check.out" || fail "wardround-check of the second set: $(cat "$work/check.out")"
else
  fail "wardround-check of the second set: $(cat "$work/check.out")"
fi

mkdir "$work/learner"
printf 'video("cga","color","off")\r\nsound_effects("off")\r\n' >"$work/learner/INSTALL.DBA"
start_run second "$work/learner" --cases "$cases" --play 0 1 --no-editors
if wait_until 10 shows second "CHILDREN'S EMERGENCY DEPARTMENT, 14:10"; then
  leave_from_case second
else
  fail "second set: the first presentation never showed: $(text_of second)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the installed second case set plays"
