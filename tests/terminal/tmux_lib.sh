# Helpers of the tmux tests, sourced by them: a tmux server of their own
# ($server), a work directory ($work), failures counted, polling with a
# limit, and the screen of a session as text.

if ! command -v tmux >/dev/null 2>&1; then
  echo "FAIL: this test needs tmux, not installed here; make test installs every test package (tools/packages/test-*.txt)"
  exit 1
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/wardround-tmux-XXXXXX")
server="wardround-$(basename "$0" .sh)-$$"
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

# One run of $program in its own tmux session of $cols x $rows (100 x 30
# unless set), from directory $2, with the arguments after it: the runner
# records the terminal settings before and after, the program's process
# id and its exit status, then keeps the pane open.
start_run() {
  name=$1 dir=$2
  shift 2
  arguments=
  for argument in "$@"; do
    quoted=$(printf '%s' "$argument" | sed "s/'/'\\\\''/g")  # ' becomes '\''
    arguments="$arguments '$quoted'"
  done
  cat >"$work/$name.sh" <<RUN
ulimit -c 0
stty -g >"$work/$name.before"
cd "$dir" && sh -c 'echo \$\$ >"$work/$name.pid"; exec "\$0" "\$@"' "$program" $arguments
echo \$? >"$work/$name.status"
stty -g >"$work/$name.after"
read nothing
RUN
  tmx new-session -d -s "$name" -x "${cols:-100}" -y "${rows:-30}" "sh $work/$name.sh"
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

# Sends keys one at a time, each after the screen has changed for the one
# before: every prompt drops the keys typed before it.
press_one_by_one() {
  session=$1
  shift
  for key in "$@"; do
    screen=$(colours_of "$session")
    tmx send-keys -t "$session" "$key"
    wait_until 10 eval '[ "$(colours_of "$session")" != "$screen" ]' || fail "$session: $key changed nothing"
  done
}

# From inside a case of the bundled set: Escape and Y back to the
# catalogue, down to its last drawer ("Leave wardround") and out; the
# program must end with status 0 and the terminal as it was.
leave_from_case() {
  session=$1
  tmx send-keys -t "$session" Escape
  wait_until 5 shows "$session" "Y or N" && tmx send-keys -t "$session" y
  wait_until 10 shows "$session" "Leave wardround" || fail "$session: not back at the catalogue"
  press_one_by_one "$session" Down Down Down Down Down
  tmx send-keys -t "$session" Enter
  check_ending "$session" 0
}
