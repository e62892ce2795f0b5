// A whole installation on arbitrary archive bytes, in a folder that holds nothing but the
// archive when it starts. Beyond not crashing:
//  - the only failures are refusals and our format errors (anything else escapes and aborts);
//  - a refused archive is left byte for byte as it was;
//  - an installed archive keeps its size and header positions, has data_pos_copy equal to
//    data_pos, reads back to the same index except that each patched entry's size is its
//    payload's length, each patched slot holds its payload, and every byte outside the header,
//    the rewritten index and the patched slots is unchanged.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "archive/crypt.h"
#include "archive/open_archive.h"
#include "base/errors.h"
#include "fuzz/property.h"
#include "fuzz/scratch_files.h"
#include "installer/install.h"
#include "os/whole_file.h"
#include "patch/game_files.h"
#include "patch/payloads.h"

namespace qd5::fuzz {

namespace {

bool install(const std::filesystem::path& archive) {
    try {
        return install_patch(archive);
    } catch (const OutOfRangeError&) {
    } catch (const ShortReadError&) {
    } catch (const MalformedArchiveError&) {
    }
    return false;
}

// The archive as it should be: the old bytes, with the stretches the installer may rewrite
// taken from the new ones.
class ExpectedBytes {
  public:
    ExpectedBytes(std::span<const std::uint8_t> before, const Bytes& after)
        : bytes_(before.begin(), before.end()), after_(after) {}

    void allow_change(std::uint64_t start, std::uint64_t count) {
        require(start <= after_.size() && count <= after_.size() - start,
                "a rewritten stretch lies inside the file");
        const auto first = after_.begin() + static_cast<std::ptrdiff_t>(start);
        std::copy(first, first + static_cast<std::ptrdiff_t>(count),
                  bytes_.begin() + static_cast<std::ptrdiff_t>(start));
    }

    const Bytes& bytes() const { return bytes_; }

  private:
    Bytes bytes_;
    const Bytes& after_;
};

void check_installation(const std::filesystem::path& archive, std::span<const std::uint8_t> before,
                        const Bytes& after) {
    require(after.size() == before.size(), "an installation keeps the archive's size");
    const std::filesystem::path before_path = scratch_folder() / "before.bin";
    write_whole_file(before_path, before);
    const std::optional<OpenArchive> old_front = open_archive(before_path, ArchiveAccess::read);
    const std::optional<OpenArchive> new_front = open_archive(archive, ArchiveAccess::read);
    require(old_front && new_front, "both the old and the installed archive have the signature");

    const ArchiveHeader& header = old_front->header();
    const ArchiveHeader& written = new_front->header();
    require(written.dir_names_pos == header.dir_names_pos &&
                written.file_names_pos == header.file_names_pos &&
                written.data_pos == header.data_pos,
            "the header keeps its positions");
    require(written.data_pos_copy == written.data_pos, "the header's data_pos_copy is data_pos");

    ArchiveIndex expected_index = parse_index(old_front->front.region());
    ExpectedBytes expected(before, after);
    expected.allow_change(0, header_size);
    expected.allow_change(header.dir_names_pos, old_front->index.layout().end);
    for (const Replacement& payload : payload_replacements()) {
        const std::optional<FoundEntry> found =
            old_front->index.find(std::span(&payload.name_hash, 1)).front();
        if (!found) {
            continue;
        }
        FileEntry* entry = &expected_index.files[found->record];
        entry->size = payload.content.size();
        require(entry->offset <= after.size() - header.data_pos, "a patched slot lies in the file");
        const std::uint64_t start = header.data_pos + entry->offset;
        expected.allow_change(start, payload.content.size());
        const auto slot =
            std::span(after).subspan(static_cast<std::size_t>(start), payload.content.size());
        require(crypt_native(slot, entry->key) == payload.content,
                "each patched slot holds its payload");
    }
    require(parse_index(new_front->front.region()) == expected_index,
            "the index reads back the same but for the patched sizes");
    require(after == expected.bytes(),
            "bytes outside the header, the rewritten index and the patched slots are unchanged");
}

void install_and_check(std::span<const std::uint8_t> input) {
    // Leftovers of the last run (the backup above all) would change what the installer does.
    empty_folder(scratch_folder());
    const std::filesystem::path archive = scratch_folder() / qd5::archive_name;
    write_whole_file(archive, input);
    const bool installed = install(archive);
    const Bytes after = read_whole_file(archive);
    if (!installed) {
        require(std::equal(after.begin(), after.end(), input.begin(), input.end()),
                "a refused archive is left unchanged");
        return;
    }
    check_installation(archive, input, after);
}

}  // namespace

}  // namespace qd5::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qd5::fuzz::install_and_check(std::span(data, size));
    return 0;
}
