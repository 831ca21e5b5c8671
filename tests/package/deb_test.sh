#!/usr/bin/env bash
# The Debian package made from this build (packaging/make-deb.sh, as
# scripts/release.sh makes it): its files, modes, links and owners; its
# control fields and that each dependency is met here; no path of the build
# inside any file; lintian without errors; installed into a scratch root by
# dpkg (against a copy of this system's package database, so dependencies
# are checked), `vorureze lookup` from the installed paths, from other
# folders, gives the build's own results; removal leaves nothing.
# With DATA_DIR holding the real data (scripts/real-data.sh), the package
# carries it as a release does, and real words are looked up too.
# usage: deb_test.sh SOURCE_DIR BIN_DIR [DATA_DIR]
set -uo pipefail
export LC_ALL=C.UTF-8
src=$1 bin=$2 real_dir=${3:-}
. "$(dirname "$0")/common.sh"
need_tools dpkg-deb dpkg-shlibdeps lintian man
version=$("$bin/vorureze" --version | awk '{print $2}')
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)
deb=$tmp/vorureze_${version}_amd64.deb
# The data as scripts/release.sh packs it: the real analysers and
# dictionaries with the sample dictionaries; the sample data alone when the
# real data is not built.
real=(es.fst eu.fst fr.fst es-en.dic eu-es.dic fr-es.dic)
data=() docs=()
for n in "${real[@]}"; do [ -f "$real_dir/$n" ] && data+=("$real_dir/$n"); done
if [ ${#data[@]} -eq ${#real[@]} ]; then
  for l in es eu fr; do data+=("$bin/$l.dic"); done
  docs=("$real_dir/SOURCES")
else
  echo "note: no real data in '$real_dir' (scripts/real-data.sh builds it): the sample data only"
  data=() real=()
  for l in es eu fr; do data+=("$bin/$l.dic" "$bin/$l.fst"); done
fi
VZ_DEB_DOCS="${docs[*]}" "$src/packaging/make-deb.sh" "$version" "$bin" "$deb" "${data[@]}" ||
  { echo "FAIL: make-deb.sh"; exit 1; }

size=$(stat -c %s "$deb")
echo "package: ${deb##*/}, $size bytes"
[ "$size" -le $((60 * 1024 * 1024)) ] || { echo "FAIL: the package is over 60 MB"; fail=1; }

# -- contents -------------------------------------------------------------------
lib=usr/lib/$multiarch/vorureze
want="drwxr-xr-x root/root ./
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
lrwxrwxrwx root/root ./usr/bin/vorureze -> ../lib/$multiarch/vorureze/vorureze
drwxr-xr-x root/root ./usr/lib/
drwxr-xr-x root/root ./usr/lib/$multiarch/
drwxr-xr-x root/root ./$lib/
-rw-r--r-- root/root ./$lib/libvorureze.so
-rwxr-xr-x root/root ./$lib/vorureze
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/vorureze/
-rw-r--r-- root/root ./usr/share/doc/vorureze/changelog.gz
-rw-r--r-- root/root ./usr/share/doc/vorureze/copyright
${docs:+-rw-r--r-- root/root ./usr/share/doc/vorureze/SOURCES
}drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/vorureze.1.gz
drwxr-xr-x root/root ./usr/share/vorureze/"
for f in "${data[@]}"; do
  n=${f##*/}
  want+=$'\n'"lrwxrwxrwx root/root ./$lib/$n -> ../../../share/vorureze/$n"
  want+=$'\n'"-rw-r--r-- root/root ./usr/share/vorureze/$n"
done
got=$(dpkg-deb -c "$deb" | awk '{ $3 = $4 = $5 = ""; print }' | sed 's/   */ /g')
expect "package contents" "$(sort <<<"$want")" "$(sort <<<"$got")"

# -- control ----------------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
expect "Package" vorureze "$(field Package)"
expect "Version" "$version" "$(field Version)"
expect "Architecture" "$(dpkg --print-architecture)" "$(field Architecture)"
depends=$(field Depends)
for p in libdb5.3 libstdc++6 libc6; do
  tr ',' '\n' <<<"$depends" | awk '{ print $1 }' | grep -qxF "$p" ||
    { echo "FAIL: Depends lacks $p: $depends"; fail=1; }
done

# Every dependency is met on this system.
for p in $(tr ',' '\n' <<<"$depends" | awk '{ print $1 }'); do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    { echo "FAIL: dependency $p is not installed here"; fail=1; }
done

# -- no path of the build inside -------------------------------------------------------
dpkg-deb -x "$deb" "$tmp/x"
for p in "$(cd "$src" && pwd -P)" "$(cd "$bin/.." && pwd -P)"; do
  hits=$(grep -rlaF -- "$p" "$tmp/x" 2>/dev/null; find "$tmp/x" -name '*.gz' -exec sh -c 'zcat "$1" | grep -qaF -- "$2" && echo "$1"' _ {} "$p" \;)
  expect "files naming $p" "" "$hits"
done
man --warnings -l "$tmp/x/usr/share/man/man1/vorureze.1.gz" >/dev/null 2>"$tmp/man.err"
expect "man page warnings" "" "$(cat "$tmp/man.err")"

# -- lintian -------------------------------------------------------------------------
lintian --tag-display-limit 0 "$deb" >"$tmp/lintian" 2>&1
grep -v '^running with root privileges' "$tmp/lintian" | sed 's/^/lintian: /'
if grep -q '^E:' "$tmp/lintian"; then echo "FAIL: lintian reports errors"; fail=1; fi

# -- install, use, remove -------------------------------------------------------------
root=$tmp/root admin=$tmp/admin
mkdir -p "$root" "$admin/info" "$admin/updates" "$admin/triggers"
cp /var/lib/dpkg/status "$admin/status"
touch "$admin/available"
dpkg_root() { dpkg --instdir="$root" --admindir="$admin" --force-script-chrootless --force-not-root "$@" >"$tmp/dpkg.log" 2>&1; }
dpkg_root -i "$deb" || { echo "FAIL: dpkg -i"; cat "$tmp/dpkg.log"; exit 1; }
words_ES="niños NIÑOS casas perro agua España amigos hablábamos bicicletas zzzz"
words_EU="Iruña aita aitak etxea mendiak zzzz"
words_FR="aimer aimons France l'amour chevaux maisons zzzz"
lookups() {  # lookups PROGRAM [ARGS...] : every language's words, one result a line
  local program=$1 lang var; shift
  for lang in ES EU FR; do
    var=words_$lang
    # shellcheck disable=SC2086
    "$program" lookup "$@" --lang "$lang" ${!var} 2>/dev/null
    # The real dictionaries, when the package has them.
    if [ ${#real[@]} -gt 0 ]; then
      # shellcheck disable=SC2086
      "$program" lookup "$@" --lang "$lang" --dic "$(real_dic "$lang")" ${!var} 2>/dev/null
    fi
  done
}
real_dic() { case $1 in ES) echo es-en.dic ;; EU) echo eu-es.dic ;; FR) echo fr-es.dic ;; esac; }
# The reference: the build's own module beside the same data files.
mkdir -p "$tmp/ref"
cp "$bin/libvorureze.so" "${data[@]}" "$tmp/ref/"
want=$(lookups "$bin/vorureze" --module "$tmp/ref/libvorureze.so")
grep -q 'boy' <<<"$want" || { echo "FAIL: the reference lookups found nothing"; fail=1; }
# A word only the real data knows (the sample has no "bicicleta").
if [ ${#real[@]} -gt 0 ] && ! grep -q '<hw>bicicleta</hw>' <<<"$want"; then
  echo "FAIL: the real Spanish data did not find bicicletas"; fail=1
fi
for dir in / "$tmp"; do
  expect "installed lookups from $dir" "$want" "$(cd "$dir" && lookups "$root/usr/bin/vorureze")"
done
expect "installed version" "vorureze $version" "$("$root/usr/bin/vorureze" --version)"
dpkg_root -P vorureze || { echo "FAIL: dpkg -P"; cat "$tmp/dpkg.log"; fail=1; }
expect "left after removal" "" "$(find "$root" -mindepth 1)"
exit $fail
