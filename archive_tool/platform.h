#pragma once
// What differs between the platforms for qd5_archive; platform_posix.cpp and
// platform_windows.cpp are the only files that know which one they run on.

#include <string>
#include <vector>

namespace qd5::tool {

// The arguments after the program's name, as UTF-8 whatever the system's code page.
std::vector<std::string> utf8_arguments(int argc, char** argv);
// Standard output passes bytes through unchanged (no line-ending translation).
void use_binary_standard_output();

}  // namespace qd5::tool
