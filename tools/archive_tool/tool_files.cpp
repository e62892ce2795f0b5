/*
 * Reads an input into one buffer and writes a result to a file or standard output, throwing if the
 * input cannot fit in memory or standard output fails.
 */
#include "tool_files.h"

#include <cstdio>
#include <limits>
#include <stdexcept>
#include <string>

#include "errors.h"
#include "file.h"
#include "platform.h"

namespace qd5::tool {

Bytes read_whole_file(const std::filesystem::path& path) {
    File file = File::open_for_reading(path);
    const std::uint64_t size = file.size();
    // Where size_t has 32 bits, the cast below would turn 4294967297 into 1 and silently read a
    // single byte.
    if (size > std::numeric_limits<std::size_t>::max()) {
        throw std::runtime_error(display_name(path) + " is too large to read into memory (" +
                                 std::to_string(size) + " bytes)");
    }
    Bytes data(static_cast<std::size_t>(size));
    file.read_at(0, data);
    return data;
}

void write_output(std::span<const std::uint8_t> data,
                  const std::optional<std::filesystem::path>& path) {
    if (path) {
        File out = File::create(*path);
        out.write_at(0, data);
        out.flush();
        return;
    }
    use_binary_standard_output();
    // An empty span may hold a null pointer, which fwrite must never see.
    const std::size_t written = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), stdout);
    // fwrite may only fill a buffer, so the flush is what exposes a late failure such as a full
    // disk.
    if (written != data.size() || std::fflush(stdout) != 0) {
        throw std::runtime_error("cannot write standard output: " + std::to_string(written) +
                                 " of " + std::to_string(data.size()) + " bytes written");
    }
}

}  // namespace qd5::tool
