#!/bin/sh
# Runs one test in a home of its own: HOME, the XDG folders and TMPDIR point into a fresh folder
# that is removed afterwards, so that no test reads the user's settings or writes beside them.
# Sound goes to SDL's dummy output and windows offscreen. CTest puts this in front of every test.
set -u
root=$(mktemp -d "${TMPDIR:-/tmp}/kesh-test-home-XXXXXX") || exit 1
trap 'rm -rf "$root"' EXIT
mkdir -p "$root/home" "$root/config" "$root/data" "$root/cache" "$root/state" "$root/runtime" \
    "$root/tmp"
chmod 700 "$root/runtime"
HOME="$root/home" XDG_CONFIG_HOME="$root/config" XDG_DATA_HOME="$root/data" \
    XDG_CACHE_HOME="$root/cache" XDG_STATE_HOME="$root/state" XDG_RUNTIME_DIR="$root/runtime" \
    TMPDIR="$root/tmp" QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}" \
    SDL_AUDIODRIVER="${SDL_AUDIODRIVER:-dummy}" "$@"
