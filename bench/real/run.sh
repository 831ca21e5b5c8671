#!/usr/bin/env bash
# Whole-process race on real data: `vorureze analyse` against `lt-proc -a`
# on the same words, and `vorureze lookup` through the module. Not a test:
# it prints figures and judges nothing.
#
# usage: bench/real/run.sh [--build DIR] [--work DIR] [--reps N] [--loops N]
#                          [--compact TYPE] [--langs "es eu fr"] [--install-peers]
#
#   --build DIR      build tree to measure (default: build-rel beside this
#                    repository's scripts; any build tree with bin/vorureze and
#                    bin/libvorureze.so works; Release is what the figures mean)
#   --work DIR       scratch folder for the unpacked data and the compiled
#                    networks (default: $TMPDIR/vorureze-bench-real); networks
#                    are compiled again when the build's vorureze is newer
#   --reps N         repetitions of every measurement; medians are printed (3)
#   --loops N        processes per one-word measurement, averaged (10)
#   --compact TYPE   compaction type of the compacted networks (0)
#   --langs LIST     languages to run (es eu fr)
#   --install-peers  install the peers first (Debian: lttoolbox and the three
#                    Apertium language pairs)
#
# Data: ../shared/realdata beside the repository (the full lexicons, word
# lists, and the es-en dictionary). Peers: lt-proc and the analysers under
# /usr/share/apertium/. Without the data it prints why and exits 0; without
# a peer its columns print "-".
#
# Each language's 23,000-word list is repeated ten times (230,000 words, one
# per line on standard input, output to /dev/null). Within one repetition the
# standard network, the peer and the compacted network run in turn, so a
# drifting machine hits them alike; a ratio is taken pair by pair and its
# median printed. Times are the process's CPU time (user + system) as
# /usr/bin/time reports it: on a shared machine the wall clock also counts
# the time spent waiting for a processor; on an idle one the two agree. Peak
# memory is the process's maximum resident set.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build-rel
work=${TMPDIR:-/tmp}/vorureze-bench-real
reps=3
loops=10
compact=0
langs="es eu fr"
install_peers=0
realdata=$root/../shared/realdata

usage() { sed -n '/^# usage:/,/^# Data:/p' "$0" | sed '$d; s/^# \{0,1\}//' >&2; exit 1; }
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$2; shift 2 ;;
    --work) work=$2; shift 2 ;;
    --reps) reps=$2; shift 2 ;;
    --loops) loops=$2; shift 2 ;;
    --compact) compact=$2; shift 2 ;;
    --langs) langs=$2; shift 2 ;;
    --install-peers) install_peers=1; shift ;;
    *) usage ;;
  esac
done
case "$reps$loops" in *[!0-9]*) usage ;; esac
[ "$reps" -ge 1 ] && [ "$loops" -ge 1 ] || usage

if [ "$install_peers" -eq 1 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -qq \
    lttoolbox apertium-eng-spa apertium-eu-es apertium-fr-es >&2
fi

if [ ! -d "$realdata" ]; then
  echo "skipped: $realdata is absent"
  exit 0
fi
build=$(cd "$build" && pwd)
vz=$build/bin/vorureze
module=$build/bin/libvorureze.so
for f in "$vz" "$module" /usr/bin/time; do
  if [ ! -x "$f" ] && [ ! -f "$f" ]; then
    echo "$f is missing (build with: scripts/build.sh build-rel -DCMAKE_BUILD_TYPE=Release)" >&2
    exit 1
  fi
done

peer_file() {
  case $1 in
    es) echo /usr/share/apertium/apertium-eng-spa/spa-eng.automorf.bin ;;
    eu) echo /usr/share/apertium/apertium-eu-es/eu-es.automorf.bin ;;
    fr) echo /usr/share/apertium/apertium-fr-es/fr-es.automorf.bin ;;
  esac
}
lt_proc=$(command -v lt-proc || true)

mkdir -p "$work"
nets=$work/nets-$(printf '%s' "$build" | cksum | cut -d' ' -f1)
mkdir -p "$nets"
tmp=$(mktemp -d "$work/run.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# unpack NAME: the real-data file NAME.xz unpacked once into the work folder.
unpack() {
  local out=$work/$1
  if [ ! -s "$out" ]; then
    xz -dc "$realdata/$1.xz" >"$out.part"
    mv "$out.part" "$out"
  fi
  echo "$out"
}

# timed LOOPS INPUT CMD...: runs CMD LOOPS times on INPUT and prints the CPU
# seconds per run and the peak resident KiB of the largest run.
timed() {
  local n=$1 input=$2; shift 2
  /usr/bin/time -f '%U %S %M' -o "$tmp/time" \
    bash -c 'n=$1 input=$2; shift 2; for ((i = 0; i < n; i++)); do "$@" <"$input" >/dev/null 2>&1; done' \
    _ "$n" "$input" "$@"
  awk -v n="$n" '{ printf "%.6f %d\n", ($1 + $2) / n, $3 }' "$tmp/time"
}

median() { sort -g | awk '{ v[NR] = $1 } END { if (NR == 0) print "-"; else print v[int((NR + 1) / 2)] }'; }

# compile LANG FORM ARGS...: the full lexicon compiled once per build.
compile() {
  local lang=$1 form=$2; shift 2
  local out=$nets/$lang-$form.fst
  if [ ! -s "$out" ] || [ "$vz" -nt "$out" ]; then
    local pairs
    pairs=$(unpack "$lang.pairs")
    if ! /usr/bin/time -f '%U %S %M' -o "$tmp/time" "$vz" fst-compile --pairs "$pairs" -o "$out" "$@" \
      >"$tmp/compile.log" 2>&1; then
      echo "note: fst-compile $lang $form failed: $(grep -v '^Command' "$tmp/compile.log" | head -1)" >&2
      rm -f "$out"
      return 1
    fi
    awk '{ printf "%.2f %d\n", $1 + $2, $3 }' "$tmp/time" >"$out.cost"
  fi
  echo "$out"
}

mib() { awk -v k="$1" 'BEGIN { if (k == "-") print "-"; else printf "%.0f", k / 1024 }'; }
rate() { awk -v s="$1" -v w="$2" 'BEGIN { if (s == "-" || s <= 0) print "-"; else printf "%.0fk", w / s / 1000 }'; }
ms() { awk -v s="$1" 'BEGIN { if (s == "-") print "-"; else printf "%.0f", s * 1000 }'; }
ratio_median() { awk '{ if ($1 > 0) print $2 / $1 }' "$1" | median | awk '{ if ($1 == "-") print "-"; else printf "%.2f", $1 }'; }

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ *//'), load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "build: $build; $reps repetitions, medians; one-word figures average $loops processes"
echo

table=$tmp/table
compile_table=$tmp/compile
for lang in $langs; do
  code=$(printf '%s' "$lang" | tr '[:lower:]' '[:upper:]')
  words=$(unpack "$lang-words.txt")
  many=$work/$lang-words-x10.txt
  [ -s "$many" ] || for _ in 1 2 3 4 5 6 7 8 9 10; do cat "$words"; done >"$many"
  count=$(wc -l <"$many")
  head -1 "$words" >"$tmp/one.txt"

  peer=$(peer_file "$lang")
  has_peer=0
  if [ -n "$lt_proc" ] && [ -r "$peer" ]; then has_peer=1; fi

  forms=()
  declare -A net=()
  if f=$(compile "$lang" standard); then forms+=(standard); net[standard]=$f; fi
  if f=$(compile "$lang" "compact$compact" --compact "$compact"); then
    forms+=("compact$compact"); net[compact$compact]=$f
  fi
  for form in "${forms[@]}"; do
    read -r cpu kib <"${net[$form]}.cost"
    size=$(stat -c %s "${net[$form]}")
    printf '| %s | %s | %.1f MB | %s s | %s MiB |\n' "$code" "$form" \
      "$(awk -v b="$size" 'BEGIN { print b / 1e6 }')" "$cpu" "$(mib "$kib")" >>"$compile_table"
  done

  rm -f "$tmp"/m.*
  for ((r = 0; r < reps; r++)); do
    # One repetition: each form, with the peer run between them.
    for step in "${forms[0]:-}" peer "${forms[1]:-}"; do
      [ -n "$step" ] || continue
      if [ "$step" = peer ]; then
        [ "$has_peer" -eq 1 ] || continue
        cmd=("$lt_proc" -a "$peer")
      else
        cmd=("$vz" analyse --fst "${net[$step]}" --lang "$code")
      fi
      timed 1 "$many" "${cmd[@]}" >>"$tmp/m.$step.many"
      timed "$loops" "$tmp/one.txt" "${cmd[@]}" >>"$tmp/m.$step.one"
    done
    if [ "$has_peer" -eq 1 ]; then
      for form in "${forms[@]}"; do
        paste -d' ' <(tail -1 "$tmp/m.$form.many" | cut -d' ' -f1) <(tail -1 "$tmp/m.peer.many" | cut -d' ' -f1) \
          >>"$tmp/m.$form.rmany"
        paste -d' ' <(tail -1 "$tmp/m.$form.one" | cut -d' ' -f1) <(tail -1 "$tmp/m.peer.one" | cut -d' ' -f1) \
          >>"$tmp/m.$form.rone"
      done
    fi
  done

  col() { if [ -s "$1" ]; then cut -d' ' -f"$2" "$1" | median; else echo -; fi; }
  peer_many=$(col "$tmp/m.peer.many" 1)
  peer_one=$(col "$tmp/m.peer.one" 1)
  peer_kib=$(col "$tmp/m.peer.many" 2)
  for form in "${forms[@]}"; do
    # words/s ratio = peer time / our time; one-word ratio = our time / peer time.
    r_many=-; r_one=-
    if [ "$has_peer" -eq 1 ]; then
      r_many=$(ratio_median "$tmp/m.$form.rmany")
      r_one=$(awk '{ if ($2 > 0) print $1 / $2 }' "$tmp/m.$form.rone" | median |
        awk '{ if ($1 == "-") print "-"; else printf "%.2f", $1 }')
    fi
    printf '| %s | %s | %s | %s | %s× | %s | %s | %s | %s | %s× | %s |\n' "$code" "$form" \
      "$(rate "$(col "$tmp/m.$form.many" 1)" "$count")" "$(rate "$peer_many" "$count")" "$r_many" \
      "$(mib "$(col "$tmp/m.$form.many" 2)")" "$(mib "$peer_kib")" \
      "$(ms "$(col "$tmp/m.$form.one" 1)")" "$(ms "$peer_one")" "$r_one" \
      "$(mib "$(col "$tmp/m.$form.one" 2)")" >>"$table"
  done
  unset net
done

# `vorureze lookup` through the module: the full Spanish analyser and the
# real Spanish-English dictionary, in a folder of their own beside a copy of
# the module (the service looks both files up in the module's folder).
lookup_row=
if [[ " $langs " == *" es "* ]] && [ -s "$nets/es-standard.fst" ]; then
  dir=$nets/lookup
  mkdir -p "$dir"
  cp "$module" "$dir/libvorureze.so"
  cp "$nets/es-standard.fst" "$dir/es.fst"
  if [ ! -s "$dir/es.dic" ] || [ "$vz" -nt "$dir/es.dic" ]; then
    "$vz" dict-build --lang ES "$(unpack es-en.tsv)" -o "$dir/es.dic"
  fi
  rm -f "$tmp"/l.*
  many=$work/es-words-x10.txt
  count=$(wc -l <"$many")
  head -1 "$many" >"$tmp/one.txt"
  lookup=("$vz" lookup --module "$dir/libvorureze.so" --lang ES)
  for ((r = 0; r < reps; r++)); do
    timed 1 "$many" "${lookup[@]}" >>"$tmp/l.many"
    timed "$loops" "$tmp/one.txt" "${lookup[@]}" >>"$tmp/l.one"
  done
  t_many=$(cut -d' ' -f1 "$tmp/l.many" | median)
  t_one=$(cut -d' ' -f1 "$tmp/l.one" | median)
  lookup_row=$(printf '| ES | lookup (es.fst + es-en.dic) | %s | %s | %s | %s |' \
    "$(rate "$t_many" "$count")" \
    "$(rate "$(awk -v a="$t_many" -v b="$t_one" 'BEGIN { print a - b }')" "$((count - 1))")" \
    "$(mib "$(cut -d' ' -f2 "$tmp/l.many" | median)")" "$(ms "$t_one")")
fi

echo "Analysis of the 23,000-word list ten times; one word: a process that loads the network and analyses one word"
echo
echo "| lang | network | words/s | lt-proc words/s | ratio | peak MiB | lt-proc peak MiB | 1 word ms | lt-proc 1 word ms | ratio | 1 word peak MiB |"
echo "|---|---|---|---|---|---|---|---|---|---|---|"
[ -s "$table" ] && cat "$table"
if [ -n "$lookup_row" ]; then
  echo
  echo "Lookup through the module; words/s after the load: (230,000 words - 1) / (time - one-word time)"
  echo
  echo "| lang | command | words/s | words/s after the load | peak MiB | 1 word ms |"
  echo "|---|---|---|---|---|---|"
  echo "$lookup_row"
fi
if [ -s "$compile_table" ]; then
  echo
  echo "| lang | network | file | compile CPU | compile peak |"
  echo "|---|---|---|---|---|"
  cat "$compile_table"
fi
if [ -z "$lt_proc" ]; then
  echo
  echo "lt-proc is absent: peer columns are empty (--install-peers installs Debian's lttoolbox and the Apertium pairs)"
fi
