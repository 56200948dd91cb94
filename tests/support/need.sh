#!/bin/sh
# Runs a test only when the programs it needs are installed, and fails it
# (never skips it) with the Debian package to install when one is missing:
#   tests/support/need.sh PROGRAM... -- COMMAND [ARG...]
# `make test` installs every test package (tools/packages/test-*.txt) first.
missing=""
while [ $# -gt 0 ] && [ "$1" != "--" ]; do
  command -v "$1" >/dev/null 2>&1 || missing="$missing $1"
  shift
done
[ $# -gt 0 ] && shift
if [ -n "$missing" ]; then
  echo "this test needs:$missing, not installed here; make test installs every test package (tools/packages/test-*.txt)" >&2
  exit 1
fi
exec "$@"
