#!/bin/sh
# The release built twice, from two clones of this checkout's HEAD in
# folders of different names and depths, must be the same bytes, file for
# file (a folder's name must reach no file of it). Ends with "N passed, N
# failed"; exit status 1 when any failed.
#
#   release/reproducible-test.sh JOBS
set -u

jobs=${1:-2}
root=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/nux-reproducible.XXXXXX")
trap 'rm -rf "$work"' INT TERM
first=$work/a
second=$work/second-clone/of/the/release

passed=0
failed=0
for clone in "$first" "$second"; do
  git clone -q --no-local "$root" "$clone" || exit 1
  echo "Building the release in $clone"
  # Without the compiler cache: the second build must compile everything
  # again, not take the first one's objects.
  make -C "$clone" release JOBS="$jobs" COMPILER_CACHE= >"$clone.log" 2>&1 ||
    { tail -30 "$clone.log"; echo "FAILED: make release in $clone"; exit 1; }
done
for file in $(ls "$first/dist"); do
  if cmp -s "$first/dist/$file" "$second/dist/$file"; then
    passed=$((passed + 1))
    echo "ok: $file is the same bytes"
  else
    failed=$((failed + 1))
    echo "FAILED: $file differs between $first and $second"
  fi
done
[ "$(ls "$first/dist")" = "$(ls "$second/dist")" ] ||
  { failed=$((failed + 1)); echo "FAILED: the two releases hold different files"; }
echo "$passed passed, $failed failed"
# Both trees are kept when they differ, to compare them.
if [ $failed = 0 ]; then rm -rf "$work"; else echo "The two clones are kept in $work"; exit 1; fi
