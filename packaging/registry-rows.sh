#!/usr/bin/env bash
# Prints the registry entries that registration writes, one
# "KEY<TAB>NAME<TAB>VALUE" line per value (NAME empty for the default
# value), sorted, with the module's full path written %MODULE% and its folder
# %FOLDER%. They come from the module's own DllRegisterServer (run by
# `vorureze register` into a scratch registry file): the registration script
# built into the module and the type library's keys, the same source as
# regsvr32 uses on Windows. Keys without values are left out: they exist as
# the parents of keys that have values.
# usage: registry-rows.sh VORUREZE_PROGRAM MODULE
set -euo pipefail
export LC_ALL=C
program=$1 module=$2
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$program" register --module "$module" --registry "$tmp/entries.reg" >/dev/null
# The module names itself by its resolved path.
path=$(readlink -f "$module")
folder=${path%/*}/
"$program" registry-dump --registry "$tmp/entries.reg" |
  awk -v path="$path" -v folder="$folder" '
    /^    / {
      line = substr($0, 5); at = index(line, " = ")
      name = substr(line, 1, at - 1); value = substr(line, at + 3)
      if (name == "(default)") name = ""
      if (value == path) value = "%MODULE%"
      else if (value == folder) value = "%FOLDER%"
      print key "\t" name "\t" value
      next
    }
    { key = $0 }' | sort
