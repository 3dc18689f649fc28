#!/bin/sh
# The libraries the Windows build links, built for Windows x64 from Debian's
# own source packages: SDL2 (as SDL2.dll), libpng and giflib (static), on
# Debian's zlib for mingw-w64. Debian has no mingw build of these three, so
# their sources are fetched with `apt-get source` through an apt
# configuration of this build's own (deb-src lines, lists and cache under
# OUT/apt): the machine's apt sources and state are not touched, and no root
# is needed for it.
#
#   windows/build-libraries.sh OUT JOBS
#
# Installs into OUT/prefix; a library already there is not built again.
# The CLI11 headers (header-only) are copied in beside them, with a CMake
# package file of their own, so that the cross build never looks in /usr.
set -eu

out=$(realpath -m "$1")
jobs=${2:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
toolchain=$root/cmake/mingw-w64-x86_64.cmake
prefix=$out/prefix
sources=$out/sources
apt=$out/apt

# The versions this build is made and tested with (Debian 12's).
sdl_dir=libsdl2-2.26.5+dfsg
png_dir=libpng1.6-1.6.39
gif_dir=giflib-5.2.1

mkdir -p "$prefix" "$sources"

fetch() {
  [ -d "$sources/$sdl_dir" ] && [ -d "$sources/$png_dir" ] && [ -d "$sources/$gif_dir" ] && return 0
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
}

# A CMake project for Windows, configured, built and installed into the prefix.
cmake_library() {
  name=$1
  dir=$2
  shift 2
  [ -f "$prefix/.$name-built" ] && return 0
  echo "Building $name for Windows x64"
  rm -rf "$out/build-$name"
  cmake -S "$sources/$dir" -B "$out/build-$name" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DNUX_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    "$@" >"$out/build-$name.log" 2>&1 || { tail -20 "$out/build-$name.log" >&2; exit 1; }
  cmake --build "$out/build-$name" -j "$jobs" >>"$out/build-$name.log" 2>&1 &&
    cmake --install "$out/build-$name" >>"$out/build-$name.log" 2>&1 ||
    { tail -20 "$out/build-$name.log" >&2; exit 1; }
  touch "$prefix/.$name-built"
}

# giflib has only a Makefile for Unix; its library is a handful of C files.
giflib() {
  [ -f "$prefix/.giflib-built" ] && return 0
  echo "Building giflib for Windows x64"
  build=$out/build-giflib
  rm -rf "$build"
  mkdir -p "$build" "$prefix/lib" "$prefix/include"
  for file in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    x86_64-w64-mingw32-gcc-posix -O2 -c "$sources/$gif_dir/$file.c" -o "$build/$file.o"
  done
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libgif.a" "$build"/*.o
  cp "$sources/$gif_dir/gif_lib.h" "$prefix/include/"
  touch "$prefix/.giflib-built"
}

# CLI11 from the build machine's libcli11-dev: the headers, and a package
# file that names them.
cli11() {
  [ -f "$prefix/.cli11-built" ] && return 0
  rm -rf "$prefix/include/CLI"
  cp -r /usr/include/CLI "$prefix/include/CLI"
  mkdir -p "$prefix/lib/cmake/CLI11"
  cat >"$prefix/lib/cmake/CLI11/CLI11Config.cmake" <<'EOF'
# CLI11's headers, copied from the build machine's libcli11-dev.
if(NOT TARGET CLI11::CLI11)
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES
    INTERFACE_INCLUDE_DIRECTORIES "${CMAKE_CURRENT_LIST_DIR}/../../../include")
endif()
EOF
  touch "$prefix/.cli11-built"
}

fetch
# SDL2.dll stripped, without a link time in its header: the same bytes each build.
cmake_library sdl2 "$sdl_dir" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF \
  "-DCMAKE_SHARED_LINKER_FLAGS=-s -Wl,--no-insert-timestamp"
cmake_library libpng "$png_dir" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DZLIB_LIBRARY=/usr/x86_64-w64-mingw32/lib/libz.a \
  -DZLIB_INCLUDE_DIR=/usr/x86_64-w64-mingw32/include
giflib
mkdir -p "$prefix/include"
cli11
# GoogleTest from Debian's googletest (its sources in /usr/src), for the
# tests built for Windows.
if [ -d /usr/src/googletest ]; then
  [ -f "$prefix/.googletest-built" ] || {
    echo "Building GoogleTest for Windows x64"
    rm -rf "$out/build-googletest"
    cmake -S /usr/src/googletest -B "$out/build-googletest" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
      -DNUX_WINDOWS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
      -Dgtest_disable_pthreads=OFF >"$out/build-googletest.log" 2>&1 &&
      cmake --build "$out/build-googletest" -j "$jobs" >>"$out/build-googletest.log" 2>&1 &&
      cmake --install "$out/build-googletest" >>"$out/build-googletest.log" 2>&1 ||
      { tail -20 "$out/build-googletest.log" >&2; exit 1; }
    touch "$prefix/.googletest-built"
  }
fi
