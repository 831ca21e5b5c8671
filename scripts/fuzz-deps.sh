#!/usr/bin/env bash
# Builds the fuzz build's own Berkeley DB once, cached under
# BUILD_DIR/deps/db (default build-fuzz): Debian's source of the library
# the product links, compiled with clang-14, AddressSanitizer and libFuzzer's
# coverage instrumentation, as a static library (lib/libdb.a,
# include/db.h). Debian's own library is not instrumented: a read past a
# buffer inside it goes unseen and its branches guide no search. A later
# run finds it done and returns at once; prints the install folder.
# usage: scripts/fuzz-deps.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-fuzz}
deps=$out/deps
db=$deps/db
mkdir -p "$deps"
if [ ! -f "$db/lib/libdb.a" ]; then
  srcdir=$("$root/scripts/db-source.sh" "$deps/db-src")
  bld=$deps/db-build
  rm -rf "$bld" && mkdir -p "$bld"
  echo "Building Berkeley DB with AddressSanitizer and coverage" >&2
  # No UBSan here: the library's own hashing and ciphers shift and load
  # in ways UBSan reports on every page, which would drown the findings.
  CC=clang-14 CFLAGS="-O1 -g -fno-omit-frame-pointer -fsanitize=address -fsanitize=fuzzer-no-link" \
    LDFLAGS="-fsanitize=address" "$root/scripts/db-build.sh" "$srcdir" "$bld" "$db"
fi
echo "$db"
