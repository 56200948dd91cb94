#!/bin/sh
# Installs the peer of the load comparison, SWI-Prolog without X
# (Debian's swi-prolog-nox), when swipl is missing.
set -eu
command -v swipl >/dev/null 2>&1 && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=; else sudo=sudo; fi
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq swi-prolog-nox >/dev/null
command -v swipl >/dev/null 2>&1
