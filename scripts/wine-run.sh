#!/usr/bin/env bash
# wine-run.sh PREFIX PROGRAM.exe [ARGS...]: runs a Windows program under Wine in its own prefix, as
# CTest's emulator for the Windows build: ANSI code page 936 (LANG=zh_CN.GBK), no Wine debug
# output, and a time-out (KORVAT_WINE_TIMEOUT seconds, default 900) so that a hung program ends.
set -uo pipefail
prefix=$1; shift
export WINEPREFIX=$prefix WINEDEBUG=-all LANG=zh_CN.GBK LC_ALL=zh_CN.GBK WINEDLLOVERRIDES="mscoree,mshtml="
exec timeout -k 10 "${KORVAT_WINE_TIMEOUT:-900}" wine "$@"
