#!/bin/sh
# Proves the README on a machine that has only what its commands install: a
# new Debian 12 root filesystem made with Debian's own bootstrap tool
# (debootstrap, minbase: dpkg, apt and the essential packages), with make
# added, the one program the README asks a newcomer to have. In it, from a
# clean clone of this checkout:
#   1. `make` installs the build packages alone and builds; no test package
#      (Chromium, PostgreSQL, tmux, valgrind, clang...) is there afterwards;
#   2. `make run` starts the program, which asks its first question;
#   3. `make test WERROR=1` installs the test packages, then passes.
# A package missing from tools/packages/ fails one of these steps. The
# host's apt download cache is shared, so a second run downloads little.
#   .ci/fresh-machine.sh [SUITE]    (SUITE default bookworm)
set -eu
# Making a root filesystem and entering it take root.
[ "$(id -u)" -eq 0 ] || exec sudo sh "$0" "$@"
top=$(cd "$(dirname "$0")/.." && pwd)
suite=${1:-bookworm}
mirror=http://deb.debian.org/debian
root=$(mktemp -d "${TMPDIR:-/var/tmp}/wardround-fresh-XXXXXX")
trap 'rm -rf "$root"' EXIT
# The root of a system: every user must be able to reach its files (the
# tests run PostgreSQL as the user postgres).
chmod 755 "$root"

echo "fresh machine: debootstrap $suite into $root"
debootstrap --variant=minbase --cache-dir=/var/cache/apt/archives "$suite" "$root" "$mirror" >"$root.log" 2>&1 ||
  { cat "$root.log"; rm -f "$root.log"; exit 1; }
rm -f "$root.log"
rm -f "$root/etc/apt/sources.list"
cat >"$root/etc/apt/sources.list.d/debian.sources" <<SOURCES
Types: deb
URIs: $mirror
Suites: $suite $suite-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb
URIs: http://deb.debian.org/debian-security
Suites: $suite-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The site's own certificate authorities (a network that inspects TLS has
# one) are part of the machine, not of what the README installs: Debian's
# ca-certificates takes them in from here when a build package brings it.
if [ -d /usr/local/share/ca-certificates ]; then
  mkdir -p "$root/usr/local/share/ca-certificates"
  cp -R /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/"
fi
mkdir -p "$root/home/newcomer"
git clone -q "$top" "$root/home/newcomer/wardround"

# The steps, run as root inside the new system (the README's commands use
# sudo only when not root).
cat >"$root/home/newcomer/steps.sh" <<'STEPS'
set -eu
export DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8
apt-get update -q >/dev/null
apt-get install -y -q --no-install-recommends make >/dev/null
cd /home/newcomer/wardround

echo "fresh machine: make"
make
# A test package may come as a dependency of a build package (binutils with
# g++); one installed by name means make asked for it.
manual=$(apt-mark showmanual)
for package in $(sed 's/#.*//' tools/packages/test-*.txt); do
  if grep -q -x "$package" tools/packages/build-*.txt; then continue; fi
  if echo "$manual" | grep -q -x "$package"; then
    echo "fresh machine: make installed the test package $package"
    exit 1
  fi
done

echo "fresh machine: make run"
mkfifo /tmp/keys
(sleep 120 >/tmp/keys) &
holder=$!
script -qefc "stty rows 25 cols 80; make run" /dev/null </tmp/keys >/tmp/run.log 2>&1 &
player=$!
started=no
for _ in $(seq 600); do
  if grep -q "monitor? (Press Y or N)" /tmp/run.log; then started=yes; break; fi
  kill -0 "$player" 2>/dev/null || break
  sleep 0.1
done
kill "$player" "$holder" 2>/dev/null || true
wait "$player" 2>/dev/null || true
if [ "$started" != yes ]; then
  echo "fresh machine: make run did not start the program:"
  cat /tmp/run.log
  exit 1
fi
echo "fresh machine: make run asks its first question"

echo "fresh machine: make test WERROR=1"
make test WERROR=1
STEPS

unshare -m --propagation private sh -c '
  set -e
  root=$1
  mount -t proc proc "$root/proc"
  mount --rbind /sys "$root/sys"
  mount --rbind /dev "$root/dev"
  mount --bind /var/cache/apt/archives "$root/var/cache/apt/archives"
  chroot "$root" /bin/sh /home/newcomer/steps.sh
' fresh-machine "$root"
echo "fresh machine: every step passed"
