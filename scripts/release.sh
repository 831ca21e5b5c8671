#!/usr/bin/env bash
# Builds the release files into dist/ (or DIST_DIR):
#   vorureze-VERSION-x86.msi      Windows Installer package (packaging/make-msi.sh)
#   vorureze_VERSION_amd64.deb    Debian package (packaging/make-deb.sh)
#   vorureze-VERSION-win32.zip    the Windows files, for registering by hand
#   RELEASE-NOTES.md              what is new, performance, licences
#   SHA256SUMS
# VERSION is the ProgID's in server/vorureze.rgs, as the build reports it.
# VZ_VERSION=X.Y.Z makes a test build of another version instead, in build
# trees of its own (build-X.Y.Z, build-win-X.Y.Z): the upgrade tests use it.
# Builds what is missing first (the native tree `build`, the Windows tree
# `build-win`, both only as far as the packages need); installs wixl,
# msitools and lintian when missing.
# --msi-only makes the Windows Installer package alone (what the installer
# tests need).
# usage: scripts/release.sh [--msi-only] [DIST_DIR]
set -euo pipefail
export LC_ALL=C
root=$(cd "$(dirname "$0")/.." && pwd)
msi_only=0
if [ "${1:-}" = --msi-only ]; then msi_only=1; shift; fi
dist=$(realpath -m "${1:-$root/dist}")
"$root/scripts/deps.sh" wixl msitools lintian dpkg-dev zip >/dev/null

native=$root/build win=$root/build-win
native_args=(-DCMAKE_BUILD_TYPE=RelWithDebInfo)
win_args=()
if [ -n "${VZ_VERSION:-}" ]; then
  native=$root/build-$VZ_VERSION win=$root/build-win-$VZ_VERSION
  native_args+=(-DVZ_VERSION="$VZ_VERSION" -DVZ_BUILD_TESTS=OFF -DVZ_BUILD_BENCH=OFF)
  win_args=(-DVZ_VERSION="$VZ_VERSION" -DVZ_BUILD_TESTS=OFF)
fi
targets=(vorureze vorureze_cli vz_sample_data)
echo "Building the native files ($native)" >&2
"$root/scripts/build.sh" "$native" "${native_args[@]}" -- "${targets[@]}"
echo "Building the Windows files ($win)" >&2
if [ -n "${VZ_VERSION:-}" ]; then
  # The cross dependencies and the Wine prefix of build-win serve the test
  # build too.
  "$root/scripts/win-build.sh" "$root/build-win" -- vorureze_cli
  "$root/scripts/build.sh" "$win" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVZ_WIN_DEPS="$root/build-win/deps" \
    -DVZ_WINEPREFIX="$root/build-win/wineprefix" "${win_args[@]}" -- "${targets[@]}"
else
  "$root/scripts/win-build.sh" "$win" -- "${targets[@]}"
fi

# The real analysers and dictionaries (scripts/real-data.sh: built once into
# build/data from Debian's language packages, then reused). The analysers
# replace the sample ones of the same names (they cover the sample words
# too); the sample dictionaries stay beside the real ones.
data=$root/build/data
echo "Building the real data ($data)" >&2
"$root/scripts/real-data.sh" "$data" >/dev/null

version=$("$native/bin/vorureze" --version | awk '{print $2}')
[ -z "${VZ_VERSION:-}" ] || [ "$version" = "$VZ_VERSION" ] ||
  { echo "release.sh: $native/bin/vorureze says $version, not $VZ_VERSION" >&2; exit 1; }
real=("$data/es.fst" "$data/eu.fst" "$data/fr.fst" "$data/es-en.dic" "$data/eu-es.dic" "$data/fr-es.dic")
native_data=("${real[@]}") win_data=("${real[@]}")
for l in es eu fr; do
  native_data+=("$native/bin/$l.dic")
  win_data+=("$win/bin/$l.dic")
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
rm -rf "$dist" && mkdir -p "$dist"
cp /usr/share/common-licenses/GPL-2 "$tmp/GPL-2.txt"
cp "$data/SOURCES" "$tmp/SOURCES.txt"
sed 's/$/\r/' "$root/LICENSE" >"$tmp/LICENSE.txt"
for f in GPL-2 SOURCES; do
  sed 's/$/\r/' "$tmp/$f.txt" >"$tmp/$f.crlf" && mv "$tmp/$f.crlf" "$tmp/$f.txt"
done

echo "Writing the packages of $version into $dist" >&2
"$root/packaging/registry-rows.sh" "$native/bin/vorureze" "$native/bin/libvorureze.so" >"$tmp/rows"
msi=$dist/vorureze-$version-x86.msi
"$root/packaging/make-msi.sh" "$version" "$win/bin" "$tmp/rows" "$msi" \
  "${win_data[@]}" "$tmp/LICENSE.txt" "$tmp/GPL-2.txt" "$tmp/SOURCES.txt"
if [ $msi_only = 1 ]; then ls -l "$msi" >&2; exit 0; fi
deb=$dist/vorureze_${version}_amd64.deb
VZ_DEB_DOCS="$data/SOURCES" "$root/packaging/make-deb.sh" "$version" "$native/bin" "$deb" "${native_data[@]}"

zipdir=$tmp/vorureze-$version-win32
mkdir -p "$zipdir"
cp "$win/bin/vorureze.dll" "$win/bin/vorureze.exe" "${win_data[@]}" "$tmp/LICENSE.txt" "$tmp/GPL-2.txt" \
  "$tmp/SOURCES.txt" "$zipdir/"
sed "s/@VERSION@/$version/g; s/\$/\r/" "$root/packaging/README-windows.txt" >"$zipdir/README.txt"
touch -d "@$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)" "$zipdir"/*
(cd "$tmp" && zip -q -X -r "$dist/vorureze-$version-win32.zip" "vorureze-$version-win32")

"$root/packaging/release-notes.sh" "$version" "$dist" >"$dist/RELEASE-NOTES.md"
(cd "$dist" && sha256sum -- *.msi *.deb *.zip RELEASE-NOTES.md >SHA256SUMS)
ls -l "$dist" >&2
