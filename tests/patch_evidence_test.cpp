// What an archive shows of installations when no pair of backups describes it, in the test
// process: every claim the programs make then stands on one of these findings.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_front.h"
#include "archive/header.h"
#include "archive/index_region.h"
#include "archive_tool/archive_builder.h"
#include "base/bytes.h"
#include "base/sha256.h"
#include "os/file.h"
#include "patch/backup_paths.h"
#include "patch/backups_beside.h"
#include "patch/patch_evidence.h"
#include "patch/payloads.h"
#include "patch/release_history.h"
#include "patch/replacement.h"
#include "patch/slot_backup.h"
#include "tests/support/releases.h"
#include "tests/support/restorable_archive.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::release2_replacements;
using test_support::write_file;

std::span<const Replacement> release1() {
    return payload_replacements();
}

// This build's history with the second release's bodies listed after it, as a later program
// knows them.
std::vector<ReleaseBody> two_releases() {
    std::vector<ReleaseBody> history(release_history().begin(), release_history().end());
    for (const Replacement& body : release2_replacements()) {
        history.push_back({2, body.name_hash, body.content.size(), sha256_of(body.content)});
    }
    return history;
}

// A game folder holding the restore tests' archive, and the backups a test puts beside it.
class Folder {
  public:
    Folder() : original_(synthetic::build_archive(test_support::restorable_recipe()).bytes) {
        write_file(archive_, original_);
        File file = File::open_for_reading(archive_);
        header_ = read_header(file);
        found_ =
            IndexView(ArchiveFront::read(file, header_).region()).find(name_hashes(release1()));
    }

    const fs::path& archive() const { return archive_; }
    const Bytes& original() const { return original_; }
    std::uint64_t slot_position(std::size_t row) const {
        return header_.data_pos + found_[row]->entry.offset;
    }

    // Writes the contents of `release`'s rows `rows` into their slots and their sizes into the
    // index, as an installation of them would.
    void install(std::span<const Replacement> release, std::vector<std::size_t> rows) {
        std::vector<Replacement> chosen;
        std::vector<std::optional<FoundEntry>> found;
        for (const std::size_t row : rows) {
            chosen.push_back(release[row]);
            found.push_back(found_[row]);
        }
        File file = File::open_existing(archive_);
        const ReplacementPlan plan = plan_replacements(header_, found, file.size(), chosen);
        for (const PlannedWrite& write : plan.writes) {
            file.write_at(write.position, write.stored);
        }
        write_header(file, header_);
        write_index(file, ArchiveFront::read(file, header_), written_sizes(plan));
    }

    // Gives each payload row's entry the size `size_of(its original size)`, nothing else.
    template <typename SizeOf>
    void resize_entries(SizeOf size_of) {
        std::vector<SizeChange> sizes;
        for (const std::optional<FoundEntry>& entry : found_) {
            sizes.push_back({entry->record, size_of(entry->entry.size)});
        }
        File file = File::open_existing(archive_);
        write_index(file, ArchiveFront::read(file, header_), sizes);
    }

    // The original's slot backup recording `written`, at `file`.
    void put_slot_backup(const fs::path& file, std::vector<SavedSlot> written) const {
        File archive = File::open_for_reading(archive_);
        SlotBackup slots = take_slot_backup(archive, slots_to_save(header_, found_, archive.size()),
                                            std::span(original_).first(header_.data_pos));
        slots.written = std::move(written);
        write_slot_backup(file, slots);
    }
    // The original's front part, at `file`.
    void put_front_backup(const fs::path& file) const {
        write_file(file, Bytes(original_.begin(),
                               original_.begin() + static_cast<std::ptrdiff_t>(header_.data_pos)));
    }

    PatchEvidence examine(std::span<const ReleaseBody> history = release_history()) const {
        File file = File::open_for_reading(archive_);
        const ArchiveFront front = ArchiveFront::read(file, read_header(file));
        return examine_archive(file, front, look_beside(archive_), release1(), history);
    }

  private:
    test_support::TempDir dir_;
    fs::path archive_ = dir_.path() / "game";
    Bytes original_;
    ArchiveHeader header_;
    std::vector<std::optional<FoundEntry>> found_;
};

// A game update may change the sizes of the entries we replace: beside its slot backup, a front
// part that differs from the archive's only there shows nothing. Without its slot backup it
// shows what an installation left, whatever contents it wrote; but only where it is the
// archive's front part with other sizes.
TEST(PatchEvidence, ALoneFrontBackupShowsChangedSizesOnlyWithoutItsSlotBackup) {
    enum class Front { none, original, damaged };
    const struct {
        const char* name;
        Front front_backup;
        bool slot_backup;
        bool sizes_changed;
        bool resized = true;
    } cases[] = {
        {"the front-part backup beside its slot backup", Front::original, true, false},
        {"the front-part backup alone", Front::original, false, true},
        {"the slot backup alone", Front::none, true, false},
        {"the front-part backup alone, the sizes as it has them", Front::original, false, false,
         false},
        {"a lone front-part backup of the front part's length that is none", Front::damaged, false,
         false},
    };
    for (const auto& c : cases) {
        Folder folder;
        const BackupPair pair = main_backups(folder.archive());
        if (c.front_backup != Front::none) {
            folder.put_front_backup(pair.front);
        }
        if (c.front_backup == Front::damaged) {
            Bytes front = read_file(pair.front);
            front[0] ^= 0xFF;
            write_file(pair.front, front);
        }
        if (c.slot_backup) {
            folder.put_slot_backup(pair.slots, {});
        }
        if (c.resized) {
            folder.resize_entries([](std::uint64_t size) { return size - 3; });
        }
        const PatchEvidence evidence = folder.examine();
        EXPECT_EQ(evidence.sizes_changed, c.sizes_changed) << c.name;
        EXPECT_EQ(evidence.shows_patch(), c.sizes_changed) << c.name;
        EXPECT_FALSE(evidence.recorded_size) << c.name;
    }
}

// Either file of any pair, the kept ones too, is a backup beside the archive: a restore that
// finds none says there is nothing to restore, one that finds any cannot tell.
TEST(PatchEvidence, EveryFileOfEveryPairIsABackupBeside) {
    const struct {
        const char* name;
        fs::path (*file)(const fs::path& archive);
    } files[] = {
        {"the front-part backup", [](const fs::path& a) { return main_backups(a).front; }},
        {"the slot backup", [](const fs::path& a) { return main_backups(a).slots; }},
        {"a kept front-part backup", [](const fs::path& a) { return kept_backups(a, 1).front; }},
        {"a kept slot backup", [](const fs::path& a) { return kept_backups(a, 1).slots; }},
        {"the second kept slot backup alone",
         [](const fs::path& a) { return kept_backups(a, 2).slots; }},
    };
    {
        Folder folder;
        EXPECT_FALSE(look_beside(folder.archive()).any());
    }
    for (const auto& file : files) {
        Folder folder;
        write_file(file.file(folder.archive()), test_support::text_bytes("backup"));
        EXPECT_TRUE(look_beside(folder.archive()).any()) << file.name;
    }
}

// Slots holding bodies of two releases name the newer, in whichever slots each lies: the
// installer's advice names the release whose programs can take it on.
TEST(PatchEvidence, NamesTheNewestReleaseTheSlotsHold) {
    struct Install {
        int release;
        std::vector<std::size_t> rows;
    };
    const struct {
        const char* name;
        std::vector<Install> installs;
        int release;
    } cases[] = {
        {"the first release", {{1, {0, 1, 2, 3}}}, 1},
        {"the second release", {{2, {0, 1, 2, 3}}}, 2},
        // Rows 2 and 3 carry the first release's bodies in the second too: the slots hold
        // bodies first carried by releases 1, 2, 1, 1 in both of these.
        {"the first release, then the second's body in row 1", {{1, {0, 1, 2, 3}}, {2, {1}}}, 2},
        {"the second release, then the first's body in row 0", {{2, {0, 1, 2, 3}}, {1, {0}}}, 2},
    };
    const std::vector<ReleaseBody> history = two_releases();
    for (const auto& c : cases) {
        Folder folder;
        for (const Install& install : c.installs) {
            folder.install(test_support::replacements_of_release(install.release), install.rows);
        }
        const PatchEvidence evidence = folder.examine(history);
        ASSERT_TRUE(evidence.release) << c.name;
        EXPECT_EQ(*evidence.release, c.release) << c.name;
    }
}

// A content no release lists, recorded only by a slot backup beside the archive, main or kept,
// is ours where the archive holds it whole.
TEST(PatchEvidence, ContentsRecordedByAnySlotBackupBeside) {
    const struct {
        const char* name;
        int kept;  // 0: the main slot backup
        bool recorded;
    } cases[] = {
        {"the main slot backup", 0, true},
        {"the kept slot backup", 1, true},
        {"the second kept slot backup, the first missing", 2, true},
        {"no slot backup", -1, false},
    };
    for (const auto& c : cases) {
        Folder folder;
        const SavedSlot content{release1()[2].name_hash, folder.slot_position(2),
                                test_support::pattern_bytes(40, 9)};
        {
            File archive = File::open_existing(folder.archive());
            archive.write_at(content.position, content.bytes);
        }
        ASSERT_FALSE(folder.examine().recorded_content) << c.name << ": nothing recorded yet";
        if (c.kept >= 0) {
            folder.put_slot_backup(c.kept ? kept_backups(folder.archive(), c.kept).slots
                                          : main_backups(folder.archive()).slots,
                                   std::vector{content});
        }
        EXPECT_EQ(folder.examine().recorded_content, c.recorded) << c.name;
    }
}

// An installation cut off before its index leaves its bodies at the start of their slots under
// the game's sizes: a body any release listed is ours there, one no backup beside records too.
TEST(PatchEvidence, ListedBodiesAtTheStartOfTheirSlotsUnderTheGameSizes) {
    Folder folder;
    {
        File archive = File::open_existing(folder.archive());
        const ReplacementPlan plan =
            plan_replacements(read_header(archive),
                              IndexView(ArchiveFront::read(archive, read_header(archive)).region())
                                  .find(name_hashes(release2_replacements())),
                              archive.size(), release2_replacements());
        archive.write_at(plan.writes[0].position, plan.writes[0].stored);
    }
    EXPECT_FALSE(folder.examine().shows_patch()) << "a body this release never listed";
    const PatchEvidence evidence = folder.examine(two_releases());
    EXPECT_TRUE(evidence.recorded_content);
    EXPECT_FALSE(evidence.release) << "the size is the game's";
    EXPECT_TRUE(evidence.shows_patch());
}

// What a slot backup of another archive recorded may lie past this one's end: it shows nothing,
// and looking for it fails nothing.
TEST(PatchEvidence, RecordedContentsOutsideTheArchiveShowNothing) {
    Folder folder;
    const std::uint64_t end = folder.original().size();
    const std::uint32_t hash = release1()[3].name_hash;
    const struct {
        const char* name;
        std::vector<SavedSlot> written;
    } cases[] = {
        {"a content past the end", std::vector<SavedSlot>{{hash, end + 1, Bytes{1}}}},
        {"a content across the end",
         std::vector<SavedSlot>{{hash, end - 1, Bytes{folder.original().back(), 0}}}},
        {"an empty content", std::vector<SavedSlot>{{hash, end - 2, {}}}},
    };
    for (const auto& c : cases) {
        folder.put_slot_backup(kept_backups(folder.archive(), 1).slots, c.written);
        const PatchEvidence evidence = folder.examine();
        EXPECT_FALSE(evidence.recorded_content) << c.name;
        EXPECT_FALSE(evidence.shows_patch()) << c.name;
        fs::remove(kept_backups(folder.archive(), 1).slots);
    }
}

}  // namespace
}  // namespace qd5
