#!/usr/bin/env bash
# The whole test suite: install, build (GCC), run every test; then again built by clang under
# ASan+UBSan; then the Windows phase (cross-build, tests under Wine, installer). Each phase's seconds
# are printed.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
export QT_QPA_PLATFORM=offscreen
jobs=$(nproc)
timings=()
phase() {
    local name=$1 start=$SECONDS
    shift
    "$@"
    timings+=("$name: $((SECONDS - start)) s")
    echo "== phase $name: $((SECONDS - start)) s"
}

# Qt for Windows takes the longest of all when it is not in the cache yet: it is built (niced) while
# the Linux phases run, and the Windows phase waits for it.
qt_log=$root/out/windows-qt.log
start_qt_for_windows() {
    bash scripts/windows-deps.sh
    mkdir -p "$root/out"
    bash scripts/windows-qt.sh >"$qt_log" 2>&1 &
    qt_pid=$!
}

linux() {
    bash scripts/install-deps.sh
    start_qt_for_windows
    bash scripts/check-format.sh
    bash scripts/build.sh build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAT_WERROR=ON -DKORVAT_BENCH=OFF
    ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 300
}
# The second compiler: clang's warnings (as errors) and its sanitizers, the fuzzers' compiler.
sanitizers() {
    CC=clang CXX=clang++ bash scripts/build.sh build-asan-clang -DCMAKE_BUILD_TYPE=Debug -DKORVAT_SANITIZE=ON \
        -DKORVAT_WERROR=ON -DKORVAT_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan-clang --output-on-failure -j "$jobs" --timeout 600
}
windows() {
    wait "$qt_pid" || { echo "Qt for Windows failed:" >&2; tail -n 40 "$qt_log" >&2; return 1; }
    KORVAT_LINUX_CLI=$root/build-test/src/cli/korvat-cli bash scripts/windows.sh
}

phase linux linux
phase sanitizers sanitizers
phase windows windows
printf '%s\n' "${timings[@]}"
