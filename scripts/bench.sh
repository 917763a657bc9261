#!/usr/bin/env bash
# Runs the benchmarks and prints their figures (`cmake --build BUILD --target bench` calls it):
#   bash scripts/bench.sh BUILD_BENCH_DIR
# Each benchmark is one block below. Generated tables are kept in KORVAT_BENCH_CACHE (default
# BUILD_BENCH_DIR/bench-data) between runs; KORVAT_BENCH_RECORDS sets the table size (default
# 1000000); KORVAT_RAWDUMP names the rawdump floor (its .c source or program; without it there are no
# floor figures). Benchmarks never fail the build: a failing one is reported and the others still run.
set -uo pipefail

bench_dir=$(cd "${1:?usage: bench.sh BUILD_BENCH_DIR}" && pwd)
export KORVAT_BENCH_CACHE=${KORVAT_BENCH_CACHE:-$bench_dir/bench-data}
records=${KORVAT_BENCH_RECORDS:-1000000}
rawdump_source=${KORVAT_RAWDUMP:-}
mkdir -p "$KORVAT_BENCH_CACHE"

# block NAME PROGRAM ARGS...: runs one benchmark under a heading; skipped when not built.
block() {
    local name=$1
    shift
    echo "== $name"
    if [ ! -x "$1" ]; then
        echo "   skipped: $1 is not built"
    else
        "$@"
        local rc=$?
        [ $rc -eq 0 ] || echo "   $name failed (exit $rc)"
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

# --- convert: the whole `korvat-cli convert` over records/5 and records K3 records (21 field rows,
#     an ORDER BY, auxiliary lookups, two preparer renamings), against the rawdump floor and GDAL's
#     ogr2ogr keeping GBK on both (KORVAT_BENCH_OGR=0 leaves ogr2ogr out: it needs about a minute) ---
convert_ogr=()
[ "${KORVAT_BENCH_OGR:-1}" = 0 ] && convert_ogr=(--ogr2ogr off)
for layout in k3 older; do
    block "convert ($layout layout)" "$bench_dir/bench-convert" --cli "${KORVAT_CLI:-$bench_dir/../src/cli/korvat-cli}" \
        --cache "$KORVAT_BENCH_CACHE" --records "$((records / 5)),$records" --rawdump "$rawdump_source" \
        --layout "$layout" "${convert_ogr[@]}"
done

# --- check: what the voucher check adds to a run: the conversion alone, with the auxiliary notes,
#     and the check of the converted lines ---
block "check" "$bench_dir/bench-check" --records "$records" --cache "$KORVAT_BENCH_CACHE"

exit 0
