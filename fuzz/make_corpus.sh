#!/usr/bin/env bash
# Rebuilds the seed corpora under fuzz/corpus/ from fuzz/sources/ and the
# sample data, with the project's own writers (the built command line).
# usage: fuzz/make_corpus.sh BUILD_DIR
# The seeds are checked in; run this only when a file format changes.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=$(cd "$1" && pwd)/bin
src=$root/fuzz/sources
out=$root/fuzz/corpus
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
vz() { ASAN_OPTIONS=detect_leaks=0 "$bin/vorureze" "$@" >/dev/null 2>&1; }
# A word-prefixed seed: byte 0 is the word's length, the word, then FILE.
with_word() { local word=$1 file=$2; printf "\\x$(printf %02x ${#word})%s" "$word"; cat "$file"; }

rm -rf "$out"
mkdir -p "$out"/{fst_load,compact_block,att,pairs,dict_tsv,registrar_script,registry_file,exchange,dictionary,plain_dictionary}

# Transducer files: standard, every compaction type with and without state
# headers, a cascade, an AT&T network with epsilon, OTHER and tag symbols.
vz fst-compile --pairs "$src/tiny.pairs" -o "$tmp/std.fst"
vz fst-compile --att "$src/tiny.att" -o "$tmp/att.fst"
vz fst-compile --pairs "$src/tiny.pairs" "$src/lower.pairs" --vectorize -o "$tmp/cascade.fst"
with_word cat "$tmp/std.fst" >"$out/fst_load/standard"
with_word ab "$tmp/att.fst" >"$out/fst_load/att"
with_word kat "$tmp/cascade.fst" >"$out/fst_load/cascade"
for type in 0 1 2 3 4; do
  vz fst-compile --pairs "$src/tiny.pairs" --compact $type -o "$tmp/c$type.fst"
  vz fst-compile --pairs "$src/tiny.pairs" --compact $type --state-headers -o "$tmp/h$type.fst"
  with_word cats "$tmp/c$type.fst" >"$out/fst_load/compact$type"
  with_word cor "$tmp/h$type.fst" >"$out/fst_load/headers$type"
done

# Arc blocks: flags, label count, start offset, word, then the block (see
# compact_block_fuzz.cpp), hand-made over the target's labels.
block() { printf "$1" >"$out/compact_block/$2"; }
# type 1: a -> 5, last b -> 7 (final); 5: last b -> 7; 7: no arcs
block '\x00\x02\x01\x02ab\x01\x00\x05\x61\x07\x61\x07\x22' type1
# type 0: last a -> 3 (final); 3: no arcs
block '\x00\x02\x01\x01a\x00\x60\x03\x22' type0
# type 2, labels a b x:0 +n:0: a -> 7 (final), last +n:0 -> 7 (final)
block '\x00\x04\x01\x00\x02\x40\x07\x00\x63\x00\x07\x24' type2_epsilon
# type 3: last a -> 5; 5: last b -> 9 (final)
block '\x00\x02\x01\x02ab\x03\x20\x00\x00\x05\x61\x00\x00\x09\x22' type3
# type 4: last a -> 6; 6: last b -> 11 (final)
block '\x00\x02\x01\x02ab\x04\x20\x00\x00\x06\x00\x61\x00\x00\x00\x0b\x22' type4
# type 99 with state headers: a -> 17 (final), last b -> 17 (final)
block '\x80\x02\x01\x01a\x63\x00\x00\x00\x00\x00\x01\x00\x00\x00\x11\x00\x07\x00\x00\x00\x11\x00\x00\x00\x01\x00\x0a' fixed_headers
# type 0, state headers, final start: a -> 6, last b -> 1 (a cycle); 6: no arcs
block '\xc0\x08\x01\x02&*\x00\x00\x00\x06\x21\x01\x01\x28' headers_wild

# Text formats.
with_word a "$src/tiny.att" >"$out/att/tiny"
with_word '&*' "$src/cyclic.att" >"$out/att/cyclic"
with_word cats "$src/tiny.pairs" >"$out/pairs/tiny"
head -c 600 "$root/data/es.pairs" | sed '$d' >"$tmp/es.pairs"
with_word ni8os "$tmp/es.pairs" >"$out/pairs/es_head"
printf '\x00\xef\xbb\xbfni\xc3\xb1o\t<e><hw>ni\xc3\xb1o</hw></e>\r\n\nd'"'"'eau\tde l'"'"'eau\n' >"$out/dict_tsv/bom_crlf"
{ printf '\x02'; head -c 400 "$root/data/fr.tsv" | sed '$d'; } >"$out/dict_tsv/fr_head"
with_word /opt/v/libvorureze.so "$root/server/vorureze.rgs" >"$out/registrar_script/vorureze.rgs"
printf "\\x04a'b}HKCR\n{\n  'a''b' = s '%%MODULE%%'\n  {\n    val x = s 'y'\n    ForceRemove z\n  }\n}\n" \
  >"$out/registrar_script/quoted"

cp "$root/tests/server/golden_registration.reg" "$out/registry_file/golden.reg"
printf 'REGEDIT4\r\n\r\n[HKEY_CLASSES_ROOT\\A]\r\n@="q\\"\\\\"\r\n; c\r\n[HKEY_CLASSES_ROOT\\A\\B]\r\n"n"=""\r\n' \
  >"$out/registry_file/escapes_crlf.reg"

# Exchange: byte 0 picks the language and the repetition, then UTF-16LE.
printf '\x00n\x00i\x00\xf1\x00o\x00s\x00' >"$out/exchange/es_ninos"
printf '\x01e\x00t\x00x\x00e\x00a\x00' >"$out/exchange/eu_word"
printf "\\x02d\\x00'\\x00e\\x00a\\x00u\\x00" >"$out/exchange/fr_elision"
printf '\x80&\x00*\x00\x00\xd8a\x00' >"$out/exchange/long_wild_surrogate"

# Dictionaries: the smallest sample, and one built from the TSV seed.
with_word eau "$bin/fr.dic" >"$out/dictionary/fr"
printf 'a\tA\na\tB\nb\tC\n' >"$tmp/small.tsv"
vz dict-build --lang ES "$tmp/small.tsv" -o "$tmp/small.dic"
with_word b "$tmp/small.dic" >"$out/dictionary/small"

# Plaintext images of dictionaries (the target seals them): the smallest
# sample and the small one above (a leaf root), a main tree with an internal
# root, several leaves and an overflow chain, and a key whose entries fill a
# tree of duplicates of its own (internal root, off-page duplicate leaves).
image() { ASAN_OPTIONS=detect_leaks=0 "$bin/dictionary_image" "$1" "$2"; }
plain() {
  local word=$1 dic=$2 name=$3
  image "$dic" "$tmp/$name.img"
  with_word "$word" "$tmp/$name.img" >"$out/plain_dictionary/$name"
}
plain eau "$bin/fr.dic" fr
plain b "$tmp/small.dic" small
{ for i in $(seq 100 399); do printf 'w%s\tentry %s\n' "$i" "$i"; done
  printf 'long\t%s\n' "$(head -c 5000 /dev/zero | tr '\0' y)"; } >"$tmp/tree.tsv"
vz dict-build --lang ES "$tmp/tree.tsv" -o "$tmp/tree.dic"
plain long "$tmp/tree.dic" tree
for i in $(seq 100 299); do printf 'd\tduplicate entry %s\n' "$i"; done >"$tmp/dups.tsv"
vz dict-build --lang ES "$tmp/dups.tsv" -o "$tmp/dups.dic"
plain d "$tmp/dups.dic" duplicates
