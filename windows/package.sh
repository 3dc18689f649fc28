#!/bin/sh
# The Windows zip: both programs, every DLL they import that is not part of
# Windows, the README for Windows and the licences of what is linked in.
#
#   windows/package.sh OUT
#
# OUT is the Windows build folder (build-windows): the programs from
# OUT/nux, the libraries and their licences from OUT/prefix. Writes
# OUT/nux-VERSION-windows-x64.zip, the same bytes for the same build.
# Fails when a program or DLL imports a DLL that is neither in the zip nor
# one of Windows' own.
set -eu
export TZ=UTC

out=$(realpath "$1")
root=$(cd "$(dirname "$0")/.." && pwd)
# The version the project declares, as the build configured it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/nux/CMakeCache.txt")
name=nux-$version-windows-x64
stage=$out/package/$name
zip=$out/$name.zip

# The DLLs every Windows x64 since Windows 7 has in System32.
windows_dlls="kernel32.dll user32.dll gdi32.dll advapi32.dll shell32.dll ole32.dll oleaut32.dll
imm32.dll version.dll winmm.dll setupapi.dll msvcrt.dll"

rm -rf "$out/package"
mkdir -p "$stage/licences"
cp "$out/nux/intro/intro.exe" "$out/nux/appform/appform.exe" "$stage/"
cp "$out/prefix/bin/SDL2.dll" "$stage/"
# They come without symbols and link times from the linker (strip would
# stamp the time of the day into them).

# Every import, of the programs and of the DLLs beside them, is there.
for file in "$stage"/*.exe "$stage"/*.dll; do
  for dll in $(x86_64-w64-mingw32-objdump -p "$file" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
    lower=$(printf '%s' "$dll" | tr 'A-Z' 'a-z')
    case " $(echo $windows_dlls) " in *" $lower "*) continue ;; esac
    if [ ! -f "$stage/$dll" ]; then
      echo "$(basename "$file") imports $dll, which is neither in the zip nor part of Windows" >&2
      exit 1
    fi
  done
done

cp "$root/windows/README.txt" "$stage/README.txt"
for library in SDL2 libpng giflib; do
  cp "$out/prefix/share/licences/$library.txt" "$stage/licences/"
done
cp /usr/share/doc/libz-mingw-w64/copyright "$stage/licences/zlib.txt"
cp /usr/share/doc/mingw-w64-x86-64-dev/copyright "$stage/licences/mingw-w64-runtime.txt"
# Text files with Windows' line ends.
for text in "$stage/README.txt" "$stage"/licences/*.txt; do
  sed -i 's/\r$//; s/$/\r/' "$text"
done

# Fixed times and order, and no extra fields: the same build, the same zip.
find "$stage" -exec touch -h -d '2000-01-01 00:00:00' {} +
rm -f "$zip"
(cd "$out/package" && find "$name" -print | LC_ALL=C sort | zip -q -X -D -9 "$zip" -@)
echo "$zip: $(stat -c %s "$zip") bytes"
