// The built installer and restore program, run one after the other in a folder of their own:
// the restore must give back the archive the installer first saw, or refuse and write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "patch/backup_problem.h"
#include "patch/game_files.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "player/messages.h"
#include "tests/support/backup_names.h"
#include "tests/support/player_text.h"
#include "tests/support/restorable_archive.h"
#include "tests/support/run_program.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using synthetic::ArchiveRecipe;
using synthetic::build_archive;
using synthetic::FileRecipe;
using test_support::pattern_bytes;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::write_file;

// The qualified name is needed: inside this initialiser, plain archive_name would already mean the
// string being defined.
const std::string archive_name(qd5::archive_name);
const std::string front_name = test_support::backup_names().front;
const std::string slots_name = test_support::backup_names().slots;

// ---- Archives ----------------------------------------------------------------------------------

ArchiveRecipe original_recipe() {
    // Returned by value, so a test can change its recipe without touching the one another test
    // starts from.
    return test_support::restorable_recipe();
}

// ---- What the restore program prints -----------------------------------------------------------

using test_support::text_of;

// The banner, the backups checked and the archive read: the start of every run on an archive.
std::string run_start() {
    return text_of([] {
        messages::print_restorer_banner();
        messages::print_checking_backups(front_name, slots_name);
        messages::print_reading_archive(archive_name);
    });
}

const std::string closing = std::string("\n").append(messages::closing_prompt);

std::string restored(const ArchiveRecipe& recipe) {
    return run_start() + text_of([&] {
               for (const Payload& payload : PAYLOADS) {
                   const auto entry =
                       std::ranges::find(recipe.files, payload.name_hash, &FileRecipe::name_hash);
                   messages::print_slot_restored(payload.name_hash, entry->content.size());
               }
               messages::print_front_restored();
               messages::print_restored();
           }) +
           closing;
}

// A run that ends with `ending`.
std::string ended_with(const std::function<void()>& ending) {
    return run_start() + text_of(ending) + closing;
}

// ---- Running both programs ---------------------------------------------------------------------

class Restore : public testing::Test {
  protected:
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so a missing program
    // is reported once, with its path, and not as a string of odd mismatches.
    void SetUp() override {
        for (const fs::path& program : {installer(), restorer()}) {
            ASSERT_TRUE(fs::is_regular_file(program))
                << "no program at " << program.string()
                << "; the tests run in the folder the programs are built into";
        }
    }

    static fs::path installer() {
        return test_support::program_in_working_directory("qd5_zh_patch");
    }
    static fs::path restorer() {
        return test_support::program_in_working_directory("qd5_zh_restore");
    }

    fs::path path(const std::string& name) const { return folder.path() / name; }

    // The original archive, installed into; the installer's own output is its e2e test's care.
    Bytes install(const ArchiveRecipe& recipe = original_recipe()) const {
        const Bytes original = build_archive(recipe).bytes;
        write_file(path(archive_name), original);
        const ProgramRun run = test_support::run_program(installer(), folder.path(), "\n");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_TRUE(test_support::says(run, test_support::installed())) << run.output;
        return original;
    }

    // Judges nothing itself, since callers expect either a restore or a refusal. The line end
    // passed in answers the closing prompt.
    ProgramRun restore() const {
        return test_support::run_program(restorer(), folder.path(), "\n");
    }

    // GoogleTest makes a new fixture object for each test, so no test sees another's archive or
    // backups.
    test_support::TempDir folder;
};

// For runs whose output is known to the last byte; nothing may appear on the error stream either.
void expect_clean_run(const ProgramRun& run, const std::string& expected_output) {
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, expected_output);
    EXPECT_EQ(run.errors, "");
}

// ---- Restoring ---------------------------------------------------------------------------------

TEST_F(Restore, GivesBackTheOriginalBytesAndKeepsTheBackups) {
    const Bytes original = install();
    // Both backups are read before the restore runs, to show afterwards that it left them as they
    // were.
    const Bytes front = read_file(path(front_name));
    const Bytes slots = read_file(path(slots_name));
    // Without a difference here, a restore that did nothing would pass the comparison below.
    ASSERT_NE(read_file(path(archive_name)), original);

    expect_clean_run(restore(), restored(original_recipe()));
    EXPECT_EQ(read_file(path(archive_name)), original);
    EXPECT_EQ(read_file(path(front_name)), front);
    EXPECT_EQ(read_file(path(slots_name)), slots);
}

// Twice in a row, and between two installations: the first restore gives the original, the
// second finds nothing to do, and the installation after them gives what the first one did.
TEST_F(Restore, CanBeRepeatedAndInstalledOver) {
    const Bytes original = install();
    const Bytes installed = read_file(path(archive_name));
    expect_clean_run(restore(), restored(original_recipe()));
    EXPECT_EQ(read_file(path(archive_name)), original);
    expect_clean_run(restore(), ended_with(messages::print_nothing_to_restore));
    EXPECT_EQ(read_file(path(archive_name)), original);
    install();  // writes the original first, as it stands
    EXPECT_EQ(read_file(path(archive_name)), installed);
}

// A slot recorded past the end of the file: the installer writes only inside the file, and
// saves only what lies there, which is enough to restore every byte.
TEST_F(Restore, GivesBackASlotThatRunsPastTheEndOfTheFile) {
    ArchiveRecipe recipe = original_recipe();
    FileRecipe& last_row = recipe.files[PAYLOADS.size()];
    std::swap(last_row, recipe.files.back());  // the row's slot is now the last in the file
    recipe.files.back().record_size = recipe.files.back().content.size() + 1000;
    const Bytes original = install(recipe);

    expect_clean_run(restore(), restored(recipe));
    EXPECT_EQ(read_file(path(archive_name)), original);
}

// ---- Refusals ----------------------------------------------------------------------------------

// An installed archive cut short, in its header or before its slots: no pair describes it, and
// what is left of it shows nothing either way.
TEST_F(Restore, ArchiveCutShortAfterTheInstallationIsCalledDamaged) {
    const std::uint64_t data_pos = build_archive(original_recipe()).data_pos;
    for (const std::uint64_t length : {std::uint64_t{20}, data_pos + 10}) {
        SCOPED_TRACE(length);
        install();
        Bytes bytes = read_file(path(archive_name));
        bytes.resize(length);
        write_file(path(archive_name), bytes);
        expect_clean_run(restore(), ended_with(messages::print_archive_damaged));
        EXPECT_EQ(read_file(path(archive_name)), bytes);
    }
}

// The backups from an installation into another archive, laid beside ours.
void take_backups_of(const ArchiveRecipe& other, const fs::path& folder) {
    test_support::TempDir elsewhere;
    write_file(elsewhere.path() / archive_name, build_archive(other).bytes);
    test_support::run_program(test_support::program_in_working_directory("qd5_zh_patch"),
                              elsewhere.path(), "\n");
    for (const std::string& name : {front_name, slots_name}) {
        write_file(folder / name, read_file(elsewhere.path() / name));
    }
}

// Counts from the end: 0 is the last byte, and 3 in a file of 100 bytes is byte 96. from_end must
// be below the file's size, or the index wraps around.
void flip_byte(const fs::path& file, std::size_t from_end) {
    Bytes bytes = read_file(file);
    bytes[bytes.size() - 1 - from_end] ^= 0x01;
    write_file(file, bytes);
}

// length must not exceed the file's size, since resize would then add zero bytes instead of
// cutting.
void cut(const fs::path& file, std::size_t length) {
    Bytes bytes = read_file(file);
    bytes.resize(length);
    write_file(file, bytes);
}

// An archive damaged after the installation, its backups beside: they cannot describe it, and
// what is left of it shows nothing either way. The restore says it is damaged and writes nothing.
TEST_F(Restore, SaysADamagedArchiveIsDamagedAndWritesNothing) {
    const synthetic::BuiltArchive built = build_archive(original_recipe());
    const struct {
        const char* name;
        std::function<void(const fs::path& archive)> damage;
    } damages[] = {
        {"its signature changed",
         [](const fs::path& archive) {
             Bytes bytes = read_file(archive);
             bytes[0] ^= 0x20;
             write_file(archive, bytes);
         }},
        {"its index position beyond the file",
         [](const fs::path& archive) {
             Bytes bytes = read_file(archive);
             bytes[7] ^= 0x40;
             write_file(archive, bytes);
         }},
        // A broken download: the file ends inside the last payload's content.
        {"cut inside the last payload",
         [&](const fs::path& archive) {
             cut(archive, static_cast<std::size_t>(built.files[PAYLOADS.size()].content_pos + 10));
         }},
    };
    for (const auto& damage : damages) {
        install();
        damage.damage(path(archive_name));
        const Bytes before = read_file(path(archive_name));
        SCOPED_TRACE(damage.name);
        expect_clean_run(restore(), ended_with(messages::print_archive_damaged));
        EXPECT_EQ(read_file(path(archive_name)), before);
    }
}

// What a case leaves open in a refusal: the backup's own account of its damage, or where in the
// front part the layout puts the first foreign byte.
const std::string open_detail = "<detail>";
constexpr std::uint64_t open_position = 999999999;

// `output` is `expected`, but where `expected` holds what is left open, `output` may hold any
// text on that line.
testing::AssertionResult same_but_for_what_is_open(const std::string& output,
                                                   const std::string& expected) {
    for (const std::string& open : {open_detail, std::to_string(open_position)}) {
        const std::size_t at = expected.find(open);
        if (at == std::string::npos) {
            continue;
        }
        const std::string before = expected.substr(0, at);
        const std::string after = expected.substr(at + open.size());
        if (output.size() > before.size() + after.size() && output.starts_with(before) &&
            output.ends_with(after) && output.find('\n', at) >= output.size() - after.size()) {
            return testing::AssertionSuccess();
        }
        return testing::AssertionFailure() << output << "\nis not, but for " << open << ":\n"
                                           << expected;
    }
    if (output == expected) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure() << output << "\ninstead of\n" << expected;
}

struct RefusalCase {
    const char* name;
    std::function<void(const fs::path& folder)> spoil;
    BackupProblem refusal;  // what the restore refuses for
    friend void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }
};

// Restore already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class Refusal : public Restore, public testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusal, WritesNothingAndSaysWhy) {
    install();
    GetParam().spoil(folder.path());
    const Bytes archive_before = read_file(path(archive_name));

    const ProgramRun run = restore();
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_TRUE(same_but_for_what_is_open(
        run.output, ended_with([&] { messages::print_restore_refused(GetParam().refusal); })));
    EXPECT_EQ(read_file(path(archive_name)), archive_before);
}

BackupProblem broken(const std::string& file) {
    return {.fault = BackupFault::damaged, .file = file, .detail = open_detail};
}

// The front part's CRC-32 differs from the one the slot backup recorded.
const BackupProblem damaged_or_apart{
    .fault = BackupFault::damaged_or_apart, .file = front_name, .partner = slots_name};

INSTANTIATE_TEST_SUITE_P(
    , Refusal,
    testing::Values(
        RefusalCase{"FrontBackupMissing",
                    [](const fs::path& folder) { fs::remove(folder / front_name); },
                    {.fault = BackupFault::missing, .file = front_name}},
        RefusalCase{"SlotBackupMissing",
                    [](const fs::path& folder) { fs::remove(folder / slots_name); },
                    {.fault = BackupFault::missing, .file = slots_name}},
        // The advice names the folder in the way, not the game's data file.
        RefusalCase{"FrontBackupNameTakenByAFolder",
                    [](const fs::path& folder) {
                        fs::remove(folder / front_name);
                        fs::create_directory(folder / front_name);
                    },
                    {.fault = BackupFault::not_a_file, .file = front_name}},
        RefusalCase{"SlotBackupCutInItsTable",
                    [](const fs::path& folder) { cut(folder / slots_name, 40); },
                    broken(slots_name)},
        RefusalCase{"SlotBackupLastByteCut",
                    [](const fs::path& folder) {
                        cut(folder / slots_name, read_file(folder / slots_name).size() - 1);
                    },
                    broken(slots_name)},
        RefusalCase{"SlotBackupByteFlipped",
                    [](const fs::path& folder) { flip_byte(folder / slots_name, 0); },
                    broken(slots_name)},
        // The slot backup recorded the front part's length.
        RefusalCase{"FrontBackupLastByteCut",
                    [](const fs::path& folder) {
                        cut(folder / front_name, read_file(folder / front_name).size() - 1);
                    },
                    broken(front_name)},
        // In the index region's tail, which no parser looks at: only the CRC sees it.
        RefusalCase{"FrontBackupByteFlipped",
                    [](const fs::path& folder) { flip_byte(folder / front_name, 3); },
                    damaged_or_apart},
        RefusalCase{"BackupsFromTwoArchives",
                    [](const fs::path& folder) {
                        ArchiveRecipe other = original_recipe();
                        other.tail.back() ^= 0xFF;
                        test_support::TempDir keep;
                        write_file(keep.path() / "slots", read_file(folder / slots_name));
                        take_backups_of(other, folder);
                        write_file(folder / slots_name, read_file(keep.path() / "slots"));
                    },
                    damaged_or_apart},
        RefusalCase{"BackupsOfAnArchiveWithAnotherDataPos",
                    [](const fs::path& folder) {
                        ArchiveRecipe other = original_recipe();
                        other.gap.push_back(0);
                        take_backups_of(other, folder);
                    },
                    foreign_byte(4, 0)},
        RefusalCase{"BackupsOfAnArchiveWithAnotherKey",
                    [](const fs::path& folder) {
                        ArchiveRecipe other = original_recipe();
                        other.files.back().key ^= 1;
                        take_backups_of(other, folder);
                    },
                    foreign_byte(open_position, 0)},
        RefusalCase{"BackupsOfAnArchiveWithAnotherOffset",
                    [](const fs::path& folder) {
                        ArchiveRecipe other = original_recipe();
                        other.files.front().content.push_back(0);
                        other.files.back().content.pop_back();
                        take_backups_of(other, folder);
                    },
                    foreign_byte(open_position, 0)},
        // Into the last payload slot, before the 64 bytes of the entry after it.
        RefusalCase{"ArchiveCutShort",
                    [](const fs::path& folder) {
                        cut(folder / archive_name, read_file(folder / archive_name).size() - 65);
                    },
                    {.fault = BackupFault::slots_differ, .name_hash = PAYLOADS.back().name_hash}}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

}  // namespace
}  // namespace qd5
