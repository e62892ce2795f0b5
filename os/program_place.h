#pragma once
// The folders this process knows of: where it was started, where its own file lies, and the
// user's temporary folder. The platform's halves are program_place_posix.cpp and
// program_place_windows.cpp.

#include <filesystem>

namespace qd5 {

// The folders a run of this process can look in.
struct ProgramPlace {
    std::filesystem::path current_folder;
    std::filesystem::path program_folder;  // of the program's own file; empty when unknown
    std::filesystem::path temp_folder;     // the user's temporary files; empty when unknown
};

// This process's place.
ProgramPlace this_program_place();

// The platform's half (program_place_posix.cpp, program_place_windows.cpp); an empty path when
// the system does not tell.
std::filesystem::path program_folder();
std::filesystem::path temp_folder();

}  // namespace qd5
