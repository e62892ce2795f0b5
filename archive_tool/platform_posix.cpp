// qd5_archive on POSIX systems: arguments are already bytes, and so is standard output.
#include "archive_tool/platform.h"

namespace qd5::tool {

std::vector<std::string> utf8_arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void use_binary_standard_output() {}

}  // namespace qd5::tool
