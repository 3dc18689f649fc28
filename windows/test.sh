#!/bin/sh
# The Windows programs from the zip, run under wine, against the native
# Linux programs:
#
#   windows/test.sh WINDOWS_BUILD NATIVE_BUILD
#
# The zip is unpacked into a folder of its own and run from there, so that
# a DLL missing from it fails the run. Headless pictures, GIFs, the frames
# handed to ffmpeg and NuX.App must be byte for byte the Linux ones: for
# every key script however it reaches the form (a file, a Unix pipe, cmd's
# pipe), and for every output under names in several scripts, long names,
# and runs at once; a name that is taken (a read-only file, a folder) is
# refused in one line. A run ended from outside leaves no temporary. Ends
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
# A bound on a run of a Windows program that only a fault reaches (one that
# reads a pipe for ever, say): ended then, exit 124.
bound=300
# Runs a Windows program from the zip in the folder $1 (win: in $work/win);
# what it says goes to stdout (through the file $said_to, for runs at once).
win_in() {
  dir=$1 program=$2
  shift 2
  # Messages end in CR LF there, as Windows' text output does.
  (cd "$dir" && timeout $bound wine "$programs/$program.exe" "$@") >"${said_to:-$work/said}" 2>&1
  status=$?
  tr -d '\r' <"${said_to:-$work/said}"
  return $status
}
win() { win_in "$work/win" "$@"; }
lin_in() {
  dir=$1 program=$2
  shift 2
  (cd "$dir" && "$native/$program/$program" "$@") 2>&1
}
lin() { lin_in "$work/lin" "$@"; }
same() {
  for file in "$@"; do
    cmp -s "$work/lin/$file" "$work/win/$file" || return 1
  done
}
# Waits until "$@" succeeds, for at most 30 s; false if it never does.
await() {
  tries=0
  until "$@"; do
    [ $tries -lt 600 ] || return 1
    tries=$((tries + 1))
    sleep 0.05
  done
}
# The temporary files in folder $1 (a name and six random letters), one a
# line; true when there is one.
temporaries() { ls -A "$1" | grep -E '\.[a-z0-5]{6}$'; }
# None there (the wineserver closes a killed process's files a moment after
# its end).
no_temporaries() { ! temporaries "$1" >/dev/null; }
# Whether process $1 has ended (gone, or not yet waited for).
ended() {
  case $(ps -o stat= -p "$1" 2>/dev/null) in
    "" | Z*) true ;;
    *) false ;;
  esac
}
# Ends process $1 with signal $2, and after a bound with SIGKILL, which
# only a fault needs (one that ignores the signal); then waits for it.
end_with() {
  kill -"$2" "$1" 2>/dev/null
  await ended "$1" || kill -KILL "$1"
  wait "$1" 2>/dev/null
}
# What a folder holds: its names and the bytes of its files.
snapshot() {
  (cd "$1" && find . | LC_ALL=C sort && find . -type f | LC_ALL=C sort | while read -r f; do
    cat "$f"
  done)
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

# 5b. No display for a window (wine here has none): one line of ours, not a
# system error left over from before.
said=$(win intro --window --frames 3 </dev/null)
status=$?
said2=$(win appform --window </dev/null)
status2=$?
if [ $status = 1 ] && [ $status2 = 1 ] &&
  [ "$said" = "intro: cannot open a window: cannot create the window (use --headless to run without a display)" ] &&
  [ "$said2" = "appform: cannot open a window: cannot create the window" ]; then
  pass "both: no display for the window, one line"
else
  fail "both: no display for the window, one line (exit $status, $status2: $said / $said2)"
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

# The key scripts every way into the form must agree on (one whole run's
# answers each), and NuX.App as the Linux program writes it from each.
scripts=$root/tests/conformance/keys
mkdir -p "$work/keys/lin" "$work/keys/win" "$work/keys/clock" "$work/native"
for script in "$scripts"/*.txt; do
  name=$(basename "$script" .txt)
  rm -f "$work/keys/lin/NuX.App"
  lin_in "$work/keys/lin" appform --headless <"$script" >/dev/null &&
    mv "$work/keys/lin/NuX.App" "$work/native/$name.App"
  cp "$script" "$work/keys/win/"  # where cmd's type finds it
done
bin_win=$(winepath -w "$work/bin-win")

# 9. Piped answers on the real clock, drawn nowhere: the polls of the form's
# frames never wait for the pipe. About 17 s, beside the tests below.
(cd "$work/keys/clock" && cat "$scripts/all-twelve.txt" |
  timeout $bound wine "$programs/appform.exe" >"$work/keys/clock.said" 2>&1
  echo $? >"$work/keys/clock.status") &
clock_run=$!

# 10. Each key script gives the Linux NuX.App however it reaches the form:
# from the file, through a Unix pipe, through a pipe of cmd's own (its
# type passes the BS byte).
feed() {
  case $1 in
    file) win_in "$work/keys/win" appform --headless <"$2" ;;
    pipe) cat "$2" | win_in "$work/keys/win" appform --headless ;;
    cmd) (cd "$work/keys/win" && WINEPATH=$(winepath -w "$programs") \
      timeout $bound wine cmd /c "type $(basename "$2") | appform.exe --headless") 2>&1 ;;
  esac
}
for way in file pipe cmd; do
  wrong=
  for script in "$scripts"/*.txt; do
    name=$(basename "$script" .txt)
    rm -f "$work/keys/win/NuX.App"
    feed $way "$script" >/dev/null
    cmp -s "$work/native/$name.App" "$work/keys/win/NuX.App" || wrong="$wrong $name"
  done
  if [ -z "$wrong" ]; then
    pass "appform: every key script ($way) gives the Linux NuX.App"
  else
    fail "appform: every key script ($way) gives the Linux NuX.App (not:$wrong)"
  fi
done

# 11. A Unix pipe whose answers come while the form waits for them: the
# rest is written once the run is under way (its temporary is there).
rm -f "$work/keys/win/NuX.App" "$work/answers"
mkfifo "$work/answers"
(win_in "$work/keys/win" appform --headless <"$work/answers" >/dev/null
  echo $? >"$work/status") &
exec 9>"$work/answers"
head -c 20 "$scripts/all-twelve.txt" >&9
await temporaries "$work/keys/win" >/dev/null
tail -c +21 "$scripts/all-twelve.txt" >&9
exec 9>&-
wait $!
if [ "$(cat "$work/status")" = 0 ] && cmp -s "$work/native/all-twelve.App" "$work/keys/win/NuX.App"; then
  pass "appform: answers that come down a pipe while the form waits"
else
  fail "appform: answers that come down a pipe while the form waits (exit $(cat "$work/status"))"
fi

# The outputs of both programs, one a line: the program, the options that
# write it (NAME for its name, - for none) and the file written.
outputs='intro|--screenshot NAME.png|NAME.png
intro|--screenshot NAME.png --screenshot-scale 2|NAME-x2.png
intro|--record NAME.gif|NAME.gif
appform|--screenshot NAME.png|NAME.png
appform|--screenshot NAME.png --screenshot-scale 2|NAME-x2.png
appform|--record NAME.gif|NAME.gif
appform|-|NuX.App'
# Every output of a program at once.
all_outputs='--screenshot NAME.png --screenshot-scale 2 --record NAME.gif'
# Runs program $3 headless with the options $4, NAME in them being $5, on
# the Windows (win) or Linux (lin) side $1, in folder $2; the form's answers
# are the ascii script.
run_with() {
  with_side=$1 with_folder=$2 with_program=$3 with_name=$5
  set -- $(printf '%s\n' "$4" | sed "s/NAME/$with_name/g")
  [ "${1-}" = - ] && shift
  case $with_program in
    intro) set -- --headless --frames 3 "$@" ;;
    appform) set -- --headless "$@" ;;
  esac
  "${with_side}_in" "$with_folder" "$with_program" "$@" <"$scripts/ascii.txt"
}

# 12. A name that is a read-only file or a folder is refused by every
# output, in one line and before the run, and stays as it was.
wrong=
while IFS='|' read -r which options file; do
  for kind in read-only folder; do
    folder=$work/refused
    rm -rf "$folder"
    mkdir -p "$folder"
    target=$(printf '%s\n' "$file" | sed s/NAME/taken/)
    if [ $kind = folder ]; then
      mkdir "$folder/$target"
      echo earlier >"$folder/$target/inside"
    else
      echo earlier >"$folder/$target"
      chmod a-w "$folder/$target"
    fi
    before=$(snapshot "$folder")
    said=$(run_with win "$folder" "$which" "$options" taken)
    status=$?
    if [ $status != 1 ] || [ "$(printf '%s\n' "$said" | wc -l)" != 1 ] ||
      [ "${said#"$which: "}" = "$said" ] || [ "$(snapshot "$folder")" != "$before" ]; then
      wrong="$wrong
  $which $options, $target a $kind: exit $status: $said"
    fi
    chmod -R u+w "$folder"
  done
done <<EOF
$outputs
EOF
if [ -z "$wrong" ]; then
  pass "every output refuses a read-only file and a folder in one line, and keeps them"
else
  fail "every output refuses a read-only file and a folder in one line, and keeps them:$wrong"
fi

# 13. Names in several scripts (Greek, Cyrillic, CJK, accented Latin, an
# emoji) for every output, NuX.App in a folder of that name: the Linux bytes
# under the name typed, and no other file touched (O.png is what the ANSI
# code page makes of Ω).
wrong=
for name in Ω Жук 中文 Zoë 😀; do
  for which in intro appform; do
    for side in lin win; do
      mkdir -p "$work/names/$side/$which/$name"
      echo mine >"$work/names/$side/$which/$name/O.png"
      run_with $side "$work/names/$side/$which/$name" $which "$all_outputs" "$name" >/dev/null ||
        wrong="$wrong $which:$name($side)"
    done
    [ "$(snapshot "$work/names/lin/$which/$name")" = "$(snapshot "$work/names/win/$which/$name")" ] ||
      wrong="$wrong $which:$name"
  done
done
if [ -z "$wrong" ]; then
  pass "outputs named in five scripts, and NuX.App in such a folder, as on Linux"
else
  fail "outputs named in five scripts, and NuX.App in such a folder, as on Linux (not:$wrong)"
fi

# 14. Long names: a 241-byte one and a 255-byte one (the most a name may
# have: its temporary's name is cut to fit) give the Linux bytes (written
# under a short name: they do not depend on it). (The folders stay short: wine starts
# a program whose working folder is past MAX_PATH in C:\windows instead.)
long() { printf "%${1}s" "" | tr ' ' "$2"; }
wrong=
for which in intro appform; do
  mkdir -p "$work/long/lin/$which" "$work/long/win/$which"
  run_with lin "$work/long/lin/$which" $which "$all_outputs" short >/dev/null
  run_with win "$work/long/win/$which" $which "$all_outputs" "$(long 241 f)" >/dev/null ||
    wrong="$wrong $which: exit $?: $(tr -d '\r' <"$work/said")"
  for file in NAME.png NAME-x2.png NAME.gif; do
    cmp -s "$work/long/lin/$which/$(printf '%s\n' $file | sed s/NAME/short/)" \
      "$work/long/win/$which/$(printf '%s\n' $file | sed "s/NAME/$(long 241 f)/")" ||
      wrong="$wrong $which: $file"
  done
done
while IFS='|' read -r which options file; do
  [ "$options" = - ] && continue
  # The stem that makes this output's name 255 bytes long.
  stem=$(long $((255 - ${#file} + 4)) n)
  target=$(printf '%s\n' "$file" | sed "s/NAME/$stem/")
  rm -rf "$work/long/one"
  mkdir -p "$work/long/one"
  said=$(run_with win "$work/long/one" "$which" "$options" "$stem")
  status=$?
  if [ $status != 0 ] || [ ! -e "$work/long/one/$target" ]; then
    wrong="$wrong $which: ${#target}-byte $file: exit $status: $said"
  else
    cmp -s "$work/long/lin/$which/$(printf '%s\n' "$file" | sed s/NAME/short/)" \
      "$work/long/one/$target" || wrong="$wrong $which: ${#target}-byte $file"
  fi
done <<EOF
$outputs
EOF
if [ -z "$wrong" ]; then
  pass "outputs with long names"
else
  fail "outputs with long names (not:$wrong)"
fi

# 15. Runs at once: many forms answering at once each replace NuX.App
# whole (a replace that another run holds up is tried again), and runs of
# both programs writing the same names all give the Linux bytes. Nothing
# is left behind.
wrong=
folder=$work/at-once
mkdir -p "$folder"
for round in 1 2 3; do
  i=0 runs=
  for script in "$scripts"/*.txt "$scripts/ascii.txt"; do
    i=$((i + 1))
    (cd "$folder" && timeout $bound wine "$programs/appform.exe" --headless <"$script" \
      >"$work/said.$i" 2>&1 ||
      echo "round $round, $(basename "$script"): exit $?: $(tr -d '\r' <"$work/said.$i")" \
        >>"$work/at-once.failed") &
    runs="$runs $!"
  done
  wait $runs
  whole=
  for app in "$work"/native/*.App; do cmp -s "$app" "$folder/NuX.App" && whole=yes; done
  [ -n "$whole" ] || wrong="$wrong round $round: NuX.App is no run's"
done
for which in intro appform; do
  mkdir -p "$work/at-once-lin/$which" "$work/at-once-win/$which"
  run_with lin "$work/at-once-lin/$which" $which "$all_outputs" same >/dev/null
  runs=
  for i in 1 2 3 4; do
    (said_to=$work/said.$which.$i
      run_with win "$work/at-once-win/$which" $which "$all_outputs" same >/dev/null ||
        echo "$which: exit $?: $(tr -d '\r' <"$said_to")" >>"$work/at-once.failed") &
    runs="$runs $!"
  done
  wait $runs
  [ "$(snapshot "$work/at-once-lin/$which")" = "$(snapshot "$work/at-once-win/$which")" ] ||
    wrong="$wrong $which: not the Linux files"
done
[ -e "$work/at-once.failed" ] && wrong="$wrong
$(cat "$work/at-once.failed")"
left=$(temporaries "$folder"; temporaries "$work/at-once-win/intro"; temporaries "$work/at-once-win/appform")
[ -z "$left" ] || wrong="$wrong left: $left"
if [ -z "$wrong" ]; then
  pass "runs at once: all exit 0, each file whole, nothing left"
else
  fail "runs at once: all exit 0, each file whole, nothing left:$wrong"
fi

# 16. A run ended from outside leaves no temporary and the earlier NuX.App:
# while it waits for its answers, killed by each signal (under wine SIGINT
# is Ctrl+C, the others end the process with no handler of its own run);
# and held at the final replace by a program that has NuX.App open, which
# is waited for a moment (and then lets go) or killed by SIGTERM or SIGINT.
x86_64-w64-mingw32-gcc-posix -O2 -o "$work/bin-win/hold_file.exe" "$root/windows/hold_file.c"
folder=$work/ended
mkdir -p "$folder"
echo earlier >"$folder/NuX.App"
wrong=
for signal in INT TERM HUP KILL; do
  rm -f "$work/answers"
  mkfifo "$work/answers"
  (cd "$folder" && exec wine "$programs/appform.exe" --headless <"$work/answers") >/dev/null 2>&1 &
  run=$!
  exec 9>"$work/answers"
  await temporaries "$folder" >/dev/null || wrong="$wrong $signal: no temporary"
  end_with $run $signal
  exec 9>&-
  await no_temporaries "$folder" && [ "$(cat "$folder/NuX.App")" = earlier ] ||
    wrong="$wrong $signal: $(temporaries "$folder")"
done
# The temporary is whole once the run is at the replace.
size=$(wc -c <"$work/native/ascii.App")
whole() { [ "$(wc -c <"$folder/$(temporaries "$folder" | head -n 1)" 2>/dev/null)" = "$size" ]; }
for end in wait TERM INT; do
  echo earlier >"$folder/NuX.App"
  rm -f "$work/holding"
  mkfifo "$work/holding"
  (cd "$folder" && exec timeout $bound wine "$work/bin-win/hold_file.exe" NuX.App) \
    <"$work/holding" >"$work/held" &
  holder=$!
  exec 8>"$work/holding"
  await grep -q held "$work/held"
  # (Without the holder's input: it lets go once that input ends.)
  (cd "$folder" && exec wine "$programs/appform.exe" --headless <"$scripts/ascii.txt") \
    >"$work/said" 2>&1 8>&- &
  run=$!
  await whole || wrong="$wrong $end: never at the replace"
  if [ $end = wait ]; then
    exec 8>&-
    wait $run
    status=$?
    [ $status = 0 ] && cmp -s "$folder/NuX.App" "$work/native/ascii.App" ||
      wrong="$wrong wait: exit $status: $(tr -d '\r' <"$work/said")"
  else
    end_with $run $end
    exec 8>&-
    [ "$(cat "$folder/NuX.App")" = earlier ] || wrong="$wrong $end: NuX.App replaced"
  fi
  wait $holder
  await no_temporaries "$folder" || wrong="$wrong $end: $(temporaries "$folder")"
done
if [ -z "$wrong" ]; then
  pass "appform: ended from outside, or held at the replace, leaves no temporary"
else
  fail "appform: ended from outside, or held at the replace, leaves no temporary:$wrong"
fi

# 17. In a console (tmux's terminal): the form drawn by `wine cmd /c
# appform.exe`, then Ctrl+C or the terminal closed; and a headless run
# started from the terminal, recording to ffmpeg.exe (a file that ffmpeg
# opens by name, so that only the program's own handler removes it), then
# Ctrl+C. None leaves a temporary.
if command -v tmux >/dev/null; then
  folder=$work/console
  mkdir -p "$folder"
  server=nux-windows-test-$$
  path="$(winepath -w "$programs");$bin_win"
  drawn() { tmux -L "$server" capture-pane -p -t form 2>/dev/null | grep -q '[^ ]'; }
  two_temporaries() { [ "$(temporaries "$folder" | wc -l)" = 2 ]; }
  gone() { ! tmux -L "$server" has-session -t form 2>/dev/null && no_temporaries "$folder"; }
  wrong=
  for end in ctrl-c close recording; do
    if [ $end = recording ]; then
      rm -f "$work/answers"
      mkfifo "$work/answers"
      tmux -L "$server" new-session -d -s form -x 80 -y 25 "cd '$folder' && WINEPATH='$path' \
        wine '$programs/appform.exe' --headless --record run.mp4 <'$work/answers'"
      exec 9>"$work/answers"
      await two_temporaries || wrong="$wrong $end: not started"
    else
      tmux -L "$server" new-session -d -s form -x 80 -y 25 \
        "cd '$folder' && WINEPATH='$path' wine cmd /c appform.exe"
      await drawn && await temporaries "$folder" >/dev/null || wrong="$wrong $end: not started"
    fi
    if [ $end = close ]; then
      tmux -L "$server" kill-session -t form
    else
      tmux -L "$server" send-keys -t form C-c
    fi
    await gone || wrong="$wrong $end: $(temporaries "$folder")"
    [ $end = recording ] && exec 9>&-
    tmux -L "$server" kill-server 2>/dev/null
  done
  if [ -z "$wrong" ]; then
    pass "appform in a console: Ctrl+C and a closed terminal leave no temporary"
  else
    fail "appform in a console: Ctrl+C and a closed terminal leave no temporary:$wrong"
  fi
fi

# 9 (end). The real-clock run.
wait $clock_run
if [ "$(cat "$work/keys/clock.status")" = 0 ] &&
  cmp -s "$work/native/all-twelve.App" "$work/keys/clock/NuX.App"; then
  pass "appform: piped answers on the real clock, as headless"
else
  fail "appform: piped answers on the real clock, as headless ($(cat "$work/keys/clock.said"))"
fi

# 18. Every file above was made as a temporary beside its name: none is left.
left=$(cd "$work/win" && ls -A | grep -E '\.[a-z0-5]{6}$')
if [ -z "$left" ]; then
  pass "no temporary file left behind"
else
  fail "no temporary file left behind ($left)"
fi

echo "windows: $passed passed, $failed failed"
[ $failed = 0 ]
