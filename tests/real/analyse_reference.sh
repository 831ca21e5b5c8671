#!/usr/bin/env bash
# Compiles one small real lexicon and checks `vorureze analyse --lang` on the
# whole word list against the reference analyses. Analyses of a word may come
# in any order, so each word's block is compared as a multiset of lines.
#
# usage: analyse_reference.sh VORUREZE REALDATA WORKDIR LANG [COMPACT_TYPE]
# Exit status: 0 every word matches, 1 a mismatch or a failed step,
# 77 the real data is absent (CTest reports the test as skipped).
set -euo pipefail
vorureze=$1 realdata=$2 work=$3 lang=$4 compact=${5:-}

for f in "$lang-small.pairs.xz" "$lang-words.txt.xz" "$lang-reference.tsv.xz"; do
  if [ ! -r "$realdata/$f" ]; then
    echo "skipped: $realdata/$f is absent"
    exit 77
  fi
done

form=standard
compile_args=()
if [ -n "$compact" ]; then
  form="compact$compact"
  compile_args=(--compact "$compact")
fi
dir="$work/$lang-$form"
rm -rf "$dir"
mkdir -p "$dir"
cd "$dir"

xz -dc "$realdata/$lang-small.pairs.xz" >pairs.tsv
xz -dc "$realdata/$lang-words.txt.xz" >words.txt
xz -dc "$realdata/$lang-reference.tsv.xz" >reference.tsv
"$vorureze" fst-compile --pairs pairs.tsv -o lexicon.fst "${compile_args[@]}"
code=$(printf '%s' "$lang" | tr '[:lower:]' '[:upper:]')
"$vorureze" analyse --fst lexicon.fst --lang "$code" <words.txt >actual.tsv

# Each line becomes "BLOCK<TAB>line" (BLOCK = the word's number in the list),
# and sorting puts each word's analyses in one canonical order.
canonical() {
  awk 'BEGIN { n = 0 } /^$/ { n++; next } { printf "%06d\t%s\n", n, $0 }' "$1" | LC_ALL=C sort
}
canonical reference.tsv >reference.sorted
canonical actual.tsv >actual.sorted

words=$(wc -l <words.txt)
blocks=$(grep -c '^$' actual.tsv || true)
if [ "$blocks" -ne "$words" ]; then
  echo "FAIL $lang $form: $blocks words analysed, $words in the list"
  exit 1
fi
if ! cmp -s reference.sorted actual.sorted; then
  diff reference.sorted actual.sorted >difference.txt || true
  bad=$(grep "^[<>]" difference.txt | cut -f1 | cut -c3- | sort -u | wc -l)
  echo "FAIL $lang $form: $bad of $words words differ from the reference (- expected, + got):"
  grep "^[<>]" difference.txt | head -20 | sed "s/^</-/; s/^>/+/" || true
  exit 1
fi
echo "ok $lang $form: $words words match the reference"
rm -rf "$dir"
