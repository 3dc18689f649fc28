#!/bin/sh
# The arm64 programs against the x86-64 ones: the same runs of both builds
# (headless pictures and their upscales, GIFs, MP4 videos through the
# machine's ffmpeg, NuX.App) must give the same bytes. Run it through
# arm64/emulated.sh, so that the arm64 programs start. Ends with "N passed,
# N failed"; exit status 1 when any failed.
#
#   arm64/compare.sh ARM64_BUILD NATIVE_BUILD
set -u

arm64=$(realpath "$1")
native=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/nux-arm64-compare.XXXXXX")
trap 'rm -rf "$work"' EXIT INT TERM
printf 'Arm Tester\nAT\n\nno\nAcorn Archimedes\n' >"$work/answers"
# The machine's ffmpeg with x264 on one thread: on several, x264 may encode
# the same frames into other bytes from one run to the next when the cores
# are busy, so only one thread makes the videos comparable byte for byte.
ffmpeg=$(command -v ffmpeg) || { echo "FAILED: no ffmpeg"; exit 1; }
mkdir -p "$work/bin"
cat >"$work/bin/ffmpeg" <<EOF
#!/bin/sh
# The options as given, "-threads 1" before the last (the output).
count=\$#
for word; do
  count=\$((count - 1))
  [ \$count = 0 ] && set -- "\$@" -threads 1
  set -- "\$@" "\$word"
  shift
done
exec "$ffmpeg" "\$@"
EOF
chmod 755 "$work/bin/ffmpeg"
export PATH="$work/bin:$PATH"

# Each run: "NAME|ARGUMENTS|FILES IT WRITES"; the intro's 900 frames take
# it through the logo and into the scroller.
runs="intro|--headless --frames 900 --screenshot i.png --screenshot-scale 3 --record i.gif|i.png i-x3.png i.gif
intro|--headless --frames 300 --record i.mp4|i.mp4
intro|--headless --frames 200 --record-scale 2 --record s.gif --screenshot-at 1.5 --screenshot t.png|s.gif t.png
appform|--headless --screenshot f.png --screenshot-scale 2 --record f.gif|f.png f-x2.png f.gif NuX.App
appform|--headless --record f.mp4|f.mp4 NuX.App"
# The two builds' runs of a line side by side: each program runs on one core
# (x264 on one thread), and the emulated one takes the longer.
echo "$runs" | while IFS='|' read -r program args files; do
  for build in arm64 native; do
    rm -rf "$work/$build" && mkdir -p "$work/$build"
    dir=$arm64
    [ $build = native ] && dir=$native
    # shellcheck disable=SC2086
    (cd "$work/$build" && timeout 300 "$dir/$program/$program" $args <"$work/answers" \
      >"$work/$build.said" 2>&1 || echo "$program $args on $build: $(cat "$work/$build.said")") &
  done
  wait
  differ=""
  for file in $files; do
    [ -s "$work/native/$file" ] && cmp -s "$work/native/$file" "$work/arm64/$file" ||
      differ="$differ $file"
  done
  if [ -z "$differ" ]; then
    echo "ok: $program $args: $files the same bytes"
  else
    echo "FAILED: $program $args: not the same bytes:$differ"
  fi
done >"$work/results"
cat "$work/results"
passed=$(grep -c '^ok:' "$work/results")
failed=$(grep -c '^FAILED:' "$work/results")
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
