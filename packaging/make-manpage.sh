#!/usr/bin/env bash
# Writes the manual page vorureze(1) to standard output, made from the
# program's own --help texts: the overview of `vorureze --help`, then one
# section per command with that command's --help.
# usage: make-manpage.sh VORUREZE_PROGRAM [DATA_FOLDER]
set -euo pipefail
export LC_ALL=C.UTF-8
program=$1 data=${2:-}
version=$("$program" --version | awk '{print $2}')
date=$(date -u -d "@${SOURCE_DATE_EPOCH:-$(date +%s)}" +%Y-%m-%d)

# Help text as literal lines: backslashes doubled, a leading dot or quote
# kept from being read as a request, hyphens as the minus sign they are.
literal() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\\([.']\\)/\\\\\\&\\1/"
}

cat <<ROFF
.TH VORUREZE 1 "$date" "vorureze $version" "User Commands"
.SH NAME
vorureze \\- look words up in bilingual dictionaries through the Vorureze component
.SH SYNOPSIS
.B vorureze
.I COMMAND
.RI [ ARGS ...]
.br
.B vorureze
.I COMMAND
.B \\-\\-help
.br
.B vorureze \\-\\-version
.SH DESCRIPTION
.B vorureze
is a host for the Vorureze dictionary lookup component: it loads the
component's module, hands it words and prints the dictionary entries found
for each word and its lemmas. It also carries the tools that build and
inspect the component's data files (dictionaries and transducers).
.PP
.nf
ROFF
"$program" --help | literal
echo ".fi"
echo ".SH COMMANDS"
"$program" --help | awk '/^commands:/ { on = 1; next } on && /^  [a-z]/ { print $1 } on && /^$/ { exit }' |
  while read -r command; do
    echo ".SS $command"
    echo ".nf"
    "$program" "$command" --help | literal
    echo ".fi"
  done
if [ -n "$data" ]; then
  cat <<ROFF
.SH FILES
.TP
.I $data
The dictionaries
.RI ( CODE .dic)
and analysers
.RI ( CODE .fst)
that
.B vorureze lookup
uses by default, found by the module in its own folder.
ROFF
fi
cat <<ROFF
.SH EXAMPLES
.nf
vorureze lookup ni\\(~nos
vorureze lookup \\-\\-lang FR \\-\\-pretty aimons
echo casas | vorureze lookup
.fi
ROFF
