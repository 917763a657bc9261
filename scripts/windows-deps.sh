#!/usr/bin/env bash
# Installs what the Windows cross-build needs (Debian 12, as root): mingw-w64 with the POSIX thread model,
# Wine, NSIS, and the deb-src entries from which SQLite, GoogleTest and Qt's sources are taken.
# (tcl: SQLite's build makes its amalgamation with tclsh.)
set -euo pipefail
packages=(
    mingw-w64 g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    wine wine64 xvfb xauth nsis dpkg-dev ninja-build cmake
    libcli11-dev qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    fonts-wqy-zenhei imagemagick locales xz-utils tcl
)
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)

# deb-src beside every deb entry of Debian's own sources (same mirrors and suites).
src_list=/etc/apt/sources.list.d/korvat-deb-src.sources
if [ ! -f "$src_list" ] && [ -f /etc/apt/sources.list.d/debian.sources ]; then
    sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources | sed 's/^Types: deb$/Types: deb-src/' |
        "${sudo_cmd[@]}" tee "$src_list" >/dev/null
    need_update=1
elif [ ! -f "$src_list" ] && [ -f /etc/apt/sources.list ] && ! grep -q '^deb-src' /etc/apt/sources.list; then
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/korvat-deb-src.list >/dev/null
    need_update=1
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ] || [ "${need_update:-0}" = 1 ]; then
    "${sudo_cmd[@]}" apt-get update -qq
fi
if [ ${#missing[@]} -gt 0 ]; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Wine's ANSI code page and user locale come from LANG: zh_CN.GBK must exist.
if ! locale -a 2>/dev/null | grep -qi '^zh_CN\.gbk$'; then
    if ! grep -q '^zh_CN.GBK GBK' /etc/locale.gen 2>/dev/null; then
        echo 'zh_CN.GBK GBK' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
    fi
    "${sudo_cmd[@]}" locale-gen >/dev/null
fi
