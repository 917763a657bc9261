#!/usr/bin/env bash
# The whole test suite: install, build, run every test; then again under ASan+UBSan; then the
# Windows phase (cross-build, tests under Wine, installer). Each phase's seconds are printed.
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

linux() {
    bash scripts/install-deps.sh
    bash scripts/check-format.sh
    bash scripts/build.sh build-test -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVAT_WERROR=ON -DKORVAT_BENCH=OFF
    ctest --test-dir build-test --output-on-failure -j "$jobs" --timeout 300
}
sanitizers() {
    bash scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DKORVAT_SANITIZE=ON -DKORVAT_BENCH=OFF
    ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
        ctest --test-dir build-asan --output-on-failure -j "$jobs" --timeout 600
}
windows() { KORVAT_LINUX_CLI=$root/build-test/src/cli/korvat-cli bash scripts/windows.sh; }

phase linux linux
phase sanitizers sanitizers
phase windows windows
printf '%s\n' "${timings[@]}"
