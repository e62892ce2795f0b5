#include "os/atomic_file.h"

#include "os/file.h"

namespace qd5 {

std::filesystem::path temporary_path(std::filesystem::path path) {
    return path += ".tmp";
}

namespace {

using Move = void (*)(const std::filesystem::path& from, const std::filesystem::path& to);

void write_then_move(const std::filesystem::path& path, std::span<const std::uint8_t> data,
                     Move move) {
    const std::filesystem::path temporary = temporary_path(path);
    try {
        {
            File file = File::create(temporary);
            file.write_at(0, data);
            file.flush();
        }
        move(temporary, path);
    } catch (...) {
        // The failure that matters is the one above; a file left here is cleared next run.
        try {
            remove_file(temporary);
        } catch (...) {
        }
        throw;
    }
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
    write_then_move(path, data, rename_file);
}

void replace_file_atomically(const std::filesystem::path& path,
                             std::span<const std::uint8_t> data) {
    write_then_move(path, data, replace_file);
}

}  // namespace qd5
