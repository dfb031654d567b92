#!/usr/bin/env bash
# kesh-pack replace --match beside sox doing the same conversion: a 10-minute 48 kHz stereo float
# WAV made a 22,050 Hz mono IMA ADPCM entry. Medians of alternating runs, and kesh-pack's peak
# memory on the 10-minute sound against a 1-second one. With STAGING_PROBE, also the window's
# replacement of the same sound, staged in its staging folder and written into the pack in place
# (staging_probe), beside kesh-pack, and its peak memory on the two sounds. Usage:
# conversion_bench.sh KESH_PACK SCRATCH [RUNS [STAGING_PROBE]]
set -euo pipefail
kesh_pack=$(realpath "$1") scratch=$2 runs=${3:-7}
probe=${4:+$(realpath "$4")}
cd "$scratch"
mkdir -p conversion/entries && cd conversion
sox -n -r 22050 -c 1 -e ima-adpcm entries/bell.wav synth 1 sine 440 gain -6
echo bell.wav >names
"$kesh_pack" build entries -o pack.wad --names names >/dev/null
for seconds in 1 600; do
    sox -n -r 48000 -c 2 -e floating-point -b 32 "in-$seconds.wav" synth "$seconds" \
        sine 440 sine 660 gain -6
done

# Seconds and peak resident KiB of one run of the command.
measure() { /usr/bin/time -f '%e %M' -o measured "$@" >/dev/null 2>&1 && cat measured; }
ours=() theirs=() small=() large=()
for _ in $(seq "$runs"); do
    rm -f new.wad out.wav
    read -r t m < <(measure "$kesh_pack" replace pack.wad bell.wav=in-600.wav -o new.wad --match)
    ours+=("$t") large+=("$m")
    read -r t _ < <(measure sox in-600.wav -r 22050 -c 1 -e ima-adpcm out.wav)
    theirs+=("$t")
    rm -f new.wad
    read -r _ m < <(measure "$kesh_pack" replace pack.wad bell.wav=in-1.wav -o new.wad --match)
    small+=("$m")
done
window=() tool=() wsmall=() wlarge=()
if [ -n "$probe" ]; then
    for _ in $(seq "$runs"); do
        cp pack.wad window.wad
        read -r t m < <(measure "$probe" window.wad 0 in-600.wav)
        window+=("$t") wlarge+=("$m")
        rm -f new.wad
        read -r t _ < <(measure "$kesh_pack" replace pack.wad bell.wav=in-600.wav -o new.wad --match)
        tool+=("$t")
        cp pack.wad window.wad
        read -r _ m < <(measure "$probe" window.wad 0 in-1.wav)
        wsmall+=("$m")
    done
fi
median() { printf '%s\n' "$@" | sort -g | sed -n "$((($# + 1) / 2))p"; }
o=$(median "${ours[@]}") s=$(median "${theirs[@]}")
l=$(median "${large[@]}") b=$(median "${small[@]}")
awk -v o="$o" -v s="$s" -v l="$l" -v b="$b" -v runs="$runs" 'BEGIN {
    printf "%-50s %10s %12s %7s %10s\n", "what", "ours", "baseline", "ratio", "target"
    r = o / s
    printf "%-50s %9.2fs %11.2fs %7.2f %10s%s\n", "convert 10 minutes to a 22,050 Hz IMA ADPCM entry",
        o, s, r, "1.20", (r > 1.20 ? " missed" : "")
    r = l / b; extra = (l - b) / 1024
    printf "%-50s %7.1fMiB %9.1fMiB %7.2f %10s%s\n", "  resident: the 10-minute sound, a 1 s one",
        l / 1024, b / 1024, r, "1.00+1MiB", (extra > 1 ? " missed" : "")
    printf "(medians of %d alternating runs; the baseline of the first row is sox, of the second the 1 s sound)\n", runs
}'
[ -n "$probe" ] || exit 0
w=$(median "${window[@]}") k=$(median "${tool[@]}")
wl=$(median "${wlarge[@]}") wb=$(median "${wsmall[@]}")
awk -v w="$w" -v k="$k" -v l="$wl" -v b="$wb" -v runs="$runs" 'BEGIN {
    r = w / k
    printf "%-50s %9.2fs %11.2fs %7.2f %10s%s\n", "window: stage 10 minutes, write the pack",
        w, k, r, "1.10", (r > 1.10 ? " missed" : "")
    r = l / b; extra = (l - b) / 1024
    printf "%-50s %7.1fMiB %9.1fMiB %7.2f %10s%s\n", "  resident: the 10-minute sound, a 1 s one",
        l / 1024, b / 1024, r, "1.00+1MiB", (extra > 1 ? " missed" : "")
    printf "(medians of %d alternating runs; the baseline of the first row is kesh-pack replace --match, of the second the 1 s sound)\n", runs
}'
