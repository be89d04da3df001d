#!/bin/sh
# fuzz.sh SECONDS JOBS: builds the fuzz targets and runs each for SECONDS:
# the table parser on a corpus of valid and damaged tables from the fixture
# builder, the effect file search on a few seeds of names and files. Any
# finding fails the run and leaves its input in build/fuzz/findings.
set -e
seconds=$1
jobs=$2
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" \
  --target scene_effect_table_fuzz effect_files_fuzz sample_client >/dev/null
cd build/fuzz
rm -rf corpus effect-corpus grown effect-grown findings
mkdir -p grown effect-grown effect-corpus findings
./sample_client corpus corpus
printf 'Cyclone\nfx\n5\n\n\001\000\000\200?CYCLONE.LGO\000\37710110005.lgo' \
  >effect-corpus/names
printf 'a\nA.b\n\n\003a.lgoA.B.LGO.lgo\377.lgo' >effect-corpus/dots
# New inputs go to grown, so the corpora stay as they were made.
./scene_effect_table_fuzz -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=4096 -artifact_prefix=findings/ grown corpus
./effect_files_fuzz -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=4096 -artifact_prefix=findings/ effect-grown effect-corpus
