#!/usr/bin/env bash
# Builds the real analysers and dictionaries from the installed Debian
# packages with scripts/real-data.sh (a second run with unchanged packages
# and command line reuses them), then looks words up in them through the
# module, as a user would.
#
# usage: real_import.sh VORUREZE SOURCE_DIR DATA_DIR
# Exit status: 0 built and checked, 1 a failed step or a wrong answer,
# 77 the packages are not installed (CTest reports the test as skipped).
set -euo pipefail
vorureze=$1 source=$2 data=$3

missing=()
for p in lttoolbox lttoolbox-dev apertium-eng-spa apertium-eu-es apertium-fr-es; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "skipped: Debian packages absent: ${missing[*]}"
  exit 77
fi

VORUREZE=$vorureze "$source/scripts/real-data.sh" "$data"

# The service finds data files by names relative to the module's folder.
module_dir=$(dirname "$vorureze")
rel=$(realpath --relative-to="$module_dir" "$data")
fail=0
check() {  # LANG DIC FST EXPECTED WORD...
  local lang=$1 dic=$2 fst=$3 expected=$4 actual
  shift 4
  actual=$("$vorureze" lookup --lang "$lang" --dic "$rel/$dic" --fst "$rel/$fst" --pretty "$@")
  if [ "$actual" != "$expected" ]; then
    echo "FAIL lookup --lang $lang $*:"
    diff <(echo "$expected") <(echo "$actual") || true
    fail=1
  fi
}
check ES es-en.dic es.fst $'ventanas\n  ventana (n): window\npuertas\n  puerta (n): door\npensaron\n  pensar (vblex): think' \
  ventanas puertas pensaron
check EU eu-es.dic eu.fst $'etxean\n  etxe (n): casa' etxean
check FR fr-es.dic fr.fst $'maisons\n  maison (n): casa' maisons

# Every file says where it came from.
for f in es.fst:apertium-eng-spa eu.fst:apertium-eu-es fr.fst:apertium-fr-es; do
  version=$(dpkg-query -W -f='${Version}' "${f#*:}")
  if ! "$vorureze" fst-info "$data/${f%%:*}" | grep -q "^header text: ${f#*:} $version .*GPL-2"; then
    echo "FAIL ${f%%:*}: its header text does not name ${f#*:} $version"
    fail=1
  fi
  if ! grep -q "^package: ${f#*:} $version$" "$data/SOURCES"; then
    echo "FAIL SOURCES does not name ${f#*:} $version"
    fail=1
  fi
done
grep -q "GPL-2" "$data/SOURCES" || { echo "FAIL SOURCES names no licence"; fail=1; }
[ "$fail" = 0 ] && echo "ok: real data in $data, looked up through the module"
exit "$fail"
