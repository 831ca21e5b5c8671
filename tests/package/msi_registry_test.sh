#!/usr/bin/env bash
# The installer's Registry table and the module's registration cannot drift
# apart: every row of the table (msiinfo export), with the installed module's
# path and folder put back, is exactly one value that DllRegisterServer
# writes (`vorureze register`), and every value it writes is a row. The rows
# belong to the module's component, so repair, upgrade and removal handle
# them with the module file. Checked on a package made here by
# packaging/make-msi.sh (the Registry table does not depend on the files'
# contents, so stand-ins serve for the Windows files), and on every MSI
# given (a release's).
# usage: msi_registry_test.sh SOURCE_DIR BIN_DIR [MSI...]
set -uo pipefail
export LC_ALL=C
src=$1 bin=$2; shift 2
. "$(dirname "$0")/common.sh"
need_tools wixl msiinfo
version=$("$bin/vorureze" --version | awk '{print $2}')
"$src/packaging/registry-rows.sh" "$bin/vorureze" "$bin/libvorureze.so" >"$tmp/rows" ||
  { echo "FAIL: registry-rows.sh"; exit 1; }
[ -s "$tmp/rows" ] || { echo "FAIL: registration wrote nothing"; exit 1; }

mkdir -p "$tmp/win"
printf 'stand-in' >"$tmp/win/vorureze.dll"
printf 'stand-in' >"$tmp/win/vorureze.exe"
printf 'stand-in' >"$tmp/win/es.dic"
"$src/packaging/make-msi.sh" "$version" "$tmp/win" "$tmp/rows" "$tmp/made.msi" "$tmp/win/es.dic" \
  2>"$tmp/wixl.log" || { echo "FAIL: make-msi.sh"; cat "$tmp/wixl.log"; exit 1; }

for msi in "$tmp/made.msi" "$@"; do
  # Root 0 is HKEY_CLASSES_ROOT (per machine: HKLM\Software\Classes);
  # formatted text turns back into the literal registration values.
  msiinfo export "$msi" Registry | tr -d '\r' | awk -F'\t' '
    NR > 3 {
      root = $2 == 0 ? "HKEY_CLASSES_ROOT" : "ROOT" $2
      value = $5
      if (value == "[#vorureze.dll]") value = "%MODULE%"
      else if (value == "[INSTALLFOLDER]") value = "%FOLDER%"
      gsub(/\[\\\[\]/, "[", value); gsub(/\[\\\]\]/, "]", value); sub(/^##/, "#", value)
      print root "\\" $3 "\t" $4 "\t" value
      if ($6 != "Module") print "component " $6 " holds " $3 > "/dev/stderr"
    }' 2>"$tmp/components" | sort >"$tmp/table"
  if ! diff -u "$tmp/rows" "$tmp/table" >"$tmp/diff"; then
    echo "FAIL: ${msi##*/}: Registry table (+) against registration (-)"; cat "$tmp/diff"; fail=1
  fi
  if [ -s "$tmp/components" ]; then
    echo "FAIL: ${msi##*/}: rows outside the module's component"; cat "$tmp/components"; fail=1
  fi
  keypath=$(msiinfo export "$msi" Component | tr -d '\r' | awk -F'\t' '$1 == "Module" { print $6 }')
  [ "$keypath" = vorureze.dll ] || { echo "FAIL: ${msi##*/}: the module's component is keyed by '$keypath'"; fail=1; }
done
exit $fail
