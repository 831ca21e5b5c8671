#!/usr/bin/env bash
# regsvr32 under Wine writes every registry entry of the class, its ProgIDs
# and its type library, and nothing else of ours; registering twice leaves
# one set; unregistration removes them all and keeps the CLSID key.
# usage: registration_test.sh WINE_LAUNCHER BIN_DIR
set -euo pipefail
export LC_ALL=C
run=$1 bin=$2
. "$(dirname "$0")/registry_table.sh"
dll=$("$run" winepath -w "$bin/vorureze.dll" | tr -d '\r')
fail=0
want=$(want_table "$dll")

"$run" regsvr32 /u /s "$dll" >/dev/null 2>&1 || true
"$run" regsvr32 /s "$dll" || { echo "FAIL: regsvr32 exit status $?"; exit 1; }
check "entries after registration" "$want" "$(ours)"

"$run" regsvr32 /s "$dll" || { echo "FAIL: second regsvr32"; exit 1; }
check "entries after registering twice" "$want" "$(ours)"

"$run" regsvr32 /u /s "$dll" || { echo "FAIL: regsvr32 /u"; exit 1; }
check "entries after unregistration" "" "$(ours)"
if ! "$run" reg query 'HKCR\CLSID' >/dev/null 2>&1; then
  echo "FAIL: the CLSID key went with unregistration"; fail=1
fi
exit $fail
