#!/usr/bin/env bash
# korvat.exe under Wine (ANSI code page 936, a virtual X display) driven through an open and a run of
# the sample by its screenshot mode, against the Linux build's korvat-cli on the same table:
#   desktop-end-to-end.sh WINE_RUN PREFIX KORVAT.exe LINUX_KORVAT_CLI SOURCE_DIR WORK_DIR
# The import files must be byte-identical; the pictures of the windows are left in WORK_DIR.
set -uo pipefail
wine_run=$1 prefix=$2 korvat=$3 lcli=$4 src=$5 work=$6
rm -rf "$work" && mkdir -p "$work/program" "$work/shots" "$work/linux"
winpath() { printf 'Z:%s' "${1//\//\\}"; }
[ -n "${DISPLAY:-}" ] || { echo "FAILED: no X display (run the Windows tests under xvfb-run)"; exit 1; }
# A program folder of its own: the sample settings and plug-in.
cp "$src/examples/korvat.ini" "$src/examples/k3-10.3-jinsuanpan.pls" "$work/program/"
LC_ALL=zh_CN.GBK "$lcli" convert --settings "$work/program/korvat.ini" "$src/examples/k3-sample.dbf" "$work/linux" \
    >/dev/null || { echo "FAILED: the Linux korvat-cli"; exit 1; }
LANG=zh_CN.GBK "$wine_run" "$prefix" "$korvat" --settings "$(winpath "$work/program/korvat.ini")" \
    --screenshot "$(winpath "$work/shots")" --open "$(winpath "$src/examples/k3-sample.dbf")"
rc=$?
[ "$rc" = 0 ] || { echo "FAILED: korvat.exe ended with $rc"; exit 1; }
cmp "$work/linux/pzdr.dat" "$work/shots/pzdr.dat" || { echo "FAILED: the import files differ"; exit 1; }
echo "ok: korvat.exe wrote the same import file as the Linux build ($(stat -c %s "$work/shots/pzdr.dat") bytes)"
ls "$work/shots"/*.png
