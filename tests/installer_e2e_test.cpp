// The built installer, run in a folder of its own on synthetic archives, judged by its exact
// output, its exit status and every byte it leaves behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "archive/crypt.h"
#include "archive_tool/archive_builder.h"
#include "os/file.h"
#include "patch/backup_problem.h"
#include "patch/game_files.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "patch/slot_backup.h"
#include "player/game_folder.h"
#include "player/messages.h"
#include "player/remedy.h"
#include "tests/support/backup_names.h"
#include "tests/support/file_conditions.h"
#include "tests/support/player_text.h"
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
using test_support::pattern_bytes;
using test_support::ProgramRun;
using test_support::read_file;
using test_support::text_bytes;
using test_support::write_file;

const std::string archive_name(qd5::archive_name);
const std::string backup_name = test_support::backup_names().front;
const std::string slots_name = test_support::backup_names().slots;

// ---- What the installer carries ----------------------------------------------------------------

using Row = Replacement;

const std::vector<Row>& rows() {
    return payload_replacements();
}

// ---- What it should print ----------------------------------------------------------------------

using test_support::text_of;

std::string banner() {
    return text_of(messages::print_installer_banner);
}

std::string reading() {
    return text_of([] { messages::print_reading_archive(archive_name); });
}

std::string backed_up() {
    return text_of([] { messages::print_backup_made(backup_name, slots_name); });
}

// The line of a row missing from the archive, or written or found in place.
std::string row_line(const Row& row, PayloadOutcome outcome) {
    return text_of([&] {
        if (outcome == PayloadOutcome::missing) {
            messages::print_payload_missing(row.name_hash);
        } else {
            messages::print_payload(outcome, row.name_hash, row.content.size());
        }
    });
}

std::string refused(const Row& row) {
    return text_of([&] { messages::print_payload_too_large(row.name_hash); });
}

// Every run ends with an empty line and the prompt, without a line break.
std::string closing() {
    return std::string("\n").append(messages::closing_prompt);
}

// Each row's outcome, in the table's order: `outcome` for all, but `missing` for the rows given.
std::vector<PayloadOutcome> outcomes(PayloadOutcome outcome,
                                     const std::set<std::size_t>& missing = {}) {
    std::vector<PayloadOutcome> each(rows().size(), outcome);
    for (const std::size_t row : missing) {
        each[row] = PayloadOutcome::missing;
    }
    return each;
}

// A completed installation: the backup when one is made, one line per row of the table in its
// order, then the summary of those outcomes.
std::string installed_output(const std::vector<PayloadOutcome>& each, bool backup_made,
                             bool archive_changed = true) {
    std::string text = banner() + reading() + (backup_made ? backed_up() : "");
    for (std::size_t i = 0; i < rows().size(); ++i) {
        text += row_line(rows()[i], each[i]);
    }
    return text + text_of([&] { messages::print_installed(each, archive_changed); }) + closing();
}

// ---- Archives ----------------------------------------------------------------------------------

// The slot holds `spare` bytes more than the payload; all of the slot is content.
FileRecipe row_entry(std::size_t row, std::uint32_t key, std::size_t spare) {
    FileRecipe file;
    file.name_hash = rows()[row].name_hash;
    file.key = key;
    file.content = pattern_bytes(rows()[row].content.size() + spare, key);
    file.index = static_cast<std::uint32_t>(10 + row);
    file.flags = static_cast<std::uint32_t>(0x100 + row);
    return file;
}

FileRecipe other_entry(std::uint32_t hash, std::uint32_t key, std::size_t size) {
    FileRecipe file;
    file.name_hash = hash;
    file.key = key;
    file.content = pattern_bytes(size, hash);
    file.index = hash;
    file.flags = 0x200;
    return file;
}

// Payload entries in another order than the table's, among entries nobody may touch. Row 3's
// slot is exactly as long as its payload and ends exactly at the end of the file.
std::vector<FileRecipe> standard_files(const std::set<std::size_t>& missing = {}) {
    std::vector<FileRecipe> files;
    files.push_back(other_entry(1001, 0x0BADF00D, 700));
    if (!missing.contains(2)) {
        files.push_back(row_entry(2, 0x9E3779B9, 50));
    }
    if (!missing.contains(0)) {
        files.push_back(row_entry(0, 0x12345678, 1));
    }
    files.push_back(other_entry(1002, 0xFFFFFFFF, 64));
    if (!missing.contains(1)) {
        files.push_back(row_entry(1, 0xDEADBEEF, 300));
    }
    if (!missing.contains(3)) {
        files.push_back(row_entry(3, 0x5A5A0001, 0));
    }
    return files;
}

// Non-zero fill and reserved bytes, a gap before the index, a tail after it and a stale copy
// of data_pos: everything a rewrite of the header and the index has to get right.
ArchiveRecipe recipe_for(std::vector<FileRecipe> files) {
    ArchiveRecipe recipe;
    recipe.dirs = {{0xD0000001, 2, 0, {}}, {0xD0000002, 4, 2, {}}};
    recipe.dir_names_byte_size = 16 + 4 * 2 + 8;
    recipe.file_names_byte_size = static_cast<std::uint32_t>(16 + 4 * files.size() + 12);
    recipe.files = std::move(files);
    recipe.filler = 0xA5;
    recipe.gap = pattern_bytes(12, 900);
    recipe.tail = pattern_bytes(40, 901);
    recipe.header_reserved = {0xDE, 0xAD, 0xBE, 0xEF};
    recipe.data_pos_copy_field = 0x00C0FFEE;
    return recipe;
}

// What a completed installation leaves: header and index rewritten with zero fill and reserved
// bytes; in the last slot of each payload's hash, the payload over the slot's start and the
// record's size set to the payload's length.
ArchiveRecipe installed(ArchiveRecipe recipe) {
    recipe.filler = 0;
    recipe.header_reserved = {};
    recipe.data_pos_copy_field.reset();
    for (const Row& row : rows()) {
        const auto last =
            std::find_if(recipe.files.rbegin(), recipe.files.rend(),
                         [&](const FileRecipe& file) { return file.name_hash == row.name_hash; });
        if (last == recipe.files.rend()) {
            continue;
        }
        last->slot_size = last->slot_size.value_or(last->content.size());
        last->content.resize(std::max(last->content.size(), row.content.size()));
        std::copy(row.content.begin(), row.content.end(), last->content.begin());
        last->record_size = row.content.size();
    }
    return recipe;
}

// The part the installer backs up.
Bytes front(const BuiltArchive& archive) {
    return Bytes(archive.bytes.begin(),
                 archive.bytes.begin() + static_cast<std::ptrdiff_t>(archive.data_pos));
}

// What the installer saves before its first write: in table order, the whole slot of each row's
// later record, as stored; the front part's length and CRC-32; and, as it writes them, the
// contents it is about to write.
Bytes slot_backup_of(const ArchiveRecipe& recipe, const BuiltArchive& original) {
    SlotBackup backup{original.data_pos, crc32_of(front(original)), {}};
    for (const Row& row : rows()) {
        for (std::size_t i = recipe.files.size(); i-- > 0;) {
            if (recipe.files[i].name_hash == row.name_hash) {
                const std::uint64_t position = original.files[i].content_pos;
                const auto begin = original.bytes.begin() + static_cast<std::ptrdiff_t>(position);
                const auto size = static_cast<std::ptrdiff_t>(original.files[i].record_size);
                backup.slots.push_back({row.name_hash, position, Bytes(begin, begin + size)});
                backup.written->push_back(
                    {row.name_hash, position, crypt_native(row.content, recipe.files[i].key)});
                break;
            }
        }
    }
    return serialise_slot_backup(backup);
}

std::string part_of(const BuiltArchive& archive, std::uint64_t position) {
    if (position < 32) {
        return "header";
    }
    if (position < archive.region_start) {
        return "gap before the index";
    }
    if (position < archive.region_start + archive.layout.tail_start) {
        return "index region at " + std::to_string(position - archive.region_start);
    }
    if (position < archive.region_end) {
        return "index region tail";
    }
    return "data region at " + std::to_string(position - archive.data_pos);
}

// Equal bytes, or the sizes and the first difference, placed in `layout` when given.
testing::AssertionResult same_bytes(const Bytes& actual, const Bytes& expected,
                                    const BuiltArchive* layout = nullptr) {
    if (actual == expected) {
        return testing::AssertionSuccess();
    }
    testing::AssertionResult failure = testing::AssertionFailure();
    failure << actual.size() << " bytes, expected " << expected.size();
    const auto [left, right] =
        std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
    if (left != actual.end() && right != expected.end()) {
        const auto position = static_cast<std::uint64_t>(left - actual.begin());
        failure << "; first difference at " << position << ": " << int{*left} << " instead of "
                << int{*right};
        if (layout != nullptr) {
            failure << " (" << part_of(*layout, position) << ")";
        }
    }
    return failure;
}

// ---- Running the installer ---------------------------------------------------------------------

class Installer : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fs::is_regular_file(program()))
            << "no installer at " << program().string()
            << "; the tests run in the folder the programs are built into";
    }

    static const fs::path& program() {
        static const fs::path path = test_support::program_in_working_directory("qd5_zh_patch");
        return path;
    }

    fs::path archive() const { return folder.path() / archive_name; }
    fs::path backup() const { return folder.path() / backup_name; }
    fs::path slots() const { return folder.path() / slots_name; }

    BuiltArchive put_archive(const ArchiveRecipe& recipe) const {
        BuiltArchive built = build_archive(recipe);
        write_file(archive(), built.bytes);
        return built;
    }

    ProgramRun run(const std::optional<std::string>& input = "\n") const {
        return test_support::run_program(program(), folder.path(), input);
    }

    std::set<std::string> names() const {
        std::set<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder.path())) {
            found.insert(entry.path().filename().string());
        }
        return found;
    }

    test_support::TempDir folder;
};

// A run that ended as planned.
void expect_clean_run(const ProgramRun& run, const std::string& expected_output) {
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(run.output, expected_output);
    EXPECT_EQ(run.errors, "");
}

// An unexpected error: the usual `before`, the report of the error with the advice for `remedy`
// about the archive, the closing; standard error has one line with the error's kind, where our
// code raised it and its message, and no function signature a player would take for a crash.
void expect_exception_report(const ProgramRun& run, const std::string& before, Remedy remedy) {
    EXPECT_EQ(run.exit_status, 0);
    std::smatch error_line;
    ASSERT_TRUE(std::regex_match(run.errors, error_line,
                                 std::regex("[a-zA-Z/ ]+ at [a-z_/]+\\.(cpp|h):[0-9]+: (.+)\n")))
        << run.errors;
    EXPECT_EQ(run.errors.find("qd5::"), std::string::npos) << run.errors;
    const std::string report = text_of([&] {
        messages::print_exception_report(
            messages::installing, messages::advice_for(remedy, archive_name), error_line[2].str());
    });
    EXPECT_EQ(run.output, before + report + closing());
}

template <class Case>
std::string case_name(const testing::TestParamInfo<Case>& info) {
    return info.param.name;
}

// ---- Runs that stop before anything is written -------------------------------------------------

TEST_F(Installer, MissingArchiveIsReportedAndNothingIsCreated) {
    // Wherever the build lies, it is not in the temporary folder a zip viewer would use.
    const test_support::TempDir temp;
    const test_support::TemporaryFolderSetting temp_setting(temp.path());
    ArchiveSearch search;
    search.folders_searched = {folder.path(), program().parent_path(),
                               program().parent_path().parent_path()};
    expect_clean_run(
        run(), banner() + text_of([&] { messages::print_archive_not_found(search); }) + closing());
    EXPECT_TRUE(names().empty());
}

struct ForeignCase {
    const char* name;
    Bytes (*bytes)();
    friend void PrintTo(const ForeignCase& c, std::ostream* out) { *out << c.name; }
};

class ForeignArchive : public Installer, public testing::WithParamInterface<ForeignCase> {};

TEST_P(ForeignArchive, IsLeftAloneWithoutBackup) {
    const Bytes original = GetParam().bytes();
    write_file(archive(), original);
    expect_clean_run(run(),
                     banner() + reading() + text_of(messages::print_foreign_archive) + closing());
    EXPECT_TRUE(same_bytes(read_file(archive()), original));
    EXPECT_EQ(names(), std::set<std::string>{archive_name});
}

INSTANTIATE_TEST_SUITE_P(
    , ForeignArchive,
    testing::Values(ForeignCase{"OtherSignature",
                                [] {
                                    ArchiveRecipe recipe = recipe_for(standard_files());
                                    recipe.signature = "bim.";
                                    return build_archive(recipe).bytes;
                                }},
                    ForeignCase{"EmptyFile", [] { return Bytes{}; }},
                    // Three bytes of a good signature: too short to be one.
                    ForeignCase{"SignatureCutShort",
                                [] {
                                    Bytes bytes = build_archive(recipe_for(standard_files())).bytes;
                                    bytes.resize(3);
                                    return bytes;
                                }}),
    case_name<ForeignCase>);

struct OversizedCase {
    const char* name;
    std::size_t too_long;           // the row whose slot is one byte short
    std::set<std::size_t> missing;  // rows without an entry
    friend void PrintTo(const OversizedCase& c, std::ostream* out) { *out << c.name; }
};

class OversizedPayload : public Installer, public testing::WithParamInterface<OversizedCase> {};

TEST_P(OversizedPayload, IsRefusedBeforeAnythingIsWritten) {
    const OversizedCase& c = GetParam();
    ArchiveRecipe recipe = recipe_for(standard_files(c.missing));
    for (FileRecipe& file : recipe.files) {
        if (file.name_hash == rows()[c.too_long].name_hash) {
            file.content.resize(rows()[c.too_long].content.size() - 1);
        }
    }
    const BuiltArchive original = put_archive(recipe);

    // Only rows before the refused one are reported; not even a backup is written.
    std::string expected = banner() + reading();
    for (std::size_t i = 0; i < c.too_long; ++i) {
        if (c.missing.contains(i)) {
            expected += row_line(rows()[i], PayloadOutcome::missing);
        }
    }
    expect_clean_run(run(), expected + refused(rows()[c.too_long]) + closing());
    EXPECT_TRUE(same_bytes(read_file(archive()), original.bytes, &original));
    EXPECT_EQ(names(), std::set<std::string>{archive_name});
}

INSTANTIATE_TEST_SUITE_P(, OversizedPayload,
                         testing::Values(OversizedCase{"FirstRow", 0, {}},
                                         // Row 1 fits and row 3 is missing: neither is reported.
                                         OversizedCase{"LaterRow", 2, {0, 3}}),
                         case_name<OversizedCase>);

// ---- Completed installations -------------------------------------------------------------------

TEST_F(Installer, PatchesEverySlotAndRewritesHeaderAndIndex) {
    const ArchiveRecipe recipe = recipe_for(standard_files());
    const BuiltArchive original = put_archive(recipe);
    const BuiltArchive expected = build_archive(installed(recipe));

    expect_clean_run(run(), installed_output(outcomes(PayloadOutcome::written), true));
    EXPECT_TRUE(same_bytes(read_file(archive()), expected.bytes, &expected));
    EXPECT_TRUE(same_bytes(read_file(backup()), front(original)));
    EXPECT_TRUE(same_bytes(read_file(slots()), slot_backup_of(recipe, original)));
    EXPECT_EQ(names(), (std::set<std::string>{archive_name, backup_name, slots_name}));
}

// A run cut off between the two backups has written nothing to the archive yet.
TEST_F(Installer, SlotBackupLeftWithoutAFrontBackupIsKept) {
    const ArchiveRecipe recipe = recipe_for(standard_files());
    const BuiltArchive original = put_archive(recipe);
    const Bytes earlier = slot_backup_of(recipe, original);
    write_file(slots(), earlier);
    write_file(folder.path() / (slots_name + ".tmp"), text_bytes("cut off"));

    expect_clean_run(run(), installed_output(outcomes(PayloadOutcome::written), true));
    EXPECT_TRUE(same_bytes(read_file(slots()), earlier));
    EXPECT_TRUE(same_bytes(read_file(backup()), front(original)));
}

TEST_F(Installer, SecondRunWritesTheSameBytesAndKeepsTheFirstBackup) {
    const BuiltArchive original = put_archive(recipe_for(standard_files()));
    expect_clean_run(run(), installed_output(outcomes(PayloadOutcome::written), true));
    const Bytes after_first = read_file(archive());

    // Nothing is claimed written that was there already.
    expect_clean_run(run(), installed_output(outcomes(PayloadOutcome::in_place), false, false));
    EXPECT_TRUE(same_bytes(read_file(archive()), after_first));
    EXPECT_TRUE(same_bytes(read_file(backup()), front(original)));
}

// A restore cut off after its first slot: that row is written again, the others are in place.
TEST_F(Installer, ARunAfterACutOffRestoreWritesOnlyTheRowThatNeedsIt) {
    const BuiltArchive original = put_archive(recipe_for(standard_files()));
    expect_clean_run(run(), installed_output(outcomes(PayloadOutcome::written), true));
    const Bytes installed_bytes = read_file(archive());
    // The table's first row lies in the archive's third entry.
    const auto slot = static_cast<std::ptrdiff_t>(original.files[2].content_pos);
    Bytes cut_off = installed_bytes;
    std::copy_n(original.bytes.begin() + slot, rows()[0].content.size(), cut_off.begin() + slot);
    write_file(archive(), cut_off);

    std::vector<PayloadOutcome> again = outcomes(PayloadOutcome::in_place);
    again[0] = PayloadOutcome::written;
    expect_clean_run(run(), installed_output(again, false));
    EXPECT_TRUE(same_bytes(read_file(archive()), installed_bytes));
}

// An installation cut off after its slots, before the header and index: every slot holds its
// payload, but the index still gives the game's sizes, so each row whose size that is not is
// written again. Only row 3's slot is exactly as long as its payload.
TEST_F(Installer, ARunAfterOneCutOffBeforeTheIndexWritesTheRowsWhoseSizeIsNotThePayloads) {
    const BuiltArchive original = put_archive(recipe_for(standard_files()));
    expect_clean_run(run(), installed_output(outcomes(PayloadOutcome::written), true));
    const Bytes installed_bytes = read_file(archive());
    Bytes cut_off = installed_bytes;
    std::copy_n(original.bytes.begin(), static_cast<std::ptrdiff_t>(original.data_pos),
                cut_off.begin());
    write_file(archive(), cut_off);

    std::vector<PayloadOutcome> again = outcomes(PayloadOutcome::written);
    again[3] = PayloadOutcome::in_place;
    expect_clean_run(run(), installed_output(again, false));
    EXPECT_TRUE(same_bytes(read_file(archive()), installed_bytes));
}

TEST_F(Installer, OnlyTheLaterOfTwoRecordsWithOneHashIsPatched) {
    std::vector<FileRecipe> files = standard_files();
    files.insert(files.begin(), row_entry(0, 0x31415926, 20));
    const ArchiveRecipe recipe = recipe_for(files);
    const BuiltArchive original = put_archive(recipe);
    const BuiltArchive expected = build_archive(installed(recipe));

    expect_clean_run(run(), installed_output(outcomes(PayloadOutcome::written), true));
    const Bytes after = read_file(archive());
    EXPECT_TRUE(same_bytes(after, expected.bytes, &expected));
    EXPECT_TRUE(same_bytes(read_file(slots()), slot_backup_of(recipe, original)));
    // Checked directly too, as `installed` picks the later record the way the installer does.
    const auto earlier = static_cast<std::ptrdiff_t>(original.files[0].content_pos);
    const auto slot = static_cast<std::ptrdiff_t>(original.files[0].record_size);
    ASSERT_GE(after.size(), original.files[0].content_pos + original.files[0].record_size);
    EXPECT_TRUE(same_bytes(
        Bytes(after.begin() + earlier, after.begin() + earlier + slot),
        Bytes(original.bytes.begin() + earlier, original.bytes.begin() + earlier + slot)));
}

struct LoneBackupCase {
    const char* name;
    bool folder;
    BackupProblem problem;  // what the installer finds wrong with the backups
    friend void PrintTo(const LoneBackupCase& c, std::ostream* out) { *out << c.name; }
};

class LoneFrontBackup : public Installer, public testing::WithParamInterface<LoneBackupCase> {};

// A front-part backup without its slot backup can restore nothing. Beside an archive that holds
// none of our contents it is kept under another name, and a fresh pair is taken.
TEST_P(LoneFrontBackup, IsMovedAsideAndAFreshPairIsTaken) {
    const ArchiveRecipe recipe = recipe_for(standard_files());
    const BuiltArchive original = put_archive(recipe);
    const Bytes older = text_bytes("an older backup");
    if (GetParam().folder) {
        fs::create_directory(backup());
    } else {
        write_file(backup(), older);
    }
    write_file(folder.path() / (backup_name + ".old"), text_bytes("kept from before"));

    const std::string hint = text_of(
        [&] { messages::print_backups_moved_aside(GetParam().problem, {backup_name + ".old2"}); });
    std::string expected = installed_output(outcomes(PayloadOutcome::written), true);
    expected.insert(banner().size() + reading().size() + backed_up().size(), hint);
    expect_clean_run(run(), expected);

    const BuiltArchive installed_archive = build_archive(installed(recipe));
    EXPECT_TRUE(same_bytes(read_file(archive()), installed_archive.bytes, &installed_archive));
    EXPECT_TRUE(same_bytes(read_file(backup()), front(original)));
    EXPECT_TRUE(same_bytes(read_file(slots()), slot_backup_of(recipe, original)));
    const fs::path aside = folder.path() / (backup_name + ".old2");
    if (GetParam().folder) {
        EXPECT_TRUE(fs::is_directory(aside) && fs::is_empty(aside));
    } else {
        EXPECT_TRUE(same_bytes(read_file(aside), older));
    }
    EXPECT_TRUE(same_bytes(read_file(folder.path() / (backup_name + ".old")),
                           text_bytes("kept from before")));
}

INSTANTIATE_TEST_SUITE_P(
    , LoneFrontBackup,
    testing::Values(
        LoneBackupCase{"File", false, {.fault = BackupFault::missing, .file = slots_name}},
        LoneBackupCase{"Folder", true, {.fault = BackupFault::not_a_file, .file = backup_name}}),
    case_name<LoneBackupCase>);

struct MissingCase {
    const char* name;
    std::set<std::size_t> missing;
    friend void PrintTo(const MissingCase& c, std::ostream* out) { *out << c.name; }
};

class MissingEntries : public Installer, public testing::WithParamInterface<MissingCase> {};

TEST_P(MissingEntries, AreReportedInTableOrderAndTheRestIsInstalled) {
    const ArchiveRecipe recipe = recipe_for(standard_files(GetParam().missing));
    put_archive(recipe);
    const BuiltArchive expected = build_archive(installed(recipe));

    const MissingCase& c = GetParam();
    expect_clean_run(run(), installed_output(outcomes(PayloadOutcome::written, c.missing), true));
    // Also with no payload written at all, header and index are rewritten.
    EXPECT_TRUE(same_bytes(read_file(archive()), expected.bytes, &expected));
}

INSTANTIATE_TEST_SUITE_P(, MissingEntries,
                         testing::Values(MissingCase{"SecondAndFourth", {1, 3}},
                                         MissingCase{"Fourth", {3}},
                                         MissingCase{"ThirdAndFourth", {2, 3}},
                                         MissingCase{"First", {0}},
                                         MissingCase{"AllButOne", {0, 1, 3}}),
                         case_name<MissingCase>);

// Another edition of the game holds none of the entries: nothing to install, so no summary of
// nothing, no backup and no rewritten index.
TEST_F(Installer, ArchiveWithNoneOfTheEntriesIsLeftAlone) {
    const BuiltArchive original = put_archive(recipe_for(standard_files({0, 1, 2, 3})));
    std::string expected = banner() + reading();
    for (const Row& row : rows()) {
        expected += row_line(row, PayloadOutcome::missing);
    }
    expect_clean_run(run(), expected + text_of(messages::print_no_payload_entry) + closing());
    EXPECT_TRUE(same_bytes(read_file(archive()), original.bytes, &original));
    EXPECT_EQ(names(), std::set<std::string>{archive_name});
}

struct InputCase {
    const char* name;
    std::optional<std::string> input;  // nullopt: standard input closed
    friend void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }
};

class StandardInput : public Installer, public testing::WithParamInterface<InputCase> {};

TEST_P(StandardInput, WithoutALineBreakStillEndsTheRun) {
    if (!GetParam().input && !test_support::can_close_standard_input()) {
        GTEST_SKIP() << "this platform's shell cannot start a program with standard input closed";
    }
    const ArchiveRecipe recipe = recipe_for(standard_files());
    put_archive(recipe);
    const BuiltArchive expected = build_archive(installed(recipe));

    expect_clean_run(run(GetParam().input),
                     installed_output(outcomes(PayloadOutcome::written), true));
    EXPECT_TRUE(same_bytes(read_file(archive()), expected.bytes, &expected));
}

INSTANTIATE_TEST_SUITE_P(, StandardInput,
                         testing::Values(InputCase{"EndOfInput", ""},
                                         InputCase{"TextWithoutLineBreak", "y"},
                                         InputCase{"Closed", std::nullopt}),
                         case_name<InputCase>);

// ---- Unexpected errors -------------------------------------------------------------------------

// An archive whose one payload entry (row 1, the last record) has a slot placed by `offset`,
// given the length of the data region and of the payload.
BuiltArchive with_row_1_slot_at(std::uint64_t (*offset)(std::uint64_t data_size,
                                                        std::uint64_t length)) {
    FileRecipe entry;
    entry.name_hash = rows()[1].name_hash;
    entry.key = 0x0F0F0F0F;
    entry.record_size = rows()[1].content.size();  // nothing stored: the slot is only claimed
    entry.offset = 0;
    std::vector<FileRecipe> files = standard_files({1});
    files.push_back(entry);
    ArchiveRecipe recipe = recipe_for(files);
    const BuiltArchive probe = build_archive(recipe);
    recipe.files.back().offset =
        offset(probe.bytes.size() - probe.data_pos, rows()[1].content.size());
    return build_archive(recipe);
}

BuiltArchive cut_to(std::size_t size) {
    BuiltArchive built = build_archive(recipe_for(standard_files()));
    built.bytes.resize(size);
    return built;
}

struct BrokenCase {
    const char* name;
    BuiltArchive (*make)();
    friend void PrintTo(const BrokenCase& c, std::ostream* out) { *out << c.name; }
};

class BrokenArchive : public Installer, public testing::WithParamInterface<BrokenCase> {};

TEST_P(BrokenArchive, IsReportedAndLeftUnchanged) {
    const BuiltArchive original = GetParam().make();
    write_file(archive(), original.bytes);

    // Every check runs before the backups are written: a refused archive gets none.
    expect_exception_report(run(), banner() + reading(), Remedy::verify_game_files);
    EXPECT_TRUE(same_bytes(read_file(archive()), original.bytes, &original));
    EXPECT_EQ(names(), std::set<std::string>{archive_name});
}

INSTANTIATE_TEST_SUITE_P(
    , BrokenArchive,
    testing::Values(
        BrokenCase{"FileNamesBlockTooSmall",
                   [] {
                       ArchiveRecipe recipe = recipe_for(standard_files());
                       recipe.file_names_byte_size =
                           static_cast<std::uint32_t>(16 + 4 * recipe.files.size() - 4);
                       return build_archive(recipe);
                   }},
        BrokenCase{"DirNamesBlockTooSmall",
                   [] {
                       ArchiveRecipe recipe = recipe_for(standard_files());
                       recipe.dir_names_byte_size = 16 + 4 * 2 - 4;
                       return build_archive(recipe);
                   }},
        BrokenCase{"SlotStartsPastTheEnd",
                   [] {
                       return with_row_1_slot_at(
                           [](std::uint64_t data_size, std::uint64_t) { return data_size + 1; });
                   }},
        BrokenCase{"SlotEndsOneBytePastTheEnd",
                   [] {
                       return with_row_1_slot_at([](std::uint64_t data_size, std::uint64_t length) {
                           return data_size - length + 1;
                       });
                   }},
        BrokenCase{"TwoPayloadSlotsOverlap",
                   [] {
                       // Row 0's slot starts one byte into row 2's.
                       ArchiveRecipe recipe = recipe_for(standard_files());
                       recipe.files[2].offset = build_archive(recipe).files[1].offset + 1;
                       return build_archive(recipe);
                   }},
        BrokenCase{"TwoPayloadsOverlapByOneByte",
                   [] {
                       // Row 0's slot starts on the last byte row 2's payload takes.
                       ArchiveRecipe recipe = recipe_for(standard_files());
                       recipe.files[2].offset =
                           build_archive(recipe).files[1].offset + rows()[2].content.size() - 1;
                       return build_archive(recipe);
                   }},
        BrokenCase{"OnlyTheSignature", [] { return cut_to(4); }},
        BrokenCase{"HeaderOneByteShort", [] { return cut_to(27); }}),
    case_name<BrokenCase>);

// A header that puts the data region at 3 GiB, in a sparse file that large: refused as damaged
// before the front part is read, not answered with a 3 GiB buffer or the out-of-memory advice.
TEST_F(Installer, FrontPartAboveTheLimitIsRefusedAsDamaged) {
    constexpr std::uint64_t claimed = std::uint64_t{3} << 30;
    ArchiveRecipe recipe = recipe_for(standard_files());
    recipe.data_pos_field = claimed;
    const BuiltArchive original = build_archive(recipe);
    test_support::write_sparse_file(archive(), original.bytes, claimed + 1);

    const ProgramRun result = run();
    expect_exception_report(result, banner() + reading(), Remedy::verify_game_files);
    EXPECT_NE(result.errors.find("limit of 268435456 bytes"), std::string::npos) << result.errors;
    File after = File::open_for_reading(archive());
    EXPECT_EQ(after.size(), claimed + 1);
    Bytes start(original.bytes.size());
    after.read_at(0, start);
    EXPECT_TRUE(same_bytes(start, original.bytes, &original));
    EXPECT_EQ(names(), std::set<std::string>{archive_name});
}

// Row 0's slot starts right after the bytes row 2's payload takes (inside row 2's roomier
// slot): the two writes touch without overlapping, so the archive is installed.
TEST_F(Installer, PayloadsThatTouchWithoutOverlappingAreInstalled) {
    ArchiveRecipe recipe = recipe_for(standard_files());
    recipe.files[2].offset = build_archive(recipe).files[1].offset + rows()[2].content.size();
    const BuiltArchive original = put_archive(recipe);

    expect_clean_run(run(), installed_output(outcomes(PayloadOutcome::written), true));
    const Bytes after = read_file(archive());
    for (const std::size_t file : {std::size_t{1}, std::size_t{2}}) {
        const Row& row = file == 1 ? rows()[2] : rows()[0];
        const auto start = static_cast<std::ptrdiff_t>(original.files[file].content_pos);
        const Bytes stored(after.begin() + start,
                           after.begin() + start + static_cast<std::ptrdiff_t>(row.content.size()));
        EXPECT_EQ(crypt_native(stored, recipe.files[file].key), row.content) << "file " << file;
    }
}

TEST_F(Installer, ArchiveNameTakenByAFolderIsReported) {
    fs::create_directory(archive());
    const ProgramRun result = run();
    expect_exception_report(result, banner() + reading(), Remedy::fix_the_folder);
    // The system's own code, with its text before it.
    EXPECT_TRUE(std::regex_search(result.errors,
                                  std::regex(": [^:]+ \\((errno|Windows error) [0-9]+\\)\n$")))
        << result.errors;
    EXPECT_TRUE(fs::is_directory(archive()) && fs::is_empty(archive()));
    EXPECT_EQ(names(), std::set<std::string>{archive_name});
}

}  // namespace
}  // namespace qd5
