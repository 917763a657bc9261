#!/usr/bin/env bash
# fuzz.sh [--merge] SECONDS [TARGET...]: builds the libFuzzer targets with clang (ASan + UBSan) into
# build-fuzz and runs each target for SECONDS at the lowest priority, one job at a time; then prints the
# CPU time, executions and crashes per target.
#   - Each target starts from its committed corpus (fuzz/corpus/<target>) and grows a working corpus
#     in build-fuzz/corpus/<target>, kept between runs.
#   - Every crash, leak, timeout or out-of-memory input is copied to fuzz/corpus/<target>/crash-*,
#     where the replay test of the ordinary build keeps running it once the fault is fixed.
#   - With --merge the working corpus is minimised into fuzz/corpus/<target> (seed-* and crash-* files
#     stay), so the committed corpus covers what the run found.
# Environment: FUZZ_JOBS_DIR (logs, default build-fuzz/logs), FUZZ_EXTRA (more libFuzzer options).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

merge=0
if [ "${1:-}" = "--merge" ]; then
    merge=1
    shift
fi
seconds=${1:?usage: scripts/fuzz.sh [--merge] SECONDS [TARGET...]}
shift
all=(fuzz_numbers fuzz_comma fuzz_profile fuzz_plugin_container fuzz_plugin_text fuzz_dbf_codec fuzz_dbf_sql
     fuzz_convert)
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")

# The largest input each target is given: enough for a small table with its memo, a plug-in text or a
# settings file, small enough to keep every execution short.
max_len() {
    case $1 in
        fuzz_numbers) echo 64 ;;
        fuzz_comma) echo 1024 ;;
        fuzz_profile | fuzz_plugin_text) echo 8192 ;;
        fuzz_plugin_container) echo 4096 ;;
        fuzz_dbf_codec) echo 32768 ;;
        fuzz_dbf_sql | fuzz_convert) echo 16384 ;;
        *) echo 4096 ;;
    esac
}

build=$root/build-fuzz
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DKORVAT_FUZZ=ON -DKORVAT_TESTS=OFF \
        -DKORVAT_BENCH=OFF -DKORVAT_GUI=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
nice -n 19 ninja -C "$build" -j "$(nproc)" "${targets[@]}" >/dev/null

logs=${FUZZ_JOBS_DIR:-$build/logs}
mkdir -p "$logs"
logs=$(cd "$logs" && pwd)
# Scratch files of the targets (tables, settings) live in memory when possible.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then export TMPDIR=/dev/shm; fi
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

results=()
total_crashes=0
for t in "${targets[@]}"; do
    corpus=$build/corpus/$t
    artifacts=$build/artifacts/$t
    mkdir -p "$corpus" "$artifacts"
    rm -f "$artifacts"/*
    if [ -d "fuzz/corpus/$t" ]; then
        find "fuzz/corpus/$t" -type f -exec cp -n {} "$corpus/" \;
    fi
    dict=()
    [ -f "fuzz/dict/$t.dict" ] && dict=(-dict="$root/fuzz/dict/$t.dict")
    log=$logs/$t.log
    echo "== $t: ${seconds}s, max_len $(max_len "$t")" >&2
    # One job at the lowest priority; a crash ends the target's run. With -jobs=1 libFuzzer writes
    # the job's own output to fuzz-0.log in the current folder: the logs folder.
    # The CPU time of the run (user + system, the job included) is what "an hour of fuzzing" means on a
    # shared machine, where wall time says little.
    set +e
    cpu_file=$(mktemp)
    TIMEFORMAT='%U %S'
    { time (cd "$logs" && nice -n 19 "$build/fuzz/$t" "$corpus" -max_total_time="$seconds" \
        -max_len="$(max_len "$t")" -rss_limit_mb=2048 -timeout=30 -jobs=1 -workers=1 -print_final_stats=1 \
        -artifact_prefix="$artifacts/" "${dict[@]}" ${FUZZ_EXTRA:-} >"$log" 2>&1); } 2>"$cpu_file"
    set -e
    cpu=$(awk '{printf "%d", $1 + $2}' "$cpu_file")
    rm -f "$cpu_file"
    if [ -f "$logs/fuzz-0.log" ]; then
        cat "$logs/fuzz-0.log" >>"$log"
        rm -f "$logs/fuzz-0.log"
    fi
    runs=$(grep -E '^stat::number_of_executed_units:' "$log" | tail -1 | awk '{print $2}')
    [ -z "$runs" ] && runs=$(grep -oE '^#[0-9]+' "$log" | tail -1 | tr -d '#')
    [ -z "$runs" ] && runs=0
    crashes=0
    for a in "$artifacts"/*; do
        [ -f "$a" ] || continue
        crashes=$((crashes + 1))
        kind=$(basename "$a" | cut -d- -f1)
        sum=$(sha1sum "$a" | cut -c1-12)
        name=crash-$sum
        [ "$kind" != crash ] && name=crash-$kind-$sum
        mkdir -p "fuzz/corpus/$t"
        cp "$a" "fuzz/corpus/$t/$name"
        echo "   $t: $kind input kept as fuzz/corpus/$t/$name (log: $log)" >&2
    done
    total_crashes=$((total_crashes + crashes))
    results+=("$(printf '%-24s %8ss %8ss CPU %14s executions %6s crashes' "$t" "$seconds" "$cpu" "$runs" \
        "$crashes")")

    if [ "$merge" = 1 ]; then
        merged=$(mktemp -d)
        nice -n 19 "$build/fuzz/$t" -merge=1 -max_len="$(max_len "$t")" -rss_limit_mb=2048 -timeout=30 \
            "$merged" "$corpus" >>"$log" 2>&1 || true
        mkdir -p "fuzz/corpus/$t"
        find "fuzz/corpus/$t" -type f ! -name 'seed-*' ! -name 'crash-*' -delete
        for f in "$merged"/*; do
            [ -f "$f" ] && cp "$f" "fuzz/corpus/$t/$(basename "$f")"
        done
        rm -rf "$merged"
    fi
done

echo
printf '%s\n' "${results[@]}"
[ "$total_crashes" -eq 0 ]
