#!/bin/sh
# demo.sh BUILD: runs the tool from BUILD on a sample client, made in a
# temporary directory and removed afterwards.
set -e
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root="$work/client"
"$build/sample_client" demo "$root"
cp "$build/trimwell" "$root/"
models() { (cd "$root/model/effect" && ls -A | tr '\n' ' '); echo; }

echo "Sample client: $root"
echo "  table refers to: fx01 fx02"
echo "  effect/glow.eff names: fx04.lgo"
echo "  model/effect holds: $(models)"
echo
"$root/trimwell" </dev/null
echo
echo
echo "model/effect now holds: $(models)"
