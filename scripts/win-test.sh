#!/usr/bin/env bash
# Builds the Windows side (scripts/win-build.sh) and runs its tests under
# Wine: ctest label "windows". The comparisons with the native build use
# build/bin when it exists (./test.sh builds it first).
# usage: scripts/win-test.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-win}
"$root/scripts/win-build.sh" "$out"
export WINEPREFIX=$out/wineprefix
status=0
ctest --test-dir "$out" -L windows -j "$(nproc)" --output-on-failure || status=$?
wineserver -k 2>/dev/null || true
exit $status
