#!/bin/sh
# check_reproducible.sh SOURCE TESTED_EXE: builds the release from two
# copies of the sources, at other paths and one after the other, and fails
# unless both exes are the bytes of the exe that the Windows tests ran,
# every file of both releases is the same bytes, SHA256SUMS lists each one,
# "make dist"'s build in the unpacked source archive, which is no
# checkout, gives those bytes too, and the Linux binary, as it stands in
# its archive, does the job on a sample client.
#
# In an unpacked source archive it first compares the record of the
# environment that made the release (release/buildinfo) with this
# machine's, and names each package that differs: the bytes may then
# differ, and a mismatch below says so.
set -e
source=$1
tested=$2
if [ ! -f "$tested" ]; then
  echo "no $tested to compare with: build it first (make dist makes" \
    "dist/trimwell.exe, make test build/windows/trimwell.exe)" >&2
  exit 1
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
here=$(dirname "$0")
differs=
if [ -f "$source/release/buildinfo" ]; then
  sh "$here/buildinfo.sh" >"$work/machine"
  while IFS= read -r line; do
    grep -qxF "$line" "$work/machine" && continue
    differs=yes
    # A package by its name, any other line by its field.
    case $line in
      "Package: "*) key=$(echo "$line" | cut -d' ' -f1-2) ;;
      *) key=$(echo "$line" | cut -d' ' -f1) ;;
    esac
    if now=$(grep -F "$key " "$work/machine"); then
      echo "the release was made with $line; here: $now" >&2
    else
      echo "the release was made with $line, which is not here" >&2
    fi
  done <"$source/release/buildinfo"
  [ -z "$differs" ] ||
    echo "this machine differs from the release's: its bytes may differ" >&2
fi
# Two files are the same bytes, or the script fails saying which, and why
# it may be.
same() {
  cmp -s "$1" "$2" && return 0
  echo "$2 differs from $1${differs:+, as the packages named above differ}" >&2
  exit 1
}
# The commit's date; in an unpacked source archive, the release's.
epoch=$(git -C "$source" log -1 --format=%ct 2>/dev/null ||
  cat "$source/release/date" 2>/dev/null || echo 1600000000)
for copy in "$work/one/trimwell" "$work/two/somewhere/deeper/src"; do
  mkdir -p "$copy"
  if git -C "$source" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # What git tracks, as it stands in the work tree.
    (cd "$source" && git ls-files --cached |
       while IFS= read -r file; do
         [ -e "$file" ] && printf '%s\0' "$file"
       done | xargs -0 cp --parents -t "$copy")
  else
    (cd "$source" && tar cf - --exclude=./build --exclude=./dist .) |
      (cd "$copy" && tar xf -)
  fi
  (cd "$copy" && cmake --preset dist >/dev/null &&
     cmake --build --preset dist -j "$(nproc)" >/dev/null &&
     cmake --preset dist-linux >/dev/null &&
     cmake --build --preset dist-linux -j "$(nproc)" >/dev/null &&
     SOURCE_DATE_EPOCH=$epoch TRIMWELL_BUILDINFO_TOLD=1 python3 \
       scripts/dist.py build/dist build/dist-linux dist >/dev/null)
done
one=$work/one/trimwell/dist
two=$work/two/somewhere/deeper/src/dist
same "$tested" "$one/trimwell.exe"
for file in "$one"/* "$two"/*; do
  name=$(basename "$file")
  same "$one/$name" "$two/$name"
  [ "$name" = SHA256SUMS ] ||
    grep -q "  $name\$" "$one/SHA256SUMS" || {
      echo "SHA256SUMS does not list $name" >&2
      exit 1
    }
done
(cd "$one" && sha256sum -c --quiet SHA256SUMS)

# The source archive as anyone unpacks it, built with nothing set: the
# release's date comes with it.
mkdir "$work/unpacked"
tar xzf "$one"/trimwell-*-source.tar.gz -C "$work/unpacked"
(cd "$work/unpacked"/trimwell-* &&
   env -u SOURCE_DATE_EPOCH make dist >/dev/null)
for file in "$one"/*; do
  same "$file" "$work/unpacked"/trimwell-*/dist/"$(basename "$file")"
done

# The Linux binary as a player takes it from its archive, on the sample
# client: the one unused model goes, and the report ends as it must.
client=$work/client
"$work/one/trimwell/build/dist-linux/sample_client" demo "$client" >/dev/null
tar xzf "$one"/trimwell-*-linux-x86-64.tar.gz -C "$client" trimwell
report=$("$client/trimwell" </dev/null)
case $report in
  *"[ok] Model removed: fx03
1 files removed!
Press any key to continue . . . ") ;;
  *) echo "the archived Linux binary reported:" >&2
     echo "$report" >&2
     exit 1 ;;
esac
[ ! -e "$client/model/effect/fx03.lgo" ] && [ -e "$client/model/effect/fx04.lgo" ]
echo "the same bytes from both builds:"
cat "$one/SHA256SUMS"
