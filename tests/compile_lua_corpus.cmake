# Compiles the Lua sources of real projects with the host's luac5.1 into OUT, so the chunk tests
# (under wine too) read chunks luac wrote without running it. Each accepted source gives
#   NAME.luac, NAME.s.luac (luac -s), NAME.listing (luac -l -l of NAME.luac) and NAME.v2.s.luac,
#   the source grown by a function and a string at its top, as a script update grows it (luac -s),
# and OUT/manifest.txt lists NAME and its source, one per line. Sources Lua 5.1 rejects are
# left out.
#   cmake -DLUAC=... -DOUT=... -DROOT=/usr/share/lua/5.1 -DPARTS=pl,json,... -P this file
string(REPLACE "," ";" PARTS "${PARTS}")
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
set(manifest "")
set(number 0)
foreach(part IN LISTS PARTS)
    if(IS_DIRECTORY ${ROOT}/${part})
        file(GLOB_RECURSE sources ${ROOT}/${part}/*.lua)
    elseif(EXISTS ${ROOT}/${part})
        set(sources ${ROOT}/${part})
    else()
        set(sources "")
    endif()
    list(SORT sources)
    foreach(source IN LISTS sources)
        math(EXPR number "${number} + 1")
        set(name chunk${number})
        execute_process(COMMAND ${LUAC} -o ${OUT}/${name}.luac ${source}
            RESULT_VARIABLE status OUTPUT_QUIET ERROR_QUIET)
        if(NOT status EQUAL 0)
            continue()
        endif()
        execute_process(COMMAND ${LUAC} -s -o ${OUT}/${name}.s.luac ${source})
        execute_process(COMMAND ${LUAC} -l -l -p ${OUT}/${name}.luac
            OUTPUT_FILE ${OUT}/${name}.listing)
        file(READ ${source} text)
        file(WRITE ${OUT}/${name}.v2.lua
            "local function added_in_the_update(x)\n"
            "  return \"A string added at the top: \" .. tostring(x)\n"
            "end\n"
            "local added_text = \"Another new string\"\n"
            "${text}")
        execute_process(COMMAND ${LUAC} -s -o ${OUT}/${name}.v2.s.luac ${OUT}/${name}.v2.lua)
        string(APPEND manifest "${name} ${source}\n")
    endforeach()
endforeach()
file(WRITE ${OUT}/manifest.txt "${manifest}")
