#!/usr/bin/env bash
# Builds the Windows installer: writes the WiX source for wixl and runs it.
# Per machine, into [CommonFilesFolder]Zaridevuz Shared\Ruvadoro\: the
# module, the command line and the data files beside the module (where the
# module looks for them). The class, its ProgIDs and the type library are
# rows of the installer's Registry table, made from ROWS (registry-rows.sh),
# so that installing, repairing, upgrading and removing handle them like any
# file; the module's own DllRegisterServer is never run. A Start-menu entry
# opens a console in the installation folder.
# usage: make-msi.sh VERSION WINDOWS_BIN ROWS OUTPUT.msi FILE...
#   WINDOWS_BIN holds vorureze.dll and vorureze.exe; each FILE (data files,
#   licences) is installed beside them under its own name.
set -euo pipefail
export LC_ALL=C
version=$1 bin=$2 rows=$3 out=$4; shift 4
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "make-msi.sh: bad version '$version'" >&2; exit 1; }
for f in "$bin/vorureze.dll" "$bin/vorureze.exe" "$rows" "$@"; do
  [ -f "$f" ] || { echo "make-msi.sh: missing $f" >&2; exit 2; }
done

# Every product shares this code: it is what makes a later version replace
# an earlier one.
upgrade_code=5B1D0F7E-8A43-4C61-9E2A-3F6C1B7D4A90

# Stable GUIDs: a component keeps its GUID from version to version (so an
# upgrade hands it over), a version keeps its product code (so rebuilding
# the same version makes the same product).
guid() {
  printf '%s' "$1" | sha1sum | tr a-f A-F |
    awk '{ h = $1; printf "%s-%s-5%s-8%s-%s\n", substr(h, 1, 8), substr(h, 9, 4),
           substr(h, 14, 3), substr(h, 18, 3), substr(h, 21, 12) }'
}
xml() {  # the text escaped for an XML attribute
  local s=$1
  s=${s//&/&amp;}; s=${s//</&lt;}; s=${s//>/&gt;}; s=${s//\"/&quot;}
  printf '%s' "$s"
}
# Registry values and keys are formatted text to Windows Installer: a
# literal '[' or ']' would start a property reference.
formatted() {
  local s=$1
  s=${s//\[/$'\x01'}; s=${s//\]/$'\x02'}
  s=${s//$'\x01'/[\\[]}; s=${s//$'\x02'/[\\]]}
  printf '%s' "$s"
}
file_id() {  # a File/Component identifier for a file name
  local id=${1//[^A-Za-z0-9_.]/_}
  [[ $id =~ ^[A-Za-z_] ]] || id=_$id
  printf '%s' "$id"
}

# wixl takes only relative source paths: every file is staged under its
# own name beside the WiX source.
stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
cp "$bin/vorureze.dll" "$bin/vorureze.exe" "$@" "$stage/"
wxs=$stage/vorureze.wxs
out=$(realpath -m "$out")
{
  cat <<XML
<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="$(guid "vorureze product $version")" Name="Vorureze $version" Version="$version"
           Language="1033" Codepage="1252" Manufacturer="The Vorureze authors" UpgradeCode="$upgrade_code">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"
             Description="Vorureze $version: dictionary lookup component (32-bit COM server)"
             Comments="Installs vorureze.dll, vorureze.exe and the dictionaries" Manufacturer="The Vorureze authors"/>
    <MajorUpgrade DowngradeErrorMessage="A newer version of Vorureze is already installed. Uninstall it first to install version $version."/>
    <Media Id="1" Cabinet="vorureze.cab" EmbedCab="yes"/>
    <Property Id="ARPCOMMENTS" Value="Dictionary lookup component: vorureze.dll (COM server) and vorureze.exe"/>
    <Property Id="ARPNOMODIFY" Value="1"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="CommonFilesFolder">
        <Directory Id="ZaridevuzShared" Name="Zaridevuz Shared">
          <!-- The family's folder goes at uninstallation when nothing else
               is left in it. -->
          <Component Id="FamilyFolder" Guid="$(guid "vorureze component family folder")">
            <RemoveFolder Id="RemoveZaridevuzShared" On="uninstall"/>
          </Component>
          <Directory Id="INSTALLFOLDER" Name="Ruvadoro">
            <Component Id="Module" Guid="$(guid "vorureze component module")">
              <File Id="vorureze.dll" Name="vorureze.dll" Source="vorureze.dll" KeyPath="yes"/>
XML
  # (Tabs are whitespace to `read`: two in a row would merge.)
  while IFS= read -r line; do
    key=${line%%$'\t'*} rest=${line#*$'\t'}
    name=${rest%%$'\t'*} value=${rest#*$'\t'}
    key=${key#HKEY_CLASSES_ROOT\\}
    case $value in
      %MODULE%) value='[#vorureze.dll]' ;;
      %FOLDER%) value='[INSTALLFOLDER]' ;;
      *) value=$(formatted "$value") ;;
    esac
    # A value starting with '#' would be read as a number; '##' is the '#'.
    [[ $value == \#* ]] && value="#$value"
    name_attr=
    [ -n "$name" ] && name_attr=" Name=\"$(xml "$(formatted "$name")")\""
    printf '              <RegistryValue Root="HKCR" Key="%s"%s Type="string" Value="%s"/>\n' \
      "$(xml "$(formatted "$key")")" "$name_attr" "$(xml "$value")"
  done <"$rows"
  cat <<XML
            </Component>
            <Component Id="Program" Guid="$(guid "vorureze component program")">
              <File Id="vorureze.exe" Name="vorureze.exe" Source="vorureze.exe" KeyPath="yes"/>
              <Shortcut Id="CommandPrompt" Directory="ProgramMenuFolder" Name="Vorureze command prompt"
                        Description="A console in the Vorureze folder: vorureze lookup WORD"
                        Target="[SystemFolder]cmd.exe" Arguments="/k vorureze.exe --help" WorkingDirectory="INSTALLFOLDER"/>
            </Component>
XML
  for f in "$@"; do
    n=${f##*/}
    id=$(file_id "$n")
    cat <<XML
            <Component Id="C_$id" Guid="$(guid "vorureze component file $n")">
              <File Id="$id" Name="$(xml "$n")" Source="$(xml "$n")" KeyPath="yes"/>
            </Component>
XML
  done
  cat <<XML
          </Directory>
        </Directory>
      </Directory>
      <Directory Id="ProgramMenuFolder"/>
    </Directory>
    <Feature Id="Complete" Title="Vorureze" Level="1">
      <ComponentRef Id="FamilyFolder"/>
      <ComponentRef Id="Module"/>
      <ComponentRef Id="Program"/>
XML
  for f in "$@"; do
    printf '      <ComponentRef Id="C_%s"/>\n' "$(file_id "${f##*/}")"
  done
  cat <<XML
    </Feature>
  </Product>
</Wix>
XML
} >"$wxs"
[ -n "${VZ_KEEP_WXS:-}" ] && cp "$wxs" "$VZ_KEEP_WXS"
(cd "$stage" && wixl -a x86 -o "$out" vorureze.wxs)
