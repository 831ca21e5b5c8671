#!/usr/bin/env bash
# Fetches Debian's Berkeley DB 5.3 source (with Debian's patches applied)
# into SRC_DIR once, enabling Debian's source package lists first if apt
# has none; prints the unpacked source folder. A later run finds it there.
# Used by the Windows cross build (scripts/win-deps.sh) and the fuzz build's
# instrumented library (scripts/fuzz-deps.sh).
# usage: scripts/db-source.sh SRC_DIR
set -euo pipefail
src=$1
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
apt_get() { DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 "$@"; }

if ! ls -d "$src"/db5.3-*/dist >/dev/null 2>&1; then
  "$(dirname "$0")/deps.sh" dpkg-dev >/dev/null
  if ! apt-cache showsrc db5.3 2>/dev/null | grep -q '^Package: db5.3'; then
    echo "Enabling Debian source packages" >&2
    list=/etc/apt/sources.list.d/debian.sources
    if [ -f "$list" ]; then
      "${sudo_cmd[@]}" sed -i 's/^Types: deb$/Types: deb deb-src/' "$list"
    else
      grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/vorureze-src.list >/dev/null
    fi
    apt_get update -qq >&2
  fi
  rm -rf "$src" && mkdir -p "$src"
  echo "Fetching the Berkeley DB source" >&2
  (cd "$src" && apt-get source -qq db5.3 >/dev/null)
fi
ls -d "$src"/db5.3-*/ | head -n 1
