#!/usr/bin/env bash
# Takes README's screenshot: the window, with a pack open and a sound previewed, in a real X
# server (Xvfb). Writes docs/screenshot.png.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh && scripts/install-deps.sh screenshot
cmake --workflow --preset build >/dev/null
cmake --build --preset default --target make_demo_pack >/dev/null

work=$(mktemp -d)
display=:$((90 + RANDOM % 9))
cleanup() {
    kill "${kesh:-}" "${xvfb:-}" 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT

# The program writes beside itself, so it runs from a folder of its own.
cp build/default/kesh "$work/kesh"
build/default/tests/make_demo_pack "$work/demo.wad"
Xvfb "$display" -screen 0 640x400x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
sleep 1
export DISPLAY=$display SDL_AUDIODRIVER=dummy QT_QPA_PLATFORM=xcb
"$work/kesh" >/dev/null 2>&1 &
kesh=$!
window=$(xdotool search --sync --name '^Kesh$' | head -n 1)
xdotool windowfocus --sync "$window"
sleep 0.5
xdotool key --window "$window" ctrl+a
sleep 1
xdotool type --delay 5 "$work/demo.wad"
xdotool key Return
sleep 1
xdotool windowfocus --sync "$window"
# Walk the focus to the list, pick "footstep_stone.wav", go on to "Estrai" and press it.
xdotool key --window "$window" Tab Tab Tab Down Down Down Tab space
sleep 1
import -window "$window" docs/screenshot.png
echo "docs/screenshot.png"
