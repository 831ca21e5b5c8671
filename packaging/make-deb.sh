#!/usr/bin/env bash
# Builds the Debian package:
#   /usr/bin/vorureze                    -> the program in the private folder
#   /usr/lib/MULTIARCH/vorureze/         the program, libvorureze.so, and a
#                                        link to each data file (the module
#                                        looks for data in its own folder)
#   /usr/share/vorureze/                 the data files
#   /usr/share/man/man1/vorureze.1.gz    made from the --help texts
#   /usr/share/doc/vorureze/             copyright (machine-readable), changelog
# Dependencies are what the binaries link (dpkg-shlibdeps). Binaries are
# stripped, every file is owned by root.
# usage: make-deb.sh VERSION NATIVE_BIN OUTPUT.deb DATA_FILE...
#   NATIVE_BIN holds vorureze and libvorureze.so.
set -euo pipefail
export LC_ALL=C
version=$1 bin=$2 out=$3; shift 3
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { echo "make-deb.sh: bad version '$version'" >&2; exit 1; }
for f in "$bin/vorureze" "$bin/libvorureze.so" "$@"; do
  [ -f "$f" ] || { echo "make-deb.sh: missing $f" >&2; exit 2; }
done
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
arch=$(dpkg --print-architecture)
# One date for everything dated inside the package: the last commit's.
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git -C "$root" log -1 --format=%ct 2>/dev/null || date +%s)}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
stage=$tmp/stage
private=usr/lib/$multiarch/vorureze
mkdir -p "$stage/DEBIAN" "$stage/usr/bin" "$stage/$private" "$stage/usr/share/vorureze" \
  "$stage/usr/share/man/man1" "$stage/usr/share/doc/vorureze"

install -m 0755 "$bin/vorureze" "$stage/$private/vorureze"
install -m 0644 "$bin/libvorureze.so" "$stage/$private/libvorureze.so"
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$stage/$private/vorureze" \
  "$stage/$private/libvorureze.so"
# The program finds the module beside its own resolved path.
ln -s "../lib/$multiarch/vorureze/vorureze" "$stage/usr/bin/vorureze"
for f in "$@"; do
  n=${f##*/}
  install -m 0644 "$f" "$stage/usr/share/vorureze/$n"
  ln -s "../../../share/vorureze/$n" "$stage/$private/$n"
done

"$here/make-manpage.sh" "$stage/$private/vorureze" /usr/share/vorureze | gzip -9n >"$stage/usr/share/man/man1/vorureze.1.gz"
install -m 0644 "$here/debian/copyright" "$stage/usr/share/doc/vorureze/copyright"
# VZ_DEB_DOCS: further files for the documentation folder (the data's
# SOURCES), space-separated.
for f in ${VZ_DEB_DOCS:-}; do install -m 0644 "$f" "$stage/usr/share/doc/vorureze/${f##*/}"; done
date=$(date -u -R -d "@$SOURCE_DATE_EPOCH")
{
  printf 'vorureze (%s) unstable; urgency=medium\n\n' "$version"
  printf '  * Release %s; see the release notes.\n\n' "$version"
  printf ' -- %s  %s\n' "$(cat "$here/debian/maintainer")" "$date"
} | gzip -9n >"$stage/usr/share/doc/vorureze/changelog.gz"
chmod 0644 "$stage/usr/share/man/man1/vorureze.1.gz" "$stage/usr/share/doc/vorureze/changelog.gz"

# Dependencies: what the program and the module link.
mkdir -p "$tmp/src/debian"
printf 'Source: vorureze\n\nPackage: vorureze\nArchitecture: any\n' >"$tmp/src/debian/control"
depends=$(cd "$tmp/src" && dpkg-shlibdeps -O "$stage/$private/vorureze" "$stage/$private/libvorureze.so" 2>/dev/null |
  sed -n 's/^shlibs:Depends=//p')
[ -n "$depends" ] || { echo "make-deb.sh: dpkg-shlibdeps found no dependencies" >&2; exit 1; }

size=$(du -k -s --apparent-size --exclude=DEBIAN "$stage" | cut -f1)
{
  echo "Package: vorureze"
  echo "Version: $version"
  echo "Architecture: $arch"
  echo "Maintainer: $(cat "$here/debian/maintainer")"
  echo "Installed-Size: $size"
  echo "Depends: $depends"
  echo "Section: text"
  echo "Priority: optional"
  cat "$here/debian/description"
} >"$stage/DEBIAN/control"
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum) >"$stage/DEBIAN/md5sums"
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"
find "$stage" -type d -exec chmod 0755 {} +
find "$stage" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
# xz at level 1: the transducers hardly compress further at the default
# level 6 (2 MB of 30), which takes three times as long.
dpkg-deb --root-owner-group -Zxz -z1 --build "$stage" "$out" >/dev/null
