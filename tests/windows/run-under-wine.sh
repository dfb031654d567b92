#!/bin/sh
# Runs one Windows test program under Wine, in a Wine prefix, home and temporary folder of its
# own that are removed afterwards, with its own wineserver, which is ended with it. Windows go
# offscreen with one chosen font (Wine hands WINEQT_X to the program as QT_X), sound to SDL's
# dummy output. CTest puts this in front of every Windows test.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/kesh-wine-XXXXXX") || exit 1
export WINEPREFIX="$root/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" \
    HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
    XDG_CACHE_HOME="$root/cache" XDG_RUNTIME_DIR="$root/runtime" TMPDIR="$root/tmp"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR" \
    "$TMPDIR" "$root/fonts"
chmod 700 "$XDG_RUNTIME_DIR"
cleanup() {
    wineserver -k 2>/dev/null
    rm -rf "$root"
}
trap cleanup EXIT
unset DISPLAY WAYLAND_DISPLAY
cp /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf "$root/fonts/"
export WINEQT_QPA_PLATFORM=offscreen WINEQT_QPA_FONTDIR="Z:$(echo "$root/fonts" | tr / '\\')" \
    SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}"
wineboot --init >/dev/null 2>&1 || { echo "run-under-wine: wineboot failed"; exit 1; }
wine "$@"
status=$?
exit $status
