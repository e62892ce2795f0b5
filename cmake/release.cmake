# What scripts/release.sh packs with CPack, one package per install component: the players'
# programs (patch) and, from the Windows build, the translators' tool (tools), each with the notes
# and checksums the script writes into ${CMAKE_BINARY_DIR}/release_extras/<component>, under one
# top folder named as the package. The Windows build gives the players' zip and the translators'
# zip, a native build the Linux tarball beside them.
if(WIN32)
    install(TARGETS qd5_zh_patch qd5_zh_restore RUNTIME DESTINATION . COMPONENT patch)
    install(TARGETS qd5_archive RUNTIME DESTINATION . COMPONENT tools)
    set(CPACK_GENERATOR ZIP)
    set(qd5_platform win64)
else()
    install(TARGETS qd5_zh_patch qd5_zh_restore qd5_archive RUNTIME DESTINATION . COMPONENT patch)
    set(CPACK_GENERATOR TGZ)
    set(qd5_platform linux-x86_64)
endif()
foreach(component patch tools)
    install(DIRECTORY ${CMAKE_BINARY_DIR}/release_extras/${component}/ DESTINATION .
            COMPONENT ${component} OPTIONAL)
endforeach()

# A build with sample bodies never passes for the translation, not even by its file name.
if(QD5_PAYLOAD_KIND STREQUAL "release")
    set(qd5_kind "")
else()
    set(qd5_kind "-SAMPLE")
endif()
# For scripts/release.sh, which refuses to pack samples unless told to.
set(QD5_RELEASE_PAYLOAD_KIND ${QD5_PAYLOAD_KIND} CACHE INTERNAL "")
# Read by release_package.cmake when cpack runs (only CPACK_ variables reach it).
set(CPACK_QD5_PATCH_FILE_NAME "qd5_zh_patch-${PROJECT_VERSION}${qd5_kind}-${qd5_platform}")
set(CPACK_QD5_TOOLS_FILE_NAME "qd5_zh_tools-${PROJECT_VERSION}${qd5_kind}-${qd5_platform}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/release_package.cmake)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_SOURCE_DIR}/dist)
set(CPACK_ARCHIVE_COMPONENT_INSTALL OFF)
# Every file and folder staged gets the commit's time, so the archive is the same wherever built.
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/release_times.cmake)
include(CPack)
