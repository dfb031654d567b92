#!/usr/bin/env bash
# Builds the benchmarks in Release and prints the table of measured ratios: each of ours over
# its baseline, medians of repeated runs in one session. Usage: bench/run.sh [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh && scripts/install-deps.sh bench
# A build folder of its own, so that the release build (and the portable package made from it)
# never carries the benchmarks' configuration.
cmake --preset bench >/dev/null
cmake --build --preset bench --target pack_bench startup_kesh startup_bare startup_bench >/dev/null
bin=build/bench/bench
export SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
"$bin/pack_bench" --benchmark_repetitions="${1:-15}" --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2 --benchmark_enable_random_interleaving=true | sed -n '/^what/,$p'
"$bin/startup_bench" "$bin/startup_kesh" "$bin/startup_bare" 21
echo "($(date -u +%Y-%m-%d), $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1))"
