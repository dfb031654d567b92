#!/bin/sh
# Runs a command in an X session of its own: a new Xvfb display (never one this script did not
# start), managed by openbox, and with --bus a D-Bus session bus of its own, as a desktop has.
# The command gets DISPLAY (and DBUS_SESSION_BUS_ADDRESS) and Qt's X11 platform; everything the
# script started is ended afterwards. Run inside run-hermetic.sh, so that openbox and the
# programs the command starts keep their settings in the test's own home.
# A program it needs that is missing fails the test (scripts/install-deps.sh installs them); exit
# status 77 (skipped) only where an X server cannot start at all.
set -u
bus=false
if [ "${1:-}" = --bus ]; then bus=true; shift; fi
for program in Xvfb openbox xprop; do
    command -v "$program" >/dev/null 2>&1 || {
        echo "x-session: $program is not installed (scripts/install-deps.sh)" >&2
        exit 1
    }
done
if $bus && ! command -v dbus-daemon >/dev/null 2>&1; then
    echo "x-session: dbus-daemon is not installed (scripts/install-deps.sh)" >&2
    exit 1
fi

session=$(mktemp -d "${TMPDIR:-/tmp}/x-session-XXXXXX") || exit 1
pids=""
finish() {
    for pid in $pids; do kill "$pid" 2>/dev/null; done
    for pid in $pids; do wait "$pid" 2>/dev/null; done
    rm -rf "$session"
}
trap finish EXIT
trap 'exit 143' TERM INT HUP

# Xvfb writes the number of the display it took, once it listens.
mkfifo "$session/display"
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$session/display" \
    >"$session/xvfb.log" 2>&1 &
pids="$!"
if ! read -r number <"$session/display"; then
    echo "x-session: skipped: Xvfb could not start here:" >&2
    cat "$session/xvfb.log" >&2
    exit 77
fi
DISPLAY=":$number"
export DISPLAY

openbox --sm-disable >"$session/openbox.log" 2>&1 &
pids="$pids $!"
tries=0
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || { echo "x-session: openbox did not start" >&2; cat "$session/openbox.log" >&2; exit 1; }
    sleep 0.1
done

if $bus; then
    dbus-daemon --session --address="unix:path=$session/bus" --nofork --nopidfile \
        >"$session/dbus.log" 2>&1 &
    pids="$pids $!"
    tries=0
    until [ -S "$session/bus" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 100 ] || { echo "x-session: no session bus" >&2; exit 1; }
        sleep 0.1
    done
    DBUS_SESSION_BUS_ADDRESS="unix:path=$session/bus"
    export DBUS_SESSION_BUS_ADDRESS
fi

QT_QPA_PLATFORM=xcb "$@"
status=$?
exit "$status"
