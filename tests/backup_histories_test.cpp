// Realistic histories of one game folder, played with the built installer and restore program:
// installs, game updates that replace the archive, broken downloads mended by the store client,
// backups deleted, left over or damaged. Every history ends with a restore, which must either
// give back the current game version's pre-install bytes exactly, or write nothing and say why.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "archive/archive_front.h"
#include "archive/header.h"
#include "archive/index.h"
#include "archive_tool/archive_builder.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "os/file.h"
#include "patch/backup_paths.h"
#include "patch/backup_problem.h"
#include "patch/game_files.h"
#include "patch/patch_evidence.h"
#include "patch/payloads.h"
#include "patch/slot_backup.h"
#include "player/messages.h"
#include "player/remedy.h"
#include "tests/support/backup_names.h"
#include "tests/support/fault_runs.h"
#include "tests/support/first_format_backup.h"
#include "tests/support/player_text.h"
#include "tests/support/releases.h"
#include "tests/support/restorable_archive.h"
#include "tests/support/run_program.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using synthetic::ArchiveRecipe;
using synthetic::build_archive;
using synthetic::BuiltArchive;
using synthetic::FileRecipe;
using test_support::installed;
using test_support::pattern_bytes;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::says;
using test_support::says_no_backup_possible;
using test_support::text_of;
using test_support::write_file;

const std::string archive_name(qd5::archive_name);
const std::string front_name = test_support::backup_names().front;
const std::string slots_name = test_support::backup_names().slots;

// ---- Game versions -----------------------------------------------------------------------------

std::size_t payload_size(std::size_t row) {
    return payload_replacements()[row].content.size();
}

ArchiveRecipe version_1() {
    return test_support::restorable_recipe();
}

// An update that rewrites bytes inside the first payload's slot and nothing else: the index
// stays the same byte for byte.
ArchiveRecipe update_of_slot_bytes() {
    ArchiveRecipe recipe = version_1();
    for (std::size_t i = 10; i < 20; ++i) {
        recipe.files[1].content[i] ^= 0x5A;
    }
    return recipe;
}

// An update that also changes the size of another entry, which moves every slot after it.
ArchiveRecipe update_of_sizes() {
    ArchiveRecipe recipe = update_of_slot_bytes();
    recipe.files[0].content.resize(recipe.files[0].content.size() + 16, 0x11);
    return recipe;
}

ArchiveRecipe update_of_a_key() {
    ArchiveRecipe recipe = version_1();
    recipe.files[2].key ^= 0x01000000;
    return recipe;
}

// The first payload's hash on an earlier record too: the game reads the later one.
ArchiveRecipe with_a_hash_on_two_records() {
    ArchiveRecipe recipe = version_1();
    recipe.files.insert(recipe.files.begin(), {PAYLOADS[0].name_hash, 0x31415926,
                                               pattern_bytes(payload_size(0) + 20, 7)});
    return recipe;
}

// The first payload's record claims a slot that runs over the second payload's.
ArchiveRecipe with_a_slot_over_another() {
    ArchiveRecipe recipe = version_1();
    recipe.files[1].record_size = recipe.files[1].content.size() + recipe.files[2].content.size();
    return recipe;
}

// The first payload is a translation of the game's own chunk: the two agree up to the last byte.
ArchiveRecipe with_a_chunk_like_the_payload() {
    ArchiveRecipe recipe = version_1();
    const Bytes& payload = payload_replacements()[0].content;
    std::copy(payload.begin(), payload.end(), recipe.files[1].content.begin());
    recipe.files[1].content[payload.size() - 1] ^= 0xFF;
    return recipe;
}

// A store update that only repacks the archive: the same contents, but the header's copy of
// data_pos equal to it and every fill and reserved byte zero, as an installation writes them.
ArchiveRecipe repacked() {
    ArchiveRecipe recipe = version_1();
    recipe.data_pos_copy_field = std::nullopt;
    recipe.filler = 0;
    return recipe;
}

// A broken download: the file ends inside the last payload's slot, before the payload would.
Bytes cut_short(const ArchiveRecipe& recipe) {
    const BuiltArchive built = build_archive(recipe);
    Bytes bytes = built.bytes;
    bytes.resize(static_cast<std::size_t>(built.files[PAYLOADS.size()].content_pos +
                                          payload_size(PAYLOADS.size() - 1) - 1));
    return bytes;
}

// ---- A game folder -----------------------------------------------------------------------------

class Folder {
  public:
    fs::path path(const std::string& name) const { return dir_.path() / name; }

    void put_archive(const Bytes& bytes) const { write_file(path(archive_name), bytes); }
    Bytes archive() const { return read_file(path(archive_name)); }

    ProgramRun install() const { return run(test_support::installer_program()); }
    ProgramRun restore() const { return run(test_support::restore_program()); }
    ProgramRun install_second_release() const {
        return run(test_support::release2_installer_program());
    }
    ProgramRun restore_by_second_release() const {
        return run(test_support::release2_restore_program());
    }
    ProgramRun install_release(int release) const {
        return run(test_support::installer_of_release(release));
    }
    ProgramRun restore_by_release(int release) const {
        return run(test_support::restore_program_of_release(release));
    }

    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(dir_.path())) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    // The backups an earlier installer took before it refused this archive: the front part and
    // the slots as far as they lie in the file.
    void take_backups_as_an_earlier_installer_did() const {
        File archive = File::open_for_reading(path(archive_name));
        const ArchiveHeader header = read_header(archive);
        ArchiveFront front = ArchiveFront::read(archive, header);
        const std::vector<SlotExtent> extents = slots_to_save(
            header, IndexView(front.region()).find(name_hashes(payload_replacements())),
            archive.size());
        front.as_stored([&](std::span<const std::uint8_t> stored) {
            write_file(path(slots_name),
                       serialise_slot_backup(take_slot_backup(archive, extents, stored)));
            write_file(path(front_name), stored);
        });
    }

  private:
    ProgramRun run(const fs::path& program) const {
        return test_support::run_program(program, dir_.path(), "\n");
    }

    test_support::TempDir dir_;
};

// ---- What the programs say -----------------------------------------------------------------

// The second release's contents differ from the first's in the first two rows (releases.h): an
// installation of either over the other writes those and finds the rest in place.
constexpr std::size_t rows_the_releases_differ_in = 2;

std::string restored() {
    return text_of(messages::print_restored);
}

std::string nothing_to_restore() {
    return text_of(messages::print_nothing_to_restore);
}

// A fresh pair taken beside the archive.
std::string fresh_backup() {
    return text_of([] { messages::print_backup_made(front_name, slots_name); });
}

// Backups of another archive (an earlier game version, a broken download): the lines about them
// name no position or entry.
const BackupProblem of_another_archive{.fault = BackupFault::archive_differs};

BackupProblem missing(const std::string& file) {
    return {.fault = BackupFault::missing, .file = file};
}

// Both names of the kept pair `kept` (1 for ".old", 2 for ".old2", ...).
std::vector<std::string> kept_pair(int kept) {
    const test_support::BackupNames names = test_support::backup_names(kept);
    return {names.front, names.slots};
}

// A fresh pair taken, and the backups there before, which did not describe the archive for
// `problem`, moved aside to `moved`.
std::string moved_aside(const std::vector<std::string>& moved,
                        const BackupProblem& problem = of_another_archive) {
    return text_of([&] {
        messages::print_backup_made(front_name, slots_name);
        messages::print_backups_moved_aside(problem, moved);
    });
}

// No backup taken of an archive that shows `evidence` of a patch.
std::string no_backup(const PatchEvidence& evidence) {
    return text_of([&] { messages::print_no_backup_possible(evidence); });
}

// Release `release` installed into an archive no installation has written to: every row found
// and written.
void install_as_usual(const Folder& folder, int release = 1) {
    const ProgramRun run = folder.install_release(release);
    EXPECT_TRUE(says(run, installed())) << run.output;
}

// A release over the other one's contents, or over its own: no restore first, no backup moved
// aside or taken afresh, none refused.
void install_over(const Folder& folder, bool second_release,
                  std::size_t written = rows_the_releases_differ_in) {
    const std::set<std::string> names = folder.names();
    const ProgramRun run = second_release ? folder.install_second_release() : folder.install();
    EXPECT_TRUE(says(run, installed(written))) << run.output;
    EXPECT_FALSE(says(run, fresh_backup()) || says_no_backup_possible(run)) << run.output;
    EXPECT_EQ(folder.names(), names);
}

// The first game version with release `release` installed, then the backups `deleted` removed.
void install_then_delete(const Folder& folder, int release,
                         const std::vector<std::string>& deleted) {
    folder.put_archive(build_archive(version_1()).bytes);
    install_as_usual(folder, release);
    for (const std::string& name : deleted) {
        fs::remove(folder.path(name));
    }
}

// This release's longer contents over a later release's, without the pair that knew the slots:
// the first row, as every later body is shorter than this release's.
void expect_refused_for_unknown_slot_size(const Folder& folder) {
    const Bytes before = folder.archive();
    const ProgramRun run = folder.install();
    const std::uint32_t refused = PAYLOADS[0].name_hash;
    EXPECT_TRUE(says(run, text_of([&] { messages::print_slot_size_unknown(refused); })))
        << run.output;
    EXPECT_FALSE(says(run, fresh_backup()) ||
                 says(run, text_of([&] { messages::print_payload_too_large(refused); })))
        << run.output;
    EXPECT_TRUE(folder.archive() == before);
}

// A run of the installer that fails (the disk is full) when it creates the new slot backup.
void install_onto_a_full_disk(const Folder& folder) {
    const fs::path program = test_support::installer_with_faults_program();
    // The counting run installs: the folder is put back as it was afterwards.
    std::map<std::string, Bytes> before;
    for (const std::string& name : folder.names()) {
        before[name] = read_file(folder.path(name));
    }
    const auto operations = test_support::traced_operations(
        test_support::run_with_fault_plan(program, folder.path(""), "count"));
    for (const std::string& name : folder.names()) {
        fs::remove(folder.path(name));
    }
    for (const auto& [name, bytes] : before) {
        write_file(folder.path(name), bytes);
    }
    const auto creation = std::ranges::find_if(operations, [](const auto& operation) {
        return operation.operation == "create" && operation.file == slots_name + ".tmp";
    });
    ASSERT_NE(creation, operations.end());
    const ProgramRun run = test_support::run_with_fault_plan(
        program, folder.path(""), "fail:" + std::to_string(creation->number) + ":disk_full");
    const auto report = test_support::exception_report(run);
    ASSERT_TRUE(report) << run.output;
    EXPECT_EQ(report->advice, messages::advice_for(Remedy::free_disk_space, creation->file));
    EXPECT_FALSE(says(run, moved_aside(kept_pair(1)))) << run.output;
}

// `installed` as an installation cut off after the first 24 bytes of its header write leaves it.
Bytes cut_in_its_header_write(const Bytes& original, const Bytes& installed) {
    const BuiltArchive built = build_archive(version_1());
    Bytes cut = installed;
    std::copy(original.begin() + 24, original.begin() + static_cast<std::ptrdiff_t>(built.data_pos),
              cut.begin() + 24);
    return cut;
}

// `installed` as a restore cut off after its header's flush leaves it: the slots and the header
// put back, the index behind the header still as installed.
Bytes restore_cut_after_its_header(const Bytes& original, const Bytes& installed) {
    const BuiltArchive built = build_archive(version_1());
    Bytes cut = original;
    std::copy(installed.begin() + static_cast<std::ptrdiff_t>(header_size),
              installed.begin() + static_cast<std::ptrdiff_t>(built.data_pos),
              cut.begin() + static_cast<std::ptrdiff_t>(header_size));
    return cut;
}

// ---- A front part of many pieces ------------------------------------------------------------

// The judgement reads front parts in pieces of 1 MiB and compares them in pieces of 64 KiB.
constexpr std::uint64_t compare_piece = std::uint64_t{1} << 16;
constexpr std::size_t empty_entries = 36000;  // 36 bytes of index each: the front passes 1 MiB

// Where the record of file `file` keeps its size (archive positions).
std::uint64_t size_field(const BuiltArchive& built, std::size_t file) {
    return built.region_start + built.layout.file_records + 32 * file + 12;
}

// Entries of no content, with names no other entry has.
std::vector<FileRecipe> empty_files(std::size_t count) {
    std::vector<FileRecipe> files;
    for (std::uint32_t i = 0; i < count; ++i) {
        files.push_back({0x70000000 + i, i * 7919, {}});
    }
    return files;
}

// Empty entries before the payloads' put their records past the first MiB; the gap is sized so
// that the first payload's size field straddles a compare piece's end: its lowest byte ends one
// piece, the rest starts the next.
ArchiveRecipe with_a_large_front() {
    ArchiveRecipe recipe = version_1();
    const std::vector<FileRecipe> empties = empty_files(empty_entries);
    recipe.files.insert(recipe.files.begin() + 1, empties.begin(), empties.end());
    const std::uint64_t field = size_field(build_archive(recipe), 1 + empty_entries);
    const std::uint64_t shift = (2 * compare_piece - 1 - field % compare_piece) % compare_piece;
    recipe.gap.resize(recipe.gap.size() + shift, 0x3C);
    return recipe;
}

// More names than one read of the hash list takes (1 MiB of hashes), the payloads' among the
// first: the judgement finds their records only in an earlier read than the first.
ArchiveRecipe with_a_long_hash_list() {
    ArchiveRecipe recipe = version_1();
    const std::vector<FileRecipe> empties = empty_files(300000);
    recipe.files.insert(recipe.files.end() - 1, empties.begin(), empties.end());
    return recipe;
}

// The large archive's payload record `row`.
std::size_t payload_file(std::size_t row) {
    return 1 + empty_entries + row;
}

// The archive's bytes before `position` from `first`, the rest from `second`: a run that rewrites
// the front part from its start, cut off at `position`.
Bytes spliced(const Bytes& first, const Bytes& second, std::uint64_t position) {
    Bytes bytes = second;
    std::copy_n(first.begin(), position, bytes.begin());
    return bytes;
}

// Installs into the large archive: the archive as it was before and after.
struct LargeInstall {
    BuiltArchive original;
    Bytes installed;
};

LargeInstall install_into_a_large_front(const Folder& folder) {
    LargeInstall run{build_archive(with_a_large_front()), {}};
    EXPECT_GT(run.original.data_pos, std::uint64_t{1} << 20);
    folder.put_archive(run.original.bytes);
    install_as_usual(folder);
    run.installed = folder.archive();
    return run;
}

// ---- Slot backups and kept names -------------------------------------------------------------

// The slot backup at `file` with its last slot record dropped, or one for entry 1002 added: every
// CRC valid, only the count wrong. Returns the entry whose record is lacking or added.
std::uint32_t miscount_slots(const Folder& folder, const fs::path& file, bool one_too_many) {
    SlotBackup backup = parse_slot_backup(read_file(file));
    std::uint32_t miscounted = 1002;
    if (one_too_many) {
        const BuiltArchive built = build_archive(version_1());
        const std::uint64_t start = built.files.back().content_pos;
        const Bytes archive = folder.archive();
        backup.slots.push_back({miscounted, start,
                                Bytes(archive.begin() + static_cast<std::ptrdiff_t>(start),
                                      archive.begin() + static_cast<std::ptrdiff_t>(start + 64))});
    } else {
        miscounted = backup.slots.back().name_hash;
        backup.slots.pop_back();
    }
    write_file(file, serialise_slot_backup(backup));
    return miscounted;
}

// What the slot backup `bytes`, damaged, is refused for: the detail a refusal carries.
std::string why_unreadable(const Bytes& bytes) {
    try {
        parse_slot_backup(bytes);
    } catch (const DataError& error) {
        return error.what();
    }
    ADD_FAILURE() << "the damaged slot backup reads whole";
    return {};
}

// ---- The table ---------------------------------------------------------------------------------

// How the final restore must end.
struct Outcome {
    enum class Kind {
        restored,
        refused,
        nothing_to_restore,
        // No pair describes the archive, and nothing in it is known: the restore says so.
        cannot_tell,
        nothing_known_without_backups,
    } kind = Kind::refused;
    Bytes archive;            // restored: what it gives back
    BackupProblem problem{};  // refused, cannot tell: why
};

Outcome restores_to(Bytes archive) {
    return {Outcome::Kind::restored, std::move(archive)};
}
Outcome refuses(BackupProblem problem) {
    return {Outcome::Kind::refused, {}, std::move(problem)};
}
Outcome finds_nothing_to_restore(Bytes original) {
    return {Outcome::Kind::nothing_to_restore, std::move(original)};
}
Outcome cannot_tell(BackupProblem problem) {
    return {Outcome::Kind::cannot_tell, {}, std::move(problem)};
}
const Outcome knows_nothing_without_backups{Outcome::Kind::nothing_known_without_backups, {}};

// An earlier installer's backups of the clean archive, the front part then damaged by `damage`:
// the restore cannot tell, and the installer sets the pair aside, each saying `problem` of the
// front part, a fault of the backup files that says nothing of the game.
Outcome front_backup_damaged_then_installed(const Folder& folder,
                                            const std::function<void(Bytes&)>& damage,
                                            const BackupProblem& problem) {
    const Bytes original = build_archive(version_1()).bytes;
    folder.put_archive(original);
    folder.take_backups_as_an_earlier_installer_did();
    Bytes front = read_file(folder.path(front_name));
    damage(front);
    write_file(folder.path(front_name), front);
    const ProgramRun restore = folder.restore();
    EXPECT_TRUE(says(restore, text_of([&] { messages::print_cannot_tell(problem); })))
        << restore.output;
    EXPECT_TRUE(folder.archive() == original);
    const ProgramRun run = folder.install();
    EXPECT_TRUE(says(run, moved_aside(kept_pair(1), problem)) && says(run, installed()))
        << run.output;
    return restores_to(original);
}

// RollbackToAKeptPair with a folder at `taken`, a kept name.
Outcome roll_back_past_a_folder(const Folder& folder, const std::string& taken) {
    fs::create_directory(folder.path(taken));
    const Bytes original = build_archive(version_1()).bytes;
    folder.put_archive(original);
    install_as_usual(folder);
    const Bytes patched_copy = folder.archive();
    folder.put_archive(build_archive(update_of_sizes()).bytes);
    const ProgramRun run = folder.install();
    EXPECT_TRUE(says(run, moved_aside(kept_pair(2))) && says(run, installed())) << run.output;
    EXPECT_TRUE(fs::is_directory(folder.path(taken)));
    EXPECT_TRUE(fs::is_empty(folder.path(taken)));
    EXPECT_TRUE(fs::is_regular_file(folder.path(front_name + ".old2")) &&
                fs::is_regular_file(folder.path(slots_name + ".old2")));
    folder.put_archive(patched_copy);
    return restores_to(original);
}

// Three game versions installed in turn, each update moving the pair before it aside: the
// second version's pair is kept as ".old2". Then ".old" is deleted as clutter and a copy of the
// patched second version put back. Returns the second version before installation.
Bytes keep_the_describing_pair_past_a_gap(const Folder& folder) {
    folder.put_archive(build_archive(version_1()).bytes);
    install_as_usual(folder);
    const Bytes second_version = build_archive(update_of_sizes()).bytes;
    folder.put_archive(second_version);
    install_as_usual(folder);
    const Bytes patched_copy = folder.archive();
    folder.put_archive(build_archive(update_of_a_key()).bytes);
    const ProgramRun run = folder.install();
    EXPECT_TRUE(says(run, moved_aside(kept_pair(2))) && says(run, installed())) << run.output;
    fs::remove(folder.path(front_name + ".old"));
    fs::remove(folder.path(slots_name + ".old"));
    folder.put_archive(patched_copy);
    return second_version;
}

struct History {
    std::string name;
    // Plays the history up to the final restore, and says how that restore must end.
    std::function<Outcome(const Folder&)> play;
    // The restore program of this release ends the history.
    int restored_by = 1;
    friend void PrintTo(const History& h, std::ostream* out) { *out << h.name; }
};

class Histories : public testing::TestWithParam<History> {};

TEST_P(Histories, EndInAnExactRestoreOrInOneThatWritesNothing) {
    Folder folder;
    const Outcome expected = GetParam().play(folder);
    const Bytes before = folder.archive();
    const ProgramRun run = folder.restore_by_release(GetParam().restored_by);
    EXPECT_EQ(run.exit_status, 0);
    // Whatever the history, a success is only ever said of the original.
    EXPECT_TRUE(!says(run, restored()) || expected.kind == Outcome::Kind::restored) << run.output;
    EXPECT_TRUE(!says(run, nothing_to_restore()) ||
                expected.kind == Outcome::Kind::nothing_to_restore)
        << run.output;
    std::string outcome;
    switch (expected.kind) {
        case Outcome::Kind::restored:
            EXPECT_TRUE(says(run, restored())) << run.output;
            EXPECT_TRUE(folder.archive() == expected.archive)
                << "the archive is not the pre-install one";
            outcome = "restored the pre-install bytes exactly";
            break;
        case Outcome::Kind::nothing_to_restore:
            EXPECT_TRUE(says(run, nothing_to_restore())) << run.output;
            EXPECT_TRUE(folder.archive() == before) << "a restore with nothing to do wrote";
            EXPECT_TRUE(before == expected.archive) << "nothing to restore, said of no original";
            outcome = "nothing to restore, nothing written";
            break;
        case Outcome::Kind::cannot_tell:
        case Outcome::Kind::nothing_known_without_backups: {
            const bool tells = expected.kind == Outcome::Kind::cannot_tell;
            // Release `restored_by` knows the releases up to its own.
            const std::string said =
                tells ? text_of([&] { messages::print_cannot_tell(expected.problem); })
                      : text_of([&] {
                            messages::print_nothing_to_restore_without_backups(
                                GetParam().restored_by);
                        });
            EXPECT_TRUE(says(run, said)) << run.output;
            EXPECT_TRUE(folder.archive() == before) << "a restore that cannot tell wrote";
            outcome = tells ? "cannot tell what the archive holds, nothing written"
                            : "no backups and nothing known in the archive, nothing written";
            break;
        }
        case Outcome::Kind::refused: {
            const std::string refusal =
                text_of([&] { messages::print_restore_refused(expected.problem); });
            EXPECT_FALSE(says(run, restored())) << run.output;
            EXPECT_TRUE(says(run, refusal)) << run.output;
            EXPECT_TRUE(folder.archive() == before) << "a refused restore wrote to the archive";
            outcome = "refused, nothing written: " + refusal.substr(0, refusal.find('\n'));
            break;
        }
    }
    std::cout << "history " << GetParam().name << ": " << outcome << "\n";
    RecordProperty("outcome", outcome);
}

INSTANTIATE_TEST_SUITE_P(
    , Histories,
    testing::Values(
        History{"InstallThenRestore",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    return restores_to(original);
                }},
        // Cut off inside its header write: the header's first 24 bytes installed, the rest of the
        // front part original (a stale data_pos copy and reserved bytes that are not zero).
        History{"InstallCutInsideItsHeaderWrite",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    folder.put_archive(cut_in_its_header_write(original, folder.archive()));
                    return restores_to(original);
                }},
        History{"InstallCutInsideItsHeaderWriteThenRunAgain",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    const Bytes front = read_file(folder.path(front_name));
                    folder.put_archive(cut_in_its_header_write(original, folder.archive()));
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, installed())) << run.output;
                    EXPECT_FALSE(says(run, fresh_backup()) || says_no_backup_possible(run))
                        << run.output;
                    EXPECT_TRUE(read_file(folder.path(front_name)) == front);
                    return restores_to(original);
                }},
        // The index holds the installed sizes already: the installer writes its header all the
        // same.
        History{"RestoreCutAfterItsHeaderThenInstall",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    const Bytes installed_archive = folder.archive();
                    folder.put_archive(restore_cut_after_its_header(original, installed_archive));
                    install_as_usual(folder);
                    EXPECT_TRUE(folder.archive() == installed_archive)
                        << "the installation over a cut-off restore is not the installed archive";
                    return restores_to(original);
                }},
        History{"RestoreTwice",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    EXPECT_TRUE(says(folder.restore(), restored()));
                    return finds_nothing_to_restore(original);
                }},
        // Three releases, backups deleted or partly kept: no program claims what it cannot see.
        History{"BackupsDeletedThenALaterReleaseWhoseBodiesFit",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 1, {front_name, slots_name});
                    const ProgramRun run = folder.install_release(3);
                    EXPECT_TRUE(says(run, installed()) && says(run, no_backup({.release = 1})))
                        << run.output;
                    EXPECT_FALSE(says(run, fresh_backup())) << run.output;
                    return refuses(missing(front_name));
                },
                3},
        History{"BackupsDeletedThenALaterReleasesRestore",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 1, {front_name, slots_name});
                    return refuses(missing(front_name));
                },
                3},
        History{"SecondReleaseBackupsDeletedThenTheFirstReleasesRestore",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 2, {front_name, slots_name});
                    return refuses(missing(front_name));
                }},
        History{"LaterReleaseBackupsDeletedThenAnEarlierReleasesRestore",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 3, {front_name, slots_name});
                    return knows_nothing_without_backups;
                }},
        // The second release cut off after its slots, before its header and index: a body the
        // third release lists, at the start of its slot under the original size.
        History{"SecondReleaseCutOffBeforeItsIndexBackupsDeletedThenTheThirdReleasesRestore",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 2, {front_name, slots_name});
                    const BuiltArchive original = build_archive(version_1());
                    folder.put_archive(
                        spliced(original.bytes, folder.archive(), original.data_pos));
                    return refuses(missing(front_name));
                },
                3},
        History{"SecondReleaseCutOffBeforeItsIndexBackupsDeletedThenTheThirdRelease",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 2, {front_name, slots_name});
                    const BuiltArchive original = build_archive(version_1());
                    folder.put_archive(
                        spliced(original.bytes, folder.archive(), original.data_pos));
                    const ProgramRun run = folder.install_release(3);
                    EXPECT_TRUE(
                        says(run, installed()) &&
                        says(run, no_backup({.release = std::nullopt, .recorded_content = true})))
                        << run.output;
                    EXPECT_FALSE(says(run, fresh_backup())) << run.output;
                    return refuses(missing(front_name));
                },
                3},
        // A restore of the second release cut off after its slots: the original's, under the
        // sizes the second release's bodies left, which the third release lists.
        History{"SecondReleaseRestoreCutOffAfterItsSlotsBackupsDeletedThenTheThirdReleasesRestore",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 2, {front_name, slots_name});
                    const BuiltArchive original = build_archive(version_1());
                    folder.put_archive(
                        spliced(folder.archive(), original.bytes, original.data_pos));
                    return refuses(missing(front_name));
                },
                3},
        History{"OnlyTheFrontBackupKeptThenALaterRelease",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 1, {slots_name});
                    const ProgramRun run = folder.install_release(3);
                    EXPECT_TRUE(says(run, installed()) && says(run, no_backup({.release = 1})))
                        << run.output;
                    // No pair taken, so none moved aside.
                    EXPECT_FALSE(says(run, fresh_backup())) << run.output;
                    return refuses(missing(slots_name));
                },
                3},
        // The earlier release knows nothing of the later one's contents; the front part kept
        // shows the sizes changed, so its slots' true size is unknown.
        History{"OnlyTheFrontBackupKeptThenAnEarlierRelease",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 3, {slots_name});
                    expect_refused_for_unknown_slot_size(folder);
                    return refuses(missing(slots_name));
                }},
        History{"OnlyTheSlotBackupKeptThenAnEarlierRelease",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 3, {front_name});
                    expect_refused_for_unknown_slot_size(folder);
                    return refuses(missing(front_name));
                }},
        History{"SecondInstallRestoreCycle",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    EXPECT_TRUE(says(folder.restore(), restored()));
                    install_as_usual(folder);
                    return restores_to(original);
                }},
        // The broken download is refused before any backup; the store client mends it.
        History{"RefusedRunThenMendedArchive",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(cut_short(version_1()));
                    EXPECT_FALSE(says(folder.install(), installed()));
                    EXPECT_EQ(folder.names(), std::set<std::string>{archive_name});
                    const Bytes mended = build_archive(version_1()).bytes;
                    folder.put_archive(mended);
                    install_as_usual(folder);
                    return restores_to(mended);
                }},
        // What an earlier installer left behind in the same story: backups of the broken file.
        History{"BackupsOfTheBrokenDownloadLeftBehind",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(cut_short(version_1()));
                    folder.take_backups_as_an_earlier_installer_did();
                    const Bytes stale_slots = read_file(folder.path(slots_name));
                    const Bytes mended = build_archive(version_1()).bytes;
                    folder.put_archive(mended);
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, moved_aside(kept_pair(1))) && says(run, installed()))
                        << run.output;
                    EXPECT_EQ(read_file(folder.path(slots_name + ".old")), stale_slots);
                    return restores_to(mended);
                }},
        History{"GameUpdateChangesSlotBytesAndSizes",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    const Bytes updated = build_archive(update_of_sizes()).bytes;
                    folder.put_archive(updated);
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, moved_aside(kept_pair(1))) && says(run, installed()))
                        << run.output;
                    return restores_to(updated);
                }},
        // A lone slot backup beside a new game version is set aside alone: no half-moved pair
        // is finished with it, whatever kept pairs lie beside it.
        History{"FrontBackupDeletedThenTheGameUpdated",
                [](const Folder& folder) -> Outcome {
                    install_then_delete(folder, 1, {front_name});
                    const Bytes updated = build_archive(update_of_sizes()).bytes;
                    folder.put_archive(updated);
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, moved_aside({test_support::backup_names(1).slots},
                                                      missing(front_name))) &&
                                says(run, installed()))
                        << run.output;
                    EXPECT_EQ(folder.names(),
                              (std::set<std::string>{archive_name, front_name, slots_name,
                                                     slots_name + ".old"}));
                    return restores_to(updated);
                }},
        History{"FrontBackupDeletedBesideAKeptPairThenTheGameUpdated",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    folder.put_archive(build_archive(update_of_sizes()).bytes);
                    install_as_usual(folder);
                    fs::remove(folder.path(front_name));
                    const Bytes updated = build_archive(update_of_a_key()).bytes;
                    folder.put_archive(updated);
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, moved_aside({test_support::backup_names(2).slots},
                                                      missing(front_name))) &&
                                says(run, installed()))
                        << run.output;
                    EXPECT_EQ(folder.names(),
                              (std::set<std::string>{archive_name, front_name, slots_name,
                                                     front_name + ".old", slots_name + ".old",
                                                     slots_name + ".old2"}));
                    return restores_to(updated);
                }},
        History{"GameUpdateChangesOnlySlotBytes",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    const Bytes updated = build_archive(update_of_slot_bytes()).bytes;
                    folder.put_archive(updated);
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, moved_aside(kept_pair(1))) && says(run, installed()))
                        << run.output;
                    return restores_to(updated);
                }},
        History{"GameUpdateChangesAKey",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    const Bytes updated = build_archive(update_of_a_key()).bytes;
                    folder.put_archive(updated);
                    install_as_usual(folder);
                    return restores_to(updated);
                }},
        // The old version's backups would undo the update, which holds nothing of the patch.
        History{"GameUpdateThenRestoreWithoutInstalling",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    folder.put_archive(build_archive(update_of_sizes()).bytes);
                    return cannot_tell(of_another_archive);
                }},
        History{"FrontBackupAloneBesideACleanArchive",
                [](const Folder& folder) -> Outcome {
                    const BuiltArchive other = build_archive(update_of_sizes());
                    write_file(
                        folder.path(front_name),
                        Bytes(other.bytes.begin(),
                              other.bytes.begin() + static_cast<std::ptrdiff_t>(other.data_pos)));
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, moved_aside({test_support::backup_names(1).front},
                                                      missing(slots_name))) &&
                                says(run, installed()))
                        << run.output;
                    return restores_to(original);
                }},
        History{"FolderNamedLikeTheFrontBackup",
                [](const Folder& folder) -> Outcome {
                    fs::create_directory(folder.path(front_name));
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    EXPECT_TRUE(fs::is_directory(folder.path(front_name + ".old")));
                    return restores_to(original);
                }},
        // Once our contents are in the archive, its original is gone: no backup can be taken.
        History{"FrontBackupDeletedThenInstalledAgain",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    fs::remove(folder.path(front_name));
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, no_backup({.release = 1})) && says(run, installed(0)))
                        << run.output;
                    EXPECT_FALSE(fs::exists(folder.path(front_name)));
                    return refuses(missing(front_name));
                }},
        History{"SlotBackupDamagedAfterInstalling",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    Bytes slots = read_file(folder.path(slots_name));
                    slots[slots.size() / 2] ^= 0x20;
                    write_file(folder.path(slots_name), slots);
                    return refuses({.fault = BackupFault::damaged,
                                    .file = slots_name,
                                    .detail = why_unreadable(slots)});
                }},
        // The slot backup recorded the front part's length and CRC-32.
        History{"CutFrontBackupOfTheCleanArchiveSetAside",
                [](const Folder& folder) -> Outcome {
                    return front_backup_damaged_then_installed(
                        folder, [](Bytes& front) { front.pop_back(); },
                        {.fault = BackupFault::damaged, .file = front_name});
                }},
        History{"ChangedFrontBackupOfTheCleanArchiveSetAside",
                [](const Folder& folder) -> Outcome {
                    return front_backup_damaged_then_installed(
                        folder, [](Bytes& front) { front[front.size() / 2] ^= 0x01; },
                        {.fault = BackupFault::damaged_or_apart,
                         .file = front_name,
                         .partner = slots_name});
                }},
        History{"OneSlotRunsOverAnother",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(with_a_slot_over_another()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    EXPECT_TRUE(says(folder.install(), installed(0)));
                    return restores_to(original);
                }},
        History{"OriginalChunkAlmostLikeThePayload",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(with_a_chunk_like_the_payload()).bytes;
                    folder.put_archive(original);
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, installed()) && !says_no_backup_possible(run))
                        << run.output;
                    return restores_to(original);
                }},
        // Releases: the second one's first content is longer, its second shorter.
        History{"UpgradeWithoutRestoringFirst",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    install_over(folder, true);
                    return restores_to(original);
                }},
        History{"UpgradeThenTheNewReleasesRestore",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    install_over(folder, true);
                    return restores_to(original);
                },
                2},
        History{"DowngradeThenTheNewReleasesRestore",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder, 2);
                    install_over(folder, false);
                    install_over(folder, true);
                    install_over(folder, false);
                    return restores_to(original);
                },
                2},
        History{"GameUpdateBetweenReleases",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    const Bytes updated = build_archive(update_of_sizes()).bytes;
                    folder.put_archive(updated);
                    const ProgramRun run = folder.install_second_release();
                    EXPECT_TRUE(says(run, moved_aside(kept_pair(1))) && says(run, installed()))
                        << run.output;
                    return restores_to(updated);
                }},
        History{"RepackedUpdate",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    const Bytes updated = build_archive(repacked()).bytes;
                    folder.put_archive(updated);
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, moved_aside(kept_pair(1))) && says(run, installed()))
                        << run.output;
                    return restores_to(updated);
                }},
        // A copy of the patched archive put back after an update was installed: the pair kept
        // aside describes it.
        History{"RollbackToAKeptPair",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    const Bytes patched_copy = folder.archive();
                    folder.put_archive(build_archive(update_of_sizes()).bytes);
                    install_as_usual(folder);
                    folder.put_archive(patched_copy);
                    return restores_to(original);
                }},
        History{"FailedRunLeavesTheBackupsAsFound",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    const Bytes front = read_file(folder.path(front_name));
                    const Bytes slots = read_file(folder.path(slots_name));
                    const Bytes updated = build_archive(update_of_sizes()).bytes;
                    folder.put_archive(updated);
                    install_onto_a_full_disk(folder);
                    EXPECT_EQ(folder.names(),
                              (std::set<std::string>{archive_name, front_name, slots_name}));
                    EXPECT_TRUE(read_file(folder.path(front_name)) == front);
                    EXPECT_TRUE(read_file(folder.path(slots_name)) == slots);
                    EXPECT_TRUE(folder.archive() == updated);
                    install_as_usual(folder);
                    return restores_to(updated);
                }},
        // Backups of the first release, which recorded nothing: judged by this release's contents.
        History{"FirstFormatBackupsRestored",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    test_support::rewrite_in_the_first_format(folder.path(slots_name));
                    return restores_to(original);
                }},
        History{"FirstFormatBackupsKeptAndRecordedByTheNextRun",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    const Bytes second_format = read_file(folder.path(slots_name));
                    test_support::rewrite_in_the_first_format(folder.path(slots_name));
                    install_over(folder, false, 0);
                    EXPECT_TRUE(read_file(folder.path(slots_name)) == second_format);
                    install_over(folder, true);
                    return restores_to(original);
                },
                2},
        History{"PayloadHashOnTwoRecords",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(with_a_hash_on_two_records()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    return restores_to(original);
                }},
        // A front part of more than 1 MiB: a piece's end inside a payload's size field.
        History{"LargeFrontInstallThenRestore",
                [](const Folder& folder) -> Outcome {
                    return restores_to(install_into_a_large_front(folder).original.bytes);
                }},
        History{"LongHashListInstallThenRestore",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(with_a_long_hash_list()).bytes;
                    folder.put_archive(original);
                    install_as_usual(folder);
                    return restores_to(original);
                }},
        History{"LargeFrontInstallCutOffInsideASizeField",
                [](const Folder& folder) -> Outcome {
                    const LargeInstall run = install_into_a_large_front(folder);
                    // At the piece boundary, inside the size field.
                    const std::uint64_t cut = size_field(run.original, payload_file(0)) + 1;
                    EXPECT_EQ(cut % compare_piece, 0u);
                    folder.put_archive(spliced(run.installed, run.original.bytes, cut));
                    return restores_to(run.original.bytes);
                }},
        History{"LargeFrontRestoreCutOffInALatePiece",
                [](const Folder& folder) -> Outcome {
                    const LargeInstall run = install_into_a_large_front(folder);
                    const std::uint64_t cut = size_field(run.original, payload_file(2)) + 2;
                    folder.put_archive(spliced(run.original.bytes, run.installed, cut));
                    return restores_to(run.original.bytes);
                }},
        History{"LargeFrontForeignByteInALatePiece",
                [](const Folder& folder) -> Outcome {
                    const LargeInstall run = install_into_a_large_front(folder);
                    Bytes changed = run.installed;
                    const std::uint64_t key = size_field(run.original, payload_file(3)) - 4;
                    changed[key] ^= 0x40;
                    folder.put_archive(changed);
                    return refuses(foreign_byte(key, 0));
                }},
        // Installed up to one piece, original in the next, installed again after: no run, cut off
        // or not, leaves that.
        History{"LargeFrontInterleavedOverTwoPieces",
                [](const Folder& folder) -> Outcome {
                    const LargeInstall run = install_into_a_large_front(folder);
                    const std::uint64_t first =
                        size_field(run.original, payload_file(0)) - 3 * compare_piece;
                    const Bytes cut_off = spliced(run.installed, run.original.bytes, first);
                    const std::uint64_t again = first + compare_piece + 100;
                    folder.put_archive(spliced(cut_off, run.installed, again));
                    // Named where an installed byte unlike the original's comes again.
                    std::uint64_t turn = again;
                    while (run.installed[turn] == run.original.bytes[turn]) {
                        ++turn;
                    }
                    return refuses({.fault = BackupFault::front_mixed, .position = turn});
                }},
        // Only the number of slot records is wrong: such a pair describes no archive.
        History{"SlotBackupWithARecordTooFew",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    return refuses(
                        {.fault = BackupFault::slots_differ,
                         .name_hash = miscount_slots(folder, folder.path(slots_name), false)});
                }},
        History{"SlotBackupWithARecordTooMany",
                [](const Folder& folder) -> Outcome {
                    folder.put_archive(build_archive(version_1()).bytes);
                    install_as_usual(folder);
                    return refuses(
                        {.fault = BackupFault::slots_differ,
                         .name_hash = miscount_slots(folder, folder.path(slots_name), true)});
                }},
        History{"MiscountedBackupsOfTheCleanArchiveMovedAside",
                [](const Folder& folder) -> Outcome {
                    const Bytes original = build_archive(version_1()).bytes;
                    folder.put_archive(original);
                    folder.take_backups_as_an_earlier_installer_did();
                    miscount_slots(folder, folder.path(slots_name), true);
                    const Bytes miscounted = read_file(folder.path(slots_name));
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, moved_aside(kept_pair(1))) && says(run, installed()))
                        << run.output;
                    EXPECT_TRUE(read_file(folder.path(slots_name + ".old")) == miscounted);
                    return restores_to(original);
                }},
        // A folder at the first kept name: the pair moved aside takes the next, and a restore
        // finds it there.
        History{"FolderAtTheKeptFrontName",
                [](const Folder& folder) -> Outcome {
                    return roll_back_past_a_folder(folder, front_name + ".old");
                }},
        History{"FolderAtTheKeptSlotsName",
                [](const Folder& folder) -> Outcome {
                    return roll_back_past_a_folder(folder, slots_name + ".old");
                }},
        History{"DescribingPairPastAGapInTheKeptNames",
                [](const Folder& folder) -> Outcome {
                    return restores_to(keep_the_describing_pair_past_a_gap(folder));
                }},
        // The installer finds the pair there too, and the restore after it still gives back the
        // second version.
        History{"DescribingPairPastAGapFoundByTheInstaller",
                [](const Folder& folder) -> Outcome {
                    const Bytes second_version = keep_the_describing_pair_past_a_gap(folder);
                    const ProgramRun run = folder.install();
                    const test_support::BackupNames kept = test_support::backup_names(2);
                    EXPECT_TRUE(says(run, text_of([&] {
                                         messages::print_using_kept_backups(kept.front, kept.slots);
                                     })) &&
                                says(run, installed(0)))
                        << run.output;
                    EXPECT_FALSE(says(run, fresh_backup()) || says_no_backup_possible(run))
                        << run.output;
                    return restores_to(second_version);
                }},
        // A move aside cut off between its two renames took ".old", below the pair kept as
        // ".old2": the next run finishes it there, so the pair stays together.
        History{"MoveAsideCutOffBelowAGapIsFinished",
                [](const Folder& folder) -> Outcome {
                    keep_the_describing_pair_past_a_gap(folder);
                    folder.put_archive(build_archive(update_of_a_key()).bytes);
                    install_as_usual(folder);
                    const Bytes third_version = build_archive(update_of_a_key()).bytes;
                    const Bytes patched_third = folder.archive();
                    fs::rename(folder.path(front_name), folder.path(front_name + ".old"));
                    folder.put_archive(build_archive(update_of_slot_bytes()).bytes);
                    const ProgramRun run = folder.install();
                    EXPECT_TRUE(says(run, moved_aside({test_support::backup_names(1).slots},
                                                      missing(front_name))) &&
                                says(run, installed()))
                        << run.output;
                    folder.put_archive(patched_third);
                    return restores_to(third_version);
                }}),
    [](const testing::TestParamInfo<History>& info) { return info.param.name; });

// ---- A friend's pair -------------------------------------------------------------------------

// The pair a friend's installer of release `release` took of the same game version.
std::vector<std::pair<std::string, Bytes>> friends_pair(int release) {
    const Folder friends;
    friends.put_archive(build_archive(version_1()).bytes);
    install_as_usual(friends, release);
    return {{front_name, read_file(friends.path(front_name))},
            {slots_name, read_file(friends.path(slots_name))}};
}

// Release `release` installed in the folder, its own pair deleted or set aside as ".old", and a
// friend's pair of release `friends` put in its place.
Outcome beside_a_friends_pair(const Folder& folder, int release, int friends, bool own_kept) {
    const Bytes original = build_archive(version_1()).bytes;
    folder.put_archive(original);
    install_as_usual(folder, release);
    for (const std::string& name : {front_name, slots_name}) {
        if (own_kept) {
            fs::rename(folder.path(name), folder.path(name + ".old"));
        } else {
            fs::remove(folder.path(name));
        }
    }
    for (const auto& [name, bytes] : friends_pair(friends)) {
        write_file(folder.path(name), bytes);
    }
    return restores_to(original);
}

// Each release over each other's pair, restored by a release that knows both.
std::vector<History> friends_pair_histories() {
    std::vector<History> histories;
    for (const auto& [release, friends] :
         std::vector<std::pair<int, int>>{{1, 2}, {2, 1}, {1, 3}, {3, 1}, {2, 3}, {3, 2}}) {
        for (const bool own_kept : {false, true}) {
            histories.push_back(
                {"Release" + std::to_string(release) + "BesideRelease" + std::to_string(friends) +
                     "sPair" + (own_kept ? "OwnPairKept" : "OwnPairDeleted"),
                 [=](const Folder& folder) {
                     return beside_a_friends_pair(folder, release, friends, own_kept);
                 },
                 std::max(release, friends)});
        }
    }
    // The release whose contents are in the archive restores it too.
    histories.push_back({"Release1BesideRelease2sPairRestoredByRelease1", [](const Folder& folder) {
                             return beside_a_friends_pair(folder, 1, 2, false);
                         }});
    // The upgrade goes ahead on the friend's pair, and the older release still restores.
    histories.push_back({"UpgradeOverAFriendsPairOfTheUpgradesRelease", [](const Folder& folder) {
                             const Outcome outcome = beside_a_friends_pair(folder, 1, 2, false);
                             install_over(folder, true);
                             return outcome;
                         }});
    return histories;
}

INSTANTIATE_TEST_SUITE_P(FriendsPair, Histories, testing::ValuesIn(friends_pair_histories()),
                         [](const testing::TestParamInfo<History>& info) {
                             return info.param.name;
                         });

// ---- What a run writes
// ---------------------------------------------------------------------------

// A traced run writes the archive only where its bytes change: each write starts and ends on a
// changed byte, and a run that changes nothing writes and flushes nothing.
struct WrittenBytesCase {
    const char* name;
    std::function<void(const Folder&)> history;  // before the traced run
    bool installs;                               // else the run restores
    std::function<std::string()> says;
    bool changes;
    friend void PrintTo(const WrittenBytesCase& c, std::ostream* out) { *out << c.name; }
};

class WrittenBytes : public testing::TestWithParam<WrittenBytesCase> {};

TEST_P(WrittenBytes, OnlyWhereTheArchiveChanges) {
    Folder folder;
    folder.put_archive(build_archive(version_1()).bytes);
    GetParam().history(folder);
    const Bytes before = folder.archive();
    const ProgramRun run = test_support::run_with_fault_plan(
        GetParam().installs ? test_support::installer_with_faults_program()
                            : test_support::restore_with_faults_program(),
        folder.path(""), "count");
    EXPECT_TRUE(says(run, GetParam().says())) << run.output;
    const Bytes after = folder.archive();
    EXPECT_EQ(after != before, GetParam().changes);

    int writes = 0;
    int flushes = 0;
    for (const auto& operation : test_support::traced_operations(run)) {
        if (operation.file != archive_name) {
            continue;
        }
        flushes += operation.operation == "flush";
        if (operation.operation != "write") {
            continue;
        }
        ++writes;
        ASSERT_GT(operation.size, 0u);
        ASSERT_LE(operation.position + operation.size, after.size());
        const auto first = static_cast<std::size_t>(operation.position);
        const auto last = static_cast<std::size_t>(operation.position + operation.size - 1);
        EXPECT_TRUE(before[first] != after[first] && before[last] != after[last])
            << "write of " << operation.size << " bytes at " << operation.position
            << " does not start and end on a changed byte";
    }
    EXPECT_EQ(writes > 0, GetParam().changes);
    EXPECT_EQ(flushes > 0, GetParam().changes);
}

INSTANTIATE_TEST_SUITE_P(
    , WrittenBytes,
    testing::Values(WrittenBytesCase{"FirstInstall", [](const Folder&) {}, true,
                                     [] { return installed(); }, true},
                    WrittenBytesCase{"InstallRunAgain",
                                     [](const Folder& folder) { install_as_usual(folder); }, true,
                                     [] { return installed(0); }, false},
                    WrittenBytesCase{"InstallCutInsideItsHeaderWriteRunAgain",
                                     [](const Folder& folder) {
                                         install_as_usual(folder);
                                         folder.put_archive(cut_in_its_header_write(
                                             build_archive(version_1()).bytes, folder.archive()));
                                     },
                                     true, [] { return installed(); }, true},
                    WrittenBytesCase{"RestoreAfterInstall",
                                     [](const Folder& folder) { install_as_usual(folder); }, false,
                                     restored, true},
                    WrittenBytesCase{"RestoreAgain",
                                     [](const Folder& folder) {
                                         install_as_usual(folder);
                                         EXPECT_TRUE(says(folder.restore(), restored()));
                                     },
                                     false, nothing_to_restore, false}),
    [](const testing::TestParamInfo<WrittenBytesCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace qd5
