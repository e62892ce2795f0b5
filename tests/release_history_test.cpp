/*
 * Checks that the build's release history lists its payload bodies, and that known_content() finds
 * an archive entry's content in such a history. The known_content() tests share one path: a recipe
 * is built into archive bytes, written to a temporary folder and opened for reading, and an entry
 * from the opened index is looked up. One test keeps the archive and varies the history; the
 * parameterised one keeps the history and varies the archive.
 */
#include "patch/release_history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "archive/open_archive.h"
#include "archive_tool/archive_builder.h"
#include "patch/payloads.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

using synthetic::ArchiveRecipe;
using synthetic::FileRecipe;

// Rows are taken to run in the order of PAYLOADS: the tests pair body(1) with
// PAYLOADS[1].name_hash, so a different order would break the cases that expect recognition.
const Bytes& body(std::size_t row) {
    return payload_replacements()[row].content;
}

// This build is the first release: its history is its own four bodies.
TEST(ReleaseHistory, ListsThisBuildsBodiesAsTheFirstRelease) {
    const std::span<const ReleaseBody> history = release_history();
    // With the counts equal and a row found for each payload below, the history has no room for an
    // extra row, provided the payloads differ.
    ASSERT_EQ(history.size(), PAYLOADS.size());
    for (const Replacement& payload : payload_replacements()) {
        // Name, length and digest must match in the same row; a match spread over two rows does
        // not count.
        const auto row = std::ranges::find_if(history, [&](const ReleaseBody& r) {
            return r.name_hash == payload.name_hash && r.length == payload.content.size() &&
                   r.sha256 == sha256_of(payload.content);
        });
        ASSERT_NE(row, history.end()) << payload.name_hash;
        EXPECT_EQ(row->release, 1);
    }
}

// The rows given, not this build's: a body two releases list is the earlier one's; without a
// row for it, nothing.
TEST(KnownContentOfAHistory, IsTheEarliestReleaseListingIt) {
    ArchiveRecipe recipe;
    // A payload's name over 900 pattern bytes: the name alone must not be enough for the build's
    // own history to recognise the entry.
    recipe.files = {{PAYLOADS[0].name_hash, 0x0D15EA5E, test_support::pattern_bytes(900, 3)}};
    const test_support::TempDir folder;
    test_support::write_file(folder.path() / "archive.bin", synthetic::build_archive(recipe).bytes);
    std::optional<OpenArchive> archive =
        open_archive(folder.path() / "archive.bin", ArchiveAccess::read);
    ASSERT_TRUE(archive);
    const FileEntry entry = archive->index.file(0);
    const ReleaseBody first{4, entry.name_hash, 900,
                            sha256_of(test_support::pattern_bytes(900, 3))};
    ReleaseBody again = first;
    again.release = 7;
    const ReleaseBody history[] = {first, again};

    EXPECT_EQ(known_content(archive->file, archive->header(), entry, history)->release, 4);
    // Dropping the first row leaves only release 7, so the answer has to come from the span passed
    // in.
    EXPECT_EQ(known_content(archive->file, archive->header(), entry, std::span(history).subspan(1))
                  ->release,
              7);
    EXPECT_FALSE(known_content(archive->file, archive->header(), entry, {}));
    EXPECT_FALSE(known_content(archive->file, archive->header(), entry));
}

// Entry 1 of an archive between two others holds the content; the case changes the archive.
struct ContentCase {
    // Also becomes the test's name suffix, so it must be unique and made of characters GoogleTest
    // accepts in a name.
    const char* name;
    // Runs on the recipe before the archive is built, so the index is written from the changed
    // entry.
    std::function<void(FileRecipe& entry)> change;
    bool recognised = false;
    bool cut_inside_the_slot = false;  // the file ends one byte before the content would
    friend void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name; }
};

class KnownContent : public testing::TestWithParam<ContentCase> {};

TEST_P(KnownContent, IsTheWholeListedBodyOfTheRecordedSize) {
    ArchiveRecipe recipe;
    FileRecipe entry{PAYLOADS[1].name_hash, 0x5EED1234, body(1)};
    GetParam().change(entry);
    // The neighbours put the entry at index 1, which both built.files[1] and index.file(1) below
    // rely on.
    recipe.files = {{1001, 0x1111, test_support::pattern_bytes(300, 1)},
                    entry,
                    {1002, 0x2222, test_support::pattern_bytes(40, 2)}};
    const synthetic::BuiltArchive built = synthetic::build_archive(recipe);
    Bytes bytes = built.bytes;
    if (GetParam().cut_inside_the_slot) {
        // Content of 300 bytes at position 5000 would leave a file of 5299 bytes, one short of its
        // end at 5300. The archive must still open, as the header and index come before the cut.
        bytes.resize(
            static_cast<std::size_t>(built.files[1].content_pos + entry.content.size() - 1));
    }
    const test_support::TempDir folder;
    test_support::write_file(folder.path() / "archive.bin", bytes);

    std::optional<OpenArchive> archive =
        open_archive(folder.path() / "archive.bin", ArchiveAccess::read);
    ASSERT_TRUE(archive);
    const std::optional<ReleaseBody> known =
        known_content(archive->file, archive->header(), archive->index.file(1), release_history());
    ASSERT_EQ(known.has_value(), GetParam().recognised);
    if (known) {
        EXPECT_EQ(known->release, 1);
        EXPECT_EQ(known->name_hash, PAYLOADS[1].name_hash);
        EXPECT_EQ(known->length, body(1).size());
    }
}

// Only the first two cases are recognised; the others upset the recorded size, the bytes, the name
// or the file's length.
INSTANTIATE_TEST_SUITE_P(
    , KnownContent,
    testing::Values(
        ContentCase{"WholeBody", [](FileRecipe&) {}, true},
        // Room to spare after it is the slot's, not the content's.
        ContentCase{"InALargerSlot",
                    [](FileRecipe& e) {
                        e.slot_size = e.content.size() + 64;
                        // Keeps the recorded size at the body's own; left out, the larger slot's
                        // size is recorded, as in RecordedAsTheWholeSlot.
                        e.record_size = e.content.size();
                    },
                    true},
        // The index records the whole slot: what an installation leaves records the body's size.
        ContentCase{"RecordedAsTheWholeSlot",
                    [](FileRecipe& e) { e.slot_size = e.content.size() + 64; }, false},
        ContentCase{"RecordedSizeOneLonger", [](FileRecipe& e) { e.content.push_back(0); }, false},
        ContentCase{"RecordedSizeOneShorter", [](FileRecipe& e) { e.content.pop_back(); }, false},
        ContentCase{"LastByteChanged", [](FileRecipe& e) { e.content.back() ^= 0x01; }, false},
        ContentCase{"FirstByteChanged", [](FileRecipe& e) { e.content.front() ^= 0x80; }, false},
        ContentCase{"AnotherEntrysBody", [](FileRecipe& e) { e.content = body(0); }, false},
        ContentCase{"UnderAnotherName", [](FileRecipe& e) { e.name_hash = PAYLOADS[2].name_hash; },
                    false},
        // Nothing to recognise, and nothing thrown, where the file ends before the content would.
        ContentCase{"FileEndsInsideTheSlot", [](FileRecipe&) {}, false, true}),
    [](const testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qd5
