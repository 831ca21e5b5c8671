#!/usr/bin/env bash
# The module exports exactly the four entry points, by name, at ordinals 1-4,
# and imports nothing but system DLLs.
set -euo pipefail
dll=$1
dump=$(i686-w64-mingw32-objdump -p "$dll")
fail=0

exports=$(printf '%s\n' "$dump" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed 1d |
  sed -E 's/^[[:space:]]*\[[[:space:]]*([0-9]+)\][[:space:]]+/\1 /' | sed '/^$/d')
# objdump numbers the name table from 0 and prints the ordinal base apart.
base=$(printf '%s\n' "$dump" | sed -n 's/^Ordinal Base[[:space:]]*//p')
want="0 DllCanUnloadNow
1 DllGetClassObject
2 DllRegisterServer
3 DllUnregisterServer"
if [ "$exports" != "$want" ] || [ "$base" != 1 ]; then
  echo "exports (ordinal base $base):"; echo "$exports"; echo "want (base 1):"; echo "$want"
  fail=1
fi

# No export by ordinal alone either: the address table holds the four.
addresses=$(printf '%s\n' "$dump" | grep -cE '^[[:space:]]*\[[[:space:]]*[0-9]+\] \+base' || true)
if [ "$addresses" != 4 ]; then
  echo "the export address table holds $addresses entries, want 4"; fail=1
fi

imports=$(printf '%s\n' "$dump" | sed -n 's/^[[:space:]]*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
allowed=" kernel32.dll advapi32.dll msvcrt.dll ole32.dll oleaut32.dll user32.dll shell32.dll "
for d in $imports; do
  case "$allowed" in
    *" $d "*) ;;
    *) echo "imports a DLL that is not a system DLL: $d"; fail=1 ;;
  esac
done
exit $fail
