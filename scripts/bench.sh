#!/usr/bin/env bash
# Runs the benchmarks and prints their figures (`cmake --build BUILD --target bench` calls it):
#   bash scripts/bench.sh BUILD_BENCH_DIR
# Each benchmark is one block below. Generated tables are kept in KORVAT_BENCH_CACHE (default
# BUILD_BENCH_DIR/bench-data) between runs; KORVAT_BENCH_RECORDS sets the table size (default
# 1000000). Benchmarks never fail the build: a failing one is reported and the others still run.
set -uo pipefail

bench_dir=$(cd "${1:?usage: bench.sh BUILD_BENCH_DIR}" && pwd)
export KORVAT_BENCH_CACHE=${KORVAT_BENCH_CACHE:-$bench_dir/bench-data}
records=${KORVAT_BENCH_RECORDS:-1000000}
rawdump_source=${KORVAT_RAWDUMP:-/work/shared/bench/rawdump.c}
mkdir -p "$KORVAT_BENCH_CACHE"

# block NAME PROGRAM ARGS...: runs one benchmark under a heading; skipped when not built.
block() {
    local name=$1
    shift
    echo "== $name"
    if [ ! -x "$1" ]; then
        echo "   skipped: $1 is not built"
    elif ! "$@"; then
        echo "   $name failed (exit $?)"
    fi
    echo
}

echo "KORVAT benchmarks: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg 2>/dev/null), tables in $KORVAT_BENCH_CACHE"
echo

# --- generate: writing K3 voucher tables (to /dev/null: the generator's own speed, no disk) ---
block "generate" "$bench_dir/bench-generate_vouchers" /dev/null "$records" --seed 1

# --- scan: every field of a K3 table, by our codec, by one SELECT through the data source, and
#     the rawdump floor on the same file ---
block "scan" "$bench_dir/bench-scan" --records "$records" --cache "$KORVAT_BENCH_CACHE" --rawdump "$rawdump_source"

exit 0
