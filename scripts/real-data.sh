#!/usr/bin/env bash
# Builds the real analysers and dictionaries from Debian's language packages:
# installs them (apt-get), prints their transducers with lt-print, imports
# them with `vorureze lt-import`, and compiles the results with `vorureze
# fst-compile` and `vorureze dict-build`.
#
# usage: scripts/real-data.sh [--lang ES|EU|FR] [--keep-sources] [OUTDIR]
#
# OUTDIR (default build/data/) gets, per language, the analyser and the
# dictionary: es.fst + es-en.dic, eu.fst + eu-es.dic, fr.fst + fr-es.dic,
# and SOURCES (packages, versions, licence, counts). A language whose
# package, lttoolbox, command line and this script are those its files were
# made with is not built again. --keep-sources keeps the imported pairs and entries
# (LANG.pairs, PAIR.tsv) beside them.
#
# VORUREZE=PATH uses that command line instead of building build/bin/vorureze.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
  sed -n '/^# usage/,/^# VORUREZE/p' "$0" | sed 's/^# \{0,1\}//'
}

langs=()
outdir=""
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --lang)
      [ $# -ge 2 ] || { echo "real-data.sh: --lang needs ES, EU or FR" >&2; exit 1; }
      case "${2^^}" in
        ES | EU | FR) langs+=("${2^^}") ;;
        *) echo "real-data.sh: --lang takes ES, EU or FR, got '$2'" >&2; exit 1 ;;
      esac
      shift 2 ;;
    --keep-sources) keep=1; shift ;;
    -h | --help) usage; exit 0 ;;
    -*) echo "real-data.sh: unknown option $1" >&2; usage >&2; exit 1 ;;
    *)
      [ -z "$outdir" ] || { echo "real-data.sh: one OUTDIR only" >&2; exit 1; }
      outdir=$1; shift ;;
  esac
done
[ ${#langs[@]} -gt 0 ] || langs=(ES EU FR)
outdir=${outdir:-$root/build/data}

# What each language is made of: package, analyser, bilingual transducer,
# output names, compaction type (type 3 where the block fits its 3-byte
# destinations, else type 4, which searched the large lexicons fastest).
declare -A package=([ES]=apertium-eng-spa [EU]=apertium-eu-es [FR]=apertium-fr-es)
declare -A analyser=([ES]=spa-eng.automorf.bin [EU]=eu-es.automorf.bin [FR]=fr-es.automorf.bin)
declare -A bilingual=([ES]=spa-eng.autobil.bin [EU]=eu-es.autobil.bin [FR]=fr-es.autobil.bin)
declare -A fst_name=([ES]=es.fst [EU]=eu.fst [FR]=fr.fst)
declare -A dic_name=([ES]=es-en.dic [EU]=eu-es.dic [FR]=fr-es.dic)
declare -A compact=([ES]=4 [EU]=4 [FR]=3)
# Basque words are built of many suffixes; a surface is kept when its
# shortest analysis has at most this many morphemes.
declare -A max_morphemes=([EU]=3)

needed=(lttoolbox lttoolbox-dev)  # lt-print comes with lttoolbox-dev
for l in "${langs[@]}"; do needed+=("${package[$l]}"); done
"$root/scripts/deps.sh" "${needed[@]}"

if [ -n "${VORUREZE:-}" ]; then
  vorureze=$VORUREZE
else
  "$root/scripts/deps.sh"
  "$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -- vorureze_cli
  vorureze=$root/build/bin/vorureze
fi

version_of() { dpkg-query -W -f='${Version}' "$1"; }
lttoolbox_version=$(version_of lttoolbox)
tool_version=$("$vorureze" --version)
# A rebuilt command line or a changed script may build differently: their
# checksums are part of what the files were made with.
tool_sum=$(cksum <"$vorureze" | cut -d' ' -f1)
script_sum=$(cksum <"$0" | cut -d' ' -f1)

mkdir -p "$outdir"
outdir=$(cd "$outdir" && pwd)

build_language() {
  local l=$1 lower=${1,,}
  local pkg=${package[$l]} folder=/usr/share/apertium/${package[$l]}
  local version stamp fst=$outdir/${fst_name[$l]} dic=$outdir/${dic_name[$l]}
  version=$(version_of "$pkg")
  stamp="$pkg $version; lttoolbox $lttoolbox_version; $tool_version ($tool_sum, $script_sum)"
  if [ -f "$fst" ] && [ -f "$dic" ] && [ -f "$outdir/.$lower.counts" ] &&
     [ "$(cat "$outdir/.$lower.stamp" 2>/dev/null)" = "$stamp" ]; then
    echo "$l: ${fst_name[$l]} and ${dic_name[$l]} are up to date ($pkg $version)"
    return
  fi
  echo "$l: building ${fst_name[$l]} and ${dic_name[$l]} from $pkg $version"
  local work=$outdir/.work-$lower
  rm -rf "$work"
  mkdir -p "$work"
  local counts=$work/counts pairs=$work/$lower.pairs tsv=$work/${dic_name[$l]%.dic}.tsv
  : >"$counts"

  # The analyser: every path into a pair, sorted (sort spills to disk, so no
  # step holds all pairs), then for Basque the morpheme limit.
  echo "$l: importing ${analyser[$l]}"
  lt-print "$folder/${analyser[$l]}" |
    "$vorureze" lt-import --analyser --lang "$l" - -o "$work/raw.pairs" --counts "$counts"
  LC_ALL=C sort -u -S 256M -T "$work" "$work/raw.pairs" -o "$work/sorted.pairs"
  rm -f "$work/raw.pairs"
  if [ -n "${max_morphemes[$l]:-}" ]; then
    "$vorureze" lt-import --max-morphemes "${max_morphemes[$l]}" "$work/sorted.pairs" -o "$pairs" \
      --counts "$counts"
    rm -f "$work/sorted.pairs"
  else
    mv "$work/sorted.pairs" "$pairs"
  fi
  echo "analyser	pairs after sorting out repeats	$(wc -l <"$pairs")" >>"$counts"
  "$vorureze" fst-compile --pairs "$pairs" --compact "${compact[$l]}" \
    --header "$pkg $version ${analyser[$l]}, GPL-2" -o "$work/${fst_name[$l]}"

  # The dictionary.
  echo "$l: importing ${bilingual[$l]}"
  lt-print "$folder/${bilingual[$l]}" |
    "$vorureze" lt-import --bilingual - -o "$tsv" --counts "$counts"
  "$vorureze" dict-build --lang "$l" "$tsv" -o "$work/${dic_name[$l]}"

  mv "$work/${fst_name[$l]}" "$fst"
  mv "$work/${dic_name[$l]}" "$dic"
  if [ "$keep" = 1 ]; then
    mv "$pairs" "$tsv" "$outdir/"
  fi
  {
    echo "package	$pkg $version"
    echo "files	${analyser[$l]} -> ${fst_name[$l]} (arc block type ${compact[$l]}); ${bilingual[$l]} -> ${dic_name[$l]}"
    cat "$counts"
  } >"$outdir/.$lower.counts"
  echo "$stamp" >"$outdir/.$lower.stamp"
  rm -rf "$work"
}

for l in "${langs[@]}"; do build_language "$l"; done

# SOURCES describes every language built in OUTDIR so far.
{
  echo "Real data built by scripts/real-data.sh ($tool_version) from Debian packages,"
  echo "read with lttoolbox $lttoolbox_version (lt-print)."
  echo
  echo "Licence: the analysers (.fst) and dictionaries (.dic) are derived from the"
  echo "Apertium language packages below and are licensed, like them, under the"
  echo "GNU General Public License, version 2 (GPL-2). The program that made them"
  echo "keeps its own licence."
  for l in ES EU FR; do
    f=$outdir/.${l,,}.counts
    [ -f "$f" ] || continue
    echo
    echo "== $l: ${fst_name[$l]}, ${dic_name[$l]}"
    awk -F'\t' '$1 == "package" || $1 == "files" { printf "%s: %s\n", $1, $2; next }
                { printf "%s, %s: %s\n", $1, $2, $3 }' "$f"
  done
} >"$outdir/SOURCES"
echo "Files in $outdir; where they came from: $outdir/SOURCES"
