#!/bin/sh
# The arm64 .deb as an arm64 Debian 12 user gets it: lintian finds nothing
# on it; it says arm64, and its Depends names the package of every library
# its programs load (as the sysroot's dpkg database has them); installed
# with dpkg in an arm64 Debian (release/debian-chroot.sh, run under
# qemu-user), both programs run by name from PATH and write the x86-64
# build's bytes; removed, it leaves that system file for file as it was.
# The Debian root in the cache is not changed: the package goes into a copy
# of it. Ends with "N
# passed, N failed"; exit status 1 when any failed. Needs root.
#
#   arm64/package-test.sh DEB SYSROOT NATIVE_BUILD ARM64_ROOT
set -u

deb=$(realpath "$1")
sysroot=$(realpath "$2")
native=$(realpath "$3")
debian=$(realpath "$4")
root=$(cd "$(dirname "$0")/.." && pwd)
if [ "$(id -u)" != 0 ]; then
  echo "skipped: installing into a Debian root needs root"
  echo "0 passed, 0 failed, 1 skipped"
  exit 0
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/nux-arm64-package.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }

# Every level shown, overrides applied; a hardened package may carry no tag.
lintian --display-info --pedantic --display-experimental --fail-on error,warning "$deb" \
  >"$work/lintian" 2>&1
status=$?
tags=$(grep -E '^[A-Z]: nux-release' "$work/lintian")
if [ $status = 0 ] && [ -z "$tags" ]; then
  pass "lintian finds nothing on $(basename "$deb")"
else
  fail "lintian (exit $status): $tags"
fi

architecture=$(dpkg-deb -f "$deb" Architecture)
[ "$architecture" = arm64 ] && pass "Architecture: arm64" || fail "Architecture: $architecture"

# Each library the programs load, found in the sysroot, belongs to a
# package that Depends names.
depends=$(dpkg-deb -f "$deb" Depends | tr ',' '\n' | sed 's/^ *//; s/ .*//')
mkdir -p "$work/deb"
dpkg-deb -x "$deb" "$work/deb"
missing=""
for library in $(for program in "$work"/deb/usr/bin/*; do
  readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
done | sort -u); do
  file=$(ls "$sysroot"/usr/lib/aarch64-linux-gnu/"$library" "$sysroot"/lib/aarch64-linux-gnu/"$library" \
    "$sysroot"/lib/"$library" 2>/dev/null | head -1)
  package=$(dpkg-query --admindir="$sysroot/var/lib/dpkg" -S "$file" 2>/dev/null | sed 's/:.*//')
  echo "$depends" | grep -qx "$package" || missing="$missing $library (${package:-no package})"
done
[ -z "$missing" ] && pass "Depends names the package of every library loaded" ||
  fail "Depends lacks:$missing"

# The x86-64 build's bytes for the runs below.
printf 'Arm Tester\nAT\n' >"$work/answers"
mkdir -p "$work/native"
(cd "$work/native" && "$native/appform/appform" --headless <"$work/answers" >/dev/null &&
  "$native/intro/intro" --headless --frames 200 --screenshot intro.png) ||
  fail "the x86-64 build's runs"

# In a copy of the arm64 Debian: the package installed, run and removed,
# the listing of the system before and after.
cp -a "$debian" "$work/root"
cp "$deb" "$work/nux-release.deb"
cp "$work/answers" "$work/answers.txt"
"$root/arm64/emulated.sh" / sh -c '
  work=$1
  # The devices a program takes for granted (/dev/null), the machine'"'"'s own.
  mount --rbind /dev "$work/root/dev"
  mkdir -p "$work/root/tmp/run"
  cp "$work/nux-release.deb" "$work/answers.txt" "$work/root/tmp/"
  # The system: every path with its type, owner and mode, /tmp and what
  # dpkg keeps of its own doings aside.
  listing() {
    chroot "$work/root" find / -xdev \( -path /tmp -o -path /proc -o -path /var/lib/dpkg \
      -o -path /var/log -o -path /var/cache \) -prune -o -printf "%y %u %m %p\n" | LC_ALL=C sort
  }
  listing >"$work/before"
  chroot "$work/root" dpkg -i /tmp/nux-release.deb >"$work/install" 2>&1
  echo $? >"$work/install.status"
  chroot "$work/root" dpkg -L nux-release >"$work/files" 2>&1
  chroot "$work/root" sh -c "cd /tmp/run && appform --headless </tmp/answers.txt >/dev/null &&
    intro --headless --frames 200 --screenshot intro.png && intro --version" \
    >"$work/runs" 2>&1
  echo $? >"$work/runs.status"
  chroot "$work/root" sh -c "command -v appform; command -v intro" >"$work/found" 2>&1
  cp "$work/root/tmp/run/NuX.App" "$work/root/tmp/run/intro.png" "$work/" 2>/dev/null
  chroot "$work/root" dpkg -r nux-release >"$work/remove" 2>&1
  echo $? >"$work/remove.status"
  listing >"$work/after"' sh "$work"

if [ "$(cat "$work/install.status" 2>/dev/null)" = 0 ]; then
  pass "dpkg -i installs it in Debian $(cat "$debian/etc/debian_version") for arm64"
else
  fail "dpkg -i: $(cat "$work/install" 2>/dev/null)"
fi
if [ "$(cat "$work/found" 2>/dev/null)" = "$(printf '/usr/bin/appform\n/usr/bin/intro')" ] &&
  [ "$(cat "$work/runs.status" 2>/dev/null)" = 0 ]; then
  pass "appform and intro run by name from PATH: $(tail -1 "$work/runs")"
else
  fail "the runs from PATH: $(cat "$work/found" "$work/runs" 2>/dev/null)"
fi
if cmp -s "$work/native/NuX.App" "$work/NuX.App" && cmp -s "$work/native/intro.png" "$work/intro.png"
then
  pass "NuX.App and the screenshot are the x86-64 build's bytes"
else
  fail "NuX.App or the screenshot differ from the x86-64 build's"
fi
if [ "$(cat "$work/remove.status" 2>/dev/null)" = 0 ] && cmp -s "$work/before" "$work/after"; then
  pass "dpkg -r leaves the system as it was ($(grep -c '^/' "$work/files") paths were installed)"
else
  fail "dpkg -r: $(cat "$work/remove" 2>/dev/null) $(diff "$work/before" "$work/after" 2>/dev/null | head)"
fi

echo "$passed passed, $failed failed"
[ $failed = 0 ]
