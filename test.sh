#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, the
# AddressSanitizer+UBSan build, the concurrency tests under ThreadSanitizer,
# every fuzz target for a bounded time (FUZZ_SECONDS each, default 20), and,
# when the Windows cross build exists (build-win, made by
# scripts/win-build.sh) or VZ_WINDOWS=1 asks for it, the Windows tests under
# Wine.
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/deps.sh"
# The real tier imports these packages' transducers (scripts/real-data.sh).
"$root/scripts/deps.sh" lttoolbox lttoolbox-dev apertium-eng-spa apertium-eu-es apertium-fr-es
jobs=$(nproc)

echo "== plain build"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
# The real-data tier (label real) checks the same code on bulk data and runs
# once, in the plain build: under the sanitizers it would take minutes.
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVZ_SANITIZE=address -DVZ_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" -LE real -j "$jobs" --output-on-failure

echo "== ThreadSanitizer build (concurrency tests)"
"$root/scripts/build.sh" "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVZ_SANITIZE=thread -DVZ_BUILD_BENCH=OFF -- test_concurrency
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build-tsan" -L concurrency -j "$jobs" --output-on-failure

echo "== fuzz targets (clang-14, libFuzzer, ASan+UBSan+LSan)"
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"

if [ -d "$root/build-win" ] || [ "${VZ_WINDOWS:-}" = 1 ]; then
  echo "== Windows build (MinGW-w64 i686) and its tests under Wine"
  "$root/scripts/win-test.sh" "$root/build-win"
fi
