// Writes the fuzz targets' seed archives, small enough that most of what the fuzzer mutates
// is header and index:
//   make_fuzz_seeds <corpus folder>
// (writes <folder>/fuzz_index, <folder>/fuzz_install and <folder>/fuzz_backups)
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "fuzz/folder_input.h"
#include "fuzz/scratch_files.h"
#include "installer/install.h"
#include "os/whole_file.h"
#include "patch/backup_paths.h"
#include "patch/game_files.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "tests/support/test_bytes.h"

namespace {

using qd5::fuzz::FolderInput;
using qd5::fuzz::join_input;
using qd5::synthetic::ArchiveRecipe;
using qd5::synthetic::build_archive;
using qd5::synthetic::FileRecipe;
using qd5::test_support::pattern_bytes;
using qd5::test_support::text_bytes;

// A seed to be written to disk: write_seeds puts `bytes` in a file called "seed-" plus `name`, so
// names must be unique within one list and usable as file names.
struct Seed {
    std::string name;
    qd5::Bytes bytes;
};

// Everything derives from `n`, so files with different numbers differ in hash, key, length and
// index. For n = 3 the key is 0x0306090C and the content is 24 + 8 * 3 = 48 bytes long.
FileRecipe small_file(std::uint32_t n) {
    return {.name_hash = 0xF0000000 + n,
            .key = 0x01020304 * n,
            .content = pattern_bytes(24 + 8 * n, n),
            .index = n};
}

ArchiveRecipe small_archive() {
    ArchiveRecipe recipe;
    // The two directories split the three files: the first takes files 0 and 1, the second file 2.
    // Adding a file below means changing a size here too.
    recipe.dirs = {{.name_hash = 0xD1D1D1D1, .size = 2, .offset = 0},
                   {.name_hash = 0xD2D2D2D2, .size = 1, .offset = 2, .record_hash = 0xEEEE0002}};
    recipe.files = {small_file(1), small_file(2), small_file(3)};
    return recipe;
}

// Works on its own copy, so the caller's archive stays whole. `size` must not exceed the length,
// since resize would then lengthen the bytes instead of cutting them.
qd5::Bytes cut(qd5::Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<Seed> index_seeds() {
    std::vector<Seed> seeds;
    seeds.push_back({"small", build_archive(small_archive()).bytes});
    seeds.push_back({"empty-index", build_archive({}).bytes});

    ArchiveRecipe cluttered = small_archive();
    // The factors 2 and 3 are the directory and file counts of small_archive and must follow it;
    // the sizes come to 32 and 41 bytes. The overlapping recipe below sets 16, which leaves
    // nothing for the entries.
    cluttered.dir_names_byte_size = 16 + 4 * 2 + 8;
    cluttered.file_names_byte_size = 16 + 4 * 3 + 13;
    cluttered.filler = 0x5A;
    cluttered.tail = text_bytes("tail");
    cluttered.gap = text_bytes("gap between header and index");
    cluttered.data_pos_copy_field = 7;
    cluttered.header_reserved = {1, 2, 3, 4};
    seeds.push_back({"cluttered", build_archive(cluttered).bytes});

    ArchiveRecipe overlapping = small_archive();
    overlapping.dir_names_byte_size = 16;
    seeds.push_back({"block-too-small", build_archive(overlapping).bytes});

    ArchiveRecipe hostile_count = small_archive();
    // The largest count a 32-bit field can hold, while the recipe has three files. A reader that
    // sizes or loops by this field before checking it against the index shows up here.
    hostile_count.file_amount_field = 0xFFFFFFFF;
    seeds.push_back({"hostile-count", build_archive(hostile_count).bytes});

    ArchiveRecipe wide = small_archive();
    // Needs more than 32 bits: a reader that kept only the low half would see a size of 5, and for
    // the offset set below, 3.
    wide.files[0].record_size = 0x1'0000'0005;
    // An empty slot stores nothing, so the far offset costs no bytes.
    wide.files[2].content = {};
    wide.files[2].offset = 0x2'0000'0003;
    seeds.push_back({"wide-fields", build_archive(wide).bytes});

    // The build result is kept whole because the cut is placed by its region_start: the archive
    // ends 40 bytes into the region.
    const auto whole = build_archive(small_archive());
    seeds.push_back({"cut-in-index", cut(whole.bytes, whole.region_start + 40)});
    return seeds;
}

// Slot i holds payload i with `room[i]` bytes to spare; negative room makes it too small.
ArchiveRecipe installable(const std::vector<qd5::Bytes>& payloads, std::vector<int> room) {
    // Entry 0 is small_file(1), so payload i sits at files[i + 1], and small_file(2) comes last.
    // The callers that edit single entries rely on these positions.
    ArchiveRecipe recipe;
    recipe.dirs = {{.name_hash = 0xD1D1D1D1, .size = 7, .offset = 0}};
    recipe.files.push_back(small_file(1));
    // `room` needs an entry for each payload and is not checked, so a payload added to the table
    // means a longer list at every call. The sum is signed to let room be negative: a payload of
    // 100 bytes with room -1 gets a slot of 99.
    for (std::size_t i = 0; i < payloads.size(); ++i) {
        recipe.files.push_back({.name_hash = qd5::PAYLOADS[i].name_hash,
                                .key = 0x9E3779B9 * static_cast<std::uint32_t>(i + 1),
                                .slot_size = static_cast<std::uint64_t>(
                                    static_cast<std::int64_t>(payloads[i].size()) + room[i]),
                                .index = static_cast<std::uint32_t>(10 + i)});
    }
    recipe.files.push_back(small_file(2));
    return recipe;
}

std::vector<Seed> install_seeds() {
    std::vector<qd5::Bytes> payloads;
    for (const qd5::Payload& row : qd5::PAYLOADS) {
        payloads.push_back(qd5::decode_payload(row.body));
    }
    // Covers an exact fit, a single spare byte and a larger gap.
    const std::vector<int> fitting = {0, 1, 64, 0};
    std::vector<Seed> seeds;
    seeds.push_back({"four-slots", build_archive(installable(payloads, fitting)).bytes});

    ArchiveRecipe two_missing = installable(payloads, fitting);
    // Entries 2 and 4 are payloads 1 and 3. Under other hashes they cannot be found by name, while
    // payloads 0 and 2 still can, so the installation is a partial one.
    two_missing.files[2].name_hash = 0xABCD0002;
    two_missing.files[4].name_hash = 0xABCD0004;
    seeds.push_back({"two-missing", build_archive(two_missing).bytes});

    // Only payload 2 is a byte short, yet install_patch gives up before its first write when the
    // plan is refused, so the other three are not written either.
    seeds.push_back({"slot-too-small", build_archive(installable(payloads, {0, 1, -1, 0})).bytes});

    ArchiveRecipe duplicate = installable(payloads, fitting);
    // The first payload's entry appears twice under one name hash; the new index below tells the
    // copy from the first. push_back may take an element of its own vector, even when it
    // reallocates.
    duplicate.files.push_back(duplicate.files[1]);
    duplicate.files.back().index = 99;
    seeds.push_back({"duplicate-name", build_archive(duplicate).bytes});

    // Last in the list, so no slot is laid out after its far offset.
    ArchiveRecipe past_end = installable(payloads, fitting);
    // Copied before the erase, which destroys this entry and moves small_file(2) into position 4.
    // The record then claims the full payload size at its far offset, though the slot itself has
    // no bytes.
    FileRecipe far = past_end.files[4];
    far.slot_size = 0;
    far.offset = 0x10000;
    far.record_size = payloads[3].size();
    past_end.files.erase(past_end.files.begin() + 4);
    past_end.files.push_back(far);
    seeds.push_back({"slot-past-end", build_archive(past_end).bytes});

    ArchiveRecipe cluttered = installable(payloads, fitting);
    cluttered.filler = 0xA5;
    // Six files here: four payloads between two small ones, which gives 16 + 24 + 4 = 44 bytes.
    cluttered.file_names_byte_size = 16 + 4 * 6 + 4;
    cluttered.gap = text_bytes("gap");
    cluttered.tail = text_bytes("tail");
    cluttered.data_pos_copy_field = 0;
    seeds.push_back({"cluttered", build_archive(cluttered).bytes});
    return seeds;
}

// The archive as an installation leaves it, and the backups it takes.
FolderInput installed(const qd5::Bytes& original) {
    // Must come first: backups left by an earlier call would be taken for this archive's own or
    // moved aside, and the seeds would depend on the order of the calls.
    qd5::fuzz::empty_folder(qd5::fuzz::scratch_folder());
    const std::filesystem::path archive = qd5::fuzz::scratch_folder() / qd5::archive_name;
    qd5::write_whole_file(archive, original);
    // An expected failure returns false without throwing. Going on would read backups that may not
    // exist, or make a seed of an unpatched archive.
    if (!qd5::install_patch(archive)) {
        throw std::runtime_error("a backup seed's archive was not installed");
    }
    return {qd5::read_whole_file(archive), qd5::read_whole_file(qd5::main_backups(archive).front),
            qd5::read_whole_file(qd5::main_backups(archive).slots)};
}

std::vector<Seed> backup_seeds() {
    std::vector<qd5::Bytes> payloads;
    for (const qd5::Payload& row : qd5::PAYLOADS) {
        payloads.push_back(qd5::decode_payload(row.body));
    }
    const qd5::Bytes original = build_archive(installable(payloads, {0, 1, 64, 0})).bytes;
    // Same payloads, but slots 0 and 3 are 3 and 5 bytes larger and the filler differs, so backups
    // of this archive do not fit the first one.
    ArchiveRecipe other_recipe = installable(payloads, {3, 1, 64, 5});
    other_recipe.filler = 0xA5;
    const qd5::Bytes other = build_archive(other_recipe).bytes;
    // The results are held in memory, so the later installation of `other` can empty the same
    // scratch folder without touching them.
    const FolderInput done = installed(original);

    std::vector<Seed> seeds;
    seeds.push_back({"installed", join_input(done)});
    // The original bytes beside the backups of their installation, as after a restore that kept
    // the backups.
    seeds.push_back({"restored", join_input({original, done.front_backup, done.slot_backup})});
    seeds.push_back({"front-only", join_input({done.archive, done.front_backup, std::nullopt})});
    const FolderInput foreign = installed(other);
    seeds.push_back(
        {"foreign-backups", join_input({done.archive, foreign.front_backup, foreign.slot_backup})});
    seeds.push_back({"no-backups", join_input({original, std::nullopt, std::nullopt})});
    return seeds;
}

// Nothing is deleted here, so a seed renamed in the code leaves its old file in the corpus.
void write_seeds(const std::filesystem::path& folder, const std::vector<Seed>& seeds) {
    std::filesystem::create_directories(folder);
    for (const Seed& seed : seeds) {
        qd5::write_whole_file(folder / ("seed-" + seed.name), seed.bytes);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_fuzz_seeds <corpus folder>\n";
        return 2;
    }
    try {
        const std::filesystem::path corpus = argv[1];
        // Each list is complete before its folder is created, but a failure in a later list leaves
        // the earlier folders written.
        write_seeds(corpus / "fuzz_index", index_seeds());
        write_seeds(corpus / "fuzz_install", install_seeds());
        write_seeds(corpus / "fuzz_backups", backup_seeds());
    } catch (const std::exception& error) {
        std::cerr << "make_fuzz_seeds: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
