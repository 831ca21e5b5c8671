#!/usr/bin/env bash
# The Windows Installer package under Wine, in a fresh prefix of its own (so
# no earlier regsvr32 can stand in for the package): a quiet install puts
# every file in place and writes exactly the entries regsvr32 writes; the
# COM host creates the class by ProgID and its lookups, and the installed
# command line's, equal the native build's; repair brings back a deleted data
# file; the next version upgrades it (one registration, its own files); the
# older version refuses to install over the newer; uninstallation leaves no
# file, folder, shortcut or key.
# usage: msi_test.sh MSI NEXT_MSI COM_HOST_EXE [NATIVE_BIN]
set -uo pipefail
export LC_ALL=C.UTF-8
msi=$1 next_msi=$2 com_host=$3 native=${4:-}
[ -n "$native" ] && [ -x "$native/vorureze" ] || native=
. "$(dirname "$0")/registry_table.sh"
for f in "$msi" "$next_msi"; do
  [ -f "$f" ] || { echo "skipped: no $f (scripts/win-test.sh makes it)"; exit 77; }
done
tmp=$(mktemp -d)
export WINEPREFIX=$tmp/prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null; rm -rf "$tmp"' EXIT
run=wine
fail=0
expect() {  # expect WHAT WANT GOT
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1"; diff <(printf '%s\n' "$2") <(printf '%s\n' "$3") || true
    fail=1
  fi
}
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v p="$2" '$1 == p { print $2 }'; }
# name<TAB>size of every file the package installs (long names).
package_files() {
  msiinfo export "$1" File | tr -d '\r' | awk -F'\t' 'NR > 3 { n = $3; sub(/.*\|/, "", n); print n "\t" $4 }' | sort
}
installed_files() {
  [ -d "$dir" ] && (cd "$dir" && find . -type f -printf '%P\t%s\n' | sort)
}
msiexec() {  # msiexec ARGS... : runs quietly with a log; the status is msiexec's
  "$run" msiexec "$@" /qn /l*v "$(winepath -w "$tmp/msi.log" | tr -d '\r')"
}
arp() {  # "installed" when the product has an uninstall entry (Wine's reg
          # writes its errors to standard output: the status tells)
  "$run" reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" >/dev/null 2>&1 &&
    echo installed
}
shortcuts() { find "$WINEPREFIX/drive_c" -iname 'Vorureze*.lnk' 2>/dev/null; }

version=$(property "$msi" ProductVersion)
next=$(property "$next_msi" ProductVersion)
code=$(property "$msi" ProductCode)
next_code=$(property "$next_msi" ProductCode)
[ -n "$version" ] && [ -n "$next" ] || { echo "FAIL: cannot read the packages' versions"; exit 1; }

for f in "$msi" "$next_msi"; do
  size=$(stat -c %s "$f")
  echo "package: ${f##*/}, $size bytes"
  [ "$size" -le $((60 * 1024 * 1024)) ] || { echo "FAIL: ${f##*/} is over 60 MB"; fail=1; }
done

wineboot --init >/dev/null 2>&1
wineserver -w
dir=$WINEPREFIX/drive_c/Program\ Files/Common\ Files/Zaridevuz\ Shared/Ruvadoro
win_dir='C:\Program Files\Common Files\Zaridevuz Shared\Ruvadoro'
dll="$win_dir\\vorureze.dll"
exe="$win_dir\\vorureze.exe"

# -- install ------------------------------------------------------------------
msiexec /i "$(winepath -w "$msi" | tr -d '\r')"
status=$?
[ $status -eq 0 ] || { echo "FAIL: install of $version: status $status"; tail -n 20 "$tmp/msi.log"; exit 1; }
expect "files after install" "$(package_files "$msi")" "$(installed_files)"
check "registry after install" "$(want_table "$dll" "$version")" "$(ours "$version")"
[ -n "$(shortcuts)" ] || { echo "FAIL: no Start-menu shortcut"; fail=1; }
[ -n "$(arp "$code")" ] || { echo "FAIL: no uninstall entry for $code"; fail=1; }

# The COM host: by ProgID and CLSID, with the data beside the installed module.
mkdir -p "$tmp/host"
cp "$com_host" "$tmp/host/"
"$run" "$tmp/host/${com_host##*/}" >"$tmp/host.log" 2>&1 ||
  { echo "FAIL: the COM host against the installed component"; tail -n 30 "$tmp/host.log"; fail=1; }

# Lookups through the registered class, from another folder, against the
# native module beside the very files of the package (msiextract), with the
# sample dictionaries and, when the package has them, the real ones.
words_ES="niños NIÑOS casas perro agua España amigos hablábamos bicicletas zzzz"
words_EU="Iruña aita aitak etxea mendiak zzzz"
words_FR="aimer aimons France l'amour chevaux maisons zzzz"
msiextract -C "$tmp/files" "$msi" >/dev/null
files=$(find "$tmp/files" -name vorureze.dll -printf '%h')
real_dic() { case $1 in ES) echo es-en.dic ;; EU) echo eu-es.dic ;; FR) echo fr-es.dic ;; esac; }
lookups() {  # lookups PROGRAM [ARGS...] : every language's words, one result a line
  local program=$1 lang var dic; shift
  for lang in ES EU FR; do
    var=words_$lang
    for dic in "${lang,,}.dic" "$(real_dic "$lang")"; do
      [ -f "$files/$dic" ] || continue
      # shellcheck disable=SC2086
      "$program" lookup "$@" --lang "$lang" --dic "$dic" ${!var} 2>/dev/null
    done
  done
}
installed() { "$run" "$exe" "$@"; }
got=$(cd "$tmp" && lookups installed)
if [ -n "$native" ]; then
  cp "$native/libvorureze.so" "$files/"
  expect "installed lookups against the native build" \
    "$(lookups "$native/vorureze" --module "$files/libvorureze.so")" "$got"
else
  echo "note: no native build given; lookups compared with the known Spanish entry only"
fi
case $got in
  *'<e><hw>niño</hw><pos>n</pos><tr>boy</tr><tr>girl</tr></e><NEWLINE></NEWLINE>'*) ;;
  *) echo "FAIL: the installed component did not find niños"; fail=1 ;;
esac
# A word only the real data knows (the sample has no "bicicleta").
if [ -f "$files/es-en.dic" ] && ! grep -q '<hw>bicicleta</hw>' <<<"$got"; then
  echo "FAIL: the installed real Spanish data did not find bicicletas"; fail=1
fi

# -- repair ---------------------------------------------------------------------
# What `msiexec /f` does (Wine's msiexec has no /f for a package file).
rm -f "$dir/es.dic"
msiexec /i "$(winepath -w "$msi" | tr -d '\r')" REINSTALL=ALL REINSTALLMODE=omus ||
  { echo "FAIL: repair: status $?"; fail=1; }
expect "files after repair" "$(package_files "$msi")" "$(installed_files)"

# -- upgrade --------------------------------------------------------------------
msiexec /i "$(winepath -w "$next_msi" | tr -d '\r')" ||
  { echo "FAIL: upgrade to $next: status $?"; tail -n 20 "$tmp/msi.log"; fail=1; }
expect "files after upgrade" "$(package_files "$next_msi")" "$(installed_files)"
check "registry after upgrade" "$(want_table "$dll" "$next")" "$(ours "$next")"
expect "the replaced version's ProgID" "" "$(dump "HKCR\\LR.RizIreVorurezeObjectVrn.$version")"
expect "the installed program's version" "vorureze $next" "$("$run" "$exe" --version | tr -d '\r')"
[ -z "$(arp "$code")" ] || { echo "FAIL: $version is still installed beside $next"; fail=1; }
[ -n "$(arp "$next_code")" ] || { echo "FAIL: no uninstall entry for $next"; fail=1; }
expect "lookups after upgrade" "$got" "$(cd "$tmp" && lookups installed)"

# -- downgrade --------------------------------------------------------------------
msiexec /i "$(winepath -w "$msi" | tr -d '\r')"
status=$?
[ $status -ne 0 ] || { echo "FAIL: $version installed over $next"; fail=1; }
# The refusal is the package's launch condition on the newer product it
# found; Wine's quiet mode does not write the condition's message to the log,
# so the message is read from the package.
# (grep -q on a pipe would cut the pipe short: pipefail counts that.)
log=$(cat "$tmp/msi.log"; iconv -f UTF-16LE -t UTF-8 "$tmp/msi.log" 2>/dev/null)
grep -aq "WIX_DOWNGRADE_DETECTED = $next_code" <<<"$log" ||
  { echo "FAIL: the downgrade was not refused for the newer product $next_code"; fail=1; }
conditions=$(msiinfo export "$msi" LaunchCondition | tr -d '\r')
grep -q "^NOT WIX_DOWNGRADE_DETECTED"$'\t'"A newer version of Vorureze is already installed" <<<"$conditions" ||
  { echo "FAIL: the package has no message for a refused downgrade"; fail=1; }
expect "the program after the refused downgrade" "vorureze $next" "$("$run" "$exe" --version | tr -d '\r')"
check "registry after the refused downgrade" "$(want_table "$dll" "$next")" "$(ours "$next")"

# -- uninstall --------------------------------------------------------------------
msiexec /x "$(winepath -w "$next_msi" | tr -d '\r')" || { echo "FAIL: uninstall: status $?"; fail=1; }
left=$(find "$WINEPREFIX/drive_c/Program Files/Common Files/Zaridevuz Shared" 2>/dev/null)
expect "files and folders left after uninstall" "" "$left"
check "registry after uninstall" "" "$(ours "$next"; ours "$version")"
expect "shortcuts left after uninstall" "" "$(shortcuts)"
[ -z "$(arp "$next_code")" ] || { echo "FAIL: $next still listed as installed"; fail=1; }
exit $fail
