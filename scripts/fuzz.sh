#!/bin/sh
# fuzz.sh SECONDS JOBS: builds the fuzz target and runs it for SECONDS on a
# corpus of valid and damaged tables from the fixture builder. Any finding
# fails the run and leaves its input in build/fuzz/findings.
set -e
seconds=$1
jobs=$2
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" --target scene_effect_table_fuzz sample_client >/dev/null
cd build/fuzz
rm -rf corpus grown findings
mkdir -p grown findings
./sample_client corpus corpus
# New inputs go to grown, so the corpus stays as the fixture made it.
./scene_effect_table_fuzz -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=4096 -artifact_prefix=findings/ grown corpus
