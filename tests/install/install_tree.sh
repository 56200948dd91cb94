#!/bin/sh
# `make install DESTDIR=...`, as a packager runs it: every file where the
# GNU directories put it, the editors executable, then the installed tree
# checked and played as a user would (installed.sh, and the second case
# set by installed_second_set.sh).
#   tests/install/install_tree.sh BUILD PREFIX BINDIR DATADIR MANDIR DOCDIR LIBDIR
set -u
build=$1 prefix=$2 bindir=$3 datadir=$4 mandir=$5 docdir=$6 libdir=$7
destdir=$(mktemp -d "${TMPDIR:-/tmp}/wardround-destdir-XXXXXX")
trap 'rm -rf "$destdir"' EXIT
root=$destdir$prefix
failures=0
DESTDIR=$destdir cmake --install "$build" >"$destdir.log" 2>&1 || { cat "$destdir.log"; exit 1; }
rm -f "$destdir.log"
for file in "$bindir/wardround" "$bindir/wardround-check" "$bindir/wardround-report" "$bindir/wardround-serve" \
    "$datadir/wardround/cases/MEDCASE.DBA" "$datadir/wardround/cases/TEXTALL.TXT" "$mandir/man6/wardround.6.gz" \
    "$mandir/man1/wardround-check.1.gz" "$mandir/man1/wardround-report.1.gz" "$mandir/man8/wardround-serve.8.gz" \
    lib/systemd/system/wardround-serve.service "$docdir/README.md" "$docdir/authoring.md" \
    "$libdir/wardround/wardround-postgres.so" "$libdir/wardround/wardround-pulse.so"; do
  [ -f "$root/$file" ] || { echo "FAIL: $file is not installed"; failures=$((failures + 1)); }
done
for editor in TEXTEDIT FACTEDIT; do
  [ -x "$root/$datadir/wardround/cases/$editor" ] || { echo "FAIL: $editor is not executable"; failures=$((failures + 1)); }
done
if { gzip -dc "$root/$mandir"/man*/wardround*.gz; cat "$root/lib/systemd/system/wardround-serve.service"; } |
    grep -q "@WARDROUND"; then
  echo "FAIL: a man page or the systemd unit names no installed directory"
  failures=$((failures + 1))
fi
gzip -dc "$root/$mandir/man6/wardround.6.gz" | grep -q "$prefix/$datadir/wardround/cases" ||
  { echo "FAIL: wardround(6) does not name the installed cases"; failures=$((failures + 1)); }
grep -q "^ExecStart=$prefix/$bindir/wardround-serve --cases $prefix/$datadir/wardround/cases" \
  "$root/lib/systemd/system/wardround-serve.service" ||
  { echo "FAIL: the systemd unit does not start the installed server on the installed cases"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ] && echo "ok: every file installed under DESTDIR$prefix"
# The installed programs find their modules relative to themselves: a
# PostgreSQL location gets PostgreSQL's own answer, not a missing module.
answer=$("$root/$bindir/wardround-report" --db "postgresql:///none?host=$destdir/no-server" --class 2>&1)
case $answer in
  *"cannot load"* | *"another version"*) echo "FAIL: the installed wardround-report cannot load its PostgreSQL module: $answer"
    failures=$((failures + 1)) ;;
  *PGSQL*) echo "ok: the installed PostgreSQL module is loaded" ;;
  *) echo "FAIL: wardround-report gave no PostgreSQL answer: $answer"; failures=$((failures + 1)) ;;
esac
if [ "${WARDROUND_HARDENED:-1}" != 0 ]; then
  sh "$(dirname "$0")/hardening.sh" "$root/$libdir"/wardround/*.so || failures=$((failures + 1))
fi
sh "$(dirname "$0")/installed.sh" "$root/$bindir" "$root/$datadir/wardround/cases" "$root/$mandir" || failures=$((failures + 1))
sh "$(dirname "$0")/installed_second_set.sh" "$root/$bindir" "$root/$datadir/wardround/cases-2" ||
  failures=$((failures + 1))
gzip -dc "$root/$mandir/man6/wardround.6.gz" | grep -q "$prefix/$datadir/wardround/cases-2" ||
  { echo "FAIL: wardround(6) does not name the installed second case set"; failures=$((failures + 1)); }
[ "$failures" -eq 0 ]
