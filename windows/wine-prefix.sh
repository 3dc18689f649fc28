#!/bin/sh
# The wine prefix the tests built for Windows and windows/test.sh run in:
#
#   windows/wine-prefix.sh CACHE DEST
#
# Making a prefix (wineboot -i, until wineserver ends) takes 11 s of two
# idle cores, copying one half a second. So it is made once per wine version,
# as a template in CACHE/wine/KEY/prefix (KEY: a hash of this script and of
# wine's version), and DEST gets a copy of its own: checkouts never share a
# prefix, and wine finds the copy up to date and starts in it at once. The
# template is made in a folder of its own and renamed into place when whole.
# DEST is copied again when it was not made from the current template.
set -eu

cache=$(realpath -m "$1")/wine
dest=$(realpath -m "$2")

# Quiet, no display, and without the .NET and HTML runtimes wine would offer
# to download.
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

key=$({
  cat "$0"
  wine --version
  dpkg-query -W -f='${Package} ${Version}\n' wine wine64 libwine 2>&1 || true
} | sha256sum | cut -c1-16)
template=$cache/$key/prefix

if [ ! -d "$template" ]; then
  mkdir -p "$cache"
  if command -v flock >/dev/null; then
    exec 9>"$cache/.$key.lock"
    flock 9
  fi
fi
if [ ! -d "$template" ]; then
  find "$cache" -mindepth 1 -maxdepth 1 -name 'making-*' -mmin +1440 -exec rm -rf {} +
  tmp=$(mktemp -d "$cache/making-$key.XXXXXX")
  trap 'WINEPREFIX="$tmp/prefix" wineserver -k >/dev/null 2>&1 || true; rm -rf "$tmp"' EXIT
  trap 'exit 1' INT TERM HUP
  echo "Making the wine prefix for the Windows tests in $cache/$key"
  WINEPREFIX=$tmp/prefix wineboot -i >/dev/null 2>&1
  # wineboot leaves the rest to the server and its services: whole only once
  # the server has ended, having written the registry.
  WINEPREFIX=$tmp/prefix wineserver -w
  echo "$key" >"$tmp/prefix/.nux-template"
  chmod 755 "$tmp"
  mv -T "$tmp" "$cache/$key" 2>/dev/null || [ -d "$template" ]
  trap - EXIT
  rm -rf "$tmp"
fi

if [ "$(cat "$dest/.nux-template" 2>/dev/null)" = "$key" ]; then
  exit 0
fi
if [ -e "$dest" ]; then
  WINEPREFIX=$dest wineserver -k >/dev/null 2>&1 || true
  rm -rf "$dest"
fi
mkdir -p "$(dirname "$dest")"
rm -rf "$dest.copying"
cp -a "$template" "$dest.copying"
mv -T "$dest.copying" "$dest"
