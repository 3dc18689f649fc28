#!/bin/sh
# The Windows programs from the zip, run under wine, against the native
# Linux programs:
#
#   windows/test.sh WINDOWS_BUILD NATIVE_BUILD
#
# The zip is unpacked into a folder of its own and run from there, so that
# a DLL missing from it fails the run. Headless pictures, GIFs, the frames
# handed to ffmpeg and NuX.App must be byte for byte the Linux ones. Ends
# with "N passed, N failed"; exit status 1 when any failed.
set -u

out=$(realpath "$1")
native=$(realpath "$2")
root=$(cd "$(dirname "$0")/.." && pwd)
# The version the project declares, as the build configured it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/nux/CMakeCache.txt")
zip=$out/nux-$version-windows-x64.zip

# A wine of this build's own, quiet, and without the .NET and HTML runtimes
# it would offer to download.
export WINEPREFIX="$out/wine"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d "${TMPDIR:-/tmp}/nux-windows-test.XXXXXX")
trap 'wineserver -k >/dev/null 2>&1; rm -rf "$work"' EXIT INT TERM
unzip -q "$zip" -d "$work/zip" || exit 1
programs=$work/zip/nux-$version-windows-x64
mkdir -p "$work/lin" "$work/win" "$work/bin-lin" "$work/bin-win"

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok: $1"; }
fail() { failed=$((failed + 1)); echo "FAILED: $1"; }
# Runs a Windows program from the zip in $work/win.
win() {
  program=$1
  shift
  # Messages end in CR LF there, as Windows' text output does.
  (cd "$work/win" && wine "$programs/$program.exe" "$@") >"$work/said" 2>&1
  status=$?
  tr -d '\r' <"$work/said"
  return $status
}
lin() {
  program=$1
  shift
  (cd "$work/lin" && "$native/$program/$program" "$@") 2>&1
}
same() {
  for file in "$@"; do
    cmp -s "$work/lin/$file" "$work/win/$file" || return 1
  done
}

# Windows' first start in this prefix takes a while: done once here.
wineboot -i >/dev/null 2>&1

# 1. The intro's screenshot, its upscale and the GIF, headless.
set -- --headless --frames 300 --screenshot shot.png --screenshot-scale 5 --record run.gif
if win intro "$@" && lin intro "$@" && same shot.png shot-x5.png run.gif; then
  pass "intro: headless screenshot, upscale and GIF as on Linux"
else
  fail "intro: headless screenshot, upscale and GIF as on Linux"
fi

# 2. The form headless: NuX.App, its screenshot and GIF.
printf 'Ann Example\nCoder\n555 0100\nAnn\nyes\n' >"$work/answers1"
printf 'Bob\nMusician\n\n\nno\n' >"$work/answers2"
set -- --headless --screenshot form.png --screenshot-at 12 --record form.gif
if win appform "$@" <"$work/answers1" && lin appform "$@" <"$work/answers1" &&
  same NuX.App form.png form.gif; then
  pass "appform: headless NuX.App, screenshot and GIF as on Linux"
else
  fail "appform: headless NuX.App, screenshot and GIF as on Linux"
fi

# 3. A second run replaces NuX.App (std::rename would not on Windows).
if win appform --headless <"$work/answers2" && lin appform --headless <"$work/answers2" &&
  same NuX.App; then
  pass "appform: a second run replaces NuX.App"
else
  fail "appform: a second run replaces NuX.App"
fi

# 4. A read-only NuX.App is refused, and stays.
cp "$work/win/NuX.App" "$work/before"
chmod a-w "$work/win/NuX.App"
said=$(win appform --headless <"$work/answers1")
status=$?
chmod u+w "$work/win/NuX.App"
if [ $status = 1 ] && [ "$said" = "appform: NuX.App: cannot create: Permission denied" ] &&
  cmp -s "$work/before" "$work/win/NuX.App"; then
  pass "appform: a read-only NuX.App is refused and kept"
else
  fail "appform: a read-only NuX.App is refused and kept (exit $status: $said)"
fi

# 5. Messages name the program as the user typed it, not Z:\...\intro.exe.
said=$(win intro --frames x)
status=$?
if [ $status = 2 ] &&
  [ "$said" = "$(printf '%s\n%s' 'intro: --frames needs a whole number from 1 to 1000000000, not "x"' "Try 'intro --help'.")" ]; then
  pass "intro: a mistake is named as from intro"
else
  fail "intro: a mistake is named as from intro (exit $status: $said)"
fi

# 6. Video: one line without ffmpeg.exe; with one on PATH, the frames it is
# handed are the Linux ones. The stand-ins write what they read.
said=$(win intro --headless --frames 20 --record run.mp4)
status=$?
if [ $status = 1 ] && [ "$said" = "intro: cannot record: ffmpeg.exe is not on PATH (it is needed to record run.mp4)" ] &&
  [ ! -e "$work/win/run.mp4" ]; then
  pass "intro: no ffmpeg.exe, one line and no file"
else
  fail "intro: no ffmpeg.exe, one line and no file (exit $status: $said)"
fi
x86_64-w64-mingw32-gcc-posix -O2 -o "$work/bin-win/ffmpeg.exe" "$root/windows/ffmpeg_stand_in.c"
cat >"$work/bin-lin/ffmpeg" <<'EOF'
#!/bin/sh
for last; do :; done
exec cat >"${last#file:}"
EOF
chmod +x "$work/bin-lin/ffmpeg"
set -- --headless --frames 20 --record "a video.mp4"
if (cd "$work/win" && WINEPATH="$(winepath -w "$work/bin-win")" wine "$programs/intro.exe" "$@") &&
  (cd "$work/lin" && PATH="$work/bin-lin:$PATH" "$native/intro/intro" "$@") && same "a video.mp4"; then
  pass "intro: frames to ffmpeg.exe through a pipe, as on Linux"
else
  fail "intro: frames to ffmpeg.exe through a pipe, as on Linux"
fi

# 7. The intro in a window on a virtual X server: it runs and ends, exit 0.
# wine's desktop process keeps the display it started with: a new one.
if command -v xvfb-run >/dev/null; then
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  if (cd "$work/win" && xvfb-run -a -s "-screen 0 1024x768x24" \
    wine "$programs/intro.exe" --frames 140 --window 640x480) >"$work/window.log" 2>&1; then
    pass "intro: a window under X, exit 0"
  else
    fail "intro: a window under X, exit 0 ($(cat "$work/window.log"))"
  fi
fi

# 8. appform double-clicked: started with a console of its own (start
# makes one), it shows the form in its window, and the console is let go:
# the form's is the one window shown.
if command -v xvfb-run >/dev/null && command -v xdotool >/dev/null; then
  wineserver -k >/dev/null 2>&1
  wineserver -w >/dev/null 2>&1
  shown=$(cd "$work/win" && xvfb-run -a -s "-screen 0 1024x768x24" sh -c '
    wine start /wait /unix "$1" >/dev/null 2>&1 &
    timeout 60 xdotool search --sync --onlyvisible --name "NuX membership application form" >/dev/null &&
      for window in $(xdotool search --onlyvisible --name .); do
        xdotool getwindowname "$window"
      done
    wineserver -k >/dev/null 2>&1' sh "$programs/appform.exe" 2>/dev/null | grep -v "Default IME")
  if [ "$shown" = "NuX membership application form" ]; then
    pass "appform: double-clicked, the form in its window and no console"
  else
    fail "appform: double-clicked, the form in its window and no console (windows shown: $shown)"
  fi
fi

# 9. Every file above was made as a temporary beside its name: none is left.
left=$(cd "$work/win" && ls -A | grep -E '\.[a-z0-5]{6}$')
if [ -z "$left" ]; then
  pass "no temporary file left behind"
else
  fail "no temporary file left behind ($left)"
fi

echo "windows: $passed passed, $failed failed"
[ $failed = 0 ]
