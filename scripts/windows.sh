#!/usr/bin/env bash
# The Windows phase: installs the cross tools, makes SQLite's amalgamation from Debian's own sqlite3
# source package (cached), cross-builds KORVAT for 64-bit Windows into build-windows/, runs the
# Windows test suite under Wine through CTest, makes the installer in out/windows/, installs it
# silently under Wine and converts the sample with the installed korvat-cli.exe, comparing its bytes
# with the Linux build's.
#   KORVAT_CACHE        where the SQLite source is kept (default /var/cache/korvat)
#   KORVAT_LINUX_CLI    the Linux korvat-cli to compare with (default build-test/src/cli/korvat-cli,
#                       built into build-linux-cli/ when missing)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
jobs=$(nproc)
build=$root/build-windows
prefix=$build/wineprefix
cache=${KORVAT_CACHE:-/var/cache/korvat}
wine_run=$root/scripts/wine-run.sh
phase_start=$SECONDS
step() { echo "== windows: $* ($((SECONDS - phase_start)) s)"; }

step "install"
bash scripts/windows-deps.sh

# ---- SQLite: the amalgamation of Debian's source, the same version as libsqlite3-dev ------------
sqlite_version=$(dpkg-query -W -f='${Version}' libsqlite3-dev)
sqlite_dir=$cache/sqlite-$sqlite_version
if [ ! -f "$sqlite_dir/sqlite3.c" ]; then
    step "SQLite $sqlite_version from Debian's source"
    work=$(mktemp -d)
    (
        cd "$work"
        timeout 600 apt-get source --download-only "sqlite3=$sqlite_version" >/dev/null 2>&1
        dpkg-source -x sqlite3_*.dsc src >/dev/null  # applies Debian's patches
        mkdir bld && cd bld
        ../src/configure --disable-tcl >/dev/null
        make sqlite3.c >/dev/null
    )
    mkdir -p "$cache"
    rm -rf "$sqlite_dir.tmp" && mkdir -p "$sqlite_dir.tmp"
    cp "$work/bld/sqlite3.c" "$work/bld/sqlite3.h" "$sqlite_dir.tmp/"
    cp "$work/src/debian/rules" "$sqlite_dir.tmp/debian-rules"
    mv "$sqlite_dir.tmp" "$sqlite_dir"
    rm -rf "$work"
fi

# ---- the Linux korvat-cli, whose output the Windows one must match ------------------------------
linux_cli=${KORVAT_LINUX_CLI:-$root/build-test/src/cli/korvat-cli}
if [ ! -x "$linux_cli" ]; then
    step "Linux korvat-cli for the comparison"
    cmake -S . -B build-linux-cli -G Ninja -DKORVAT_GUI=OFF -DKORVAT_TESTS=OFF -DKORVAT_BENCH=OFF >/dev/null
    nice -n 10 cmake --build build-linux-cli -j "$jobs" --target korvat-cli
    linux_cli=$root/build-linux-cli/src/cli/korvat-cli
fi

# ---- Wine prefix: its own, inside the build tree, Chinese (ANSI code page 936) -------------------
if [ ! -f "$prefix/system.reg" ]; then
    step "Wine prefix"
    mkdir -p "$prefix"
    WINEPREFIX=$prefix WINEDEBUG=-all LANG=zh_CN.GBK WINEDLLOVERRIDES="mscoree,mshtml=" \
        timeout -k 10 300 wineboot -i >/dev/null 2>&1 || true
fi
# The tests compare with the Linux build, whose short date is yyyy-MM-dd; the decimal symbol ".".
"$wine_run" "$prefix" reg add 'HKCU\Control Panel\International' /v sShortDate /t REG_SZ /d yyyy-MM-dd /f >/dev/null 2>&1
"$wine_run" "$prefix" reg add 'HKCU\Control Panel\International' /v sDecimal /t REG_SZ /d . /f >/dev/null 2>&1

# ---- Qt for Windows (the desktop program) ---------------------------------------------------------
# KORVAT_WINDOWS_GUI=OFF builds the core, korvat-cli and their tests only. With the desktop program,
# Qt's static build comes from the cache (built from Debian's qt6-base source the first time) and
# the whole tree is configured with Qt's toolchain file, which chains to ours.
gui=${KORVAT_WINDOWS_GUI:-ON}
toolchain=$root/cmake/mingw-w64-x86_64.cmake
if [ "$gui" = ON ]; then
    step "Qt for Windows"
    qt_prefix=$(bash scripts/windows-qt.sh | tail -n1)
    toolchain=$qt_prefix/lib/cmake/Qt6/qt.toolchain.cmake
fi
# A tree configured with another toolchain cannot be reconfigured: start it anew.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "CMAKE_TOOLCHAIN_FILE:FILEPATH=$toolchain" "$build/CMakeCache.txt" &&
    ! grep -qx "CMAKE_TOOLCHAIN_FILE:UNINITIALIZED=$toolchain" "$build/CMakeCache.txt"; then
    rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi

# ---- configure and build ------------------------------------------------------------------------
# Release at -O2 as the Linux build's RelWithDebInfo, without debug information (small programs for
# the installer); GCC 12 at -O3 warns falsely about std::string copies (-Wrestrict).
step "configure and build"
cmake -S . -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" \
    -DKORVAT_WERROR=ON -DKORVAT_BENCH=OFF -DKORVAT_GUI="$gui" \
    -DKORVAT_SQLITE_SOURCE_DIR="$sqlite_dir" -DKORVAT_GOOGLETEST_SOURCE_DIR=/usr/src/googletest \
    -DCMAKE_CROSSCOMPILING_EMULATOR="$wine_run;$prefix" -DKORVAT_LINUX_CLI="$linux_cli" >/dev/null
nice -n 10 cmake --build "$build" -j "$jobs"
DESKTOP_NSIS=()
if [ "$gui" = ON ]; then
    [ -f "$build/src/gui/korvat.exe" ] || { echo "windows: korvat.exe was not built" >&2; exit 1; }
    DESKTOP_NSIS=(-DKORVAT_DESKTOP="$build/src/gui/korvat.exe")
fi

# ---- tests under Wine ---------------------------------------------------------------------------
step "tests under Wine"
# The desktop program's tests show real windows: Wine draws them on a virtual X display. One
# wineserver and one set of Wine's own services for the whole run, started on that display and away
# from CTest's pipes: services started by a test inherit its output pipe, and CTest then waits for
# them forever. A test that fails runs once more: Wine under load now and then loses a child
# program's output; a second failure fails the phase, and a first one still shows in the log.
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
    # A server still alive from the registry edits above runs services that have no display.
    WINEPREFIX=$2 wineserver -k 2>/dev/null || true
    WINEPREFIX=$2 wineserver -w 2>/dev/null || true
    WINEPREFIX=$2 WINEDEBUG=-all wineserver -p </dev/null >/dev/null 2>&1 || true
    "$1" "$2" cmd /c exit 0 </dev/null >/dev/null 2>&1 || true
    ctest --test-dir "$3" --output-on-failure -j "$4" --timeout 900 --repeat until-pass:2
    status=$?
    WINEPREFIX=$2 wineserver -k 2>/dev/null || true
    exit $status' windows-tests "$wine_run" "$prefix" "$build" "$jobs"

# ---- installer ----------------------------------------------------------------------------------
step "installer"
mkdir -p out/windows
setup=$root/out/windows/korvat-10.6.2007.531-setup.exe
makensis -INPUTCHARSET UTF8 -V2 -DKORVAT_BUILD="$build" -DKORVAT_SOURCE="$root" -DKORVAT_OUTFILE="$setup" \
    "${DESKTOP_NSIS[@]}" packaging/windows/korvat.nsi

# ---- silent install under Wine, and the installed program on the sample ---------------------------
step "silent install and the sample"
install_dir=$prefix/drive_c/KORVAT-setup-check
rm -rf "$install_dir" "$root/out/windows/sample"
"$wine_run" "$prefix" "$setup" /S '/D=C:\KORVAT-setup-check'
for f in korvat-cli.exe korvat.ini k3-10.3-jinsuanpan.pls README.md uninstall.exe examples/k3-sample.dbf; do
    [ -f "$install_dir/$f" ] || { echo "windows: the installer did not install $f" >&2; exit 1; }
done
mkdir -p "$root/out/windows/sample" "$build/sample-linux"
# The installed program finds korvat.ini beside itself, which names the plug-in beside it.
"$wine_run" "$prefix" 'C:\KORVAT-setup-check\korvat-cli.exe' convert 'C:\KORVAT-setup-check\examples\k3-sample.dbf' \
    "Z:${root//\//\\}\\out\\windows\\sample"
"$linux_cli" convert --settings examples/korvat.ini examples/k3-sample.dbf "$build/sample-linux" >/dev/null
cmp "$root/out/windows/sample/pzdr.dat" "$build/sample-linux/pzdr.dat"
echo "windows: the installed korvat-cli.exe wrote the same import file as the Linux build"
if [ "$gui" = ON ]; then
    # The desktop program, its shortcuts (for all users) and its entry in the installed programs.
    start_menu="$prefix/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/KORVAT"
    for f in "$install_dir/korvat.exe" "$start_menu/KORVAT.lnk" "$prefix/drive_c/users/Public/Desktop/KORVAT.lnk"; do
        [ -f "$f" ] || { echo "windows: the installer did not make $f" >&2; exit 1; }
    done
    "$wine_run" "$prefix" reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\KORVAT' /v DisplayIcon |
        grep -q 'korvat.exe' || { echo "windows: no uninstall entry for KORVAT" >&2; exit 1; }
    echo "windows: the installer installed korvat.exe with its Start-menu folder, desktop shortcut and uninstall entry"
fi
"$wine_run" "$prefix" 'C:\KORVAT-setup-check\uninstall.exe' /S
# The uninstaller runs its work from a copy of itself, which may outlive the first: give it time.
for _ in $(seq 30); do [ -e "$install_dir/uninstall.exe" ] || break; sleep 1; done
if [ "$gui" = ON ] && [ -e "$install_dir/korvat.exe" -o -e "$prefix/drive_c/users/Public/Desktop/KORVAT.lnk" ]; then
    echo "windows: the uninstaller left korvat.exe or its shortcut behind" >&2
    exit 1
fi
WINEPREFIX=$prefix wineserver -k 2>/dev/null || true
step "done: $setup"
