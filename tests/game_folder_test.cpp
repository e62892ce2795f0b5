// Where both programs look for the archive: started in the game folder, started elsewhere from a
// copy in the game folder (a shortcut, "Run as administrator") or in a folder inside it (the
// players' zip extracted there), started where the archive is in none of those folders or two
// folders up, started from a zip viewer's extraction folder under the temporary folder or from a
// plain folder there, and started in a game folder whose archive is gone or a link to nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <ostream>
#include <string>
#include <system_error>
#include <tuple>
#include <utility>
#include <vector>

#include "archive_tool/archive_builder.h"
#include "os/file.h"
#include "patch/backup_paths.h"
#include "patch/game_files.h"
#include "player/game_folder.h"
#include "player/messages.h"
#include "tests/support/backup_names.h"
#include "tests/support/player_text.h"
#include "tests/support/restorable_archive.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

namespace fs = std::filesystem;
using test_support::ProgramRun;
using test_support::TempDir;
using test_support::text_of;

const std::string archive_name(qd5::archive_name);
const std::string closing = std::string("\n").append(messages::closing_prompt);

// What a program prints first about the archive at `archive`, as it names it: the bare name in
// the current folder, else its path in the game folder.
std::string installer_opening(const fs::path& archive) {
    return text_of([&] { messages::print_reading_archive(display_name(archive)); });
}

// The restore program looks for the backups beside the archive first: the game folder's.
std::string restorer_opening(const fs::path& archive) {
    const BackupPair backups = main_backups(archive);
    return text_of([&] {
        messages::print_checking_backups(display_name(backups.front), display_name(backups.slots));
        messages::print_reading_archive(display_name(archive));
    });
}

struct ProgramCase {
    const char* name;
    fs::path (*program)();
    void (*banner)();
    std::string (*opening)(const fs::path& archive);
    bool installs;
    friend void PrintTo(const ProgramCase& c, std::ostream* out) { *out << c.name; }
};

fs::path installer_program() {
    return test_support::program_in_working_directory("qd5_zh_patch");
}

fs::path restore_program() {
    return test_support::program_in_working_directory("qd5_zh_restore");
}

const ProgramCase installer{"Installer", installer_program, messages::print_installer_banner,
                            installer_opening, true};
const ProgramCase restorer{"Restore", restore_program, messages::print_restorer_banner,
                           restorer_opening, false};

// Where the program is started from, relative to the current folder and the temporary one.
enum class Start {
    in_game_folder,
    beside_the_archive,
    one_folder_below,
    two_folders_below,
    nowhere_near,
    from_zip_viewer,
    from_plain_folder_in_temp,
    in_game_folder_without_archive,
    below_game_folder_without_archive,
    beside_a_broken_link
};

struct FolderCase {
    const char* name;
    Start start;
    friend void PrintTo(const FolderCase& c, std::ostream* out) { *out << c.name; }
};

class GameFolder : public testing::TestWithParam<std::tuple<ProgramCase, FolderCase>> {
  protected:
    // A copy of the built program in `folder`, as a player would have put it there.
    fs::path copy_program_to(const fs::path& folder) const {
        const fs::path built = program().program();
        fs::create_directories(folder);
        const fs::path copy = folder / built.filename();
        fs::copy_file(built, copy);
        return copy;
    }

    const ProgramCase& program() const { return std::get<0>(GetParam()); }

    const synthetic::BuiltArchive archive =
        synthetic::build_archive(test_support::restorable_recipe());
    TempDir current;    // where the program is started
    TempDir elsewhere;  // a folder outside the temporary one
    TempDir temp;
    // The programs take `temp` for the user's temporary folder.
    const test_support::TemporaryFolderSetting temp_setting{temp.path()};
};

// The archive in none of the folders searched: the current one, the program's and the one above.
std::string not_found(const fs::path& current, const fs::path& program_folder, bool zip_viewer) {
    ArchiveSearch search;
    search.folders_searched = {current, program_folder, program_folder.parent_path()};
    search.run_from_zip_viewer = zip_viewer;
    return text_of([&] { messages::print_archive_not_found(search); });
}

// The run found the archive in `game_folder` and said so, then worked there: an installation
// leaves its backups there, the restore program asks for them there.
void expect_run_in(const ProgramCase& program, const ProgramRun& run, const std::string& head,
                   ArchiveFolder found_in, const fs::path& game_folder, const Bytes& original) {
    const std::string found = text_of([&] { messages::print_game_folder(game_folder, found_in); });
    EXPECT_TRUE(run.output.starts_with(head + found + program.opening(game_folder / archive_name)))
        << run.output;
    if (program.installs) {
        EXPECT_TRUE(test_support::says(run, test_support::installed())) << run.output;
        EXPECT_TRUE(fs::is_regular_file(game_folder / test_support::backup_names().front));
        EXPECT_NE(test_support::read_file(game_folder / archive_name), original);
    }
}

TEST_P(GameFolder, IsFoundOrTheSearchIsExplained) {
    const std::string head = text_of(program().banner);
    switch (std::get<1>(GetParam()).start) {
        case Start::in_game_folder: {
            test_support::write_file(current.path() / archive_name, archive.bytes);
            const ProgramRun run =
                test_support::run_program(program().program(), current.path(), "\n");
            EXPECT_TRUE(run.output.starts_with(head + program().opening(archive_name)))
                << run.output;
            break;
        }
        case Start::beside_the_archive: {
            test_support::write_file(elsewhere.path() / archive_name, archive.bytes);
            const fs::path copy = copy_program_to(elsewhere.path());
            const ProgramRun run = test_support::run_program(copy, current.path(), "\n");
            expect_run_in(program(), run, head, ArchiveFolder::program_folder, elsewhere.path(),
                          archive.bytes);
            EXPECT_TRUE(fs::is_empty(current.path())) << "wrote in the current folder";
            break;
        }
        case Start::one_folder_below: {
            test_support::write_file(elsewhere.path() / archive_name, archive.bytes);
            const fs::path copy = copy_program_to(elsewhere.path() / "qd5_zh_patch-1.0.0-win64");
            const ProgramRun run = test_support::run_program(copy, current.path(), "\n");
            expect_run_in(program(), run, head, ArchiveFolder::above_program_folder,
                          elsewhere.path(), archive.bytes);
            EXPECT_TRUE(fs::is_empty(current.path())) << "wrote in the current folder";
            EXPECT_EQ(std::distance(fs::directory_iterator(copy.parent_path()), {}), 1)
                << "wrote beside the program";
            break;
        }
        case Start::two_folders_below: {
            test_support::write_file(elsewhere.path() / archive_name, archive.bytes);
            const fs::path below = elsewhere.path() / "downloads" / "qd5_zh_patch-1.0.0-win64";
            const fs::path copy = copy_program_to(below);
            const ProgramRun run = test_support::run_program(copy, current.path(), "\n");
            EXPECT_EQ(run.output, head + not_found(current.path(), below, false) + closing);
            EXPECT_EQ(test_support::read_file(elsewhere.path() / archive_name), archive.bytes);
            break;
        }
        case Start::nowhere_near: {
            const fs::path copy = copy_program_to(elsewhere.path());
            const ProgramRun run = test_support::run_program(copy, current.path(), "\n");
            EXPECT_EQ(run.output,
                      head + not_found(current.path(), elsewhere.path(), false) + closing);
            break;
        }
        case Start::from_plain_folder_in_temp: {
            // The native package unpacked there by the player: no zip viewer's doing.
            const fs::path unpacked = temp.path() / "qd5_zh_patch-1.0.0-linux";
            const fs::path copy = copy_program_to(unpacked);
            const ProgramRun run = test_support::run_program(copy, current.path(), "\n");
            EXPECT_EQ(run.output, head + not_found(current.path(), unpacked, false) + closing);
            break;
        }
        case Start::in_game_folder_without_archive:
        case Start::below_game_folder_without_archive: {
            // The game folder as the field found it: the game, both backups, the program, and no
            // archive. Telling the player to copy the program there would send them in circles.
            const fs::path game = elsewhere.path();
            test_support::write_file(game / game_program_name, archive.bytes);
            for (const std::string& backup :
                 {test_support::backup_names().front, test_support::backup_names().slots}) {
                test_support::write_file(game / backup, archive.bytes);
            }
            const bool below =
                std::get<1>(GetParam()).start == Start::below_game_folder_without_archive;
            const fs::path copy = copy_program_to(below ? game / "qd5_zh_patch-1.0.0-win64" : game);
            const ProgramRun run =
                test_support::run_program(copy, below ? current.path() : game, "\n");
            ArchiveSearch search;
            search.game_folder_without_archive = game;
            EXPECT_EQ(run.output,
                      head + text_of([&] { messages::print_archive_not_found(search); }) + closing);
            break;
        }
        case Start::beside_a_broken_link: {
            const fs::path target = elsewhere.path() / "moved" / archive_name;
            std::error_code unsupported;
            fs::create_symlink(target, current.path() / archive_name, unsupported);
            if (unsupported) {
                GTEST_SKIP() << "no symbolic links here: " << unsupported.message();
            }
            const fs::path copy = copy_program_to(elsewhere.path());
            const ProgramRun run = test_support::run_program(copy, current.path(), "\n");
            ArchiveSearch search;
            search.broken_link = BrokenArchiveLink{current.path() / archive_name, target};
            EXPECT_EQ(run.output,
                      head + text_of([&] { messages::print_archive_not_found(search); }) + closing);
            break;
        }
        case Start::from_zip_viewer: {
            const fs::path extracted =
                temp.path() / "Temp1_qd5_zh_patch-1.0.0-win64.zip" / "qd5_zh_patch-1.0.0-win64";
            const fs::path copy = copy_program_to(extracted);
            const ProgramRun run = test_support::run_program(copy, current.path(), "\n");
            EXPECT_EQ(run.output, head + not_found(current.path(), extracted, true) + closing);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    , GameFolder,
    testing::Combine(testing::Values(installer, restorer),
                     testing::Values(FolderCase{"InGameFolder", Start::in_game_folder},
                                     FolderCase{"BesideTheArchive", Start::beside_the_archive},
                                     FolderCase{"OneFolderBelow", Start::one_folder_below},
                                     FolderCase{"TwoFoldersBelow", Start::two_folders_below},
                                     FolderCase{"NowhereNear", Start::nowhere_near},
                                     FolderCase{"FromZipViewer", Start::from_zip_viewer},
                                     FolderCase{"FromPlainFolderInTemp",
                                                Start::from_plain_folder_in_temp},
                                     FolderCase{"InGameFolderWithoutArchive",
                                                Start::in_game_folder_without_archive},
                                     FolderCase{"BelowGameFolderWithoutArchive",
                                                Start::below_game_folder_without_archive},
                                     FolderCase{"BesideABrokenLink", Start::beside_a_broken_link})),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + std::get<1>(info.param).name;
    });

// Only the folders zip viewers extract into, by their names, and only under the temporary folder.
TEST(ZipViewerFolder, IsToldByItsName) {
    const fs::path temp = fs::path("/home/player/tmp");
    const struct {
        fs::path program_folder;
        bool zip_viewer;
    } cases[] = {
        // Windows Explorer, the program at the top of the zip or in a folder inside it.
        {temp / "Temp1_qd5_zh_patch.zip", true},
        {temp / "Temp12_qd5_zh_patch-1.0.0-win64.zip" / "qd5_zh_patch-1.0.0-win64", true},
        {temp / "TEMP3_PATCH.ZIP", true},
        {temp / "Temp_qd5.zip", false},
        {temp / "Temp1_.zip", false},
        {temp / "Temp1x_qd5.zip", false},
        {temp / "Temp1_qd5.7z", false},
        // 7-Zip.
        {temp / "7zO3A1C2B4D", true},
        {temp / "7ze8f0" / "qd5_zh_patch-1.0.0-win64", true},
        {temp / "7z", false},
        {temp / "7z_old", false},
        // WinRAR.
        {temp / "Rar$EXa12345.6789", true},
        {temp / "rar$dib1234.5678" / "qd5_zh_patch-1.0.0-win64", true},
        {temp / "Rar$XYa12345.6789", false},
        // A package unpacked there by the player, the temporary folder itself.
        {temp / "qd5_zh_patch-1.0.0-linux", false},
        {temp, false},
        // The names count only under the temporary folder.
        {fs::path("/home/player/Downloads/Temp1_qd5_zh_patch.zip"), false},
        {fs::path("/home/player/7zO3A1C2B4D"), false},
        {temp.parent_path(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(lies_in_zip_viewer_folder(c.program_folder, temp), c.zip_viewer)
            << c.program_folder;
    }
}

}  // namespace
}  // namespace qd5
