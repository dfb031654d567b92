# Qt's qtbase from Debian's qt6-base source package, with the host's Qt 6 tools of the same
# version (moc, rcc, uic). Sourced by build-windows-deps.sh, with its functions; installs into
# $prefix.
sources=(qt6-base)

build_all() {
    log "qtbase (about 21 CPU-minutes)"
    local qt
    qt=$(unpack qt6-base)
    mkdir -p "$work/build-qt"
    (
        cd "$work/build-qt"
        # No network, SQL, XML, printing, OpenGL or D-Bus: the window needs Widgets only.
        # Debian's source lacks the tablet library, hence no tablet events; direct2d stays on,
        # since the windows plugin's font database needs it to link.
        "$qt/configure" -prefix "$prefix" -release -shared -opensource -confirm-license \
            -nomake examples -nomake tests -no-opengl -no-dbus -no-feature-sql \
            -no-feature-network -no-feature-printsupport -no-feature-concurrent \
            -no-feature-xml -no-feature-vulkan -no-feature-tabletevent -no-icu -no-fontconfig \
            -no-zstd -qt-zlib -qt-libpng -qt-libjpeg -qt-freetype -qt-harfbuzz -qt-pcre \
            -qt-doubleconversion \
            -- -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DKESH_WINDOWS_PREFIX="$prefix" \
            -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
            >"$work/qt.log" 2>&1
        cmake --build . -j "$jobs" >>"$work/qt.log" 2>&1
        cmake --install . >>"$work/qt.log" 2>&1
    ) || { tail -n 60 "$work/qt.log" >&2; return 1; }
}
