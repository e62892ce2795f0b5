/*
 * Keeps a second picture of the files a run touches, to tell what would survive a power cut. A
 * name leads to a number in contents_, where `written` follows the writes and `flushed` the last
 * flush; names_ holds the current names and durable_names_ those a folder sync has fixed. The hook
 * reports an operation before it happens, so a create, rename or remove waits in pending_ until
 * the next call, when settle() looks at the disk. record_power_cut() writes out the durable state,
 * and apply_power_cut() later puts it back on the disk.
 */
#include "tests/support/power_cut.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>

namespace qd5::test_support {

namespace fs = std::filesystem;

namespace {

// One spelling for each name, however the program wrote it.
fs::path absolute_name(const fs::path& path) {
    const fs::path name = fs::absolute(path).lexically_normal();
    // "/d/sub/" has no file name after its last slash and becomes "/d/sub", so that a folder
    // compares equal to the parent_path() of the names in it.
    return name.has_filename() ? name : name.parent_path();
}

// Around the file layer, so that the hook never sees it.
std::optional<Bytes> read_if_file(const fs::path& path) {
    std::error_code error;
    if (!fs::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

void PowerCutDisk::before(const FileEvent& event) {
    settle();
    const fs::path path = absolute_name(event.path);
    switch (event.operation) {
        case FileOperation::open:
            name(path);
            break;
        case FileOperation::create:
        case FileOperation::remove:
            // Called for its effect: the name has to be entered before the operation changes the
            // disk, or the new state would be taken for the durable one.
            name(path);
            pending_ = Pending{event.operation, path, {}};
            break;
        case FileOperation::rename: {
            const fs::path to = absolute_name(event.to);
            name(path);
            name(to);
            pending_ = Pending{event.operation, path, to};
            break;
        }
        case FileOperation::flush:
            if (const Name file = name(path)) {
                contents_[*file].flushed = contents_[*file].written;
            }
            break;
        case FileOperation::sync_folder:
            for (const auto& [other, file] : names_) {
                if (other.parent_path() == path) {
                    // A name without a file is copied too, which is how a removal becomes durable.
                    durable_names_[other] = file;
                }
            }
            break;
        case FileOperation::read:
        case FileOperation::write:
        case FileOperation::size:
            break;
    }
}

void PowerCutDisk::before_write(const FileEvent& event, std::span<const std::uint8_t> data) {
    settle();
    if (const Name file = name(absolute_name(event.path))) {
        Bytes& written = contents_[*file].written;
        const std::size_t end = static_cast<std::size_t>(event.position) + data.size();
        // The length never shrinks, and a gap is filled with zeros: 10 bytes held and 5 written at
        // position 20 make 25, with zeros at 10 to 19.
        written.resize(std::max(written.size(), end));
        std::ranges::copy(data, written.begin() + static_cast<std::ptrdiff_t>(event.position));
    }
}

PowerCutDisk::Name& PowerCutDisk::name(const fs::path& path) {
    const auto [entry, first_seen] = names_.try_emplace(path);
    if (first_seen) {
        if (std::optional<Bytes> bytes = read_if_file(path)) {
            contents_.push_back({*bytes, *bytes});
            entry->second = contents_.size() - 1;
        }
        durable_names_[path] = entry->second;
    }
    return entry->second;
}

void PowerCutDisk::settle() {
    if (!pending_) {
        return;
    }
    const Pending done = *std::exchange(pending_, std::nullopt);
    const bool there = fs::exists(done.path);
    switch (done.operation) {
        case FileOperation::create:
            // Cutting a file short is kept at once, as file systems that commit the truncation
            // before the data do.
            if (Name& created = name(done.path); there && created) {
                contents_[*created] = {};
            } else if (there) {
                contents_.emplace_back();
                // durable_names_ is left alone, so a power cut before the folder's next sync still
                // finds no file here.
                created = contents_.size() - 1;
            }
            break;
        case FileOperation::rename:
            // The source being gone shows that the rename happened. A file replaced at `to` keeps
            // its place in contents_, as durable_names_ may still lead to it: without a folder
            // sync, a power cut brings it back.
            if (!there) {
                name(done.to) = std::exchange(name(done.path), std::nullopt);
            }
            break;
        case FileOperation::remove:
            if (!there) {
                name(done.path) = std::nullopt;
            }
            break;
        default:
            break;
    }
}

// The record: for each name, a line with the name, then "-" for no file or the size in bytes on
// a line and the bytes.
void PowerCutDisk::record_power_cut(const fs::path& record) {
    settle();
    std::ofstream out(record, std::ios::binary);
    for (const auto& [path, file] : durable_names_) {
        const std::u8string text = path.u8string();
        out << std::string(text.begin(), text.end()) << '\n';
        if (!file) {
            out << "-\n";
            continue;
        }
        const Bytes& flushed = contents_[*file].flushed;
        // The size tells the reader where the bytes end, since they may hold line breaks, and
        // nothing separates them from the next name: for the bytes "xyz" the line "3" is followed
        // by xyz and at once by that name.
        out << flushed.size() << '\n';
        out.write(reinterpret_cast<const char*>(flushed.data()),
                  static_cast<std::streamsize>(flushed.size()));
    }
}

void apply_power_cut(const fs::path& record) {
    std::ifstream in(record, std::ios::binary);
    if (!in) {
        throw std::runtime_error("no power cut recorded at " + record.string());
    }
    std::string text;
    std::string size;
    while (std::getline(in, text) && std::getline(in, size)) {
        const fs::path path(std::u8string(text.begin(), text.end()));
        if (size == "-") {
            fs::remove(path);
            continue;
        }
        std::string bytes(std::stoull(size), '\0');
        in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
}

}  // namespace qd5::test_support
