#!/usr/bin/env bash
# Configures and builds one build tree quietly; prints the log on failure.
# usage: scripts/build.sh BUILD_DIR [CMAKE_ARGS...] [-- TARGETS...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=$1; shift
cmake_args=(); targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = "--" ]; then shift; targets=("$@"); break; fi
  cmake_args+=("$1"); shift
done
mkdir -p "$dir"
log="$dir/build.log"
if [ ! -f "$dir/CMakeCache.txt" ]; then
  if ! cmake -S "$root" -B "$dir" -G Ninja "${cmake_args[@]}" >"$log" 2>&1; then
    cat "$log" >&2; exit 1
  fi
fi
target_args=()
[ ${#targets[@]} -gt 0 ] && target_args=(--target "${targets[@]}")
if ! cmake --build "$dir" "${target_args[@]}" >"$log" 2>&1; then
  cat "$log" >&2; exit 1
fi
