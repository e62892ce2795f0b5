# The history of the releases: releases.tsv files, a header line and then one row per body a
# release was the first to carry (release number, entry name hash, inflated length, SHA-256 of
# the inflated body in lower-case hex), separated by tabs.
#
#   embed_release_history(<output header> <history files...>)
#       the header defining release_rows, every row of the files in their order
function(embed_release_history output)
    set(header_line "release\tname_hash\tlength\tsha256")
    set(rows "")
    set(count 0)
    set(last_release 0)
    foreach(history_file IN LISTS ARGN)
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${history_file})
        file(STRINGS ${history_file} lines)
        list(POP_FRONT lines first_line)
        if(NOT first_line STREQUAL header_line)
            message(FATAL_ERROR "${history_file} does not start with the line \"${header_line}\"")
        endif()
        foreach(line IN LISTS lines)
            if(NOT line MATCHES "^([1-9][0-9]*)\t([0-9]+)\t([0-9]+)\t([0-9a-f]+)$")
                message(FATAL_ERROR "${history_file}: not a row of release, name hash, length and "
                                    "SHA-256 separated by tabs: \"${line}\"")
            endif()
            set(release ${CMAKE_MATCH_1})
            set(name_hash ${CMAKE_MATCH_2})
            set(length ${CMAKE_MATCH_3})
            set(sha256 ${CMAKE_MATCH_4})
            string(LENGTH "${sha256}" digits)
            if(NOT digits EQUAL 64)
                message(FATAL_ERROR "${history_file}: \"${sha256}\" is not 64 hexadecimal digits")
            endif()
            if(release LESS last_release)
                message(FATAL_ERROR "${history_file}: release ${release} after release "
                                    "${last_release}; the rows go in release order")
            endif()
            set(last_release ${release})
            string(REGEX REPLACE "(..)" "0x\\1, " digest "${sha256}")
            string(APPEND rows "    ReleaseBody{${release}, ${name_hash}u, ${length}u, "
                               "{${digest}}},\n")
            math(EXPR count "${count} + 1")
        endforeach()
    endforeach()
    string(CONCAT text "#pragma once\n// Generated from the releases.tsv files; do not edit.\n\n"
        "#include <array>\n\n#include \"patch/release_history.h\"\n\nnamespace qd5 {\n\n"
        "inline constexpr std::array<ReleaseBody, ${count}> release_rows = {{\n${rows}}};\n\n"
        "}  // namespace qd5\n")
    file(CONFIGURE OUTPUT ${output} CONTENT "${text}" @ONLY)
endfunction()
