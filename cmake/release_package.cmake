# CPack project config: which package cpack makes, as scripts/release.sh asks with
# -D QD5_PACKAGE=patch (the players') or -D QD5_PACKAGE=tools (the translators'): only that
# install component, under the package's name.
if(QD5_PACKAGE STREQUAL "patch")
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_QD5_PATCH_FILE_NAME})
elseif(QD5_PACKAGE STREQUAL "tools")
    set(CPACK_PACKAGE_FILE_NAME ${CPACK_QD5_TOOLS_FILE_NAME})
else()
    message(FATAL_ERROR "QD5_PACKAGE is \"${QD5_PACKAGE}\", not patch or tools: run scripts/release.sh")
endif()
# The build folder from CPack's default, "<build>;<project>;ALL;/", with the one component.
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 qd5_build)
set(CPACK_INSTALL_CMAKE_PROJECTS "${qd5_build};qd5;${QD5_PACKAGE};/")
