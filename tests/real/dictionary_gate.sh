#!/usr/bin/env bash
# Builds one real bilingual dictionary with the command line and checks that
# the open-time check lets it through: `vorureze dict-dump` reads every
# entry back (one line per stored entry, as many as the build reports).
#
# usage: dictionary_gate.sh VORUREZE REALDATA WORKDIR NAME LANG
#   NAME  es-en, eu-es or fr-es (REALDATA/NAME.tsv.xz)
# Exit status: 0 the dictionary passes, 1 it is refused or a step failed,
# 77 the real data is absent (CTest reports the test as skipped).
set -euo pipefail
vorureze=$1 realdata=$2 work=$3 name=$4 lang=$5
if [ ! -r "$realdata/$name.tsv.xz" ]; then
  echo "skipped: $realdata/$name.tsv.xz is absent"
  exit 77
fi
dir="$work/dictionary-$name"
rm -rf "$dir" && mkdir -p "$dir" && cd "$dir"
xz -dc "$realdata/$name.tsv.xz" >entries.tsv
"$vorureze" dict-build --lang "$lang" entries.tsv -o "$name.dic" --verbose 2>build.log
stored=$(sed -n 's/.*keys, \([0-9][0-9]*\) entries.*/\1/p' build.log | tail -n 1)
"$vorureze" dict-dump "$name.dic" >dump.tsv
dumped=$(wc -l <dump.tsv)
echo "$name: $(stat -c %s "$name.dic") bytes, ${stored:-?} entries stored, $dumped read back"
if [ -n "$stored" ] && [ "$stored" -ne "$dumped" ]; then
  echo "$name: $stored entries stored but $dumped read back" >&2
  exit 1
fi
