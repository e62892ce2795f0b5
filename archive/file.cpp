// The platform-neutral half of the file layer. Every operation passes the fault seam on its way
// to the platform's half; outside test builds the seam is empty.
#include "file.h"

#include <string>
#include <system_error>

#include "errors.h"
#include "fault_seam.h"

namespace qd5 {

using fault_seam::Operation;

// As in the other operations here, the seam comes before the native call, so a planned failure
// leaves the disk as it was.
File File::open_existing(const std::filesystem::path& path) {
    fault_seam::check(Operation::open, path);
    return native_open_existing(path);
}

File File::open_for_reading(const std::filesystem::path& path) {
    fault_seam::check(Operation::open, path);
    return native_open_for_reading(path);
}

File File::create(const std::filesystem::path& path) {
    fault_seam::check(Operation::create, path);
    return native_create(path);
}

// May return fewer bytes than asked. The seam is told the size wanted, as the size read is not yet
// known.
std::size_t File::read_some_at(std::uint64_t position, std::span<std::uint8_t> out) {
    fault_seam::check(Operation::read, path_, position, out.size());
    return native_read_some_at(position, out);
}

void File::write_at(std::uint64_t position, std::span<const std::uint8_t> data) {
    // With no fault this is false and the data is written below. A corrupt plan writes the changed
    // bytes through the lambda and gives true; a crash plan writes the torn bytes and never
    // returns. The lambda calls native_write_at, not write_at, so that the substitute is not
    // counted as another operation.
    const bool taken_over = fault_seam::check_write(
        path_, position, data,
        [&](std::span<const std::uint8_t> instead) { native_write_at(position, instead); });
    if (!taken_over) {
        native_write_at(position, data);
    }
}

void File::flush() {
    fault_seam::check(Operation::flush, path_);
    native_flush();
}

std::uint64_t File::size() {
    fault_seam::check(Operation::size, path_);
    return native_size();
}

void rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
    fault_seam::check(Operation::rename, from);
    File::native_rename(from, to);
}

void remove_file(const std::filesystem::path& path) {
    fault_seam::check(Operation::remove, path);
    File::native_remove(path);
}

// The handle moves to the new object; -1 marks the source as holding none, so that two objects
// never hold the same one.
File::File(File&& other) noexcept : path_(std::move(other.path_)), handle_(other.handle_) {
    other.handle_ = -1;
}

// Asks only once, so it relies on a short count meaning the end of the file. When it throws, `out`
// may already be partly filled.
void File::read_at(std::uint64_t position, std::span<std::uint8_t> out) {
    const std::size_t got = read_some_at(position, out);
    if (got != out.size()) {
        throw ShortReadError("file " + display_name(path_) + " ends early: wanted " +
                             std::to_string(out.size()) + " bytes at position " +
                             std::to_string(position) + ", got " + std::to_string(got));
    }
}

// The link itself is inspected, not its target, so a dangling link counts as existing.
bool path_exists(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::symlink_status(path, error);
    // When the name cannot even be inspected, say it exists: opening it then reports why.
    return status.type() != std::filesystem::file_type::not_found;
}

// Follows links, and gives false for a folder or when the inspection fails, where path_exists
// would say true.
bool is_file(const std::filesystem::path& path) {
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// UTF-8 on every platform, copied byte by byte because char8_t strings do not convert to
// std::string.
std::string display_name(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

}  // namespace qd5
