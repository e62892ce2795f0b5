#include "archive/atomic_file.h"

#include "archive/file.h"

namespace qd5 {

std::filesystem::path temporary_path(std::filesystem::path path) {
    return path += ".tmp";
}

void write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
    const std::filesystem::path temporary = temporary_path(path);
    try {
        {
            File file = File::create(temporary);
            file.write_at(0, data);
            file.flush();
        }
        rename_file(temporary, path);
    } catch (...) {
        // The failure that matters is the one above; a file left here is cleared next run.
        try {
            remove_file(temporary);
        } catch (...) {
        }
        throw;
    }
}

}  // namespace qd5
