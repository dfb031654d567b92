#!/usr/bin/env bash
# check-on-bare-system.sh WORK: the portable folder on a Debian 12 system that has none of its
# libraries, as a user's machine would have it. Builds the folder, makes a minimal bookworm with
# debootstrap (from the package registry this machine uses) into WORK, with only the system's
# share of the libraries (packaging/system-libraries.txt and what they need) installed, unpacks
# the folder there, on a plain path, on one with spaces and non-ASCII characters and on one with
# a '$', and runs it inside a chroot: kesh-pack prints what it prints here, kesh starts offscreen with a
# pack and ends on SIGTERM, a preview plays on SDL's dummy output, and every ELF file's libraries
# resolve inside the folder or to the system's share. Needs root and the package registry; the
# system made in WORK is reused by the next run with the same WORK.
set -euo pipefail
cd "$(dirname "$0")/../.."
source=$PWD
[ $# -eq 1 ] || { echo "usage: $0 WORK" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "$0: debootstrap and chroot need root" >&2; exit 2; }
started=$SECONDS
mkdir -p "$1"
work=$(cd "$1" && pwd)
root="$work/bookworm"
list="$source/packaging/system-libraries.txt"
step() { printf '[%3ds] %s\n' $((SECONDS - started)) "$*"; }

step "building the folder, the preview probe and the demo pack"
cmake --workflow --preset portable >"$work/portable-build.log" 2>&1 ||
    { cat "$work/portable-build.log"; exit 1; }
[ -f build/default/build.ninja ] || cmake --preset default >/dev/null
cmake --build build/default --target portable_preview_probe make_demo_pack >/dev/null
name=$(sed -n 's/^set(CPACK_PACKAGE_FILE_NAME "\(.*\)")$/\1/p' build/release/CPackConfig.cmake)
package="$source/build/release/package/$name.tar.gz"
probe="$source/build/default/tests/portable/portable_preview_probe"
step "$name.tar.gz: $(stat -c %s "$package") bytes"

# The folder and the pack on this machine, and what kesh-pack says here.
rm -rf "$work/host"
mkdir -p "$work/host"
tar xzf "$package" -C "$work/host"
build/default/tests/make_demo_pack "$work/host/demo.wad"
expect() {
    (cd "$work/host" && LANG=C.UTF-8 timeout 60 "./$name/kesh-pack" "$@" demo.wad \
        >"$work/host/$1.out" 2>&1) &&
        echo 0 >"$work/host/$1.status" || echo $? >"$work/host/$1.status"
}
expect list
expect check
"$source/tests/portable/libraries-resolve.sh" "$work/host/$name" "$list" >"$work/host/resolved"
head -1 "$work/host/resolved"

# Where libsndfile and SDL2 are also on the system, and first in the loader's path, the folder's
# own copies are the ones loaded.
system_libraries=$(dirname "$(ldconfig -p | awk '$1 == "libsndfile.so.1" { print $NF; exit }')")
cp "$probe" "$work/host/$name/"
patchelf --set-rpath '$ORIGIN/lib' "$work/host/$name/portable_preview_probe"
mkdir -p "$work/host/home"
HOME="$work/host/home" TMPDIR="$work/host/home" LD_LIBRARY_PATH="$system_libraries" \
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy KESH_EXPECT_LIBRARY_FOLDER="$work/host/$name/lib" \
    timeout 60 "$work/host/$name/portable_preview_probe" >"$work/host/probe.log" 2>&1 ||
    { cat "$work/host/probe.log"; echo "FAIL: the preview on this machine"; exit 1; }
step "here, with the system's libsndfile and SDL2 first in the loader's path, the folder's are loaded"

# The system's share, as the Debian packages that hold it here.
packages=$(sed -n 's/^system: [^ ]* //p' "$work/host/resolved" | while read -r path; do
    dpkg-query -S "$path" 2>/dev/null || dpkg-query -S "$(readlink -f "$path")"
done | sed 's/[:,].*//' | sort -u | tr '\n' ',')
packages=${packages%,}

# A minimal bookworm from this machine's own mirror, made once per WORK and set of packages.
mirror=$({ cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null || true; } |
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /=/ && $i !~ /\]$/) {
        if ($(i + 1) == "bookworm") { print $i; exit } else break } }')
if [ -z "$mirror" ]; then
    mirror=$({ cat /etc/apt/sources.list.d/*.sources 2>/dev/null || true; } | awk '
        /^$/ { if (suites ~ /(^| )bookworm( |$)/ && uris != "") { print uris; exit } uris = suites = "" }
        /^URIs:/ { uris = $2 } /^Suites:/ { $1 = ""; suites = $0 " " }
        END { if (suites ~ /(^| )bookworm( |$)/ && uris != "") print uris }' | head -1)
fi
[ -n "$mirror" ] || { echo "no bookworm mirror in /etc/apt/sources.list*" >&2; exit 1; }
command -v debootstrap >/dev/null || { echo "debootstrap is missing: scripts/install-deps.sh package" >&2; exit 1; }

cleanup() {
    for mount in "$root/proc"; do
        if mountpoint -q "$mount"; then umount "$mount" || umount -l "$mount"; fi
    done
}
trap cleanup EXIT

made="$root/.made-with"
if [ "$(cat "$made" 2>/dev/null)" != "$mirror $packages" ]; then
    step "debootstrap --variant=minbase bookworm from $mirror, with $packages"
    cleanup
    rm -rf "$root"
    debootstrap --variant=minbase --include="$packages" bookworm "$root" "$mirror" \
        >"$work/debootstrap.log" 2>&1 || { tail -30 "$work/debootstrap.log"; exit 1; }
    echo "$mirror $packages" >"$made"
else
    step "reusing the bookworm made before in $root"
fi
# What the folder carries must not be on the system: no Qt, SDL2 or libsndfile.
installed=$(chroot "$root" dpkg-query -W -f '${Package}\n' | grep -E '^(libqt6|libsdl2|libsndfile)' || true)
[ -z "$installed" ] || { echo "FAIL: the bare system has $installed"; exit 1; }
mount -t proc proc "$root/proc"
cp "$list" "$source/tests/portable/libraries-resolve.sh" "$root/tmp/"
cp "$work/host/demo.wad" "$root/tmp/demo.wad"
# The probe's own test library, outside the folder.
mkdir -p "$root/tmp/probe-libraries"
cp "$(ldconfig -p | awk '$1 == "libQt6Test.so.6" { print $NF; exit }')" "$root/tmp/probe-libraries/"

inside() { chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/home TMPDIR=/tmp LANG=C.UTF-8 "$@"; }

failures=0
fail() {
    echo "FAIL ($place): $*" >&2
    failures=$((failures + 1))
}
# The third path holds a '$', which the loader would read in a path it is given as the start of
# $ORIGIN or $LIB, and which the menu entry's Exec key escapes.
for place in "/opt/kesh" "/opt/Kesh portable – ünïcödé ✓ dir" '/opt/kesh $d'; do
    folder="$place/$name"
    rm -rf "${root:?}$place"
    mkdir -p "$root$place" "$root/tmp/home"
    tar xzf "$package" -C "$root$place"

    inside bash /tmp/libraries-resolve.sh "$folder" /tmp/system-libraries.txt >"$work/resolved" ||
        fail "$(cat "$work/resolved")"
    head -1 "$work/resolved"

    for command in list check; do
        status=0
        inside timeout 60 sh -c 'cd /tmp && "$0" "$@" demo.wad' "$folder/kesh-pack" "$command" \
            >"$work/$command.out" 2>&1 || status=$?
        cmp -s "$work/$command.out" "$work/host/$command.out" ||
            fail "kesh-pack $command printed: $(head -5 "$work/$command.out")"
        [ "$status" = "$(cat "$work/host/$command.status")" ] || fail "kesh-pack $command exited $status"
    done

    # kesh starts, opens the pack (holds it open) and ends on SIGTERM. chroot and env exec it,
    # so the background job is kesh itself.
    chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/home TMPDIR=/tmp \
        "$folder/kesh" -platform offscreen /tmp/demo.wad >"$work/kesh.log" 2>&1 &
    pid=$!
    opened=false
    for _ in $(seq 100); do
        if readlink "/proc/$pid/fd/"* 2>/dev/null | grep -q '/tmp/demo\.wad$'; then
            opened=true
            break
        fi
        sleep 0.1
    done
    status=0
    if $opened; then
        kill -TERM "$pid"
        wait "$pid" || status=$?
        case $status in 0 | 143) ;; *) fail "kesh ended with status $status: $(cat "$work/kesh.log")" ;; esac
    else
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" || true
        fail "kesh did not open the pack: $(cat "$work/kesh.log")"
    fi

    # A preview, played on SDL's dummy output, with the folder's libsndfile and SDL2.
    cp "$probe" "$root$folder/"
    patchelf --set-rpath '$ORIGIN/lib' "$root$folder/portable_preview_probe"
    inside LD_LIBRARY_PATH=/tmp/probe-libraries QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
        KESH_EXPECT_LIBRARY_FOLDER="$folder/lib" timeout 60 "$folder/portable_preview_probe" \
        >"$work/probe.log" 2>&1 || fail "the preview: $(cat "$work/probe.log")"
    rm "$root$folder/portable_preview_probe"

    # The menu installer, from the unpacked folder, names the kesh there.
    inside XDG_DATA_HOME=/tmp/home/data sh "$folder/install-desktop-entry.sh" >/dev/null ||
        fail "install-desktop-entry.sh failed"
    exec_line=$(grep '^Exec=' "$root/tmp/home/data/applications/org.kesh.Kesh.desktop" || true)
    [ "$exec_line" = "Exec=\"${folder//\$/\\\\\$}/kesh\" %f" ] || fail "the menu entry's $exec_line"
    [ "$failures" -eq 0 ] && step "in '$place': kesh-pack, kesh and a preview work"
done

[ "$failures" -eq 0 ] || exit 1
step "the folder works on a bare Debian 12"
