#!/bin/sh
# check_reproducible.sh SOURCE TESTED_EXE: builds the release from two
# copies of the sources, at other paths and one after the other, and fails
# unless both exes are the bytes of the exe that the Windows tests ran and
# both zips are the same bytes.
set -e
source=$1
tested=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The commit's date, or one fixed date for a tree that is no checkout.
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null || echo 1600000000)
for copy in "$work/one/trimwell" "$work/two/somewhere/deeper/src"; do
  mkdir -p "$copy"
  if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # What git tracks or would, as it stands in the work tree.
    (cd "$source" && git ls-files --cached --others --exclude-standard |
       while IFS= read -r file; do
         [ -e "$file" ] && printf '%s\0' "$file"
       done | xargs -0 cp --parents -t "$copy")
  else
    (cd "$source" && tar cf - --exclude=./build --exclude=./dist .) |
      (cd "$copy" && tar xf -)
  fi
  (cd "$copy" && cmake --preset dist >/dev/null &&
     cmake --build --preset dist -j "$(nproc)" >/dev/null &&
     SOURCE_DATE_EPOCH=$epoch python3 scripts/dist.py build/dist dist >/dev/null)
done
one=$work/one/trimwell/dist
two=$work/two/somewhere/deeper/src/dist
cmp "$tested" "$one/trimwell.exe"
cmp "$one/trimwell.exe" "$two/trimwell.exe"
cmp "$one/SHA256SUMS" "$two/SHA256SUMS"
for zip in "$one"/*.zip; do cmp "$zip" "$two/$(basename "$zip")"; done
echo "the same bytes from both builds:"
cat "$one/SHA256SUMS"
