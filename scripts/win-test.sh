#!/usr/bin/env bash
# Builds the Windows side (scripts/win-build.sh) and runs its tests under
# Wine: ctest label "windows". The comparisons with the native build use
# build/bin when it exists (./test.sh builds it first). The installer tests
# need the installer of this version (scripts/release.sh --msi-only, into
# BUILD_DIR/package) and of a test build of the next one (VZ_VERSION, into
# build-win-NEXT/package); both are made here first.
# usage: scripts/win-test.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-win}
"$root/scripts/win-build.sh" "$out"
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
next=$(awk -F. '{ print $1 "." $2 "." $3 + 1 }' <<<"$version")
echo "Making the release files of $version and of a test build of $next" >&2
"$root/scripts/release.sh" --msi-only "$out/package"
VZ_VERSION=$next "$root/scripts/release.sh" --msi-only "$root/build-win-$next/package"
export WINEPREFIX=$out/wineprefix
status=0
ctest --test-dir "$out" -L windows -j "$(nproc)" --output-on-failure || status=$?
wineserver -k 2>/dev/null || true
exit $status
