#pragma once
// Lines the installer and the restore program share, so that both speak alike.

#include <string>
#include <string_view>

namespace qd5 {

// The title between two rules, then an empty line.
void print_banner(std::string_view title);
// The archive is not in the current folder: what is missing and where to run the program.
void print_archive_missing(const std::string& name);

}  // namespace qd5
