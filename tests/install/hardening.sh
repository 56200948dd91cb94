#!/bin/sh
# The usual hardening of every program given, read off the ELF files with
# readelf: a position-independent executable, full RELRO (the relocations
# made read-only at start: a GNU_RELRO segment and BIND_NOW), the stack
# protector (__stack_chk_fail imported) and fortified libc calls (a *_chk
# function imported). A program may make no libc call that fortify can
# check; all are built alike, so at least one of them must show it. Stack
# clash protection leaves no mark in the file. A module (a shared object
# named *.so) is position-independent by being one; the rest is asked of
# it too.
#   tests/install/hardening.sh PROGRAM_OR_MODULE...
failures=0
fortified=0
for program in "$@"; do
  name=${program##*/}
  headers=$(readelf -h -l -d --dyn-syms -W "$program" 2>&1) || { echo "FAIL: readelf cannot read $program"; failures=$((failures + 1)); continue; }
  missing=""
  case $name in
    *.so) echo "$headers" | grep -q 'Type: *DYN' || missing="$missing shared-object" ;;
    *) echo "$headers" | grep -q 'Type: *DYN' && echo "$headers" | grep -q 'FLAGS_1.*PIE' || missing="$missing PIE" ;;
  esac
  echo "$headers" | grep -q 'GNU_RELRO' || missing="$missing RELRO"
  echo "$headers" | grep -q -E '\(FLAGS\).*BIND_NOW|FLAGS_1.*NOW' || missing="$missing BIND_NOW"
  echo "$headers" | grep -q '__stack_chk_fail' || missing="$missing stack-protector"
  checked=$(echo "$headers" | grep -c -E ' __[a-z_]+_chk(@|$)')
  [ "$checked" -gt 0 ] && fortified=$((fortified + 1))
  if [ -n "$missing" ]; then
    echo "FAIL: $name lacks:$missing"
    failures=$((failures + 1))
  else
    echo "ok: $name: position-independent, full RELRO, stack protector, $checked fortified libc functions"
  fi
done
if [ "$fortified" -eq 0 ]; then
  echo "FAIL: no program calls a fortified libc function: built without _FORTIFY_SOURCE?"
  failures=$((failures + 1))
fi
[ "$failures" -eq 0 ]
