#!/usr/bin/env bash
# Installs everything KORVAT needs to build, test, benchmark and take screenshots (Debian 12, as root).
set -euo pipefail
packages=(
    build-essential cmake ninja-build pkg-config git
    libsqlite3-dev libssl-dev libcli11-dev
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    qt6-base-dev qt6-base-dev-tools libgl-dev
    clang clang-format libclang-rt-14-dev
    python3 python3-dbfread python3-dbf gdal-bin
    xvfb xauth fonts-wqy-zenhei imagemagick
    fiu-utils libfiu-dev
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=()
    [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
