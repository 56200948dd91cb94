#!/bin/sh
# Every way out of the terminal, in a real terminal emulator (tmux): after a
# normal end, a fatal error, SIGTERM, SIGHUP, SIGINT, SIGQUIT and a crash
# signal (SIGSEGV sent with kill), the terminal settings (stty -g) are as
# they were before the program ran, the cursor is visible and the main
# screen is back. Stopping (SIGSTOP) and continuing (SIGCONT) redraws the
# whole screen, and so does a resize below 80 x 25 and back. With standard
# input not a terminal the program refuses to run.
#   tests/terminal/exit_paths.sh WARDROUND CASES_DIR
set -u
program=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
cases=$2
. "$(dirname "$0")/tmux_lib.sh"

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
  press_one_by_one normal Down Down Down Down Down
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
