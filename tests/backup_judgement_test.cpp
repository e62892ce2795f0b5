// The judgement "does this pair of backups describe the archive?", in the test process: archives
// that installations, upgrades, downgrades and restores leave when cut off at any byte of the
// front part are described by their pair; archives changed by anyone else are refused with the
// fault and the position the change shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "archive/archive_front.h"
#include "archive/header.h"
#include "archive/index_region.h"
#include "archive_tool/archive_builder.h"
#include "base/bytes.h"
#include "os/file.h"
#include "patch/backup_judgement.h"
#include "patch/backup_paths.h"
#include "patch/backups_beside.h"
#include "patch/installed.h"
#include "patch/payloads.h"
#include "patch/release_history.h"
#include "patch/replacement.h"
#include "patch/slot_backup.h"
#include "tests/support/first_format_backup.h"
#include "tests/support/releases.h"
#include "tests/support/restorable_archive.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::release2_replacements;
using test_support::TempDir;
using test_support::write_file;

constexpr std::uint64_t compare_piece = std::uint64_t{1} << 16;
constexpr std::uint64_t read_piece = std::uint64_t{1} << 20;

std::span<const Replacement> release1() {
    return payload_replacements();
}

// The restore tests' archive behind enough other entries that its front part spans more than one
// read of the judgement, with the first payload row's size field across a compare piece's end.
synthetic::ArchiveRecipe large_recipe() {
    synthetic::ArchiveRecipe recipe = test_support::restorable_recipe();
    constexpr std::size_t others = 36000;
    std::vector<synthetic::FileRecipe> files;
    for (std::size_t i = 0; i < others; ++i) {
        files.push_back({static_cast<std::uint32_t>(500000 + i), 0, {}});
    }
    // Records follow each other 32 bytes apart, the size field at 12 in each; records are laid
    // out whatever their order, so the first build finds the record to put the row on.
    const synthetic::BuiltArchive probe = [&] {
        synthetic::ArchiveRecipe all = recipe;
        all.files.insert(all.files.begin(), files.begin(), files.end());
        return synthetic::build_archive(all);
    }();
    std::size_t straddling = 0;
    for (std::size_t record = 0; record < others; ++record) {
        const std::uint64_t field =
            probe.region_start + probe.layout.file_records + 32 * record + 12;
        if (field / compare_piece != (field + 7) / compare_piece && field > read_piece) {
            straddling = record;
            break;
        }
    }
    files.insert(files.begin() + static_cast<std::ptrdiff_t>(straddling), recipe.files[1]);
    recipe.files.erase(recipe.files.begin() + 1);
    recipe.files.insert(recipe.files.begin(), files.begin(), files.end());
    return recipe;
}

// A game folder's archive in the states the programs leave, worked out with the libraries'
// own steps in the installer's order; `original` is what the game shipped.
class Game {
  public:
    explicit Game(Bytes original) : original_(std::move(original)), path_(dir_.path() / "game") {
        write_file(path_, original_);
        File file = File::open_existing(path_);
        header_ = read_header(file);
        const ArchiveFront front = ArchiveFront::read(file, header_);
        found_ = IndexView(front.region()).find(name_hashes(release1()));
    }

    const Bytes& original() const { return original_; }
    std::uint64_t front_length() const { return header_.data_pos; }

    // `archive` with `release` installed over it, slots sized by the original index.
    Bytes install(const Bytes& archive, std::span<const Replacement> release) {
        put(archive);
        {
            File file = File::open_existing(path_);
            const ReplacementPlan plan = plan_for(release);
            for (const PlannedWrite& write : plan.writes) {
                file.write_at(write.position, write.stored);
            }
            write_header(file, header_);
            write_index(file, ArchiveFront::read(file, header_), written_sizes(plan));
        }
        return read_file(path_);
    }

    // The pair the first installation takes, having recorded every release in `installed`.
    BackupPair pair(std::initializer_list<std::span<const Replacement>> installed,
                    const std::string& name = "pair") {
        put(original_);
        File file = File::open_existing(path_);
        const auto front = std::span(original_).first(static_cast<std::size_t>(front_length()));
        SlotBackup slots =
            take_slot_backup(file, slots_to_save(header_, found_, file.size()), front);
        for (std::span<const Replacement> release : installed) {
            for (SavedSlot& content : contents_of(plan_for(release))) {
                slots.written->push_back(std::move(content));
            }
        }
        const BackupPair made{dir_.path() / (name + ".head_bak"),
                              dir_.path() / (name + ".slots_bak")};
        write_file(made.front, front);
        write_slot_backup(made.slots, slots);
        return made;
    }

    BackupJudgement judge(const Bytes& archive, const BackupPair& pair) {
        put(archive);
        File file = File::open_existing(path_);
        return judge_backups(file, look_at_pair(pair), release1(), release_history());
    }

    // The slot of payload row `row` in the archive.
    std::uint64_t slot_position(std::size_t row) const {
        return header_.data_pos + found_[row]->entry.offset;
    }
    // Where the size field of payload row `row` lies.
    std::uint64_t size_field(std::size_t row) const {
        File file = File::open_for_reading(path_);
        const ArchiveFront front = ArchiveFront::read(file, header_);
        return header_.dir_names_pos +
               size_field_offset(IndexView(front.region()).layout(), found_[row]->record);
    }

  private:
    // Written over the file in place where the size allows: a whole-file write flushes, and a
    // table of cuts writes many archives.
    void put(const Bytes& archive) {
        if (fs::file_size(path_) != archive.size()) {
            write_file(path_, archive);
            return;
        }
        File file = File::open_existing(path_);
        file.write_at(0, archive);
    }

    ReplacementPlan plan_for(std::span<const Replacement> release) {
        File file = File::open_for_reading(path_);
        return plan_replacements(header_, found_, file.size(), release);
    }

    Bytes original_;
    TempDir dir_;
    fs::path path_;
    ArchiveHeader header_;
    std::vector<std::optional<FoundEntry>> found_;
};

Game& large_game() {
    static Game game(synthetic::build_archive(large_recipe()).bytes);
    return game;
}

// `data`'s data region, `head`'s front part up to `cut` and `tail`'s after it.
Bytes cut_archive(const Bytes& data, const Bytes& head, const Bytes& tail, std::uint64_t cut,
                  std::uint64_t front_length) {
    Bytes archive = data;
    std::copy(head.begin(), head.begin() + static_cast<std::ptrdiff_t>(cut), archive.begin());
    std::copy(tail.begin() + static_cast<std::ptrdiff_t>(cut),
              tail.begin() + static_cast<std::ptrdiff_t>(front_length),
              archive.begin() + static_cast<std::ptrdiff_t>(cut));
    return archive;
}

// Every byte of the header, each piece end of the judgement's reads and one byte either side,
// each byte of the payload rows' size fields, and a spread of others.
std::set<std::uint64_t> cut_positions(const Game& game) {
    std::set<std::uint64_t> cuts;
    const std::uint64_t end = game.front_length();
    for (std::uint64_t at = 0; at <= header_size; ++at) {
        cuts.insert(at);
    }
    for (const std::uint64_t piece : {compare_piece, read_piece}) {
        for (std::uint64_t at = piece; at < end; at += piece) {
            cuts.insert({at - 1, at, at + 1});
        }
    }
    for (std::size_t row = 0; row < release1().size(); ++row) {
        const std::uint64_t field = game.size_field(row);
        for (std::uint64_t at = field - 1; at <= field + 8; ++at) {
            cuts.insert(at);
        }
    }
    for (std::uint64_t at = 33; at < end; at = at * 7 / 4 + 13) {
        cuts.insert(at);
    }
    cuts.insert(end);
    return cuts;
}

// A sequence of writes from one state of the archive to the next, and the pair beside it.
struct WriteSequence {
    std::string name;
    Bytes from;
    Bytes to;
    BackupPair pair;
    // A restore flushes the header before it writes the index behind it: no cut keeps a later
    // front write without the header's.
    bool header_flushed_first = false;
};

std::vector<WriteSequence> write_sequences(Game& game) {
    const Bytes& original = game.original();
    const Bytes first = game.install(original, release1());
    const Bytes second = game.install(first, release2_replacements());
    const Bytes downgraded = game.install(second, release1());
    const BackupPair one = game.pair({release1()}, "one");
    const BackupPair both = game.pair({release1(), release2_replacements()}, "both");
    // A friend's pair of the second release: the first release's bodies only listed.
    const BackupPair friends = game.pair({release2_replacements()}, "friends");
    return {
        {"first installation", original, first, one},
        {"first installation beside a friend's pair of the second release", original, first,
         friends},
        {"restore beside a friend's pair of the second release", first, original, friends, true},
        {"second release over the first", first, second, both},
        {"downgrade to the first release", second, downgraded, both},
        {"restore", second, original, both, true},
    };
}

TEST(BackupJudgement, DescribesEveryCutOfEveryWriteSequence) {
    Game& game = large_game();
    ASSERT_GT(game.front_length(), read_piece + 2);
    const std::set<std::uint64_t> cuts = cut_positions(game);
    int tried = 0;
    for (const WriteSequence& sequence : write_sequences(game)) {
        for (const std::uint64_t cut : cuts) {
            // The slots are written first; what lies in the front part depends on which of its
            // writes a cut or a power cut kept.
            for (const bool later_first : {true, false}) {
                if (!later_first && sequence.header_flushed_first && cut < game.front_length()) {
                    continue;
                }
                const Bytes& head = later_first ? sequence.to : sequence.from;
                const Bytes& tail = later_first ? sequence.from : sequence.to;
                const Bytes mixed = cut_archive(sequence.to, head, tail, cut, game.front_length());
                const BackupJudgement judgement = game.judge(mixed, sequence.pair);
                ++tried;
                ASSERT_FALSE(judgement.problem)
                    << sequence.name << ", cut at " << cut
                    << (later_first ? " (new before old)" : " (old before new)") << ": "
                    << judgement.problem->detail;
                EXPECT_EQ(judgement.archive_is_original, mixed == game.original())
                    << sequence.name << ", cut at " << cut;
            }
        }
    }
    std::cout << "cuts judged: " << tried << "\n";
}

// ---- Foreign changes ---------------------------------------------------------------------------

// The first position from `from` on where the two archives differ.
std::uint64_t first_difference(const Bytes& a, const Bytes& b, std::uint64_t from) {
    while (from < a.size() && a[from] == b[from]) {
        ++from;
    }
    return from;
}

void put_u64(Bytes& bytes, std::uint64_t position, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        bytes[static_cast<std::size_t>(position) + i] = static_cast<std::uint8_t>(value >> 8 * i);
    }
}

// An archive no installation or restore leaves, and what the judgement must find in it.
struct ForeignArchive {
    Bytes archive;
    BackupFault fault;
    std::uint64_t position = 0;
    std::uint32_t name_hash = 0;
};

struct ForeignChange {
    const char* name;
    // From the original and the archive the first installation left.
    std::function<ForeignArchive(const Game&, const Bytes& original, const Bytes& installed)> make;
};

const std::vector<ForeignChange>& foreign_changes() {
    static const std::vector<ForeignChange> changes = {
        {"a byte of the header's index position",
         [](const Game&, const Bytes&, const Bytes& installed) {
             Bytes archive = installed;
             archive[5] ^= 0x40;
             return ForeignArchive{archive, BackupFault::archive_differs, 5};
         }},
        {"a byte of a record's key",
         [](const Game& game, const Bytes&, const Bytes& installed) {
             Bytes archive = installed;
             const std::uint64_t key = game.size_field(3) - 4;
             archive[key] ^= 0x40;
             return ForeignArchive{archive, BackupFault::archive_differs, key};
         }},
        {"a byte inside a slot",
         [](const Game& game, const Bytes& original, const Bytes& installed) {
             Bytes archive = installed;
             const std::uint64_t at = game.slot_position(1) + 100;
             archive[at] = static_cast<std::uint8_t>(~installed[at]);
             EXPECT_NE(archive[at], original[at]);
             return ForeignArchive{archive, BackupFault::archive_differs, at,
                                   release1()[1].name_hash};
         }},
        {"a size nobody recorded",
         [](const Game& game, const Bytes& original, const Bytes& installed) {
             Bytes archive = installed;
             const std::uint64_t field = game.size_field(2);
             put_u64(archive, field, 0x0707070707);
             EXPECT_NE(original[field], 0x07);
             return ForeignArchive{archive, BackupFault::archive_differs, field};
         }},
        {"original, installed, original again",
         [](const Game& game, const Bytes& original, const Bytes& installed) {
             const std::uint64_t back = game.size_field(1) + 8;
             const Bytes archive =
                 cut_archive(installed, original,
                             cut_archive(installed, installed, original, back, game.front_length()),
                             header_size, game.front_length());
             return ForeignArchive{archive, BackupFault::front_mixed,
                                   first_difference(original, installed, back)};
         }},
        {"installed, original, installed again",
         [](const Game& game, const Bytes& original, const Bytes& installed) {
             const std::uint64_t back = game.size_field(0);
             const Bytes archive =
                 cut_archive(installed, installed,
                             cut_archive(installed, original, installed, back, game.front_length()),
                             header_size + 1, game.front_length());
             return ForeignArchive{archive, BackupFault::front_mixed,
                                   first_difference(original, installed, back)};
         }},
        {"one original byte amid the installed ones",
         [](const Game& game, const Bytes& original, const Bytes& installed) {
             const std::uint64_t lone =
                 first_difference(original, installed, game.size_field(1) + 8);
             Bytes archive = installed;
             archive[lone] = original[lone];
             return ForeignArchive{archive, BackupFault::front_mixed,
                                   first_difference(original, installed, lone + 1)};
         }},
        // An installation writes every slot before its header, a restore every slot before the
        // front part from its start.
        {"an installed header over the original index and slots",
         [](const Game& game, const Bytes& original, const Bytes& installed) {
             const Bytes archive =
                 cut_archive(original, installed, original, header_size, game.front_length());
             return ForeignArchive{archive, BackupFault::front_mixed,
                                   first_difference(original, installed, 0)};
         }},
        {"the archive shorter than the backed-up front part",
         [](const Game& game, const Bytes& original, const Bytes&) {
             const Bytes archive(original.begin(), original.begin() + static_cast<std::ptrdiff_t>(
                                                                          game.front_length() - 1));
             return ForeignArchive{archive, BackupFault::archive_too_short,
                                   game.front_length() - 1};
         }},
        {"a recorded content in another entry's slot",
         [](const Game& game, const Bytes& original, const Bytes& installed) {
             Bytes archive = installed;
             const std::uint64_t from = game.slot_position(3);
             const std::uint64_t to = game.slot_position(2);
             const std::size_t length = release1()[3].content.size();
             std::copy_n(installed.begin() + static_cast<std::ptrdiff_t>(from), length,
                         archive.begin() + static_cast<std::ptrdiff_t>(to));
             std::uint64_t foreign = to;
             while (archive[foreign] == original[foreign] ||
                    archive[foreign] == installed[foreign]) {
                 ++foreign;
             }
             return ForeignArchive{archive, BackupFault::archive_differs, foreign,
                                   release1()[2].name_hash};
         }},
    };
    return changes;
}

TEST(BackupJudgement, RefusesEveryForeignChangeWithItsFaultAndPosition) {
    Game& game = large_game();
    const Bytes installed = game.install(game.original(), release1());
    const BackupPair pair = game.pair({release1()});
    int refused = 0;
    for (const ForeignChange& change : foreign_changes()) {
        const ForeignArchive foreign = change.make(game, game.original(), installed);
        const BackupJudgement judgement = game.judge(foreign.archive, pair);
        ASSERT_TRUE(judgement.problem) << change.name;
        EXPECT_EQ(judgement.problem->fault, foreign.fault)
            << change.name << ": " << judgement.problem->detail;
        EXPECT_EQ(judgement.problem->position, foreign.position) << change.name;
        EXPECT_EQ(judgement.problem->name_hash, foreign.name_hash) << change.name;
        refused += judgement.problem->fault == foreign.fault;
    }
    std::cout << "foreign changes refused with their fault: " << refused << " of "
              << foreign_changes().size() << "\n";
}

// A friend's pair of the second release beside the first release's contents: the listed bodies
// describe the slots from their start only, and what follows them, and the sizes, are judged by
// the rules as ever.
TEST(BackupJudgement, ListedBodiesOfAnotherReleaseAndNothingElse) {
    Game& game = large_game();
    const Bytes installed = game.install(game.original(), release1());
    const BackupPair friends = game.pair({release2_replacements()}, "a friend's");

    const BackupJudgement described = game.judge(installed, friends);
    ASSERT_FALSE(described.problem) << described.problem->detail;
    // The second release carries the last two bodies unchanged: its pair records those.
    std::vector<std::uint32_t> unrecorded;
    for (const SavedSlot& content : described.unrecorded) {
        unrecorded.push_back(content.name_hash);
    }
    EXPECT_EQ(unrecorded,
              (std::vector<std::uint32_t>{release1()[0].name_hash, release1()[1].name_hash}));

    const std::uint32_t hash = release1()[0].name_hash;
    const std::uint64_t slot = game.slot_position(0);
    const std::uint64_t length = release1()[0].content.size();
    const auto changed_at = [&](std::uint64_t at) {
        Bytes archive = installed;
        archive[at] ^= 0x40;
        return archive;
    };
    // A body no longer whole is not known: the slot's first byte neither the original's nor the
    // second release's is foreign.
    const Bytes second = game.install(game.original(), release2_replacements());
    const auto first_unrecorded = [&](const Bytes& archive) {
        std::uint64_t at = slot;
        while (archive[at] == game.original()[at] || archive[at] == second[at]) {
            ++at;
        }
        return at;
    };
    const Bytes body_changed = changed_at(slot + length / 2);
    Bytes resized = installed;
    put_u64(resized, game.size_field(0), length + 1);
    const struct {
        const char* name;
        Bytes archive;
        std::uint64_t position;
        std::uint32_t name_hash;
    } foreign[] = {
        {"a byte of the listed body", body_changed, first_unrecorded(body_changed), hash},
        {"the byte after the listed body", changed_at(slot + length), slot + length, hash},
        {"a size one more than the listed body's", resized, game.size_field(0), 0},
    };
    for (const auto& change : foreign) {
        const BackupJudgement judgement = game.judge(change.archive, friends);
        ASSERT_TRUE(judgement.problem) << change.name;
        EXPECT_EQ(judgement.problem->fault, BackupFault::archive_differs)
            << change.name << ": " << judgement.problem->detail;
        EXPECT_EQ(judgement.problem->position, change.position) << change.name;
        EXPECT_EQ(judgement.problem->name_hash, change.name_hash) << change.name;
    }
}

// Backups of another game version: its index differs from this archive's from its first
// difference on, and its front part is no partner of this archive's slot backup.
TEST(BackupJudgement, RefusesAPairOfAnotherArchive) {
    synthetic::ArchiveRecipe recipe = test_support::restorable_recipe();
    Game game(synthetic::build_archive(recipe).bytes);
    recipe.files[0].content.resize(recipe.files[0].content.size() + 16, 0x11);
    Game update(synthetic::build_archive(recipe).bytes);
    const BackupPair ours = game.pair({release1()}, "ours");
    const BackupPair theirs = update.pair({release1()}, "theirs");

    const BackupJudgement other = game.judge(game.original(), theirs);
    ASSERT_TRUE(other.problem);
    EXPECT_EQ(other.problem->fault, BackupFault::archive_differs) << other.problem->detail;
    EXPECT_EQ(other.problem->position, first_difference(game.original(), update.original(), 0));

    const BackupJudgement apart = game.judge(game.original(), {theirs.front, ours.slots});
    ASSERT_TRUE(apart.problem);
    EXPECT_EQ(apart.problem->fault, BackupFault::damaged_or_apart) << apart.problem->detail;
    EXPECT_EQ(apart.problem->file, theirs.front);
    EXPECT_EQ(apart.problem->partner, ours.slots);
}

// A slot backup whose records, every CRC valid, name one slot too few or one too many: the
// refusal names the slot the archive has and the backup lacks, or the other way round.
TEST(BackupJudgement, NamesTheSlotAMiscountedSlotBackupLacksOrAdds) {
    synthetic::ArchiveRecipe recipe = test_support::restorable_recipe();
    Game game(synthetic::build_archive(recipe).bytes);
    const std::uint32_t extra = recipe.files.back().name_hash;
    const struct {
        const char* name;
        std::function<void(std::vector<SavedSlot>&)> miscount;
        std::uint32_t name_hash;
    } cases[] = {
        {"the last slot dropped", [](std::vector<SavedSlot>& slots) { slots.pop_back(); },
         release1().back().name_hash},
        {"a slot of another entry added",
         [&](std::vector<SavedSlot>& slots) {
             slots.push_back({extra, game.slot_position(3) + 4096, Bytes(16, 0x2A)});
         },
         extra},
    };
    int pairs = 0;
    for (const auto& c : cases) {
        const BackupPair pair = game.pair({release1()}, "miscounted" + std::to_string(++pairs));
        SlotBackup slots = parse_slot_backup(read_file(pair.slots));
        c.miscount(slots.slots);
        rewrite_slot_backup(pair.slots, slots);
        const BackupJudgement judgement = game.judge(game.original(), pair);
        ASSERT_TRUE(judgement.problem) << c.name;
        EXPECT_EQ(judgement.problem->fault, BackupFault::slots_differ)
            << c.name << ": " << judgement.problem->detail;
        EXPECT_EQ(judgement.problem->name_hash, c.name_hash) << c.name;
    }
}

// A first-format pair recorded no contents, and an installation there would have refused: no
// body of this program or of the history fits any slot. Then only the original will do, and a
// header and index rewritten as an installation's are foreign.
TEST(BackupJudgement, OnlyTheOriginalWhereNoInstallationCouldHaveWritten) {
    synthetic::ArchiveRecipe recipe = test_support::restorable_recipe();
    for (std::size_t row = 0; row < release1().size(); ++row) {
        recipe.files[1 + row].content.resize(8);
    }
    Game game(synthetic::build_archive(recipe).bytes);
    const BackupPair pair = game.pair({}, "first format");
    test_support::rewrite_in_the_first_format(pair.slots);

    const BackupJudgement original = game.judge(game.original(), pair);
    ASSERT_FALSE(original.problem) << original.problem->detail;
    EXPECT_TRUE(original.archive_is_original);

    // What an installation's rewrite of the header and index would leave.
    const Bytes rewritten = game.install(game.original(), release1());
    const BackupJudgement judgement = game.judge(rewritten, pair);
    ASSERT_TRUE(judgement.problem);
    EXPECT_EQ(judgement.problem->fault, BackupFault::archive_differs) << judgement.problem->detail;
    EXPECT_EQ(judgement.problem->position, first_difference(game.original(), rewritten, 0));
}

// An earlier installer's first-format backups of a broken download, the file ending inside the
// last payload's slot: an installation there refuses, so only the original will do, and the
// judgement says so rather than fail.
TEST(BackupJudgement, AFirstFormatPairOfABrokenDownloadDescribesItsOriginal) {
    const synthetic::BuiltArchive built =
        synthetic::build_archive(test_support::restorable_recipe());
    Bytes broken = built.bytes;
    broken.resize(static_cast<std::size_t>(built.files[release1().size()].content_pos +
                                           release1().back().content.size() - 1));
    Game game(broken);
    const BackupPair pair = game.pair({}, "broken download");
    test_support::rewrite_in_the_first_format(pair.slots);
    const BackupJudgement judgement = game.judge(game.original(), pair);
    ASSERT_FALSE(judgement.problem) << judgement.problem->detail;
    EXPECT_TRUE(judgement.archive_is_original);
}

// ---- A damaged front-part backup ---------------------------------------------------------------

// The slot backup records the front part's length and CRC-32: a front part of another length is
// damaged; one of that length with another CRC is damaged or another run's, which nothing tells
// apart.
struct FrontDamage {
    const char* name;
    std::function<void(Bytes& front, const synthetic::BuiltArchive& built)> damage;
    BackupFault fault;
};

const std::vector<FrontDamage>& front_damages() {
    const auto cut_to = [](std::function<std::size_t(const synthetic::BuiltArchive&)> length) {
        return [=](Bytes& front, const synthetic::BuiltArchive& built) {
            front.resize(length(built));
        };
    };
    const auto flip_at = [](std::function<std::size_t(const synthetic::BuiltArchive&)> position) {
        return [=](Bytes& front, const synthetic::BuiltArchive& built) {
            front.at(position(built)) ^= 0x40;
        };
    };
    static const std::vector<FrontDamage> damages = {
        {"cut to nothing", cut_to([](const auto&) { return 0; }), BackupFault::damaged},
        {"cut inside the header", cut_to([](const auto&) { return 20; }), BackupFault::damaged},
        {"cut inside the index",
         cut_to([](const auto& built) { return (built.region_start + built.region_end) / 2; }),
         BackupFault::damaged},
        {"last byte cut", cut_to([](const auto& built) { return built.data_pos - 1; }),
         BackupFault::damaged},
        {"one byte longer",
         [](Bytes& front, const synthetic::BuiltArchive&) { front.push_back(0); },
         BackupFault::damaged},
        {"a header byte changed", flip_at([](const auto&) { return 5; }),
         BackupFault::damaged_or_apart},
        {"an index byte changed",
         flip_at([](const auto& built) { return built.region_start + 10; }),
         BackupFault::damaged_or_apart},
        {"a byte between the header and the index changed",
         flip_at([](const auto& built) { return built.region_start - 1; }),
         BackupFault::damaged_or_apart},
        {"a byte past the index changed",
         flip_at([](const auto& built) { return built.region_start + built.layout.records_end; }),
         BackupFault::damaged_or_apart},
    };
    return damages;
}

TEST(BackupJudgement, NamesTheFaultOfADamagedFrontBackup) {
    const synthetic::BuiltArchive built =
        synthetic::build_archive(test_support::restorable_recipe());
    ASSERT_LT(header_size, built.region_start) << "no byte between the header and the index";
    ASSERT_LT(built.region_start + built.layout.records_end, built.data_pos)
        << "no byte past the index";
    Game game(built.bytes);
    const Bytes installed = game.install(game.original(), release1());
    int pairs = 0;
    for (const FrontDamage& damage : front_damages()) {
        for (const Bytes* archive : {&game.original(), &installed}) {
            const BackupPair pair = game.pair({release1()}, "pair" + std::to_string(++pairs));
            Bytes front = read_file(pair.front);
            damage.damage(front, built);
            write_file(pair.front, front);
            const std::string what =
                std::string(damage.name) + (archive == &installed ? ", installed" : ", original");
            const BackupJudgement judgement = game.judge(*archive, pair);
            ASSERT_TRUE(judgement.problem) << what;
            EXPECT_EQ(judgement.problem->fault, damage.fault)
                << what << ": " << judgement.problem->detail;
            EXPECT_EQ(judgement.problem->file, pair.front) << what;
            EXPECT_EQ(judgement.problem->partner,
                      damage.fault == BackupFault::damaged_or_apart ? pair.slots : fs::path())
                << what;
        }
    }
}

}  // namespace
}  // namespace qd5
