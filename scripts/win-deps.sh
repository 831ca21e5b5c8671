#!/usr/bin/env bash
# Installs the cross toolchain and Wine, then prepares the Windows build's own
# dependencies once, cached under BUILD_DIR/deps (default build-win/deps):
#   db/      Berkeley DB 5.3, Debian's source, cross-built as a static library
#            with AES (lib/libdb.a, include/db.h)
#   idl/     the system IDL files widl imports (from libwine-dev:i386, unpacked,
#            not installed)
#   gtest/   GoogleTest cross-built from /usr/src/googletest
# A later run finds each one done and returns at once.
# usage: scripts/win-deps.sh [BUILD_DIR]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$root/build-win}
deps=$out/deps
triple=i686-w64-mingw32
mkdir -p "$deps"

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# -- packages -----------------------------------------------------------------
# wine32 is an i386 package: the architecture must be known before apt looks.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${sudo_cmd[@]}" dpkg --add-architecture i386
fi
"$root/scripts/deps.sh" g++-mingw-w64-i686-posix mingw-w64-tools wine wine32:i386 dpkg-dev \
  cmake ninja-build libgtest-dev >/dev/null

# -- the IDL files widl imports -------------------------------------------------
idl=$deps/idl
if [ ! -f "$idl/oaidl.idl" ]; then
  echo "Unpacking the system IDL files" >&2
  tmp=$deps/tmp-idl
  rm -rf "$tmp" && mkdir -p "$tmp"
  (cd "$tmp" && apt-get download -qq 'libwine-dev:i386' >&2)
  dpkg -x "$tmp"/libwine-dev_*.deb "$tmp/x"
  rm -rf "$idl"
  mv "$tmp/x/usr/include/wine/wine/windows" "$idl"
  rm -rf "$tmp"
fi

# -- Berkeley DB ----------------------------------------------------------------
db=$deps/db
if [ ! -f "$db/lib/libdb.a" ]; then
  srcdir=$("$root/scripts/db-source.sh" "$deps/db-src")
  bld=$deps/db-build
  rm -rf "$bld" && mkdir -p "$bld/shim"
  # The source names the header <WinIoCtl.h>; MinGW's is winioctl.h.
  echo '#include <winioctl.h>' >"$bld/shim/WinIoCtl.h"
  echo "Building Berkeley DB for $triple" >&2
  # pthread_self=no: the library takes the native Windows thread ids instead
  # of half-finding winpthread. UNICODE: file names are UTF-8, converted to
  # the wide API, so non-ASCII names survive.
  CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-ar RANLIB=$triple-ranlib \
    CFLAGS="-O2 -DUNICODE -D_UNICODE -I$bld/shim" \
    "$root/scripts/db-build.sh" "$srcdir" "$bld" "$db" --host=$triple --enable-mingw \
    ac_cv_func_pthread_self=no
fi

# -- GoogleTest -----------------------------------------------------------------
gtest=$deps/gtest
if [ ! -f "$gtest/lib/libgtest.a" ]; then
  echo "Building GoogleTest for $triple" >&2
  bld=$deps/gtest-build
  rm -rf "$bld"
  cmake -S /usr/src/googletest -B "$bld" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-i686.cmake" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$gtest" -DBUILD_GMOCK=OFF -Dgtest_disable_pthreads=ON \
    >"$deps/gtest.log" 2>&1 || { cat "$deps/gtest.log" >&2; exit 1; }
  cmake --build "$bld" --target install >>"$deps/gtest.log" 2>&1 ||
    { tail -n 40 "$deps/gtest.log" >&2; exit 1; }
  rm -rf "$bld"
fi
