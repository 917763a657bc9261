#!/usr/bin/env bash
# wine-qtest.sh WINE_RUN PREFIX TEST.exe LOG: runs a QTest program under Wine and shows its log.
# Under Wine a QTest program's standard output does not reach the caller, so the log goes into a
# file (-o FILE,txt) that is printed afterwards; the exit code is the program's (its failures).
set -uo pipefail
wine_run=$1 prefix=$2 program=$3 log=$4
rm -f "$log"
"$wine_run" "$prefix" "$program" -o "Z:${log//\//\\},txt"
rc=$?
[ -f "$log" ] && cat "$log" || echo "no test log: the program ended before writing it (exit code $rc)"
exit $rc
