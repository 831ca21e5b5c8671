#!/usr/bin/env bash
# vorureze.exe lookup under Wine: the end-to-end cases of the POSIX command
# line with their outputs, the same bytes as the native build for the same
# words and files, data files exchanged between the builds, non-ASCII words
# and file names, and creation through the registry.
# usage: lookup_test.sh WINE_LAUNCHER BIN_DIR [NATIVE_BIN_DIR]
set -uo pipefail
run=$1 bin=$2 native=${3:-}
[ -n "$native" ] && [ -x "$native/vorureze" ] || native=
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
fail=0

win() { "$run" "$bin/vorureze.exe" "$@"; }
winpath() { "$run" winepath -w "$1" | tr -d '\r'; }
expect() {  # expect WHAT WANT GOT
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"; diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") || true
    fail=1
  fi
}
expect_status() {  # expect_status WHAT WANT GOT
  [ "$2" = "$3" ] || { echo "FAIL: $1: exit status $3, want $2"; fail=1; }
}

# -- the POSIX command line's cases, with a dictionary built by dict-build --
case_dir=$tmp/case
mkdir -p "$case_dir"
cp "$bin/vorureze.dll" "$case_dir/"
printf 'ni\xc3\xb1o\t<e>ni\xc3\xb1o 1</e>\nNi\xc3\xb1o\t<e>ni\xc3\xb1o 2</e>\ncasa\t<e>casa</e>\n' \
  >"$case_dir/es.tsv"
win dict-build --lang ES "$case_dir/es.tsv" -o "$case_dir/test.dic" >/dev/null 2>&1
expect_status "dict-build" 0 $?
module=$(winpath "$case_dir/vorureze.dll")
out=$(win lookup --module "$module" --dic test.dic NIÑO perro casa 2>"$tmp/err")
expect_status "lookup of three words" 0 $?
expect "lookup of three words" "$(printf '<e>niño 1</e><e>niño 2</e><NEWLINE></NEWLINE>\n\n<e>casa</e><NEWLINE></NEWLINE>')" "$out"
grep -q warning "$tmp/err" || { echo "FAIL: no warning for the missing analyser"; fail=1; }
# Bytes, not lines: no CR may appear on the way out.
printf 'casa\r\nniño\n' | win lookup --module "$module" --dic test.dic >"$tmp/out" 2>/dev/null
expect_status "lookup from standard input" 0 $?
expect "lookup from standard input" \
  "$(printf '<e>casa</e><NEWLINE></NEWLINE>\n<e>niño 1</e><e>niño 2</e><NEWLINE></NEWLINE>\n' | od -c)" \
  "$(od -c <"$tmp/out")"
win lookup --module "$module" --dic absent.dic casa >"$tmp/out" 2>"$tmp/err"
expect_status "missing dictionary" 2 $?
grep -q 'absent.dic' "$tmp/err" || { echo "FAIL: missing dictionary not named"; fail=1; }
[ -s "$tmp/out" ] && { echo "FAIL: output for a missing dictionary"; fail=1; }
win lookup --module "$(winpath "$case_dir/nothing.dll")" casa >/dev/null 2>"$tmp/err"
expect_status "missing module" 2 $?
grep -q 'nothing.dll' "$tmp/err" || { echo "FAIL: missing module not named"; fail=1; }
win lookup --module "$module" --dic >/dev/null 2>&1
expect_status "option without value" 1 $?
win lookup --module "$module" --bogus casa >/dev/null 2>&1
expect_status "unknown option" 1 $?

# -- non-ASCII file names beside the module --------------------------------
cp "$bin/es.dic" "$case_dir/diccionario-ñ.dic"
cp "$bin/es.fst" "$case_dir/análisis-ñ.fst"
out=$(win lookup --module "$module" --dic diccionario-ñ.dic --fst análisis-ñ.fst niños 2>/dev/null)
expect "non-ASCII data file names" \
  '<e><hw>niño</hw><pos>n</pos><tr>boy</tr><tr>girl</tr></e><NEWLINE></NEWLINE>' "$out"
# The pretty view sieves the analyses out of standard error; a flag lets them by.
tab=$(printf '\t')
for want in 0 1; do
  flag=; [ "$want" = 1 ] && flag=--show-analyses
  # shellcheck disable=SC2086
  win lookup --module "$module" --dic diccionario-ñ.dic --fst análisis-ñ.fst --pretty $flag \
    niños >/dev/null 2>"$tmp/err"
  got=0; grep -q "^$tab" "$tmp/err" && got=1
  expect "analyses shown with --pretty ${flag:-alone}" "$want" "$got"
done

# -- the sample data: the same bytes as the native build ----------------------
words_es="niños NIÑOS casas perro agua España amigos zzzz"
words_eu="Iruña aita aitak etxea zzzz"
words_fr="aimer aimons France l'amour zzzz"
sample() {  # sample TOOL LANG WORDS...  (the module beside the tool)
  local tool=$1 lang=$2; shift 2
  "$tool" lookup --lang "$lang" "$@" 2>/dev/null
}
for lang in ES EU FR; do
  var=words_$(echo "$lang" | tr A-Z a-z)
  # shellcheck disable=SC2086
  got=$(sample win "$lang" ${!var})
  expect_status "sample lookup $lang" 0 $?
  if [ -n "$native" ]; then
    # shellcheck disable=SC2086
    want=$(sample "$native/vorureze" "$lang" ${!var})
    expect "sample lookup $lang, Windows against native" "$want" "$got"
  fi
done
got=$(printf 'niños\nperro\n' | win lookup 2>/dev/null)
expect "non-ASCII word on standard input" \
  "$(printf '<e><hw>niño</hw><pos>n</pos><tr>boy</tr><tr>girl</tr></e><NEWLINE></NEWLINE>\n<e><hw>perro</hw><pos>n</pos><tr>dog</tr></e><NEWLINE></NEWLINE>')" "$got"

# -- data files exchanged between the builds -----------------------------------
if [ -n "$native" ]; then
  # The other subcommands print what the native ones print.
  for l in es eu fr; do
    expect "dict-dump of $l.dic, Windows against native" \
      "$("$native/vorureze" dict-dump "$bin/$l.dic")" "$(win dict-dump "$(winpath "$bin/$l.dic")" 2>/dev/null)"
  done
  expect "analyse, Windows against native" \
    "$("$native/vorureze" analyse --fst "$bin/es.fst" niños casas perro 2>/dev/null)" \
    "$(win analyse --fst "$(winpath "$bin/es.fst")" niños casas perro 2>/dev/null)"

  # Files built by the Linux tools, used by the DLL.
  mkdir -p "$tmp/from_linux"
  cp "$bin/vorureze.dll" "$native"/*.dic "$native"/*.fst "$tmp/from_linux/"
  m=$(winpath "$tmp/from_linux/vorureze.dll")
  for lang in ES EU FR; do
    var=words_$(echo "$lang" | tr A-Z a-z)
    # shellcheck disable=SC2086
    want=$(sample "$native/vorureze" "$lang" ${!var})
    # shellcheck disable=SC2086
    got=$(win lookup --module "$m" --lang "$lang" ${!var} 2>/dev/null)
    expect "Linux-built $lang data through the DLL" "$want" "$got"
  done
  # Files built by the Windows tools, read on Linux.
  mkdir -p "$tmp/from_windows"
  cp "$native/libvorureze.so" "$bin"/*.dic "$bin"/*.fst "$tmp/from_windows/"
  for lang in ES EU FR; do
    l=$(echo "$lang" | tr A-Z a-z)
    var=words_$l
    expect "Windows-built $l.dic dumped on Linux" \
      "$("$native/vorureze" dict-dump "$native/$l.dic")" "$("$native/vorureze" dict-dump "$bin/$l.dic")"
    # shellcheck disable=SC2086
    want=$(sample "$native/vorureze" "$lang" ${!var})
    # shellcheck disable=SC2086
    got=$("$native/vorureze" lookup --module "$tmp/from_windows/libvorureze.so" --lang "$lang" ${!var} 2>/dev/null)
    expect "Windows-built $lang data through the Linux module" "$want" "$got"
  done
else
  echo "note: no native build at the given path; the comparisons with it are skipped"
fi

# -- through the registry ----------------------------------------------------
# A copy of the program alone: only the registered class can serve it.
mkdir -p "$tmp/alone"
cp "$bin/vorureze.exe" "$tmp/alone/"
dll=$(winpath "$bin/vorureze.dll")
"$run" regsvr32 /s "$dll" || { echo "FAIL: regsvr32"; fail=1; }
got=$("$run" "$tmp/alone/vorureze.exe" lookup niños 2>/dev/null)
expect "lookup through the registered class" \
  '<e><hw>niño</hw><pos>n</pos><tr>boy</tr><tr>girl</tr></e><NEWLINE></NEWLINE>' "$got"
"$run" regsvr32 /u /s "$dll" || { echo "FAIL: regsvr32 /u"; fail=1; }
"$run" "$tmp/alone/vorureze.exe" lookup niños >/dev/null 2>&1
expect_status "lookup with neither a registered class nor a module" 2 $?

exit $fail
