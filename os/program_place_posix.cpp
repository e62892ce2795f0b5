// Where the program lies, on Linux.
#include <system_error>

#include "os/program_place.h"

namespace qd5 {

std::filesystem::path program_folder() {
    std::error_code error;
    // The kernel keeps this link to the running executable, so neither argv[0] nor the working
    // folder matters.
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

std::filesystem::path temp_folder() {
    std::error_code error;
    // Also an error when the folder that TMPDIR names is missing or no directory.
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path() : folder;
}

}  // namespace qd5
