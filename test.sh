#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: the plain build, the
# AddressSanitizer+UBSan build, the concurrency tests under ThreadSanitizer,
# and every fuzz target for a bounded time (FUZZ_SECONDS each, default 20).
set -euo pipefail
root=$(cd "$(dirname "$0")" && pwd)
"$root/scripts/deps.sh"
jobs=$(nproc)

echo "== plain build"
"$root/scripts/build.sh" "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir "$root/build" -j "$jobs" --output-on-failure

echo "== AddressSanitizer + UndefinedBehaviorSanitizer build"
"$root/scripts/build.sh" "$root/build-asan" -DCMAKE_BUILD_TYPE=Debug -DVZ_SANITIZE=address -DVZ_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir "$root/build-asan" -j "$jobs" --output-on-failure

echo "== ThreadSanitizer build (concurrency tests)"
"$root/scripts/build.sh" "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVZ_SANITIZE=thread -DVZ_BUILD_BENCH=OFF -- test_concurrency
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir "$root/build-tsan" -L concurrency -j "$jobs" --output-on-failure

echo "== fuzz targets (clang-14, libFuzzer, ASan+UBSan+LSan)"
"$root/scripts/fuzz.sh" "${FUZZ_SECONDS:-20}"
