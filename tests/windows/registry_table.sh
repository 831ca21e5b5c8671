# The registry entries of the component as "key|name|data" lines, sourced by
# the tests that check what regsvr32 and the installer write.
# Needs $run: the program that runs a Windows program (wine, or the build's
# launcher).

# Every key and value under KEY as "key|name|data" lines (empty when
# the key is missing).
dump() {
  "$run" reg query "$1" /s 2>/dev/null | tr -d '\r' | awk '
    /^HKEY_/ { key = $0; print key "|"; next }
    /^    / { sub(/^    /, ""); n = split($0, f, /    /); print key "|" f[1] "|" f[n] }' |
    sed 's/|(Default)|/|@|/' || true
}

# Every entry of ours in the registry, sorted: both ProgIDs of VERSION (default
# the script's), the class, the type library and its interfaces. FLAGS holds
# the library's flags as the system's registration reads them from the type
# library; its value is the system's business.
ours() {
  local version=${1:-1.0.1}
  {
  dump "HKCR\\LR.RizIreVorurezeObjectVrn.$version"
  dump 'HKCR\LR.RizIreVorurezeObjectVrn.1.0'
  dump "HKCR\\CLSID\\$clsid"
  dump "HKCR\\TypeLib\\$libid"
  dump 'HKCR\Interface\{00000001-0000-0000-B018-41A14A5736CB}'
  dump 'HKCR\Interface\{00000002-0000-0000-B018-41A14A5736CB}'
  } | sed 's/\(\\FLAGS|@|\).*/\1*/' | sort
}

clsid='{ECC5F276-69AC-4ee2-8364-D084BB1C3E85}'
libid='{42C6594D-381A-4F8C-BE6E-796330E7859E}'

# What registration writes for the module at the Windows path DLL, with the
# ProgID of VERSION (default the script's), sorted as ours() prints it.
want_table() {
  local dll=$1 version=${2:-1.0.1}
  local folder=${dll%\\*}\\
  local R=HKEY_CLASSES_ROOT
  local C="$R\\CLSID\\$clsid"
  local T="$R\\TypeLib\\$libid\\1.0"
  local P="$R\\LR.RizIreVorurezeObjectVrn.$version"
  sort <<EOF2
$P|
$P|@|RizIreVorurezeObject Class
$P\\CLSID|
$P\\CLSID|@|$clsid
$R\\LR.RizIreVorurezeObjectVrn.1.0|
$R\\LR.RizIreVorurezeObjectVrn.1.0|@|RizIreVorurezeObject Class
$R\\LR.RizIreVorurezeObjectVrn.1.0\\CLSID|
$R\\LR.RizIreVorurezeObjectVrn.1.0\\CLSID|@|$clsid
$R\\LR.RizIreVorurezeObjectVrn.1.0\\CurVer|
$R\\LR.RizIreVorurezeObjectVrn.1.0\\CurVer|@|LR.RizIreVorurezeObjectVrn.$version
$C|
$C|@|RizIreVorurezeObject Class
$C\\ProgID|
$C\\ProgID|@|LR.RizIreVorurezeObjectVrn.$version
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
}

check() {
  local what=$1 want=$2 got=$3
  if [ "$want" != "$got" ]; then
    echo "FAIL: $what"; diff <(echo "$want") <(echo "$got") || true
    fail=1
  fi
}
