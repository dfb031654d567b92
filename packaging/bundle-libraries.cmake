# Run by `cmake --install`: copies into the installed folder's lib/ the libraries its programs,
# the libraries they load on first use and the Qt plugins load, less those the system provides
# (system-libraries.txt), with the licence texts of the packages they come from.
#
# Set by the caller: KESH_FOLDER (the installed folder), KESH_PROGRAMS, KESH_LOADED_LATER (full
# paths of the libraries loaded on first use), KESH_QT_PLUGIN_DIR and KESH_QT_PLUGINS (paths
# under it), KESH_SYSTEM_LIBRARIES (the list's file), KESH_PATCHELF.

cmake_policy(VERSION 3.25)

if(NOT KESH_PATCHELF)
    message(FATAL_ERROR "The portable folder needs patchelf: scripts/install-deps.sh package")
endif()

set(lib "${KESH_FOLDER}/lib")
file(REMOVE_RECURSE "${lib}" "${KESH_FOLDER}/licenses")
file(MAKE_DIRECTORY "${lib}" "${KESH_FOLDER}/licenses")

# The list's sonames as anchored regular expressions.
file(STRINGS "${KESH_SYSTEM_LIBRARIES}" system_names REGEX "^[^#]")
set(system_patterns)
foreach(name IN LISTS system_names)
    string(STRIP "${name}" name)
    string(REPLACE "." "\\." name "${name}")
    string(REPLACE "+" "\\+" name "${name}")
    string(REPLACE "*" ".*" name "${name}")
    list(APPEND system_patterns "^${name}$")
endforeach()

function(set_run_path file run_path)
    execute_process(COMMAND "${KESH_PATCHELF}" --set-rpath "${run_path}" "${file}"
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "patchelf could not set the run path of ${file}")
    endif()
endfunction()

# The package a system file belongs to, for its licence.
set(packages)
function(note_package file)
    file(REAL_PATH "${file}" real)
    foreach(candidate "${file}" "${real}")
        execute_process(COMMAND dpkg-query -S "${candidate}" OUTPUT_VARIABLE owner
                        RESULT_VARIABLE failed ERROR_QUIET)
        if(NOT failed)
            string(REGEX REPLACE "^([^:,]+).*" "\\1" owner "${owner}")
            set(packages ${packages} "${owner}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    message(FATAL_ERROR "No package owns ${file}: its licence cannot be shipped")
endfunction()

# The plugins, each under its own kind's folder, as Qt looks for them.
set(plugins)
foreach(plugin IN LISTS KESH_QT_PLUGINS)
    set(source "${KESH_QT_PLUGIN_DIR}/${plugin}")
    if(NOT EXISTS "${source}")
        message(FATAL_ERROR "Qt plugin ${source} is missing (qt6-base, qt6-wayland)")
    endif()
    get_filename_component(kind "${plugin}" DIRECTORY)
    file(COPY "${source}" DESTINATION "${lib}/plugins/${kind}")
    set(copy "${lib}/plugins/${plugin}")
    set_run_path("${copy}" "$ORIGIN/../..")
    list(APPEND plugins "${copy}")
    note_package("${source}")
endforeach()

set(programs)
foreach(program IN LISTS KESH_PROGRAMS)
    list(APPEND programs "${KESH_FOLDER}/${program}")
endforeach()
file(GET_RUNTIME_DEPENDENCIES
     EXECUTABLES ${programs}
     LIBRARIES ${KESH_LOADED_LATER}
     MODULES ${plugins}
     RESOLVED_DEPENDENCIES_VAR loaded
     UNRESOLVED_DEPENDENCIES_VAR unresolved)
if(unresolved)
    message(FATAL_ERROR "Libraries not found on this system: ${unresolved}")
endif()

# The system's: those the list names, and whatever they need in turn, which the loader finds
# beside them before it finds a copy in the folder.
function(is_listed library result)
    get_filename_component(soname "${library}" NAME)
    foreach(pattern IN LISTS system_patterns)
        if(soname MATCHES "${pattern}")
            set(${result} TRUE PARENT_SCOPE)
            return()
        endif()
    endforeach()
    set(${result} FALSE PARENT_SCOPE)
endfunction()
set(listed)
foreach(library IN LISTS loaded)
    is_listed("${library}" system)
    if(system)
        list(APPEND listed "${library}")
    endif()
endforeach()
file(GET_RUNTIME_DEPENDENCIES LIBRARIES ${listed} RESOLVED_DEPENDENCIES_VAR brought)
set(system_names)
foreach(library IN LISTS listed brought)
    get_filename_component(soname "${library}" NAME)
    list(APPEND system_names "${soname}")
endforeach()
set(needed)
foreach(library IN LISTS loaded)
    get_filename_component(soname "${library}" NAME)
    if(NOT soname IN_LIST system_names)
        list(APPEND needed "${library}")
    endif()
endforeach()

foreach(library IN LISTS KESH_LOADED_LATER needed)
    get_filename_component(soname "${library}" NAME)
    file(COPY_FILE "${library}" "${lib}/${soname}")
    set_run_path("${lib}/${soname}" "$ORIGIN")
    note_package("${library}")
endforeach()

# Each package's copyright file, and the licence texts it refers to in common-licenses.
list(REMOVE_DUPLICATES packages)
list(SORT packages)
set(common)
foreach(package IN LISTS packages)
    set(copyright "/usr/share/doc/${package}/copyright")
    if(NOT EXISTS "${copyright}")
        message(FATAL_ERROR "${package} has no ${copyright}")
    endif()
    file(COPY_FILE "${copyright}" "${KESH_FOLDER}/licenses/${package}.copyright")
    file(STRINGS "${copyright}" references REGEX "/usr/share/common-licenses/[A-Za-z0-9.+-]+")
    foreach(reference IN LISTS references)
        string(REGEX MATCHALL "/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+-]" found
               "${reference}")
        list(APPEND common ${found})
    endforeach()
endforeach()
list(REMOVE_DUPLICATES common)
foreach(text IN LISTS common)
    if(EXISTS "${text}")
        file(COPY "${text}" DESTINATION "${KESH_FOLDER}/licenses/common-licenses"
             FOLLOW_SYMLINK_CHAIN)
    endif()
endforeach()
list(LENGTH needed bundled)
list(LENGTH KESH_LOADED_LATER later)
math(EXPR bundled "${bundled} + ${later}")
list(LENGTH plugins plugin_count)
list(JOIN packages ", " package_names)
message(STATUS "lib/: ${bundled} libraries and ${plugin_count} plugins, from ${package_names}")
