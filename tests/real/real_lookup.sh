#!/usr/bin/env bash
# Looks the whole word list of one language up through the module twice:
# with the files the import built from the Debian packages, and with files
# compiled from the team's reference lexicon and dictionary of the same
# package versions (../shared/realdata). Every result line must agree.
#
# usage: real_lookup.sh VORUREZE REALDATA DATA_DIR WORKDIR LANG
# Exit status: 0 every word agrees, 1 a difference or a failed step,
# 77 the reference or the built files are absent (skipped).
set -euo pipefail
vorureze=$1 realdata=$2 data=$3 work=$4 lang=$5

declare -A pair=([es]=es-en [eu]=eu-es [fr]=fr-es) compact=([es]=4 [eu]=4 [fr]=3)
for f in "$realdata/$lang-words.txt.xz" "$realdata/$lang.pairs.xz" "$realdata/${pair[$lang]}.tsv.xz"; do
  if [ ! -r "$f" ]; then
    echo "skipped: $f is absent"
    exit 77
  fi
done
for f in "$data/$lang.fst" "$data/${pair[$lang]}.dic"; do
  if [ ! -r "$f" ]; then
    echo "skipped: $f is absent (real.import did not build it)"
    exit 77
  fi
done

dir="$work/lookup-$lang"
rm -rf "$dir"
mkdir -p "$dir"
code=${lang^^}
xz -dc "$realdata/$lang-words.txt.xz" >"$dir/words.txt"
xz -dc "$realdata/$lang.pairs.xz" >"$dir/reference.pairs"
xz -dc "$realdata/${pair[$lang]}.tsv.xz" >"$dir/reference.tsv"
"$vorureze" fst-compile --pairs "$dir/reference.pairs" --compact "${compact[$lang]}" -o "$dir/reference.fst"
"$vorureze" dict-build --lang "$code" "$dir/reference.tsv" -o "$dir/reference.dic"
rm -f "$dir/reference.pairs"

module_dir=$(dirname "$vorureze")
built=$(realpath --relative-to="$module_dir" "$data")
ref=$(realpath --relative-to="$module_dir" "$dir")
"$vorureze" lookup --lang "$code" --dic "$built/${pair[$lang]}.dic" --fst "$built/$lang.fst" \
  <"$dir/words.txt" >"$dir/built.out" 2>"$dir/built.err"
"$vorureze" lookup --lang "$code" --dic "$ref/reference.dic" --fst "$ref/reference.fst" \
  <"$dir/words.txt" >"$dir/reference.out" 2>"$dir/reference.err"

words=$(wc -l <"$dir/words.txt")
found=$(grep -c . "$dir/built.out" || true)
if ! cmp -s "$dir/reference.out" "$dir/built.out"; then
  bad=$(paste "$dir/words.txt" "$dir/reference.out" "$dir/built.out" | awk -F'\t' '$2 != $3' | wc -l)
  echo "FAIL $lang: $bad of $words words get other entries than from the reference data:"
  paste "$dir/words.txt" "$dir/reference.out" "$dir/built.out" | awk -F'\t' '$2 != $3' | head -10
  exit 1
fi
echo "ok $lang: $words words looked up, $found with entries, as with the reference data"
rm -rf "$dir"
