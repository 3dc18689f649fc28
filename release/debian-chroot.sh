#!/bin/sh
# A minimal Debian system (debootstrap's minbase) to run programs in with
# chroot: an older Debian, to show that a program runs there, or Debian for
# another processor (arm64, through qemu-user: arm64/emulated.sh), to
# install a package built for it.
#
#   release/debian-chroot.sh CACHE SUITE [ARCH [PACKAGE,...]]
#
# ARCH is the machine's own by default; PACKAGEs are installed besides
# minbase (those a package to be tried there depends on, so that dpkg -i
# needs no download). Prints the folder of the system,
# CACHE/debian-SUITE-ARCH/KEY/root. It is made once per machine and user,
# like the Windows libraries: KEY is a hash of this script, its arguments
# and debootstrap's version, a system is made in a folder of its own beside
# the finished ones and renamed to KEY only when whole, and while one
# checkout makes it another waits for it. Needs root (debootstrap and
# chroot do); the machine's own apt configuration is not used.
set -eu

suite=$2
native=$(dpkg --print-architecture)
arch=${3:-$native}
include=${4:-}
root=$(cd "$(dirname "$0")/.." && pwd)
cache=$(realpath -m "$1")/debian-$suite-$arch
mirror=http://deb.debian.org/debian
key=$({
  cat "$0"
  echo "$suite $arch $include"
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
  echo "Making a Debian $suite system for $arch in $final (debootstrap)" >&2
  log=$tmp/debootstrap.log
  set -- --variant=minbase --arch="$arch"
  [ -n "$include" ] && set -- "$@" --include="$include"
  if [ "$arch" = "$native" ]; then
    debootstrap "$@" "$suite" "$tmp/root" "$mirror" >"$log" 2>&1 || { tail -20 "$log" >&2; exit 1; }
  else
    # Unpacked here, then configured by its own programs, under qemu-user,
    # in a user namespace (container=lxc: where no device can be made, and
    # none is needed).
    { debootstrap --foreign "$@" "$suite" "$tmp/root" "$mirror" &&
      container=lxc "$root/arm64/emulated.sh" / chroot "$tmp/root" \
        /debootstrap/debootstrap --second-stage; } \
      >"$log" 2>&1 || { tail -20 "$log" >&2; exit 1; }
  fi
  rm -f "$log"
  rm -rf "$tmp/root/var/cache/apt/archives"/*.deb
  chmod 755 "$tmp"
  mv -T "$tmp" "$final" 2>/dev/null || [ -d "$final/root" ]
fi
echo "$final/root"
