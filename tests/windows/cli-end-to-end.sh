#!/usr/bin/env bash
# The Windows korvat-cli under Wine (ANSI code page 936) against the Linux build's korvat-cli:
#   cli-end-to-end.sh WINE_RUN PREFIX KORVAT_CLI.exe VOUCHER_TABLE.exe LINUX_KORVAT_CLI SOURCE_DIR WORK_DIR
# 1. the sample and a generated 100,000-record K3 table: byte-identical import files and the same
#    outcome texts (the elapsed milliseconds and the file's path aside), with the user's short date
#    set to the Linux pattern yyyy-MM-dd;
# 2. the user's decimal symbol "," (HKCU\Control Panel\International, sDecimal): every number
#    written with ",", the rest unchanged; back to "." gives the first bytes again;
# 3. a table, its folder, the plug-in's target file name and the output folder holding Chinese
#    characters and 乗 (GBK 0x81 0x5C).
set -uo pipefail
wine_run=$1 prefix=$2 wcli=$3 maker=$4 lcli=$5 src=$6 work=$7
rm -rf "$work" && mkdir -p "$work"
failures=0
pass() { echo "ok: $1"; }
fail() { echo "FAILED: $1"; failures=$((failures + 1)); }
gbk() { printf '%s' "$1" | iconv -f UTF-8 -t GBK; }
# A Unix path as Wine's Z: drive path with backslashes.
winpath() { printf 'Z:%s' "${1//\//\\}"; }
w() { LANG=zh_CN.GBK "$wine_run" "$prefix" "$@"; }
set_user() { w reg add 'HKCU\Control Panel\International' /v "$1" /t REG_SZ /d "$2" /f >/dev/null 2>&1; }
# Outcome texts as compared: no CR, the elapsed milliseconds and the import file's path left out.
normalise() { perl -pe 's/\r$//; s/\d+(?= \xba\xc1\xc3\xeb)/N/; s/^(Import file written:).*/$1/' "$1"; }

get_user() { w reg query 'HKCU\Control Panel\International' /v "$1" 2>/dev/null | tr -d '\r' | awk -v k="$1" '$1 == k {print $3}'; }

settings=$src/examples/korvat.ini
# The prefix's own settings are put back at the end: the other tests run with them.
saved_date=$(get_user sShortDate)
saved_decimal=$(get_user sDecimal)
set_user sShortDate yyyy-MM-dd
set_user sDecimal .

# The generated table is made by the Windows test support itself: the same generator on both sides.
w "$maker" "$(winpath "$work/k3-100000.dbf")" 100000 7 || fail "generating the 100,000-record table"

for table in "$src/examples/k3-sample.dbf" "$work/k3-100000.dbf"; do
    name=$(basename "$table" .dbf)
    mkdir -p "$work/$name/linux" "$work/$name/windows"
    LC_ALL=zh_CN.GBK "$lcli" convert --settings "$settings" "$table" "$work/$name/linux" \
        >"$work/$name/linux.out" 2>"$work/$name/linux.err"
    lrc=$?
    w "$wcli" convert --settings "$(winpath "$settings")" "$(winpath "$table")" "$(winpath "$work/$name/windows")" \
        >"$work/$name/windows.out" 2>"$work/$name/windows.err"
    wrc=$?
    [ "$lrc" = 0 ] && [ "$wrc" = 0 ] && pass "$name: both exit 0" || fail "$name: exit codes linux $lrc windows $wrc"
    if cmp -s "$work/$name/linux/pzdr.dat" "$work/$name/windows/pzdr.dat"; then
        pass "$name: import files byte-identical ($(stat -c %s "$work/$name/windows/pzdr.dat") bytes)"
    else
        fail "$name: import files differ"
    fi
    if diff <(normalise "$work/$name/linux.out") <(normalise "$work/$name/windows.out") >"$work/$name/texts.diff"; then
        pass "$name: same outcome texts"
    else
        fail "$name: outcome texts differ (see $work/$name/texts.diff)"
    fi
done

# The user's decimal symbol.
dot=$work/k3-sample/windows/pzdr.dat
mkdir -p "$work/comma" "$work/dot-again"
set_user sDecimal ,
w "$wcli" convert --settings "$(winpath "$settings")" "$(winpath "$src/examples/k3-sample.dbf")" \
    "$(winpath "$work/comma")" >/dev/null 2>&1 || fail "decimal ',': conversion"
set_user sDecimal .
# A number as the conversion writes it has no leading zero; codes such as "01.003" are texts.
perl -pe 's/(^|\t)(-?(?:0|[1-9]\d*))\.(\d+)(?=\t|\r)/$1$2,$3/g' "$dot" >"$work/comma-expected.dat"
if cmp -s "$work/comma/pzdr.dat" "$work/comma-expected.dat" && ! cmp -s "$work/comma/pzdr.dat" "$dot"; then
    pass "decimal ',': every number written with ','"
else
    fail "decimal ',': $work/comma/pzdr.dat is not $work/comma-expected.dat"
fi
w "$wcli" convert --settings "$(winpath "$settings")" "$(winpath "$src/examples/k3-sample.dbf")" \
    "$(winpath "$work/dot-again")" >/dev/null 2>&1
cmp -s "$work/dot-again/pzdr.dat" "$dot" && pass "decimal '.' again: the first bytes" || fail "decimal '.' again"

# Chinese and 0x5C-trail-byte names: folder, table, the plug-in's table and target names, output folder.
trail=$(printf '\x81\x5c')  # 乗
folder="$work/$(gbk 账套)$trail"
out="$work/$(gbk 输出)$trail"
mkdir -p "$folder" "$out"
cp "$src/examples/k3-sample.dbf" "$folder/$(gbk 凭证)$trail.dbf"
# perl takes the name from the environment as it is (sed would read the 0x5C as an escape).
TARGET="$(gbk 导入)$trail.dat" perl -pe 's/^Target=(.*),pzdr\.dat/Target=$1,$ENV{TARGET}/' \
    "$src/examples/k3-10.3-jinsuanpan.ini" >"$work/named.ini"
LC_ALL=C "$lcli" plugin encrypt "$work/named.ini" "$work/named.pls" >/dev/null 2>&1
LC_ALL=C.UTF-8 "$lcli" convert --settings "$settings" --plugin "$work/named.pls" "$src/examples/k3-sample.dbf" \
    "$work" >/dev/null 2>&1
w "$wcli" convert --settings "$(winpath "$settings")" --plugin "$(winpath "$work/named.pls")" \
    "$(winpath "$folder/$(gbk 凭证)$trail.dbf")" "$(winpath "$out")" >"$work/named.out" 2>&1
rc=$?
if [ "$rc" = 0 ] && cmp -s "$out/$(gbk 导入)$trail.dat" "$work/$(gbk 导入)$trail.dat" && [ "$(ls "$out" | wc -l)" = 1 ]; then
    pass "Chinese and 0x5C trail-byte names as table, folders and import file: same bytes as Linux"
else
    fail "Chinese and 0x5C trail-byte names (exit $rc; see $work/named.out)"
fi

set_user sShortDate "${saved_date:-yyyy-MM-dd}"
set_user sDecimal "${saved_decimal:-.}"
echo "$failures failure(s)"
[ "$failures" = 0 ]
