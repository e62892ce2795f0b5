# CLI11, the header-only argument parser of Debian's libcli11-dev, as the target cli11.
#
# The cross build must not search the host's /usr/include: its zlib.h and C library headers
# would shadow mingw's. So the target sees a folder of its own that holds nothing but a link
# to the CLI headers, on every platform alike.
find_path(QD5_CLI11_PARENT CLI/CLI.hpp
    PATHS /usr/include
    NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH
    DOC "Folder holding CLI/CLI.hpp (Debian: libcli11-dev)")
if(NOT QD5_CLI11_PARENT)
    message(FATAL_ERROR "CLI11 not found: install libcli11-dev (scripts/install_deps.sh)")
endif()

set(QD5_CLI11_INCLUDE ${CMAKE_BINARY_DIR}/cli11_include)
file(MAKE_DIRECTORY ${QD5_CLI11_INCLUDE})
file(CREATE_LINK ${QD5_CLI11_PARENT}/CLI ${QD5_CLI11_INCLUDE}/CLI SYMBOLIC COPY_ON_ERROR)

add_library(cli11 INTERFACE)
# SYSTEM: its headers are third-party code and keep their own warnings.
target_include_directories(cli11 SYSTEM INTERFACE ${QD5_CLI11_INCLUDE})
