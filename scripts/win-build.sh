#!/usr/bin/env bash
# Builds the 32-bit Windows side into BUILD_DIR (default build-win):
# bin/vorureze.dll, bin/vorureze.exe and the sample es/eu/fr .dic/.fst files
# beside them (made by the Windows command line itself, under Wine), plus
# the Windows test programs. Installs what is missing first
# (scripts/win-deps.sh); a second run reuses everything and takes seconds.
# usage: scripts/win-build.sh [BUILD_DIR] [-- TARGETS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$root/build-win
if [ $# -gt 0 ] && [ "$1" != "--" ]; then out=$(mkdir -p "$1" && cd "$1" && pwd); shift; fi
"$root/scripts/win-deps.sh" "$out"

# The build's own Wine prefix, made once (the sample data are built by
# programs run under Wine).
export WINEPREFIX=$out/wineprefix WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "Creating the Wine prefix $WINEPREFIX" >&2
  wineboot --init >/dev/null 2>&1
  wineserver -w
fi

"$root/scripts/build.sh" "$out" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DVZ_WIN_DEPS="$out/deps" "$@"
