#include "patch/backups_beside.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::TempDir;
using test_support::write_file;

struct KeptCase {
    const char* name;
    std::vector<std::string> files;  // created beside the archive
    std::vector<int> kept;           // the kept pairs the look finds, by number
    int free;                        // the number it gives a move aside
};

class KeptNames : public testing::TestWithParam<KeptCase> {};

TEST_P(KeptNames, ListsEveryPairPresentAndMovesAsideToTheLowestFreeNumber) {
    const TempDir folder;
    const fs::path archive = folder.path() / "qd5_data_jp.bin";
    write_file(archive, test_support::text_bytes("archive"));
    for (const std::string& name : GetParam().files) {
        write_file(folder.path() / name, test_support::text_bytes(name));
    }
    std::vector<BackupPair> expected;
    for (const int number : GetParam().kept) {
        expected.push_back(kept_backups(archive, number));
    }
    const BackupsBeside beside = look_beside(archive);
    ASSERT_EQ(beside.kept.size(), expected.size());
    for (std::size_t i = 0; i < beside.kept.size(); ++i) {
        EXPECT_EQ(beside.kept[i].front.path, expected[i].front);
        EXPECT_EQ(beside.kept[i].slots.path, expected[i].slots);
    }
    EXPECT_EQ(beside.free_kept.front, kept_backups(archive, GetParam().free).front);
    EXPECT_EQ(beside.free_kept.slots, kept_backups(archive, GetParam().free).slots);
}

// The free number is the lowest gap, not one past the highest: with 1, 3, 9 and 10 taken it is 2.
// That case also creates its files out of order, and sorting by name would put ".old10" before
// ".old3". The pair without ".old" doesn't count as kept.
INSTANTIATE_TEST_SUITE_P(
    , KeptNames,
    testing::Values(
        KeptCase{"None", {"qd5_data_jp.bin.head_bak", "qd5_data_jp.bin.slots_bak"}, {}, 1},
        KeptCase{"OldMissingOld2Kept",
                 {"qd5_data_jp.bin.head_bak.old2", "qd5_data_jp.bin.slots_bak.old2"},
                 {2},
                 1},
        KeptCase{"InNumberOrderNotNameOrder",
                 {"qd5_data_jp.bin.slots_bak.old10", "qd5_data_jp.bin.head_bak.old9",
                  "qd5_data_jp.bin.slots_bak.old", "qd5_data_jp.bin.head_bak.old3"},
                 {1, 3, 9, 10},
                 2},
        // Half a pair still takes its number: a move aside never splits a pair over two numbers.
        KeptCase{"HalfAPairTakesItsNumber",
                 {"qd5_data_jp.bin.head_bak.old", "qd5_data_jp.bin.slots_bak.old2"},
                 {1, 2},
                 3},
        KeptCase{"OtherNamesIgnored",
                 {"other.bin.head_bak.old4", "qd5_data_jp.bin.head_bak.old1x",
                  "qd5_data_jp.bin.head_bak.oldest", "qd5_data_jp.bin.head_bak.old0",
                  "qd5_data_jp.bin.slots_bak.old.txt"},
                 {},
                 1}),
    [](const testing::TestParamInfo<KeptCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qd5
