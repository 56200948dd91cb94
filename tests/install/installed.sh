#!/bin/sh
# An installed wardround, checked as a new user would: the version of every
# program, every man page found by man and shown, the programs' hardening,
# and a start in the installed case set played in tmux (the first
# presentation, Escape and Y, the way out).
#   tests/install/installed.sh BINDIR CASES_DIR [MANPATH]
# With MANPATH (an installation under DESTDIR), man looks there only.
set -u
bindir=$(cd "$1" && pwd)
cases=$2
[ $# -ge 3 ] && export MANPATH="$3"
program=$bindir/wardround
. "$(dirname "$0")/../terminal/tmux_lib.sh"

for name in wardround wardround-check wardround-report wardround-serve; do
  version=$("$bindir/$name" --version) || fail "$name --version failed"
  case $version in
    "$name "[0-9]*) echo "ok: $version" ;;
    *) fail "$name --version said: $version" ;;
  esac
done
"$bindir/wardround-serve" --help >/dev/null || fail "wardround-serve --help failed"
# Each page found by man, compressed as Debian keeps them, and showing the
# options it documents.
for page in wardround:6:--cases wardround-check:1:--replay wardround-report:1:--learner wardround-serve:8:--hash-password; do
  name=${page%%:*} rest=${page#*:}
  section=${rest%%:*} option=${rest#*:}
  if file=$(man -w "$section" "$name" 2>/dev/null); then
    case $file in *.gz) ;; *) fail "man $section $name is not compressed: $file" ;; esac
    text=$(man -l "$file" 2>&1 | col -b)
    case $text in
      *"$option"*) echo "ok: man $section $name: $file" ;;
      *) fail "man $section $name does not show $option: $text" ;;
    esac
  else
    fail "man -w $section $name found no page (MANPATH=${MANPATH:-})"
  fi
done
# WARDROUND_HARDENED=0: a build made without it on purpose (the sanitizers').
if [ "${WARDROUND_HARDENED:-1}" != 0 ]; then
  sh "$(dirname "$0")/hardening.sh" "$bindir/wardround" "$bindir/wardround-check" "$bindir/wardround-report" \
    "$bindir/wardround-serve" || fail "a program is built without the usual hardening"
fi
# A records database is made only by the programs that record: a report on
# a name that is not there is an error and leaves nothing behind.
if "$bindir/wardround-report" --db "$work/typo.db" --class >/dev/null 2>"$work/report.err"; then
  fail "wardround-report on a database that does not exist succeeded"
elif [ -e "$work/typo.db" ]; then
  fail "wardround-report made the database it was asked to read"
else
  echo "ok: wardround-report refuses a database that does not exist: $(cat "$work/report.err")"
fi
# A new teacher's password: twelve characters or more.
if echo "short" | "$bindir/wardround-serve" --hash-password >/dev/null 2>&1; then
  fail "wardround-serve --hash-password took a password of five characters"
fi
case $(echo "a password long enough" | "$bindir/wardround-serve" --hash-password 2>/dev/null) in
  '$argon2id$'*) echo "ok: wardround-serve --hash-password" ;;
  *) fail "wardround-serve --hash-password made no Argon2id hash" ;;
esac
# The installed server checks the installed case set with the installed
# checker, then listens.
mkdir "$work/serve-data"
"$bindir/wardround-serve" --cases "$cases" --data "$work/serve-data" --listen 127.0.0.1:0 --open-class >"$work/serve.out" 2>&1 &
serve_pid=$!
if wait_until 20 grep -q "in a browser" "$work/serve.out"; then
  echo "ok: the installed wardround-serve listens on the installed cases"
else
  fail "the installed wardround-serve did not start: $(cat "$work/serve.out")"
fi
kill "$serve_pid" 2>/dev/null
wait "$serve_pid" 2>/dev/null
"$bindir/wardround-check" "$cases" >"$work/check.out" 2>&1 || fail "wardround-check of the installed cases: $(cat "$work/check.out")"

mkdir "$work/learner"
printf 'video("cga","color","off")\r\nsound_effects("off")\r\n' >"$work/learner/INSTALL.DBA"
start_run installed "$work/learner" --cases "$cases" --play 0 1 --no-editors
if wait_until 10 shows installed "EMERGENCY DEPARTMENT"; then
  leave_from_case installed
else
  fail "installed: the first presentation never showed: $(text_of installed)"
fi

[ "$failures" -eq 0 ] || exit 1
echo "the installed wardround plays"
