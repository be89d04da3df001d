#!/bin/sh
# fuzz.sh SECONDS JOBS: builds the fuzz targets and runs each for SECONDS:
# the table parser on a corpus of valid and damaged tables from the fixture
# builder, the effect file search on a few seeds of names and files, and
# its walks of folds in a double-byte code page and UTF-8. Any
# finding fails the run and leaves its input in build/fuzz/findings.
set -e
seconds=$1
jobs=$2
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs" \
  --target scene_effect_table_fuzz effect_files_fuzz effect_folds_fuzz \
  sample_client >/dev/null
cd build/fuzz
rm -rf corpus effect-corpus fold-corpus grown effect-grown fold-grown findings
mkdir -p grown effect-grown effect-corpus fold-corpus fold-grown findings
./sample_client corpus corpus
printf 'Cyclone\nfx\n5\n\n\001\000\000\200?CYCLONE.LGO\000\37710110005.lgo' \
  >effect-corpus/names
printf 'a\nA.b\n\n\003a.lgoA.B.LGO.lgo\377.lgo' >effect-corpus/dots
# A name after a lead byte in code page 936's shape, and broken UTF-8.
printf '\000\326\320x\n\326\320\326\320\n\n\001\201\326\320X.lgo\326\320\326\320.lgo' \
  >fold-corpus/double-byte
printf '\001x\357\277\275\n\303\251\n\n\001x\340\200.lgo \303\211.LGO' \
  >fold-corpus/utf-8
# Names long enough that their walks cross many stretches, with trail
# bytes that are letters too, where walks part.
long=$(printf '%.0s\326\320' $(seq 40))
printf '\000\201x%s\n\201a%s\n\n\001\201\201X%s.lgo\201a\201A%s.lgo' \
  "$long" "$long" "$long" "$long" >fold-corpus/long-double-byte
long=$(printf '%.0s\344\270\255' $(seq 30))
printf '\001\303\251%s\n\n\001\303\211%s.LGO\340\200%s.lgo' \
  "$long" "$long" "$long" >fold-corpus/long-utf-8
# New inputs go to grown, so the corpora stay as they were made.
./scene_effect_table_fuzz -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=4096 -artifact_prefix=findings/ grown corpus
./effect_files_fuzz -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=4096 -artifact_prefix=findings/ effect-grown effect-corpus
./effect_folds_fuzz -max_total_time="$seconds" -timeout=10 \
  -rss_limit_mb=4096 -artifact_prefix=findings/ fold-grown fold-corpus
