#!/bin/sh
# Every way out of the terminal, in a real terminal emulator (tmux): after a
# normal end, a fatal error, SIGTERM, SIGHUP, SIGINT, SIGQUIT and a crash
# signal (SIGSEGV sent with kill), the terminal settings (stty -g) are as
# they were before the program ran, the cursor is visible and the main
# screen is back. Stopping (SIGSTOP) and continuing (SIGCONT) redraws the
# whole screen, and so does a resize below 80 x 25 and back. With standard
# input not a terminal the program refuses to run.
#   tests/terminal/exit_paths.sh WARDROUND CASES_DIR
# Exits 77 (skipped) where tmux is not installed.
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cases=$2
if ! command -v tmux >/dev/null 2>&1; then
  echo "tmux is not installed: exit paths not tested"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/wardround-exit-XXXXXX")
server="wardround-exit-$$"
tmx() { tmux -L "$server" -f /dev/null "$@"; }
cleanup() {
  tmx kill-server >/dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Polls until a condition holds, for at most $1 seconds.
wait_until() {
  limit=$(($1 * 10))
  shift
  while ! "$@"; do
    limit=$((limit - 1))
    [ "$limit" -gt 0 ] || return 1
    sleep 0.1
  done
}
# The screen as text, or with its colours (to see a highlight move).
text_of() { tmx capture-pane -p -t "$1"; }
colours_of() { tmx capture-pane -p -e -t "$1"; }
shows() { text_of "$1" | grep -q -- "$2"; }
flag() { tmx display-message -p -t "$1" "#{$2}"; }
flag_is() { [ "$(flag "$1" "$2")" = "$3" ]; }
exists() { [ -s "$1" ]; }
same_text() { [ "$(text_of "$1")" = "$2" ]; }

# One run of the program in its own tmux session, from a directory holding
# the cases: the runner records the terminal settings before and after,
# the program's process id and its exit status, then keeps the pane open.
start_run() {
  name=$1 dir=$2
  cat >"$work/$name.sh" <<RUN
ulimit -c 0
stty -g >"$work/$name.before"
cd "$dir" && sh -c 'echo \$\$ >"$work/$name.pid"; exec "\$0"' "$program"
echo \$? >"$work/$name.status"
stty -g >"$work/$name.after"
read nothing
RUN
  tmx new-session -d -s "$name" -x 100 -y 30 "sh $work/$name.sh"
}

# The checks every way out shares.
check_ending() {
  name=$1 expected=$2
  if ! wait_until 30 exists "$work/$name.after"; then
    fail "$name: the program did not end"
    return
  fi
  status=$(cat "$work/$name.status")
  [ "$status" = "$expected" ] || fail "$name: exit status $status, expected $expected"
  cmp -s "$work/$name.before" "$work/$name.after" ||
    fail "$name: stty -g changed from $(cat "$work/$name.before") to $(cat "$work/$name.after")"
  flag_is "$name" alternate_on 0 || fail "$name: the alternate screen is still on"
  flag_is "$name" cursor_flag 1 || fail "$name: the cursor is hidden"
  echo "ok: $name (exit status $status, stty -g unchanged, cursor visible, main screen)"
}

mkdir "$work/play" "$work/broken"
cp -R "$cases/." "$work/play/"
printf 'video("cga","color","off")\r\nsound_effects("off")\r\n' >"$work/play/INSTALL.DBA"
cp -R "$work/play/." "$work/broken/"
printf 'case_avail(0,"Broken",1)\n\n' >"$work/broken/MEDCASE.DBA"

# The signals arrive during the title screens, the normal end comes from
# the exit menu: all runs go on at once.
start_run normal "$work/play"
start_run fatal "$work/broken"
for sig in TERM HUP INT QUIT SEGV; do start_run "$sig" "$work/play"; done
for sig in TERM HUP INT QUIT SEGV; do
  if wait_until 20 flag_is "$sig" alternate_on 1 && wait_until 5 exists "$work/$sig.pid"; then
    kill -s "$sig" "$(cat "$work/$sig.pid")"
  else
    fail "$sig: the program did not take the terminal"
  fi
done
check_ending fatal 1
shows fatal "wardround: error 1107 in MEDCASE.DBA" || fail "fatal: no report on the terminal"
check_ending TERM 143
check_ending HUP 129
check_ending INT 130
check_ending QUIT 131
check_ending SEGV 139

# The normal run: at the catalogue, stop and continue, shrink and grow,
# then leave through the exit menu.
if wait_until 60 shows normal "Leave wardround"; then
  catalogue=$(text_of normal)
  pid=$(cat "$work/normal.pid")
  kill -s STOP "$pid"
  printf '\033[H\033[2Jgarbage over the screen' >"$(flag normal pane_tty)"
  wait_until 5 shows normal garbage || fail "normal: the garbage never showed"
  kill -s CONT "$pid"
  if wait_until 10 same_text normal "$catalogue"; then
    echo "ok: SIGSTOP then SIGCONT redraws the whole screen"
  else
    fail "normal: SIGCONT did not redraw the screen"
  fi
  tmx resize-window -t normal -x 70 -y 20
  wait_until 10 shows normal "Please enlarge" || fail "normal: no request to enlarge at 70 x 20"
  tmx resize-window -t normal -x 100 -y 30
  if wait_until 10 same_text normal "$catalogue"; then
    echo "ok: a resize to 70 x 20 and back redraws the whole screen"
  else
    fail "normal: the resize back did not redraw the screen"
  fi
  # One key at a time: every prompt drops the keys typed before it.
  for key in Down Down Down Down Down; do
    before=$(colours_of normal)
    tmx send-keys -t normal "$key"
    wait_until 10 eval '[ "$(colours_of normal)" != "$before" ]' || fail "normal: $key did not move the pointer"
  done
  tmx send-keys -t normal Enter
  wait_until 10 shows normal "Exit Program" || fail "normal: no exit menu"
  before=$(colours_of normal)
  tmx send-keys -t normal End
  wait_until 10 eval '[ "$(colours_of normal)" != "$before" ]' || fail "normal: End did not move the bar"
  tmx send-keys -t normal Enter
  check_ending normal 0
else
  fail "normal: the catalogue never showed"
fi

# Standard input not a terminal.
"$program" </dev/null >"$work/out" 2>"$work/err"
status=$?
if [ "$status" = 1 ] && grep -q "must be a terminal" "$work/err" && [ ! -s "$work/out" ]; then
  echo "ok: standard input not a terminal: $(cat "$work/err")"
else
  fail "not a terminal: exit status $status, stderr: $(cat "$work/err")"
fi

[ "$failures" -eq 0 ] || exit 1
echo "every exit path leaves the terminal as it was"
