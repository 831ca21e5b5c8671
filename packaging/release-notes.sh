#!/usr/bin/env bash
# Writes the release notes of VERSION (Markdown) to standard output: what is
# new (the version's section of NEWS.md), the files of DIST_DIR with their
# sizes, how to install, the latest whole-process figures of
# docs/PERFORMANCE.md, and the licences.
# usage: release-notes.sh VERSION DIST_DIR
set -euo pipefail
export LC_ALL=C
version=$1 dist=$2
root=$(cd "$(dirname "$0")/.." && pwd)
# The figures quoted: this section of docs/PERFORMANCE.md.
perf_heading='### Two runs on a quiet machine'

news=$(awk -v v="## $version" '$0 == v { on = 1; next } on && /^## / { exit } on' "$root/NEWS.md")
perf=$(awk -v h="$perf_heading" 'index($0, h) == 1 { on = 1; next } on && /^##/ { exit } on' "$root/docs/PERFORMANCE.md")
[ -n "$perf" ] || { echo "release-notes.sh: no section '$perf_heading' in docs/PERFORMANCE.md" >&2; exit 1; }

echo "# Vorureze $version"
echo
echo "## What is new"
echo
if [ -n "$news" ]; then
  printf '%s\n' "$news" | sed '/./,$!d'
else
  echo
  echo "A build of version $version with no notes of its own (NEWS.md has no section for it)."
fi
echo
echo "## Files"
echo
echo "| file | bytes | what |"
echo "|---|---|---|"
for f in "$dist"/*; do
  n=${f##*/}
  case $n in
    *.msi) what="Windows Installer package: per machine, 32-bit component, registered by the installer" ;;
    *.deb) what="Debian 12 package (amd64): \`apt install ./$n\`" ;;
    *.zip) what="the Windows files, for registering by hand with regsvr32" ;;
    *) continue ;;
  esac
  echo "| \`$n\` | $(stat -c %s "$f") | $what |"
done
cat <<MD

\`SHA256SUMS\` holds the checksums: \`sha256sum -c SHA256SUMS\`.

## Installing

Windows: double-click \`vorureze-$version-x86.msi\`, or
\`msiexec /i vorureze-$version-x86.msi\` (\`/qn\` for no questions). It
installs \`vorureze.dll\`, \`vorureze.exe\` and the dictionaries into
\`Common Files\\Zaridevuz Shared\\Ruvadoro\\\` and writes the registry entries
of the class, its ProgIDs and the type library; a host's
\`CoCreateInstance\` then works with no further step. The Start menu's
"Vorureze command prompt" opens a console in that folder, where
\`vorureze lookup niños\` works. A later version replaces an earlier one;
an earlier one refuses to install over a later one. Repair
(\`msiexec /f\`) restores missing files; uninstalling removes every file and
registry entry the package wrote.

Debian: \`apt install ./vorureze_${version}_amd64.deb\`, then
\`vorureze lookup casas\` from any folder; \`man vorureze\`.

## Performance

Whole-process figures on real data (the full Spanish, Basque and French
lexicons) from docs/PERFORMANCE.md, "${perf_heading#\#\#\# }":
$perf

## Licences

The program (the component, the command line and their sources) is under the
MIT licence, "Copyright the Vorureze authors" (\`LICENSE\`).

The dictionaries and analysers are derived from Debian's Apertium language
packages (apertium-eng-spa, apertium-eu-es, apertium-fr-es) and are under
the GNU General Public License, version 2, like those packages: \`GPL-2.txt\`
beside the Windows files, \`/usr/share/doc/vorureze/copyright\` in the
Debian package.
MD
