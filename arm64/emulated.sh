#!/bin/sh
# Runs a command where programs built for arm64 start as if they were the
# machine's own: in a user and mount namespace of its own, whose binfmt_misc
# hands every arm64 program to qemu-user, with the arm64 sysroot as qemu's
# root for the dynamic loader and libraries (qemu itself is linked static,
# so it starts inside an arm64 chroot too). Only this command and what it
# starts see it (Linux 6.7 and later keep binfmt_misc per user namespace);
# the machine's own binfmt_misc is not touched. The build runs its own tools
# so, and the tests run the programs and each other.
#
#   arm64/emulated.sh SYSROOT|/ COMMAND [ARG]...
set -eu

sysroot=$(realpath "$1")
shift
qemu=$(command -v qemu-aarch64-static) ||
  { echo "qemu-aarch64-static is missing (package qemu-user-static)" >&2; exit 1; }
# What binfmt_misc starts for an arm64 program: qemu with the sysroot, given
# on its command line rather than in the environment (which a test may
# clear for the program it starts); it stays until the command ends. With
# the sysroot / (programs run inside an arm64 root, or linked static), qemu
# itself, which binfmt_misc opens at once (flag F), so that it starts in a
# chroot where nothing of this machine's is.
starter=$(mktemp "${TMPDIR:-/tmp}/nux-qemu-aarch64.XXXXXX")
if [ "$sysroot" = / ]; then
  interpreter=$qemu
else
  printf '#!/bin/sh\nexec %s -L %s "$@"\n' "$qemu" "$sysroot" >"$starter"
  chmod 755 "$starter"
  interpreter=$starter
fi
# The ELF header of an arm64 program: 64-bit, little-endian, machine 183.
magic='\x7fELF\x02\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\xb7\x00'
mask='\xff\xff\xff\xff\xff\xff\xff\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
# The namespace maps every user id to itself when root starts it (the tests
# that hand files to another user need that), else this user to root. Its
# first process waits until the map is written from outside.
fifos=$(mktemp -d "${TMPDIR:-/tmp}/nux-emulated.XXXXXX")
trap 'rm -f "$starter"; rm -rf "$fifos"' EXIT
mkfifo "$fifos/ready" "$fifos/go"
unshare --user --mount sh -c '
  set -e
  echo >"$4/ready"
  read -r _ <"$4/go"
  mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc
  printf ":nux-aarch64:M::$1:$2:$3:F" >/proc/sys/fs/binfmt_misc/register
  shift 4
  exec "$@"' sh "$magic" "$mask" "$interpreter" "$fifos" "$@" &
inside=$!
read -r _ <"$fifos/ready"
if [ "$(id -u)" = 0 ]; then
  echo "0 0 4294967295" >/proc/$inside/uid_map
  echo "0 0 4294967295" >/proc/$inside/gid_map
else
  echo deny >/proc/$inside/setgroups
  echo "0 $(id -u) 1" >/proc/$inside/uid_map
  echo "0 $(id -g) 1" >/proc/$inside/gid_map
fi
echo >"$fifos/go"
wait $inside
