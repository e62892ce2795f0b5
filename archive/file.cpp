// The platform-neutral half of the file layer.
#include "file.h"

#include <string>
#include <system_error>

#include "errors.h"

namespace qd5 {

File::File(File&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
    other.handle_ = -1;
}

void File::read_at(std::uint64_t position, std::span<std::uint8_t> out) {
    const std::size_t got = read_some_at(position, out);
    if (got != out.size()) {
        throw ShortReadError("file " + display_name(path_) + " ends early: wanted " +
                             std::to_string(out.size()) + " bytes at position " +
                             std::to_string(position) + ", got " + std::to_string(got));
    }
}

bool path_exists(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // When the name cannot even be inspected, say it exists: opening it then reports why.
    return status.type() != std::filesystem::file_type::not_found;
}

std::string display_name(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace qd5
