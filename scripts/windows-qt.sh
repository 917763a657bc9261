#!/usr/bin/env bash
# Builds Qt's qtbase for 64-bit Windows from Debian's own qt6-base source package (the same version as the
# Linux Qt), static and release, with only what the desktop program and its tests need, and installs it into a
# cache folder outside the repo. Only the first run on a machine pays; later runs find it and print its path.
#
#   bash scripts/windows-qt.sh        prints the installed prefix on its last line
#
# KORVAT_CACHE (default /var/cache/korvat) is the cache folder. The install is keyed by Qt's source version,
# the compiler's version and a digest of the configure options and toolchain file, so a change of any of
# them builds a new one beside the old.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cache=${KORVAT_CACHE:-/var/cache/korvat}
jobs=$(nproc)

qt_version=$(dpkg-query -W -f='${Version}' qt6-base-dev) # e.g. 6.4.2+dfsg-10
qt_upstream=${qt_version%%+*}
qt_upstream=${qt_upstream%%-*}
gcc_version=$(x86_64-w64-mingw32-g++-posix -dumpfullversion)

configure_options=(
    -xplatform win32-g++ -qt-host-path /usr -release -static -static-runtime
    -nomake tests -nomake examples -no-opengl -no-dbus -no-icu -no-feature-vulkan
    -no-feature-sql -no-feature-network -no-feature-printsupport
    -no-feature-concurrent -no-feature-tabletevent -no-feature-zstd
    -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre -qt-doubleconversion
)
key_text="qt=$qt_version gcc=$gcc_version ${configure_options[*]} $(sha256sum "$root/cmake/mingw-w64-x86_64.cmake" | cut -c1-64)"
key=$(printf '%s' "$key_text" | sha256sum | cut -c1-12)
prefix="$cache/qt-$qt_upstream-mingw-static-$key"

if [ -f "$prefix/.korvat-complete" ]; then
    echo "Qt for Windows: found in the cache" >&2
    echo "$prefix"
    exit 0
fi

mkdir -p "$cache"
work="$cache/work-$key"
start=$(date +%s)
# A build cut off after its configure step (a session or machine that stopped) goes on where it
# was; anything else starts anew.
if [ ! -f "$work/.configured" ]; then
    rm -rf "$work" "$prefix"
    mkdir -p "$work" "$prefix"
    # The installed Qt refers to its toolchain file by absolute path: keep that file inside the prefix.
    cp "$root/cmake/mingw-w64-x86_64.cmake" "$prefix/mingw-w64-x86_64.cmake"

    echo "Qt for Windows: building qtbase $qt_upstream from Debian's source into $prefix (once per machine)" >&2
    (cd "$work" && apt-get source --download-only "qt6-base=$qt_version" >/dev/null 2>&1)
    tarball=$(ls "$work"/qt6-base_*.orig.tar.xz)
    # The orig tarball as it is: Debian's own patches target the Linux build.
    tar -C "$work" -xf "$tarball"
    src=$(find "$work" -maxdepth 1 -mindepth 1 -type d -name 'qtbase*' | head -n1)
    mkdir -p "$work/build"
    (
        cd "$work/build"
        nice -n 19 "$src/configure" -prefix "$prefix" "${configure_options[@]}" \
            -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" \
            -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake >"$work/configure.log" 2>&1 ||
            { tail -n 60 "$work/configure.log" >&2; exit 1; }
    )
    touch "$work/.configured"
else
    echo "Qt for Windows: going on with the build in $work" >&2
fi
(
    cd "$work/build"
    nice -n 19 cmake --build . --parallel "$jobs" >>"$work/build.log" 2>&1 ||
        { tail -n 60 "$work/build.log" >&2; exit 1; }
    nice -n 19 cmake --install . >"$work/install.log" 2>&1 ||
        { tail -n 30 "$work/install.log" >&2; exit 1; }
)
echo "$key_text" >"$prefix/.korvat-key"
touch "$prefix/.korvat-complete"
rm -rf "$work"
echo "Qt for Windows: built in $(($(date +%s) - start)) s" >&2
echo "$prefix"
