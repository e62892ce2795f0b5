# qd5_add_windows_resources(<target> <file description> <comments>)
# What every shipped .exe carries: the application manifest (asInvoker, UTF-8 code page, long
# paths) and version information with the given description and comments.
function(qd5_add_windows_resources target description comments)
    set(QD5_EXE_NAME ${target})
    string(REPLACE "_" "." QD5_ASSEMBLY_NAME ${target})
    set(QD5_EXE_DESCRIPTION ${description})
    set(QD5_EXE_COMMENTS ${comments})
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/generated/${target})
    set(QD5_MANIFEST_PATH ${generated}/${target}.manifest)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/app.manifest.in ${QD5_MANIFEST_PATH} @ONLY)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/manifest.rc.in ${generated}/manifest.rc @ONLY)
    configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/version.rc.in ${generated}/version.rc @ONLY)
    target_sources(${target} PRIVATE ${generated}/version.rc ${generated}/manifest.rc)
    set_property(SOURCE ${generated}/manifest.rc APPEND PROPERTY OBJECT_DEPENDS
        ${QD5_MANIFEST_PATH})
endfunction()
