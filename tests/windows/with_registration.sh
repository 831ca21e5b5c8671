#!/usr/bin/env bash
# Registers the module with regsvr32, runs a command, unregisters it again.
# usage: with_registration.sh WINE_LAUNCHER BIN_DIR COMMAND...
set -uo pipefail
run=$1 bin=$2; shift 2
dll=$("$run" winepath -w "$bin/vorureze.dll" | tr -d '\r')
"$run" regsvr32 /s "$dll" || { echo "regsvr32 failed"; exit 1; }
"$@"
status=$?
"$run" regsvr32 /u /s "$dll" || status=1
exit $status
