# The program's layers, written once: each part of the tree and the parts it may use. A part sees
# its own headers, those of the parts it may use and, in turn, of the parts those may use; no
# other. The build gives each target of a part an include root holding only those folders
# (kesh_part), so that an include that crosses the layers the wrong way fails to build, and
# tests/layer_check.cmake, a test, reads every source file against the same table. tests/ and
# bench/ may use every part.
set(KESH_LAYERS
    "platform/files  :"
    "platform/sound  : platform/files"
    "pack            : platform/files platform/sound"
    "platform/forms  : platform/files"
    "platform/media  : platform/forms platform/sound"
    "ui              : pack platform/forms platform/media"
    "tools/kesh-pack : pack"
    "main.cpp        : ui")

# Libraries that only one part may know: a file of any other part may include their headers
# neither itself nor through a header of the project. The include's name, matched from its
# start, and the part.
set(KESH_KEPT_LIBRARIES
    "sndfile.h       : platform/sound"
    "soxr.h          : platform/sound"
    "SDL             : platform/media"
    "pulse/          : platform/media")

# The parts, in the table's order.
function(kesh_layer_parts out)
    set(parts)
    foreach(row IN LISTS KESH_LAYERS)
        string(REGEX REPLACE "^ *([^ :]+) *:.*$" "\\1" part "${row}")
        list(APPEND parts ${part})
    endforeach()
    set(${out} ${parts} PARENT_SCOPE)
endfunction()

# The parts `part` may use directly, as the table lists them.
function(kesh_layer_uses part out)
    set(uses)
    foreach(row IN LISTS KESH_LAYERS)
        string(REGEX REPLACE "^ *([^ :]+) *:(.*)$" "\\1;\\2" fields "${row}")
        list(POP_FRONT fields name)
        if(name STREQUAL part)
            separate_arguments(uses UNIX_COMMAND "${fields}")
        endif()
    endforeach()
    set(${out} ${uses} PARENT_SCOPE)
endfunction()

# Every part `part` may include from: itself and, through the table, all it may use in turn.
function(kesh_layer_visible part out)
    set(visible ${part})
    set(pending ${part})
    while(pending)
        list(POP_FRONT pending current)
        kesh_layer_uses(${current} uses)
        foreach(used IN LISTS uses)
            if(NOT used IN_LIST visible)
                list(APPEND visible ${used})
                list(APPEND pending ${used})
            endif()
        endforeach()
    endwhile()
    set(${out} ${visible} PARENT_SCOPE)
endfunction()

# The include root of a part's targets in the build tree.
function(kesh_layer_root part out)
    string(MAKE_C_IDENTIFIER "${part}" name)
    set(${out} "${PROJECT_BINARY_DIR}/include-roots/${name}" PARENT_SCOPE)
endfunction()

# Gives `target`, of `part`, the include root that holds only the folders it may include from,
# each a link to the source folder, so that includes stay written from the project's root
# ("pack/audio_pack.h"). Made anew at every configure.
function(kesh_part target part)
    kesh_layer_parts(parts)
    if(NOT part IN_LIST parts)
        message(FATAL_ERROR "${target}: ${part} is not a part of cmake/layers.cmake")
    endif()
    kesh_layer_root(${part} root)
    get_property(made GLOBAL PROPERTY KESH_LAYER_ROOT_${part})
    if(NOT made)
        # The links are removed, never what they lead to.
        file(REMOVE_RECURSE "${root}")
        kesh_layer_visible(${part} visible)
        foreach(folder IN LISTS visible)
            if(IS_DIRECTORY "${PROJECT_SOURCE_DIR}/${folder}")
                get_filename_component(parent "${root}/${folder}" DIRECTORY)
                file(MAKE_DIRECTORY "${parent}")
                file(CREATE_LINK "${PROJECT_SOURCE_DIR}/${folder}" "${root}/${folder}" SYMBOLIC)
            endif()
        endforeach()
        set_property(GLOBAL PROPERTY KESH_LAYER_ROOT_${part} TRUE)
    endif()
    target_include_directories(${target} PRIVATE "${root}")
endfunction()
