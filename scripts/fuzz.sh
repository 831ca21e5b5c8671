#!/usr/bin/env bash
# Builds the fuzz targets (clang-14, AddressSanitizer + UBSan + LeakSanitizer,
# libFuzzer) in build-fuzz and runs each for a bounded time; fails on the
# first target that reports a finding (crash, sanitizer report, leak,
# timeout, out-of-memory). The targets link a Berkeley DB built from
# Debian's source with AddressSanitizer and coverage (scripts/fuzz-deps.sh,
# made once into build-fuzz/deps).
#
# usage: scripts/fuzz.sh [SECONDS [TARGET...]]
#   SECONDS  time per target (default 20)
#   TARGET   names as in fuzz/ without "_fuzz" (default: all)
#
# Each target starts from its checked-in seeds (fuzz/corpus/TARGET) and
# what earlier runs kept (build-fuzz/corpus/TARGET). A finding is written
# to build-fuzz/findings/TARGET/; the log of every run to
# build-fuzz/logs/TARGET.log. Extra libFuzzer flags: FUZZ_FLAGS="...".
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-20}
if [ $# -gt 0 ]; then shift; fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(fst_load compact_block att pairs dict_tsv registrar_script registry_file exchange
           dictionary plain_dictionary)
fi
build=$root/build-fuzz

db=$("$root/scripts/fuzz-deps.sh" "$build")
# A build tree configured before the instrumented library existed takes it.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "VZ_DB_PREFIX:PATH=$db" "$build/CMakeCache.txt"; then
  cmake -S "$root" -B "$build" -DVZ_DB_PREFIX="$db" >/dev/null
fi
CC=clang-14 CXX=clang++-14 "$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVZ_FUZZ=ON -DVZ_BUILD_TESTS=OFF -DVZ_BUILD_BENCH=OFF -DVZ_DB_PREFIX="$db"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-$(command -v llvm-symbolizer-14 || true)}

# Per-target limits. Inputs are files of a few hundred bytes; a longer one
# only slows the search for faults. Exchange words are repeated to their
# full length by the target itself.
max_len() {
  case $1 in
    dictionary) echo 20000 ;;
    # The seeds hold every kind of page, 4 KB each.
    plain_dictionary) echo 65536 ;;
    fst_load|att|pairs|registrar_script|registry_file|dict_tsv) echo 4096 ;;
    *) echo 1024 ;;
  esac
}

failed=()
for t in "${targets[@]}"; do
  bin=$build/bin/${t}_fuzz
  [ -x "$bin" ] || { echo "no fuzz target $t" >&2; exit 1; }
  mkdir -p "$build/corpus/$t" "$build/findings/$t" "$build/logs"
  log=$build/logs/$t.log
  # -close_fd_mask=3: the readers' diagnostics would drown the fuzzer's
  # lines; sanitizer reports still reach the log.
  if "$bin" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len="$(max_len "$t")" \
       -dict="$root/fuzz/formats.dict" -close_fd_mask=3 -print_final_stats=1 \
       -artifact_prefix="$build/findings/$t/" ${FUZZ_FLAGS:-} \
       "$build/corpus/$t" "$root/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    cov=$({ grep -E '^#[0-9]+[[:space:]]+(INITED|DONE|pulse|NEW|REDUCE)' "$log" || true; } |
          tail -1 | sed -E 's/.*cov: ([0-9]+) ft: ([0-9]+).*/cov \1, ft \2/')
    echo "fuzz $t: ${runs:-?} runs in ${seconds}s, ${cov:-no coverage line}"
  else
    echo "fuzz $t: FINDING (see $log and $build/findings/$t/)" >&2
    grep -E 'ERROR|SUMMARY|Test unit written' "$log" | head -5 >&2 || true
    failed+=("$t")
  fi
done
if [ ${#failed[@]} -gt 0 ]; then
  echo "fuzz: findings in ${failed[*]}" >&2
  exit 1
fi
