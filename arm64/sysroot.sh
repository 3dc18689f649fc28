#!/bin/sh
# The arm64 sysroot: Debian 12's arm64 packages of every library the build,
# the tests and the programs use (and what they need, down to the C
# library), unpacked into one folder that the cross compiler builds against
# and qemu-user runs the programs in. They are fetched through an apt
# configuration of this script's own (lists, cache and an empty dpkg status
# in its work folder), so the machine's apt sources, state and
# architectures are not touched, and no root is needed for it.
#
#   arm64/sysroot.sh CACHE OUT
#
# It is made once per machine and user, like an installed package, into
# CACHE/arm64-sysroot/KEY/root, and OUT/sysroot is made a link to that. KEY
# is a hash of this script (with the package list below) and the cross
# compiler's version. A sysroot is made in a folder of its own beside the
# finished ones and renamed to KEY only when whole, so an interrupted run,
# or two checkouts at once, never leave a half sysroot that looks done;
# while one checkout makes a key, another waits for it.
set -eu

cache=$(realpath -m "$1")/arm64-sysroot
out=$(realpath -m "$2")

# The libraries of the build (their -dev packages), the tests' and the
# benchmarks', and the static build's archives (in the same -dev packages).
packages="libc6-dev libstdc++-12-dev libgtest-dev libgmock-dev libbenchmark-dev libcli11-dev
libpng-dev libgif-dev libsdl2-dev libvterm-dev libchafa-dev libglib2.0-dev libxdamage-dev
libxext-dev libx11-dev zlib1g-dev"

key=$({
  cat "$0"
  dpkg-query -W -f='${Package} ${Version}\n' g++-aarch64-linux-gnu gcc-aarch64-linux-gnu 2>&1 || true
} | sha256sum | cut -c1-16)
final=$cache/$key

link() {
  mkdir -p "$out"
  ln -sfn "$final/root" "$out/sysroot"
}
if [ -d "$final/root" ]; then
  link
  exit 0
fi
mkdir -p "$cache"
exec 9>"$cache/.$key.lock"
flock 9
if [ -d "$final/root" ]; then
  link
  exit 0
fi
# What an interrupted run left (killed, so that it could not clean up).
find "$cache" -mindepth 1 -maxdepth 1 -name 'building-*' -mmin +1440 -exec rm -rf {} +
tmp=$(mktemp -d "$cache/building-$key.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
trap 'exit 1' INT TERM HUP
apt=$tmp/apt
root=$tmp/root

echo "Making the arm64 sysroot in $final"
mkdir -p "$apt/etc/sources.list.d" "$apt/etc/preferences.d" "$apt/lists/partial" \
  "$apt/cache/archives/partial" "$root"
: >"$apt/status"
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cat >"$apt/etc/sources.list" <<SOURCES
deb [arch=arm64 signed-by=$keyring] http://deb.debian.org/debian bookworm main
deb [arch=arm64 signed-by=$keyring] http://deb.debian.org/debian bookworm-updates main
deb [arch=arm64 signed-by=$keyring] http://deb.debian.org/debian-security bookworm-security main
SOURCES
# Nothing counts as installed, and no package is taken for being
# essential: exactly the libraries above and what they depend on.
cat >"$apt/apt.conf" <<CONF
APT::Architecture "arm64";
APT::Architectures { "arm64"; };
APT::Install-Recommends "false";
pkgCacheGen::Essential "none";
Dir::Etc::SourceList "$apt/etc/sources.list";
Dir::Etc::SourceParts "$apt/etc/sources.list.d";
Dir::Etc::PreferencesParts "$apt/etc/preferences.d";
Dir::State "$apt";
Dir::State::Lists "$apt/lists";
Dir::State::status "$apt/status";
Dir::Cache "$apt/cache";
APT::Sandbox::User "$(id -un)";
CONF
export APT_CONFIG="$apt/apt.conf"
apt-get update -qq
# shellcheck disable=SC2086
apt-get install -qq -y --download-only $packages >"$tmp/apt.log" 2>&1 ||
  { tail -20 "$tmp/apt.log" >&2; exit 1; }
for deb in "$apt/cache/archives"/*.deb; do
  dpkg-deb -x "$deb" "$root"
done
# A link that names an absolute path (libz.so -> /lib/...) would lead out
# of the sysroot, to the build machine's files or to nothing: each is made
# relative, to the same file inside it.
find "$root" -type l -lname '/*' | while read -r link; do
  ln -sfn "$(realpath -ms --relative-to="$(dirname "$link")" "$root$(readlink "$link")")" "$link"
done
# Which packages, at which versions, are inside.
for deb in "$apt/cache/archives"/*.deb; do
  dpkg-deb -f "$deb" Package Version | paste -sd' '
done | LC_ALL=C sort >"$root/packages.txt"
# dpkg-shlibdeps (DPKG_ADMINDIR=SYSROOT/var/lib/dpkg, with the sysroot's
# library folders given by -l) reads which package holds a library from
# this database: each package's shlibs and symbols files, and its file
# list, whose paths name the files where they are, in the finished sysroot.
info=$root/var/lib/dpkg/info
mkdir -p "$info"
for deb in "$apt/cache/archives"/*.deb; do
  package=$(dpkg-deb -f "$deb" Package)
  dpkg-deb -c "$deb" | awk '{ print $6 }' | sed "s|^\./|$final/root/|; s|/\$||" >"$info/$package.list"
  control=$tmp/control
  rm -rf "$control"
  dpkg-deb -e "$deb" "$control"
  for file in shlibs symbols; do
    [ -f "$control/$file" ] && cp "$control/$file" "$info/$package.$file"
  done
  dpkg-deb -f "$deb" | sed '1i Status: install ok installed' >>"$root/var/lib/dpkg/status"
  echo >>"$root/var/lib/dpkg/status"
done
rm -rf "$apt" "$tmp/apt.log" "$tmp/control"
chmod 755 "$tmp"
mv -T "$tmp" "$final" 2>/dev/null || [ -d "$final/root" ]
link
echo "The arm64 sysroot is in $final ($(wc -l <"$final/root/packages.txt") packages)"
