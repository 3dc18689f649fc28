#!/bin/sh
# A minimal Debian system (debootstrap's minbase) to run programs in with
# chroot: an older Debian, to show that a program runs there.
#
#   release/debian-chroot.sh CACHE SUITE
#
# Prints the folder of the system, CACHE/debian-SUITE-amd64/KEY/root. It is
# made once per machine and user, like the Windows libraries: KEY is a hash
# of this script and debootstrap's version, a system is made in a folder of
# its own beside the finished ones and renamed to KEY only when whole, and
# while one checkout makes it another waits for it. Needs root (debootstrap
# and chroot do); the machine's own apt configuration is not used.
set -eu

suite=$2
cache=$(realpath -m "$1")/debian-$suite-amd64
mirror=http://deb.debian.org/debian
key=$({
  cat "$0"
  echo "$suite"
  dpkg-query -W -f='${Version}\n' debootstrap debian-archive-keyring
} | sha256sum | cut -c1-16)
final=$cache/$key

if [ ! -d "$final/root" ]; then
  mkdir -p "$cache"
  exec 9>"$cache/.$key.lock"
  flock 9
fi
if [ ! -d "$final/root" ]; then
  find "$cache" -mindepth 1 -maxdepth 1 -name 'building-*' -mmin +1440 -exec rm -rf {} +
  tmp=$(mktemp -d "$cache/building-$key.XXXXXX")
  trap 'rm -rf "$tmp"' EXIT
  trap 'exit 1' INT TERM HUP
  echo "Making a Debian $suite system in $final (debootstrap)" >&2
  debootstrap --variant=minbase "$suite" "$tmp/root" "$mirror" >"$tmp/debootstrap.log" 2>&1 ||
    { tail -20 "$tmp/debootstrap.log" >&2; exit 1; }
  rm -f "$tmp/debootstrap.log"
  rm -rf "$tmp/root/var/cache/apt/archives"/*.deb
  chmod 755 "$tmp"
  mv -T "$tmp" "$final" 2>/dev/null || [ -d "$final/root" ]
fi
echo "$final/root"
