# `cmake --install` lays out the portable folder: the programs, with the desktop entry, icon and
# metadata beside them. Kesh writes its files into its own folder, so the folder is unpacked
# anywhere the user can write, not into a system prefix.
include(GNUInstallDirs)
set(portable_targets)
if(KESH_GUI)
    list(APPEND portable_targets kesh)
endif()
if(KESH_TOOLS)
    list(APPEND portable_targets kesh-pack)
endif()
# The programs find the libraries the folder carries in its lib/ (packaging/bundle-libraries.cmake).
# Built with that run path already: otherwise CMake pads the build tree's with empty entries for
# the install's rewrite, and an empty entry means the working folder.
set_target_properties(${portable_targets} PROPERTIES INSTALL_RPATH "$ORIGIN/lib"
                                                     BUILD_WITH_INSTALL_RPATH ON)
install(TARGETS ${portable_targets} RUNTIME DESTINATION .)
install(FILES data/org.kesh.Kesh.desktop data/org.kesh.Kesh.svg data/org.kesh.Kesh.metainfo.xml
              README.md DESTINATION .)
install(PROGRAMS data/install-desktop-entry.sh DESTINATION .)

# The folder carries every library its programs load that a desktop cannot be expected to have:
# Qt with the plugins the window uses, SDL2, libsndfile and its codecs.
option(KESH_BUNDLE_LIBRARIES "Copy the libraries the programs load into the installed folder" ON)
if(KESH_BUNDLE_LIBRARIES)
    find_program(KESH_PATCHELF patchelf)
    set(loaded_later "${SNDFILE_LIBDIR}/libsndfile.so.1")
    set(qt_plugins)
    set(qt_plugin_dir)
    if(KESH_GUI)
        list(APPEND loaded_later "${SDL2_LIBDIR}/libSDL2-2.0.so.0")
        # X11, Wayland (with its window shell and decorations) and offscreen; dead keys and IBus.
        # The window reads only PNG, which Qt reads itself, so no image format plugin is needed.
        set(qt_plugin_dir "${QT6_INSTALL_PREFIX}/${QT6_INSTALL_PLUGINS}")
        set(qt_plugins platforms/libqxcb.so platforms/libqwayland-generic.so
                       platforms/libqoffscreen.so wayland-shell-integration/libxdg-shell.so
                       wayland-decoration-client/libbradient.so
                       platforminputcontexts/libcomposeplatforminputcontextplugin.so
                       platforminputcontexts/libibusplatforminputcontextplugin.so)
        install(FILES packaging/qt.conf DESTINATION .)
    endif()
    set(programs)
    foreach(target IN LISTS portable_targets)
        list(APPEND programs "$<TARGET_FILE_NAME:${target}>")
    endforeach()
    install(CODE "
        set(KESH_FOLDER \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
        set(KESH_PROGRAMS \"${programs}\")
        set(KESH_LOADED_LATER \"${loaded_later}\")
        set(KESH_QT_PLUGIN_DIR \"${qt_plugin_dir}\")
        set(KESH_QT_PLUGINS \"${qt_plugins}\")
        set(KESH_SYSTEM_LIBRARIES \"${PROJECT_SOURCE_DIR}/packaging/system-libraries.txt\")
        set(KESH_PATCHELF \"${KESH_PATCHELF}\")
        include(\"${PROJECT_SOURCE_DIR}/packaging/bundle-libraries.cmake\")")
endif()

set(CPACK_GENERATOR TGZ)
set(CPACK_PACKAGE_NAME kesh)
set(CPACK_PACKAGE_FILE_NAME "kesh-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)
include(CPack)
