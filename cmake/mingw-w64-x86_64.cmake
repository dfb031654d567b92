# Cross-compiles for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread).
# KESH_WINDOWS_PREFIX (a cache variable or the environment) lists the folders of the cross-built
# libraries and Qt; when it is not given, scripts/build-windows-deps.sh names them, building
# them first when its cache has none for this machine's source packages and compiler.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_AR x86_64-w64-mingw32-ar CACHE FILEPATH "")
set(CMAKE_RANLIB x86_64-w64-mingw32-ranlib CACHE FILEPATH "")

if(NOT KESH_WINDOWS_PREFIX AND DEFINED ENV{KESH_WINDOWS_PREFIX})
    set(KESH_WINDOWS_PREFIX "$ENV{KESH_WINDOWS_PREFIX}")
endif()
if(NOT KESH_WINDOWS_PREFIX)
    execute_process(COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/build-windows-deps.sh
                    OUTPUT_VARIABLE KESH_WINDOWS_PREFIX OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE built)
    if(NOT built EQUAL 0)
        message(FATAL_ERROR "scripts/build-windows-deps.sh failed")
    endif()
endif()
set(KESH_WINDOWS_PREFIX "${KESH_WINDOWS_PREFIX}" CACHE STRING "The cross-built libraries and Qt")
# try_compile projects see the same folders.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESH_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH ${KESH_WINDOWS_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Qt's build tools (moc, rcc, uic) are the host's, of the same version.
set(QT_HOST_PATH /usr CACHE PATH "")
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "")

# pkg-config reads the cross-built libraries' files only, never the host's.
list(GET KESH_WINDOWS_PREFIX 0 kesh_libraries)
set(ENV{PKG_CONFIG_LIBDIR} "${kesh_libraries}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
