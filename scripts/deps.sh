#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is missing;
# with arguments, those packages instead (scripts/win-deps.sh).
set -euo pipefail
packages=(cmake ninja-build g++ libdb5.3-dev libgtest-dev libbenchmark-dev xz-utils
          wixl msitools lintian dpkg-dev zip man-db
          clang-14 libclang-rt-14-dev llvm-14)
[ $# -gt 0 ] && packages=("$@")
missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}" >&2
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  # Another apt run may hold the lock for a while.
  apt=(apt-get -o DPkg::Lock::Timeout=600)
  "${sudo_cmd[@]}" "${apt[@]}" update -qq >&2
  "${sudo_cmd[@]}" "${apt[@]}" install -y -qq "${missing[@]}" >&2
fi
