#include "atomic_file.h"

#include "file.h"

namespace qd5 {

void write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
    std::filesystem::path temporary = path;
    temporary += ".tmp";
    {
        File file = File::create(temporary);
        file.write_at(0, data);
        file.flush();
    }
    rename_file(temporary, path);
}

}  // namespace qd5
