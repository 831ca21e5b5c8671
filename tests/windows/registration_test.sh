#!/usr/bin/env bash
# regsvr32 under Wine writes every registry entry of the class, its ProgIDs
# and its type library, and nothing else of ours; registering twice leaves
# one set; unregistration removes them all and keeps the CLSID key.
# usage: registration_test.sh WINE_LAUNCHER BIN_DIR
set -euo pipefail
export LC_ALL=C
run=$1 bin=$2
dll=$("$run" winepath -w "$bin/vorureze.dll" | tr -d '\r')
clsid='{ECC5F276-69AC-4ee2-8364-D084BB1C3E85}'
libid='{42C6594D-381A-4F8C-BE6E-796330E7859E}'
fail=0

# Every key and value under KEY as "key|name|data" lines (empty when
# the key is missing).
dump() {
  "$run" reg query "$1" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { key = $0; print key "|"; next }
    /^    / { sub(/^    /, ""); n = split($0, f, /    /); print key "|" f[1] "|" f[n] }' |
    sed 's/|(Default)|/|@|/' || true
}

# FLAGS holds the library's flags as the system's registration reads them
# from the type library; its value is the system's business.
ours() {
  {
  dump 'HKCR\LR.RizIreVorurezeObjectVrn.1.0.1'
  dump 'HKCR\LR.RizIreVorurezeObjectVrn.1.0'
  dump "HKCR\\CLSID\\$clsid"
  dump "HKCR\\TypeLib\\$libid"
  dump 'HKCR\Interface\{00000001-0000-0000-B018-41A14A5736CB}'
  dump 'HKCR\Interface\{00000002-0000-0000-B018-41A14A5736CB}'
  } | sed 's/\(\\FLAGS|@|\).*/\1*/' | sort
}

check() {
  local what=$1 want=$2 got=$3
  if [ "$want" != "$got" ]; then
    echo "FAIL: $what"; diff <(echo "$want") <(echo "$got") || true
    fail=1
  fi
}

folder=${dll%\\*}\\
R=HKEY_CLASSES_ROOT
C="$R\\CLSID\\$clsid"
T="$R\\TypeLib\\$libid\\1.0"
want=$(sort <<EOF2
$R\\LR.RizIreVorurezeObjectVrn.1.0.1|
$R\\LR.RizIreVorurezeObjectVrn.1.0.1|@|RizIreVorurezeObject Class
$R\\LR.RizIreVorurezeObjectVrn.1.0.1\\CLSID|
$R\\LR.RizIreVorurezeObjectVrn.1.0.1\\CLSID|@|$clsid
$R\\LR.RizIreVorurezeObjectVrn.1.0|
$R\\LR.RizIreVorurezeObjectVrn.1.0|@|RizIreVorurezeObject Class
$R\\LR.RizIreVorurezeObjectVrn.1.0\\CLSID|
$R\\LR.RizIreVorurezeObjectVrn.1.0\\CLSID|@|$clsid
$R\\LR.RizIreVorurezeObjectVrn.1.0\\CurVer|
$R\\LR.RizIreVorurezeObjectVrn.1.0\\CurVer|@|LR.RizIreVorurezeObjectVrn.1.0.1
$C|
$C|@|RizIreVorurezeObject Class
$C\\ProgID|
$C\\ProgID|@|LR.RizIreVorurezeObjectVrn.1.0.1
$C\\VersionIndependentProgID|
$C\\VersionIndependentProgID|@|LR.RizIreVorurezeObjectVrn.1.0
$C\\InprocServer32|
$C\\InprocServer32|@|$dll
$C\\InprocServer32|ThreadingModel|Both
$C\\TypeLib|
$C\\TypeLib|@|$libid
$T|
$T|@|Vorureze 1.0 Type Library
$T\\409|
$T\\409\\win32|
$T\\409\\win32|@|$dll
$T\\FLAGS|
$T\\FLAGS|@|*
$T\\HELPDIR|
$T\\HELPDIR|@|$folder
EOF2
)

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
