#!/bin/sh
# The libraries the Windows build links, built for Windows x64 from Debian's
# own source packages: SDL2 (as SDL2.dll), libpng and giflib (static), on
# Debian's zlib for mingw-w64, and GoogleTest for the tests built for
# Windows. Debian has no mingw build of these, so their sources are fetched
# with `apt-get source` through an apt configuration of this build's own
# (deb-src lines, lists and cache in the build's work folder): the machine's
# apt sources and state are not touched, and no root is needed for it.
#
#   windows/build-libraries.sh CACHE OUT JOBS
#
# They are built once per machine and user, like an installed package, into
# CACHE/windows-x64/KEY/prefix, and OUT/prefix is made a link to that. KEY is
# a hash of what decides their bytes: this script (with the versions below),
# the toolchain file, and the versions of the compiler, binutils, the mingw-w64
# runtime, zlib, CLI11, GoogleTest and CMake. A build happens in a folder of
# its own beside the finished ones and is renamed to KEY only when whole, so an
# interrupted build, or two checkouts building at once, never leave a half
# prefix that looks done; while one checkout builds a key, another waits for
# it rather than building it too.
# The CLI11 headers (header-only) are copied in beside them, with a CMake
# package file of their own, so that the cross build never looks in /usr; the
# libraries' licences go to prefix/share/licences for the zip.
set -eu

cache=$(realpath -m "$1")/windows-x64
out=$(realpath -m "$2")
jobs=${3:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# The versions this build is made and tested with (Debian 12's).
sdl_dir=libsdl2-2.26.5+dfsg
png_dir=libpng1.6-1.6.39
gif_dir=giflib-5.2.1

key=$({
  cat "$root/windows/build-libraries.sh" "$toolchain"
  x86_64-w64-mingw32-gcc-posix --version
  x86_64-w64-mingw32-g++-posix --version
  dpkg-query -W -f='${Package} ${Version}\n' gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix \
    binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev libcli11-dev googletest \
    cmake 2>&1 || true
} | sha256sum | cut -c1-16)
final=$cache/$key

# OUT/prefix: the link to the finished prefix. A prefix of the build's own
# from before the cache (a folder, not a link) goes, with what built it.
link() {
  mkdir -p "$out"
  if [ -d "$out/prefix" ] && [ ! -L "$out/prefix" ]; then
    rm -rf "$out/prefix" "$out/sources" "$out/apt" "$out"/build-sdl2* "$out"/build-libpng* \
      "$out"/build-giflib "$out"/build-googletest*
  fi
  ln -sfn "$final/prefix" "$out/prefix"
}
if [ -d "$final/prefix" ]; then
  link
  exit 0
fi

mkdir -p "$cache"
# One build of a key at a time: a second checkout waits here, then finds it.
if command -v flock >/dev/null; then
  exec 9>"$cache/.$key.lock"
  flock 9
  if [ -d "$final/prefix" ]; then
    link
    exit 0
  fi
fi
# What an interrupted build left (killed, so that it could not clean up).
find "$cache" -mindepth 1 -maxdepth 1 -name 'building-*' -mmin +1440 -exec rm -rf {} +

tmp=$(mktemp -d "$cache/building-$key.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
# Installed with DESTDIR, so that the files that name their prefix (.pc
# files, sdl2-config) name the finished one.
prefix=$final/prefix
stage=$tmp/stage$prefix
work=$tmp/work
sources=$work/sources
apt=$work/apt
# Paths of the work folder, which has a random name, are written into the
# libraries' file names (__FILE__ in SDL's messages): as ./ instead, so the
# same inputs give the same bytes.
map=-ffile-prefix-map=$work=.
mkdir -p "$stage/include" "$stage/lib" "$sources"

echo "Building the libraries for Windows x64 into $final"
mkdir -p "$apt/etc/sources.list.d" "$apt/etc/preferences.d" "$apt/lists/partial" \
  "$apt/cache/archives/partial"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$apt/etc/sources.list" <<EOF
deb-src [signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb-src [signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
EOF
cat >"$apt/apt.conf" <<EOF
Dir::Etc::SourceList "$apt/etc/sources.list";
Dir::Etc::SourceParts "$apt/etc/sources.list.d";
Dir::Etc::PreferencesParts "$apt/etc/preferences.d";
Dir::State "$apt";
Dir::State::Lists "$apt/lists";
Dir::State::status "/var/lib/dpkg/status";
Dir::Cache "$apt/cache";
APT::Sandbox::User "$(id -un)";
EOF
echo "Fetching the sources of SDL2, libpng and giflib (apt-get source)"
APT_CONFIG=$apt/apt.conf apt-get update -qq
(cd "$sources" && APT_CONFIG=$apt/apt.conf apt-get source -qq libsdl2 libpng1.6 giflib >/dev/null)
for dir in "$sdl_dir" "$png_dir" "$gif_dir"; do
  if [ ! -d "$sources/$dir" ]; then
    echo "apt-get source gave no $dir: Debian's version has changed; this build expects" \
      "$sdl_dir, $png_dir and $gif_dir" >&2
    exit 1
  fi
done

# A CMake project for Windows, configured, built and installed into the prefix.
cmake_library() {
  name=$1
  src=$2
  shift 2
  echo "Building $name for Windows x64"
  build=$work/build-$name
  log=$work/build-$name.log
  { cmake -S "$src" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DNUX_WINDOWS_PREFIX="$stage" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    "-DCMAKE_C_FLAGS=$map" "-DCMAKE_CXX_FLAGS=$map" "$@" &&
    cmake --build "$build" -j "$jobs" &&
    DESTDIR=$tmp/stage cmake --install "$build"; } >"$log" 2>&1 ||
    { tail -20 "$log" >&2; exit 1; }
}

# SDL2.dll stripped, without a link time in its header: the same bytes each build.
cmake_library SDL2 "$sources/$sdl_dir" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
  "-DCMAKE_SHARED_LINKER_FLAGS=-s -Wl,--no-insert-timestamp"
cmake_library libpng "$sources/$png_dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include

# giflib has only a Makefile for Unix; its library is a handful of C files.
echo "Building giflib for Windows x64"
build=$work/build-giflib
mkdir -p "$build"
for file in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
  x86_64-w64-mingw32-gcc-posix -O2 "$map" -c "$sources/$gif_dir/$file.c" -o "$build/$file.o"
done
x86_64-w64-mingw32-ar rcs "$stage/lib/libgif.a" "$build"/*.o
cp "$sources/$gif_dir/gif_lib.h" "$stage/include/"

# CLI11 from the build machine's libcli11-dev: the headers, and a package
# file that names them.
cp -r /usr/include/CLI "$stage/include/CLI"
mkdir -p "$stage/lib/cmake/CLI11"
cat >"$stage/lib/cmake/CLI11/CLI11Config.cmake" <<'EOF'
# CLI11's headers, copied from the build machine's libcli11-dev.
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
EOF

# GoogleTest from Debian's googletest (its sources in /usr/src), for the
# tests built for Windows.
if [ -d /usr/src/googletest ]; then
  cmake_library GoogleTest /usr/src/googletest -Dgtest_disable_pthreads=OFF
fi

# The licences the zip carries, and which Debian sources these are.
mkdir -p "$stage/share/licences"
cp "$sources/$sdl_dir/LICENSE.txt" "$stage/share/licences/SDL2.txt"
cp "$sources/$png_dir/LICENSE" "$stage/share/licences/libpng.txt"
cp "$sources/$gif_dir/COPYING" "$stage/share/licences/giflib.txt"
(cd "$sources" && ls *.dsc) >"$stage/share/licences/debian-sources.txt"

# Whole: into place under its key. Another build of the same key that got
# there first (without flock) is kept, and this one dropped.
mv "$stage" "$tmp/prefix"
rm -rf "$tmp/stage" "$work"
chmod 755 "$tmp"
mv -T "$tmp" "$final" 2>/dev/null || [ -d "$final/prefix" ]
link
echo "The libraries for Windows x64 are in $final"
