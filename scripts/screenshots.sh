#!/usr/bin/env bash
# screenshots.sh [BUILD_DIR] [OUTPUT_DIR]: PNG pictures of the desktop program under Xvfb: the main
# window after a run over the sample table, its File menu, the options dialog and the About box.
#        screenshots.sh windows [OUTPUT_DIR]: the same pictures of korvat.exe under Wine (ANSI code
# page 936) into out/screenshots/windows/, from build-windows/ (made by scripts/windows.sh when missing).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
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
xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb LANG=C.UTF-8 \
    "$build/src/gui/korvat" --settings "$work/korvat.ini" --screenshot "$out" --open "$root/examples/k3-sample.dbf"
ls -l "$out"/*.png
