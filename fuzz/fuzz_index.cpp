// Header and index parsing on arbitrary bytes. The input is tried twice: as a whole archive
// file, read the way the installer reads it, and as an unscrambled index region, so that the
// values the fuzzer sees compared land straight on the bytes it mutates. Beyond not crashing:
//  - the only failures are our format errors (anything else escapes and aborts);
//  - an index that parses and passes check_block_sizes is rebuilt by serialise_index into
//    exactly the bytes it came from, with fill and reserved bytes zeroed, and those bytes
//    parse back to the same index;
//  - the installer's rebuild over the region's own bytes, window by window, gives those same
//    bytes and leaves the tail after the last record alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "archive/crypt.h"
#include "archive/index.h"
#include "archive/index_region.h"
#include "archive/open_archive.h"
#include "base/errors.h"
#include "fuzz/property.h"
#include "fuzz/scratch_files.h"
#include "os/whole_file.h"

namespace qd5::fuzz {

namespace {

void zero(Bytes& bytes, std::size_t start, std::size_t count) {
    std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(start), count, 0);
}

// The stretch of `region` that `index` was parsed from, with the bytes the rebuild does not
// keep set to zero. Laid out from the fields here rather than by the library.
Bytes expected_rebuild(std::span<const std::uint8_t> region, const ArchiveIndex& index) {
    const std::size_t dir_hashes_end = 16 + 4 * std::size_t{index.dir_amount()};
    const std::size_t dir_records = index.dir_names_byte_size;
    const std::size_t file_block = dir_records + 16 * std::size_t{index.dir_amount()};
    const std::size_t file_hashes_end = file_block + 16 + 4 * std::size_t{index.file_amount()};
    const std::size_t file_records = file_block + index.file_names_byte_size;
    const std::size_t records_end = file_records + 32 * std::size_t{index.file_amount()};
    require(records_end <= region.size(), "a parsed index lies inside its region");

    Bytes expected(region.begin(), region.begin() + static_cast<std::ptrdiff_t>(records_end));
    zero(expected, 8, 8);
    zero(expected, dir_hashes_end, dir_records - dir_hashes_end);
    for (std::size_t i = 0; i < index.dir_amount(); ++i) {
        zero(expected, dir_records + 16 * i + 12, 4);
    }
    zero(expected, file_block + 8, 8);
    zero(expected, file_hashes_end, file_records - file_hashes_end);
    for (std::size_t i = 0; i < index.file_amount(); ++i) {
        zero(expected, file_records + 32 * i + 28, 4);
    }
    return expected;
}

// The installer's rebuild over the region's own bytes, done in two windows split at `split`.
Bytes rebuilt_in_place(std::span<const std::uint8_t> region, std::size_t split) {
    const IndexLayout layout = locate_blocks(region);
    Bytes bytes(region.begin(), region.end());
    split = std::min(split, bytes.size());
    rebuild_window(std::span(bytes).first(split), 0, layout, {});
    rebuild_window(std::span(bytes).subspan(split), split, layout, {});
    require(std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(layout.end), bytes.end(),
                       region.begin() + static_cast<std::ptrdiff_t>(layout.end)),
            "the in-place rebuild leaves the region's tail alone");
    bytes.resize(layout.end);
    return bytes;
}

// Checked outside the try blocks below: a throw from the rebuild is a fault, not a refusal.
void check_rebuild(std::span<const std::uint8_t> region, const ArchiveIndex& index) {
    const Bytes rebuilt = serialise_index(index);
    require(rebuilt == expected_rebuild(region, index),
            "serialise_index gives back the parsed bytes, fill and reserved bytes zeroed");
    require(parse_index(rebuilt) == index, "the rebuilt index parses to the same index");
    require(rebuilt_in_place(region, region.size() / 3) == rebuilt,
            "the in-place rebuild writes what serialise_index writes");
}

void try_as_region(std::span<const std::uint8_t> region) {
    std::optional<ArchiveIndex> index;
    try {
        index = parse_index(region);
        check_block_sizes(locate_blocks(region));
    } catch (const OutOfRangeError&) {
        return;
    } catch (const MalformedArchiveError&) {
        return;
    }
    check_rebuild(region, *index);
}

// The archive as the installer reads it, or nothing where it refuses it.
std::optional<OpenArchive> accepted_archive(const std::filesystem::path& path) {
    try {
        std::optional<OpenArchive> archive = open_archive(path, ArchiveAccess::read);
        if (archive) {
            check_block_sizes(archive->index.layout());
        }
        return archive;
    } catch (const OutOfRangeError&) {
    } catch (const ShortReadError&) {
    } catch (const MalformedArchiveError&) {
    }
    return std::nullopt;
}

void try_as_archive(std::span<const std::uint8_t> input) {
    const std::filesystem::path path = scratch_folder() / "archive.bin";
    write_whole_file(path, input);
    const std::optional<OpenArchive> front = accepted_archive(path);
    if (!front) {
        return;
    }
    const ArchiveHeader& header = front->header();
    require(header.dir_names_pos < header.data_pos && header.data_pos <= input.size(),
            "open_archive accepts only a region inside the file");
    const auto region = input.subspan(
        header.dir_names_pos, static_cast<std::size_t>(header.data_pos) - header.dir_names_pos);
    check_rebuild(crypt_native(region, mwk_key, header.dir_names_pos),
                  parse_index(front->front.region()));
}

}  // namespace

}  // namespace qd5::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> input(data, size);
    qd5::fuzz::try_as_region(input);
    qd5::fuzz::try_as_archive(input);
    return 0;
}
