#!/bin/sh
# The release: every file a user downloads, gathered into one folder with
# the README for them and the checksums of all.
#
#   release/dist.sh DIST VERSION FILE...
#
# The FILEs (the packages, zip and tarballs, built already) are copied into
# DIST, which is made anew; the web site's folder, given as a folder, goes
# in as nux-VERSION-web.tar.gz. DIST/SHA256SUMS lists every file, sorted,
# as sha256sum --check reads it. The same inputs give the same bytes.
set -eu
export TZ=UTC LC_ALL=C

dist=$1
version=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)

rm -rf "$dist"
mkdir -p "$dist"
for file in "$@"; do
  if [ -d "$file" ]; then
    # The site as a tarball of its own: names sorted, one time, owner root.
    name=nux-$version-web
    stage=$(mktemp -d "${TMPDIR:-/tmp}/nux-web.XXXXXX")
    cp -r "$file" "$stage/$name"
    find "$stage/$name" -exec touch -h -d '2000-01-01 00:00:00' {} +
    chmod -R u=rwX,go=rX "$stage/$name"
    (cd "$stage" && tar --sort=name --owner=0 --group=0 --numeric-owner --format=gnu \
      -cf - "$name") | gzip -9 -n >"$dist/$name.tar.gz"
    rm -rf "$stage"
  else
    cp "$file" "$dist/"
  fi
done
sed "s/@VERSION@/$version/g" "$root/release/README.txt" >"$dist/README.txt"
(cd "$dist" && sha256sum -- $(ls | grep -v '^SHA256SUMS$') >SHA256SUMS)
ls -l "$dist" | sed 1d | awk '{ printf "%10d  %s\n", $5, $9 }'
