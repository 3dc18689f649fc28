#!/bin/sh
# The static tarball's programs where no library of the build machine is:
# in an empty root (nothing but the programs) and in an old Debian's root
# (release/debian-chroot.sh), each run with chroot. Their headless pictures,
# GIFs and NuX.App must be byte for byte those of the full build's programs,
# and a window or a video asked for is refused in one line that names the
# builds that have it. Ends with "N passed, N failed"; exit status 1 when any
# failed. Needs root (chroot); otherwise says why and skips. The arm64
# tarball is tried the same way under qemu-user (arm64/emulated.sh /), in
# the same roots: its programs need nothing of them.
#
#   release/static-test.sh TARBALL FULL_BUILD OLD_ROOT
set -u

tarball=$(realpath "$1")
full=$(realpath "$2")
old_root=$3
if [ "$(id -u)" != 0 ]; then
  echo "skipped: chroot needs root"
  echo "0 passed, 0 failed, 1 skipped"
  exit 0
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/nux-static-test.XXXXXX")
sub=nux-static-test.$$
trap 'rm -rf "$work" "$old_root/$sub"' EXIT INT TERM
mkdir -p "$work/unpacked" "$work/full" "$work/empty"
tar -xzf "$tarball" -C "$work/unpacked" || exit 1
programs=$(echo "$work"/unpacked/nux-*)

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }
# A run that only a fault keeps going is ended after this many seconds.
bound=120

# The answers typed ahead, and the runs each build makes of both programs.
printf 'Static Tester\nST\n\nyes\nAmiga 500\n' >"$work/answers"
intro_args="--headless --frames 300 --screenshot intro.png --screenshot-scale 2 --record intro.gif"
form_args="--headless --screenshot form.png --record form.gif"
outputs="intro.png intro-x2.png intro.gif form.png form.gif NuX.App"
# shellcheck disable=SC2086
(cd "$work/full" && "$full/intro/intro" $intro_args && "$full/appform/appform" $form_args \
  <"$work/answers" >/dev/null) || { echo "FAILED: the full build's runs"; exit 1; }

# Runs PROGRAM ARGS... from the tarball in the root $root, in its folder
# $dir (/ of an empty root; a folder of its own in a Debian root, entered by
# its shell); what it says goes to $work/said.
in_root() {
  program=$1
  shift
  if [ "$dir" = / ]; then
    timeout $bound chroot "$root" "/$program" "$@"
  else
    timeout $bound chroot "$root" /bin/sh -c 'cd "$0" && exec "$@"' "$dir" "$dir/$program" "$@"
  fi <"$work/answers" >"$work/said" 2>&1
}

check_root() {
  name=$1 root=$2 dir=$3
  mkdir -p "$root$dir"
  cp "$programs/appform" "$programs/intro" "$root$dir/"
  # shellcheck disable=SC2086
  if in_root intro $intro_args && in_root appform $form_args; then
    differ=""
    for file in $outputs; do
      cmp -s "$work/full/$file" "$root$dir/$file" || differ="$differ $file"
    done
    if [ -z "$differ" ]; then
      pass "$name: the headless runs write the full build's bytes ($outputs)"
    else
      fail "$name: not the full build's bytes:$differ"
    fi
  else
    fail "$name: a headless run failed: $(cat "$work/said")"
  fi
  # Refused in one line, naming what has it: "PROGRAM ARGS|what it says".
  for case in "appform --window|this build has no window (the nux-release .deb and the Windows zip have one)" \
    "intro --window|this build has no window (the nux-release .deb and the Windows zip have one)" \
    "intro --headless --frames 10 --record v.mp4|this build records no video (the nux-release .deb and the Windows zip do)" \
    "appform --headless --record v.webm|this build records no video (the nux-release .deb and the Windows zip do)"; do
    args=${case%%|*} expected=${case#*|}
    # shellcheck disable=SC2086
    if in_root $args; then
      fail "$name: $args ran"
    elif [ "$(wc -l <"$work/said")" = 1 ] && grep -qF "$expected" "$work/said"; then
      pass "$name: $args is refused in one line"
    else
      fail "$name: $args said: $(cat "$work/said")"
    fi
  done
}

check_root "an empty root" "$work/empty" /
if [ -x "$old_root/bin/sh" ]; then
  check_root "Debian $(cat "$old_root/etc/debian_version")" "$old_root" "/$sub"
else
  fail "no Debian root at $old_root"
fi

echo "$passed passed, $failed failed"
[ $failed = 0 ]
