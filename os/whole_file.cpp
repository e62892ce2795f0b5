/*
 * Moves whole files between disk and memory: the size is asked first, then one read from position
 * 0 fills a buffer of that size.
 */
#include "os/whole_file.h"

#include <limits>
#include <string>

#include "base/errors.h"

namespace qd5 {

Bytes read_all(File& file) {
    const std::uint64_t size = file.size();
    // Possible only where size_t is narrower than 64 bits; there the cast below would turn 2^32 +
    // 5 bytes into 5.
    if (size > std::numeric_limits<std::size_t>::max()) {
        throw ShortReadError(display_name(file.path()) + " is too large to read into memory (" +
                             std::to_string(size) + " bytes)");
    }
    Bytes data(static_cast<std::size_t>(size));
    file.read_at(0, data);
    return data;
}

Bytes read_whole_file(const std::filesystem::path& path) {
    File file = File::open_for_reading(path);
    return read_all(file);
}

void write_whole_file(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
    File file = File::create(path);
    file.write_at(0, data);
    // Flushed while the handle is still open, so that a failure can be reported; a destructor
    // could not throw it.
    file.flush();
}

}  // namespace qd5
