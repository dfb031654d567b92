#!/usr/bin/env bash
# Builds the benchmarks in Release and prints the tables of measured ratios: each of ours over
# its baseline, medians of repeated runs in one session, with its target, and "missed" where the
# target is missed. Usage: bench/run.sh [REPETITIONS]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh && scripts/install-deps.sh bench
# A build folder of its own, so that the release build (and the portable package made from it)
# never carries the benchmarks' configuration.
cmake --preset bench >/dev/null
cmake --build --preset bench --target pack_bench preview_bench startup_kesh startup_bare \
    startup_bench playback_bench tool_bench shape_bench staging_probe kesh-pack >/dev/null
bin=build/bench/bench
# Scratch files on the build's disk, where the program's own folder would be, not in a tmpfs.
scratch=$(mktemp -d "$PWD/build/bench/scratch-XXXXXX")
xvfb=
cleanup() {
    [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir -m 700 "$scratch/runtime"
export TMPDIR=$scratch XDG_RUNTIME_DIR=$scratch/runtime SDL_AUDIODRIVER=dummy
export QT_LOGGING_RULES='default.warning=false'
repetitions=${1:-15}

"$bin/pack_bench" --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
    --benchmark_min_time=0.2 --benchmark_enable_random_interleaving=true | sed -n '/^what/,$p'
echo
QT_QPA_PLATFORM=offscreen "$bin/preview_bench" "$(((repetitions + 1) / 2))"
echo
"$bin/tool_bench" build/bench/tools/kesh-pack/kesh-pack 5
echo
QT_QPA_PLATFORM=offscreen "$bin/shape_bench" "$(((repetitions + 1) / 2))"
echo
QT_QPA_PLATFORM=offscreen "$bin/startup_bench" "$bin/startup_kesh" "$bin/startup_bare" 21
echo
"$bin/playback_bench" 5
if command -v Xvfb >/dev/null; then
    # On an X server too, which sends its own expose events; Xvfb picks a free display.
    Xvfb -displayfd 3 -nolisten tcp -screen 0 1280x1024x24 3>"$scratch/display" 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
    echo
    DISPLAY=":$(cat "$scratch/display")" QT_QPA_PLATFORM=xcb \
        "$bin/startup_bench" "$bin/startup_kesh" "$bin/startup_bare" 21
fi
echo
bench/conversion_bench.sh build/bench/tools/kesh-pack/kesh-pack "$scratch" 7 "$bin/staging_probe"
echo "($(date -u +%Y-%m-%d), $(nproc) cores, $(sed -n 's/^model name\s*: //p' /proc/cpuinfo | head -n 1))"
