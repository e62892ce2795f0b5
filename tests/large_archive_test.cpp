// An archive past 8 GiB, sparse on disk, installed by the shipped program: the front part is
// the largest accepted, its index region ending at max_front_size; the slots lie beyond 2^32,
// one beyond 2^33. Positions cut to 32 bits anywhere would land bytes in the wrong place.
// Only the ranges that matter are read back, never the whole file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_front.h"
#include "archive/crypt.h"
#include "archive_tool/archive_builder.h"
#include "os/file.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "tests/support/backup_names.h"
#include "tests/support/fault_runs.h"
#include "tests/support/file_conditions.h"
#include "tests/support/player_text.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using synthetic::ArchiveRecipe;
using synthetic::BuiltArchive;
using synthetic::FileRecipe;
using test_support::pattern_bytes;

constexpr std::uint64_t gib = std::uint64_t{1} << 30;
constexpr std::uint32_t index_key = 612574353;  // spelled out: a second opinion on header.h

struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t key = 0;
    std::uint64_t offset = 0;  // from data_pos
    Bytes content;             // plain, the whole slot
    Bytes payload;             // empty: not a payload entry
};

// Slots at offsets that put them past 4 GiB, one past 8 GiB; the last one ends the file.
std::vector<Slot> large_slots() {
    std::vector<Slot> slots;
    slots.push_back({7001, 0xA1A1A1A1, 0, pattern_bytes(4096, 1), {}});
    const std::uint64_t offsets[] = {4096 + 13, 4 * gib - 5, 7 * gib + 77, 8 * gib + 12345};
    std::uint32_t key = 0x600D0001;
    for (std::size_t i = 0; i < std::size(PAYLOADS); ++i) {
        Bytes payload = decode_payload(PAYLOADS[i].body);
        slots.push_back({PAYLOADS[i].name_hash, key++, offsets[i],
                         pattern_bytes(payload.size() + 100 * (i + 1), key), std::move(payload)});
    }
    return slots;
}

// The plain index region from the builder, with record sizes either as stored or installed.
BuiltArchive region_for(const std::vector<Slot>& slots, bool installed) {
    ArchiveRecipe recipe;
    recipe.dirs = {{0xD0000001, 5, 0, {}}};
    for (const Slot& slot : slots) {
        FileRecipe file;
        file.name_hash = slot.hash;
        file.key = slot.key;
        file.offset = slot.offset;
        file.record_size =
            installed && !slot.payload.empty() ? slot.payload.size() : slot.content.size();
        file.index = slot.hash % 100;
        recipe.files.push_back(file);
    }
    recipe.file_names_byte_size = static_cast<std::uint32_t>(16 + 4 * slots.size() + 8);
    recipe.filler = installed ? 0 : 0x77;
    recipe.tail = pattern_bytes(40, 2);
    return build_archive(recipe);
}

struct Placement {
    std::uint32_t dir_names_pos = 0;
    std::uint32_t file_names_pos = 0;
    std::uint64_t data_pos = 0;
};

Bytes stored_header(const Placement& at, std::uint64_t data_pos_copy, std::uint8_t reserved) {
    Bytes plain = test_support::text_bytes("bin.");
    append_u32_le(plain, at.dir_names_pos);
    append_u32_le(plain, at.file_names_pos);
    append_u64_le(plain, at.data_pos);
    append_u64_le(plain, data_pos_copy);
    plain.insert(plain.end(), 4, reserved);
    return crypt_native(plain, index_key, 0);
}

Bytes read_range(File& file, std::uint64_t position, std::uint64_t size) {
    Bytes bytes(static_cast<std::size_t>(size));
    file.read_at(position, bytes);
    return bytes;
}

class LargeArchive : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(test_support::installer_program()));
        const fs::space_info space = fs::space(temp.path());
        if (space.available < 2 * gib) {
            GTEST_SKIP() << "less than 2 GiB free for the sparse archive and its backup";
        }
        const BuiltArchive region = region_for(slots, false);
        at.data_pos = max_front_size;
        at.dir_names_pos = static_cast<std::uint32_t>(at.data_pos - region.plain_region.size());
        at.file_names_pos = at.dir_names_pos + static_cast<std::uint32_t>(region.layout.file_block);

        test_support::create_sparse_file(archive());
        File file = File::open_existing(archive());
        file.write_at(0, stored_header(at, 12345, 0xEE));
        file.write_at(at.dir_names_pos,
                      crypt_native(region.plain_region, index_key, at.dir_names_pos));
        for (const Slot& slot : slots) {
            file.write_at(at.data_pos + slot.offset, crypt_native(slot.content, slot.key, 0));
        }
        original_size = file.size();
        ASSERT_GT(original_size, 8 * gib);
    }

    fs::path archive() const { return temp.path() / "qd5_data_jp.bin"; }

    const std::vector<Slot> slots = large_slots();
    test_support::TempDir temp;
    Placement at;
    std::uint64_t original_size = 0;
};

TEST_F(LargeArchive, IsInstalledAtItsTruePositions) {
    const test_support::ProgramRun run =
        test_support::run_program(test_support::installer_program(), temp.path(), "\n");
    EXPECT_EQ(run.exit_status, 0);
    ASSERT_TRUE(test_support::says(run, test_support::installed())) << run.output << run.errors;

    File file = File::open_existing(archive());
    EXPECT_EQ(file.size(), original_size);
    EXPECT_EQ(read_range(file, 0, 32), stored_header(at, at.data_pos, 0));

    const Bytes expected_region = region_for(slots, true).plain_region;
    EXPECT_EQ(crypt_native(read_range(file, at.dir_names_pos, expected_region.size()), index_key,
                           at.dir_names_pos),
              expected_region);

    for (const Slot& slot : slots) {
        SCOPED_TRACE("slot of " + std::to_string(slot.hash) + " at data offset " +
                     std::to_string(slot.offset));
        const std::uint64_t start = at.data_pos + slot.offset;
        Bytes expected = slot.content;
        std::copy(slot.payload.begin(), slot.payload.end(), expected.begin());
        EXPECT_EQ(crypt_native(read_range(file, start, expected.size()), slot.key, 0), expected);
        // The byte before each slot is sparse zero or the end of its neighbour, never touched.
        if (slot.offset > 4096) {
            EXPECT_EQ(read_range(file, start - 1, 1), Bytes{0});
        }
    }

    // The front part's backup holds the first data_pos bytes as they were stored.
    File backup = File::open_existing(temp.path() / test_support::backup_names().front);
    EXPECT_EQ(backup.size(), at.data_pos);
    EXPECT_EQ(read_range(backup, 0, 32), stored_header(at, 12345, 0xEE));
    EXPECT_EQ(crypt_native(read_range(backup, at.dir_names_pos, at.data_pos - at.dir_names_pos),
                           index_key, at.dir_names_pos),
              region_for(slots, false).plain_region);
}

}  // namespace
}  // namespace qd5
