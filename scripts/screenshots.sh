#!/usr/bin/env bash
# screenshots.sh [BUILD_DIR] [OUTPUT_DIR]: PNG pictures of the desktop program under Xvfb, taken by the
# program's own screenshot mode over the sample table. The pictures it takes (one list for every platform):
#   open-progress.png      a long open under way (the sample's records repeated): stage, bar, 取消
#   unbalanced-question.png  the question before writing a table whose voucher does not balance
#   preview.png            the preview of the sample: its import lines and the voucher check's report
#   main-window.png        the main window after a run: outcome, counts, the import file's path
#   main-menu.png          its File menu
#   options-dialog.png     the options dialog
#   options-operators.png  its operator table with a new pair being typed
#   about-box.png          the About box
#        screenshots.sh windows [OUTPUT_DIR]: the same pictures of korvat.exe under Wine (ANSI code
# page 936) into out/screenshots/windows/, from build-windows/ (made by scripts/windows.sh when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The pictures of the list above; each mode fails when one is missing.
pictures=(open-dialog open-progress unbalanced-question preview main-window main-menu options-dialog options-operators about-box)
check_pictures() {
    for picture in "${pictures[@]}"; do
        [ -s "$out/$picture.png" ] || { echo "missing picture: $picture.png" >&2; exit 1; }
    done
}
if [ "${1:-}" = windows ]; then
    out=${2:-out/screenshots/windows}
    build=$root/build-windows
    [ -f "$build/src/gui/korvat.exe" ] || bash scripts/windows.sh
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    cp examples/korvat.ini examples/k3-10.3-jinsuanpan.pls "$work/"
    mkdir -p "$out"
    out=$(cd "$out" && pwd)
    winpath() { printf 'Z:%s' "${1//\//\\}"; }
    xvfb-run -a -s "-screen 0 1280x800x24" "$root/scripts/wine-run.sh" "$build/wineprefix" \
        "$build/src/gui/korvat.exe" --settings "$(winpath "$work/korvat.ini")" --screenshot "$(winpath "$out")" \
        --open "$(winpath "$root/examples/k3-sample.dbf")"
    check_pictures
    ls -l "$out"/*.png
    exit 0
fi
build=${1:-build}
out=${2:-out/screenshots}
bash scripts/install-deps.sh
if [ ! -x "$build/src/gui/korvat" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DKORVAT_BENCH=OFF >/dev/null
    cmake --build "$build" --target korvat -j "$(nproc)"
fi

# A program folder of its own: the sample settings and plug-in; the working copy goes there too.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/korvat.ini examples/k3-10.3-jinsuanpan.pls "$work/"
mkdir -p "$out"
out=$(cd "$out" && pwd)

# The Chinese texts need a CJK font (fonts-wqy-zenhei); fontconfig must see it.
fc-list :lang=zh family | grep -qi "WenQuanYi" || { echo "no CJK font found (fonts-wqy-zenhei)" >&2; exit 1; }
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb LANG=zh_CN.UTF-8 \
    "$build/src/gui/korvat" --settings "$work/korvat.ini" --screenshot "$out" --open "$root/examples/k3-sample.dbf"
check_pictures
ls -l "$out"/*.png
