#!/usr/bin/env bash
# Cross-builds what the Windows build links against from Debian's source packages (apt-get
# source): the libraries (SDL2, libsndfile with FLAC, Ogg, Vorbis and Opus, libsoxr, GoogleTest,
# CLI11, nlohmann-json: windows-deps/libraries.sh) and Qt's qtbase (windows-deps/qtbase.sh).
# Each is built once into a folder of a cache outside the clone, named by its key: the source
# packages' versions and checksums, the compiler's version, and the recipe with the toolchain
# file (so every configure line). A changed key builds a new folder; a complete one is used as
# it is. Prints the two folders, separated by ';', as the toolchain file takes them.
#
# KESH_WINDOWS_CACHE is the cache (default /var/cache/kesh-windows), KESH_WINDOWS_JOBS the
# parallel jobs of a build (default: the cores, at most 6). Needs `scripts/install-deps.sh
# windows`.
set -euo pipefail
shopt -s inherit_errexit

here=$(cd "$(dirname "$0")/.." && pwd)
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
cache="${KESH_WINDOWS_CACHE:-/var/cache/kesh-windows}"
cores=$(nproc)
jobs="${KESH_WINDOWS_JOBS:-$((cores < 6 ? cores : 6))}"
host=x86_64-w64-mingw32

log() { echo "build-windows-deps: $*" >&2; }

# What apt-get source would fetch (name, version and checksum of each .dsc), the compiler and
# the recipe.
key_text() {
    local recipe=$1 package
    for package in "${sources[@]}"; do
        apt-get source --print-uris -qq "$package" | grep -o "[^ ]*\.dsc [0-9]* SHA256:[0-9a-f]*" ||
            { log "no source package $package: run scripts/install-deps.sh windows"; return 1; }
    done
    "$host-g++-posix" --version | head -n 1
    sha256sum "$recipe" "$toolchain" "$0" | cut -d ' ' -f 1
}

# Unpacks a source package (with Debian's patches) into $work and prints its folder.
unpack() {
    (cd "$work" && apt-get source -qq "$1" >"$work/$1.source.log" 2>&1) ||
        { cat "$work/$1.source.log" >&2; return 1; }
    find "$work" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -n 1
}

# Configures, builds and installs a CMake project into $prefix: the source folder, then its own
# options.
cmake_build() {
    local source=$1
    shift
    local build
    build="$work/build-$(basename "$source")"
    {
        cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
            -DKESH_WINDOWS_PREFIX="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" \
            -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON "$@" &&
            cmake --build "$build" -j "$jobs" && cmake --install "$build"
    } >"$build.log" 2>&1 || { tail -n 40 "$build.log" >&2; return 1; }
}

# Builds the recipe's folder unless it is complete; prints it.
ensure() {
    local recipe="$here/scripts/windows-deps/$1.sh"
    # shellcheck source=/dev/null
    source "$recipe"
    local key
    key=$(key_text "$recipe" | sha256sum | cut -c 1-16)
    prefix="$cache/$1-$key"
    if [ ! -e "$prefix/.complete" ]; then
        mkdir -p "$cache"
        # One build at a time per cache: a second caller waits, then finds the folder complete.
        exec 9>"$cache/.lock"
        flock 9
        if [ ! -e "$prefix/.complete" ]; then
            log "building $prefix with $jobs jobs, once"
            rm -rf "$prefix"
            mkdir -p "$prefix"
            work=$(mktemp -d "$cache/.work-XXXXXX")
            trap 'rm -rf "$work"' EXIT
            export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig" PKG_CONFIG_PATH=""
            build_all
            # Each package's Debian copyright file and upstream licence files, for the zip.
            local control source_dir package
            for control in "$work"/*/debian/control; do
                source_dir=$(dirname "$(dirname "$control")")
                package=$(sed -n 's/^Source: *//p' "$control" | head -n 1)
                mkdir -p "$prefix/licenses/$package"
                cp "$source_dir/debian/copyright" "$prefix/licenses/$package/copyright"
                find "$source_dir" -maxdepth 1 -type f \( -iname 'COPYING*' -o -iname 'LICENSE*' \) \
                    -exec cp {} "$prefix/licenses/$package/" \;
            done
            rm -rf "$work"
            key_text "$recipe" >"$prefix/.key"
            touch "$prefix/.complete"
            log "built $prefix"
        fi
        exec 9>&-
    fi
    echo "$prefix"
}

libraries=$(ensure libraries)
qt=$(ensure qtbase)
echo "$libraries;$qt"
