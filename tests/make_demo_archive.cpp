// Writes a demo "qd5_data_jp.bin": the four entries the patch replaces hidden among a few
// hundred others, their slots roomier than the payloads, every byte scrambled as in the game.
//   make_demo_archive <folder>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <iostream>

#include "support/archive_builder.h"

namespace {

using qd5::test_support::ArchiveRecipe;
using qd5::test_support::FileRecipe;

constexpr std::uint32_t patched_hashes[] = {2049330660, 365555210, 2123255825, 1353760567};
constexpr std::uint32_t other_entries = 400;
constexpr std::uint64_t patched_slot_size = 48 * 1024;

// A fixed pseudo-random sequence, so every demo archive is the same.
std::uint32_t next_value(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

ArchiveRecipe demo_recipe() {
    std::uint32_t state = 0x5EED1234;
    ArchiveRecipe recipe;
    for (std::uint32_t i = 0; i < 12; ++i) {
        recipe.dirs.push_back({next_value(state), i * 40, i * 40});
    }
    for (std::uint32_t i = 0; i < other_entries; ++i) {
        const std::uint32_t size = 256 + next_value(state) % 8192;
        FileRecipe file;
        file.name_hash = next_value(state);
        file.key = next_value(state);
        file.content = qd5::test_support::pattern_bytes(size, file.name_hash);
        file.index = i;
        recipe.files.push_back(file);
        // The patched entries sit in the middle of the archive, as they would in the game.
        if (i % 97 == 50) {
            FileRecipe target;
            target.name_hash = patched_hashes[i / 97];
            target.key = next_value(state);
            target.content = qd5::test_support::pattern_bytes(patched_slot_size, target.key);
            target.index = i;
            recipe.files.push_back(target);
        }
    }
    recipe.tail = qd5::test_support::text_bytes("demo index tail");
    return recipe;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: make_demo_archive <folder>\n";
        return 2;
    }
    try {
        const std::filesystem::path archive = std::filesystem::path(argv[1]) / "qd5_data_jp.bin";
        const auto built = qd5::test_support::build_archive(demo_recipe());
        qd5::test_support::write_file(archive, built.bytes);
        std::cout << "wrote " << archive.string() << ": " << built.bytes.size() << " bytes, "
                  << built.files.size() << " entries, index region " << built.region_start << ".."
                  << built.region_end << "\n";
    } catch (const std::exception& error) {
        std::cerr << "make_demo_archive: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
