# The payload bodies' files, <name hash>.b64, are the one list of the entries the patch replaces.
#
#   payload_hashes(<folder> <result variable>)
#       the name hashes of the folder's bodies, in the order of their file names
#   embed_payload_bodies(<folder> <output header> <result variable for the kind>)
#       the header defining payload_bodies, one row (hash, Base64 text) per file, and whether the
#       bodies are the repository's samples
#
# The kind is "sample" when all bodies match this folder's samples.sha256, "release" when none
# does, and "mixed" otherwise. A body that changes makes the next build configure again, so
# the programs, the kind and the version information never lag behind the files.
function(payload_hashes folder result_variable)
    file(GLOB bodies CONFIGURE_DEPENDS ${folder}/*.b64)
    set(hashes "")
    foreach(body_file IN LISTS bodies)
        get_filename_component(hash ${body_file} NAME_WE)
        list(APPEND hashes ${hash})
    endforeach()
    set(${result_variable} ${hashes} PARENT_SCOPE)
endfunction()

function(embed_payload_bodies folder output kind_variable)
    file(GLOB bodies CONFIGURE_DEPENDS ${folder}/*.b64)
    set(samples_file ${PROJECT_SOURCE_DIR}/installer/payloads/samples.sha256)
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${samples_file} ${bodies})
    file(STRINGS ${samples_file} sample_lines)

    set(rows "")
    set(samples 0)
    set(count 0)
    foreach(body_file IN LISTS bodies)
        get_filename_component(hash ${body_file} NAME_WE)
        file(READ ${body_file} body)
        string(STRIP "${body}" body)
        if(NOT body MATCHES "^[A-Za-z0-9+/]*=?=?$")
            message(FATAL_ERROR "${body_file} is not one line of Base64 text")
        endif()
        string(APPEND rows "    Payload{${hash}, \"${body}\"},\n")
        file(SHA256 ${body_file} digest)
        list(FIND sample_lines "${digest}  ${hash}.b64" found)
        if(found GREATER -1)
            math(EXPR samples "${samples} + 1")
        endif()
        math(EXPR count "${count} + 1")
    endforeach()
    string(CONCAT text "#pragma once\n// Generated from the payload bodies' .b64 files; do not edit.\n\n"
        "#include <array>\n\n#include \"patch/payloads.h\"\n\nnamespace qd5 {\n\n"
        "inline constexpr std::array<Payload, ${count}> payload_bodies = {\n${rows}};\n\n"
        "}  // namespace qd5\n")
    file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)

    if(samples EQUAL count)
        set(${kind_variable} sample PARENT_SCOPE)
    elseif(samples EQUAL 0)
        set(${kind_variable} release PARENT_SCOPE)
    else()
        set(${kind_variable} mixed PARENT_SCOPE)
    endif()
endfunction()
