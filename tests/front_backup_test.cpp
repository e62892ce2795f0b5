#include "patch/front_backup.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "base/bytes.h"
#include "os/file.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

// The reader takes the hash list this many names at a time, from its end.
constexpr std::size_t names_per_piece = (std::size_t{1} << 20) / 4;

// The front part of an archive of more names than three pieces hold, the names asked for at the
// edges and the middles of the pieces read after the first, is read back record for record as
// the builder laid it out: a piece placed at another offset than its own finds other records.
TEST(FrontBackup, FindsTheLastRecordOfEachNameInEveryPieceOfTheHashList) {
    const std::size_t names = 3 * names_per_piece + 1000;
    const std::size_t second_piece = names - 2 * names_per_piece;  // first name of the second read
    const struct {
        const char* name;
        std::uint32_t hash;
        std::optional<std::size_t> record;
    } asked[] = {
        {"the last name of the second piece read", 0x10000001, names - names_per_piece - 1},
        {"the first name of the second piece read", 0x10000002, second_piece},
        {"the last name of the third piece read", 0x10000003, second_piece - 1},
        {"amid the third piece read", 0x10000004, second_piece - names_per_piece / 2},
        {"amid the last piece read, the shortest", 0x10000005, 500},
        {"the first name", 0x10000006, 0},
        // Also on the last name of the fourth piece: the later record wins.
        {"on two names, the later in the second piece read", 0x10000007, second_piece + 5},
        {"on no name", 0x10000008, std::nullopt},
    };
    synthetic::ArchiveRecipe recipe;
    for (std::uint32_t i = 0; i < names; ++i) {
        recipe.files.push_back({0x70000000 + i, i * 7919, {}});
    }
    for (const auto& name : asked) {
        if (name.record) {
            recipe.files[*name.record].name_hash = name.hash;
        }
    }
    recipe.files[names - 3 * names_per_piece - 1].name_hash = 0x10000007;
    const synthetic::BuiltArchive built = synthetic::build_archive(recipe);

    test_support::TempDir dir;
    const auto path = dir.path() / "front";
    test_support::write_file(
        path, Bytes(built.bytes.begin(),
                    built.bytes.begin() + static_cast<std::ptrdiff_t>(built.data_pos)));
    std::vector<std::uint32_t> hashes;
    for (const auto& name : asked) {
        hashes.push_back(name.hash);
    }
    File front = File::open_for_reading(path);
    const BackupFront backup = read_backup_front(front, built.data_pos, hashes);
    ASSERT_EQ(backup.found.size(), std::size(asked));
    for (std::size_t i = 0; i < std::size(asked); ++i) {
        const std::optional<FoundEntry>& found = backup.found[i];
        ASSERT_EQ(found.has_value(), asked[i].record.has_value()) << asked[i].name;
        if (!found) {
            continue;
        }
        const std::size_t record = *asked[i].record;
        EXPECT_EQ(found->record, record) << asked[i].name;
        EXPECT_EQ(found->entry.name_hash, asked[i].hash) << asked[i].name;
        EXPECT_EQ(found->entry.key, recipe.files[record].key) << asked[i].name;
        EXPECT_EQ(found->entry.offset, built.files[record].offset) << asked[i].name;
    }
}

}  // namespace
}  // namespace qd5
