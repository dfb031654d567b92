# The libraries the programs and tests link against, each from its Debian source package. Sourced
# by build-windows-deps.sh, with its functions; installs into $prefix.
sources=(libogg flac libvorbis opus libsndfile libsoxr libsdl2 googletest cli11 nlohmann-json3)

build_all() {
    log "libogg"
    cmake_build "$(unpack libogg)" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
    # The import library names ogg.dll, which is what libvorbis and libsndfile then load.
    mv "$prefix/bin/libogg.dll" "$prefix/bin/ogg.dll"

    log "flac"
    cmake_build "$(unpack flac)" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
        -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DBUILD_CXXLIBS=OFF -DWITH_STACK_PROTECTOR=OFF

    log "libvorbis"
    local vorbis
    vorbis=$(unpack libvorbis)
    # GNU ld refuses the bare LIBRARY line that starts these module-definition files.
    sed -i '/^LIBRARY *$/d' "$vorbis"/win32/*.def
    cmake_build "$vorbis"

    log "opus"
    local opus
    opus=$(unpack opus)
    # Its CMake files are incomplete in the release tarball, so autotools. The stack protector
    # and fortified calls would need a library MinGW does not ship by default.
    (
        cd "$opus"
        [ -x configure ] || autoreconf -fi >/dev/null 2>&1
        ./configure --host=$host CC=$host-gcc-posix CFLAGS="-O2 -D_FORTIFY_SOURCE=0" \
            --disable-stack-protector --prefix="$prefix" --enable-shared --disable-static \
            --disable-doc --disable-extra-programs >"$work/opus.log" 2>&1
        make -j "$jobs" >>"$work/opus.log" 2>&1
        make install >>"$work/opus.log" 2>&1
    ) || { tail -n 40 "$work/opus.log" >&2; return 1; }

    log "libsndfile"
    cmake_build "$(unpack libsndfile)" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF \
        -DBUILD_TESTING=OFF -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF \
        -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF

    log "libsoxr"
    cmake_build "$(unpack libsoxr)" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF \
        -DWITH_LSR_BINDINGS=OFF
    # Its CMake files write soxr.pc on UNIX only.
    [ -e "$prefix/lib/pkgconfig/soxr.pc" ] || cat >"$prefix/lib/pkgconfig/soxr.pc" <<PC
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: 0.1.3
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
PC

    log "SDL2"
    cmake_build "$(unpack libsdl2)" -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_SHARED=ON

    log "GoogleTest"
    # Static, so that the test programs need no DLL of their own.
    cmake_build "$(unpack googletest)" -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON

    log "CLI11, nlohmann-json (headers only)"
    cmake_build "$(unpack cli11)" -DCLI11_BUILD_TESTS=OFF -DCLI11_BUILD_EXAMPLES=OFF \
        -DCLI11_BUILD_DOCS=OFF -DCLI11_PRECOMPILED=OFF
    cmake_build "$(unpack nlohmann-json3)" -DJSON_BuildTests=OFF -DJSON_Install=ON

    # The licence texts the Debian copyright files name, and the MinGW runtime's (its DLLs ship
    # with the programs).
    mkdir -p "$prefix/licenses/common" "$prefix/licenses/mingw-w64"
    cp /usr/share/common-licenses/{GPL-2,GPL-3,LGPL-2.1,LGPL-3} "$prefix/licenses/common/"
    local package
    for package in mingw-w64-common gcc-mingw-w64-base; do
        cp "/usr/share/doc/$package/copyright" "$prefix/licenses/mingw-w64/$package.copyright"
    done
}
