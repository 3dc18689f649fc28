#!/bin/sh
# The static Linux tarball: both programs of a static tree (NUX_STATIC), the
# README for those who unpack it, this project's copyright and the copyright
# files of every library linked into them.
#
#   release/static-tarball.sh TREE ARCH [DOCS]
#
# TREE is the static build folder, ARCH the processor's name in the file
# name (x86_64, aarch64). DOCS is the folder whose share/doc/PACKAGE holds
# the libraries' copyright files (/ by default; the arm64 sysroot for arm64).
# Writes TREE/nux-VERSION-linux-ARCH.tar.gz, the same bytes for the same
# build: names sorted, one fixed time, owner root, no gzip time or name.
set -eu
export TZ=UTC LC_ALL=C

tree=$(realpath "$1")
arch=$2
docs=${3:-/}
root=$(cd "$(dirname "$0")/.." && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$tree/CMakeCache.txt")
name=nux-$version-linux-$arch
stage=$tree/package/$name
tarball=$tree/$name.tar.gz

rm -rf "$tree/package"
mkdir -p "$stage/licences"
cp "$tree/appform/appform" "$tree/intro/intro" "$stage/"
for program in "$stage/appform" "$stage/intro"; do
  if readelf -l "$program" | grep -q INTERP; then
    echo "$program is not static: it names a dynamic loader" >&2
    exit 1
  fi
done
cp "$root/release/README-linux.txt" "$stage/README.txt"
cp "$root/docs/package/copyright" "$stage/licences/nux-release.txt"
# The libraries inside: the C and C++ runtimes, libpng and zlib, giflib,
# libchafa and glib with PCRE2 beneath it.
for package in libc6 libstdc++6 libgcc-s1 libpng16-16 zlib1g libgif7 libchafa0 libglib2.0-0 \
  libpcre2-8-0; do
  cp "$docs/usr/share/doc/$package/copyright" "$stage/licences/$package.txt"
done

find "$stage" -exec touch -h -d '2000-01-01 00:00:00' {} +
chmod -R u=rwX,go=rX "$stage"
(cd "$tree/package" && tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu \
  -cf - "$name") | gzip -9 -n >"$tarball"
echo "$tarball: $(stat -c %s "$tarball") bytes"
