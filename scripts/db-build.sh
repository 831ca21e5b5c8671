#!/usr/bin/env bash
# Configures and builds Berkeley DB's static library with AES from the source
# in SRC_DIR, in BUILD_DIR (removed afterwards), and installs lib/libdb.a and
# include/db.h into PREFIX. The compilers and flags come from the
# environment (CC, CFLAGS, ...); further configure arguments follow the
# folders. Used by the Windows cross build (scripts/win-deps.sh) and the
# fuzz build's instrumented library (scripts/fuzz-deps.sh).
# usage: scripts/db-build.sh SRC_DIR BUILD_DIR PREFIX [CONFIGURE_ARG ...]
set -euo pipefail
srcdir=$1 bld=$2 db=$3
shift 3
(
  cd "$bld"
  "$srcdir/dist/configure" --disable-shared --enable-static --with-cryptography=yes \
    --disable-replication --prefix="$db" "$@" >configure.log 2>&1 ||
    { cat configure.log >&2; exit 1; }
  make -j"$(nproc)" libdb.a >make.log 2>&1 || { tail -n 40 make.log >&2; exit 1; }
)
# Installed under a temporary name first: a build cut short leaves no
# library that a later run would take for finished.
mkdir -p "$db/lib.tmp" "$db/include"
cp "$bld/db.h" "$db/include/db.h"
cp "$bld"/libdb-5.3.a "$db/lib.tmp/libdb.a"
rm -rf "$db/lib" && mv "$db/lib.tmp" "$db/lib"
rm -rf "$bld"
