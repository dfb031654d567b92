#!/usr/bin/env bash
# Installs the Debian packages that building and testing Kesh needs, and only those missing.
# With "fuzz", "screenshot", "package", "bench" or "windows", also what that job needs. With
# --missing first, only prints the packages it would install, one a line, and changes nothing. A
# package removed but not purged (its configuration files left) is missing, as is one whose
# installation did not finish.
set -euo pipefail
list_only=false
if [ "${1:-}" = --missing ]; then list_only=true; shift; fi

packages=(
    cmake ninja-build g++ pkg-config  # the build
    qt6-base-dev                      # the window and its controls
    libsndfile1-dev                   # decoding the sounds
    libsoxr-dev                       # kesh-pack --match: resampling a sound to its entry's rate
    libsdl2-dev libpulse-dev          # playing them
    libcli11-dev nlohmann-json3-dev   # kesh-pack's command line and JSON output
    fonts-dejavu-core                 # a sans serif face where the window's own is missing
    libgtest-dev                      # tests of the parts without a window
    desktop-file-utils libglib2.0-bin # the menu installer's test: checks and launches its entry
    fusefat dosfstools                # the file tests on a real FAT image, mounted through FUSE
    btrfs-progs xfsprogs              # the copy tests on btrfs and XFS images that share blocks
    pulseaudio pulseaudio-utils       # the player's tests through a sound server of their own (parec records it)
    xvfb openbox x11-utils dbus-daemon  # tests on an X server of their own, with a window manager
    xdotool pcmanfm-qt                # ... that drag and paste into a real file manager
    patchelf qt6-wayland              # the test of the portable folder, which it lays out
)

case "${1:-}" in
    fuzz) packages+=(clang libclang-rt-14-dev) ;;             # the pack fuzzer
    screenshot) packages+=(xvfb xdotool imagemagick) ;;       # README's picture
    # the portable folder: checks of its desktop files, and the bare system its check runs on
    # (patchelf, which sets the run paths of the libraries it carries, and qt6-wayland, which
    # gives the Wayland plugin, are in the list above for its test)
    package) packages+=(desktop-file-utils appstream debootstrap) ;;
    # the benchmarks, also on X; sox and GNU time beside kesh-pack --match, aplay beside playback
    bench) packages+=(libbenchmark-dev xvfb sox time alsa-utils) ;;
    # the Windows build: the MinGW-w64 cross compiler (posix threads), the host's Qt tools of the
    # same version as the Qt it cross-builds, the tools that build the libraries from Debian's
    # source packages, and Wine (with Xvfb) to run the tests
    windows) packages+=(g++-mingw-w64-x86-64-posix mingw-w64-tools qt6-base-dev-tools dpkg-dev
                        autoconf automake libtool googletest wine wine64 xvfb fonts-dejavu-core) ;;
esac

# Source packages (the Windows build's libraries) come from the deb-src twin of the system's own
# apt source.
if ! $list_only && [ "${1:-}" = windows ] && ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d; then
    sudo=()
    [ "$(id -u)" -eq 0 ] || sudo=(sudo)
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
        "${sudo[@]}" tee /etc/apt/sources.list.d/kesh-deb-src.sources >/dev/null
    "${sudo[@]}" apt-get update -qq
fi

missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ "$status" = installed ] || missing+=("$package")
done
if $list_only; then
    [ ${#missing[@]} -eq 0 ] || printf '%s\n' "${missing[@]}"
    exit 0
fi
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
