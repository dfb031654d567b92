# Run by `cmake --install` for the Windows folder: copies beside the programs every DLL that they,
# the DLLs loaded on first use and the Qt plugins import, found in the cross-built folders and
# the MinGW runtime; a DLL found in none must be one Windows provides (windows-system-dlls.txt).
# The licences of the cross-built packages go into licenses/.
#
# Set by the caller: KESH_FOLDER, KESH_PROGRAMS, KESH_LOADED_LATER (DLL names), KESH_DLL_FOLDERS,
# KESH_LICENCE_FOLDERS, KESH_QT_PLUGIN_DIR, KESH_QT_PLUGINS, KESH_SYSTEM_DLLS, KESH_OBJDUMP.

cmake_policy(VERSION 3.25)

file(STRINGS "${KESH_SYSTEM_DLLS}" system_dlls REGEX "^[^#]")
list(TRANSFORM system_dlls TOLOWER)
list(TRANSFORM system_dlls STRIP)

# The DLLs a PE file imports, by name.
function(imports_of file out)
    execute_process(COMMAND "${KESH_OBJDUMP}" -p "${file}" OUTPUT_VARIABLE dump
                    RESULT_VARIABLE failed)
    if(failed)
        message(FATAL_ERROR "objdump cannot read ${file}")
    endif()
    string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
    list(TRANSFORM lines REPLACE "DLL Name: " "")
    set(${out} "${lines}" PARENT_SCOPE)
endfunction()

# Where a DLL the folder must carry comes from; empty for one of Windows's own.
function(locate name out)
    foreach(folder IN LISTS KESH_DLL_FOLDERS)
        if(EXISTS "${folder}/${name}")
            set(${out} "${folder}/${name}" PARENT_SCOPE)
            return()
        endif()
    endforeach()
    string(TOLOWER "${name}" lower)
    if(NOT lower IN_LIST system_dlls AND NOT lower MATCHES "^api-ms-win-")
        message(FATAL_ERROR "${name} is neither built nor one of Windows's own DLLs")
    endif()
    set(${out} "" PARENT_SCOPE)
endfunction()

set(pending)
foreach(program IN LISTS KESH_PROGRAMS)
    list(APPEND pending "${KESH_FOLDER}/${program}")
endforeach()
foreach(plugin IN LISTS KESH_QT_PLUGINS)
    get_filename_component(kind "${plugin}" DIRECTORY)
    file(COPY "${KESH_QT_PLUGIN_DIR}/${plugin}" DESTINATION "${KESH_FOLDER}/${kind}")
    list(APPEND pending "${KESH_FOLDER}/${plugin}")
endforeach()
set(copied)
foreach(name IN LISTS KESH_LOADED_LATER)
    locate("${name}" source)
    if(NOT source)
        message(FATAL_ERROR "${name}, loaded on first use, was not built")
    endif()
    list(APPEND copied "${name}")
    file(COPY "${source}" DESTINATION "${KESH_FOLDER}")
    list(APPEND pending "${KESH_FOLDER}/${name}")
endforeach()

while(pending)
    list(POP_FRONT pending file)
    imports_of("${file}" names)
    foreach(name IN LISTS names)
        if(name IN_LIST copied)
            continue()
        endif()
        locate("${name}" source)
        if(source)
            list(APPEND copied "${name}")
            file(COPY "${source}" DESTINATION "${KESH_FOLDER}")
            list(APPEND pending "${KESH_FOLDER}/${name}")
        endif()
    endforeach()
endwhile()
list(SORT copied)
message(STATUS "DLLs carried: ${copied}")

file(REMOVE_RECURSE "${KESH_FOLDER}/licenses")
foreach(folder IN LISTS KESH_LICENCE_FOLDERS)
    file(COPY "${folder}/" DESTINATION "${KESH_FOLDER}/licenses")
endforeach()
