// pack and verify: the payload bodies, from a compiled chunk to a body and from the payload
// table to what an archive holds.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "archive/crypt.h"
#include "archive_tool/columns.h"
#include "archive_tool/command.h"
#include "archive_tool/loaded_archive.h"
#include "archive_tool/tool_files.h"
#include "lua_chunk/chunk.h"
#include "os/console.h"
#include "os/whole_file.h"
#include "patch/backup_judgement.h"
#include "patch/backups_beside.h"
#include "patch/installed.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "patch/release_history.h"
#include "patch/slot_backup.h"

namespace qd5::tool {

namespace {

// The chunk's signature is checked before anything is encoded or written, so a refused file leaves
// an existing output untouched. The chunk file is handed on as an input, which makes write_output
// refuse an -o that names it.
int run_pack(const std::filesystem::path& chunk_file,
             const std::optional<std::filesystem::path>& out) {
    const Bytes chunk = read_whole_file(chunk_file);
    // A source file packed by mistake would decode fine and only fail inside the game.
    if (!lua::starts_as_lua51_chunk(chunk)) {
        throw PayloadError(display_name(chunk_file) +
                           " is not a compiled Lua 5.1 chunk (compile it with luac5.1 first)");
    }
    const std::string body = encode_payload(chunk);
    write_output(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()), out,
                 {chunk_file});
    return 0;
}

// What verify reports for a payload's entry. The states are tested in state_of, where the first
// match wins; only installed counts towards the exit status.
enum class SlotState { installed, recorded_release, earlier_release, original, missing, other };

struct SlotFinding {
    SlotState state = SlotState::other;
    int release = 0;  // earlier_release: the release that first carried the content
};

std::string name_of(const SlotFinding& finding) {
    switch (finding.state) {
        case SlotState::installed:
            return "installed";
        case SlotState::recorded_release:
            return "recorded release";
        case SlotState::earlier_release:
            return "earlier release " + std::to_string(finding.release);
        case SlotState::original:
            return "original";
        case SlotState::missing:
            return "missing";
        case SlotState::other:
            // Leaves the switch for the shared return below. With no default label, a compiler
            // that warns about unhandled enumerators can point here when a state is added.
            break;
    }
    return "other";
}

// `saved` holds the slots the main slot backup keeps, `recorded` the contents the backups beside
// the archive recorded; either may be empty.
SlotFinding state_of(LoadedArchive& archive, const Payload& row,
                     const std::vector<SavedSlot>& saved, const std::vector<SavedSlot>& recorded) {
    const std::optional<FileEntry> entry = find_entry(archive.index, row.name_hash);
    if (!entry) {
        return {SlotState::missing};
    }
    // Entry offsets count from the start of the data area, while the comparison wants a position
    // in the file: data_pos 4096 and offset 512 give 4608.
    const std::uint64_t position = archive.header().data_pos + entry->offset;
    // The comparison is made on scrambled bytes, as the file holds them, so the decoded payload
    // goes through crypt_native with the entry's key first. This test comes before the recorded
    // contents, which may include the current payload too; that case must be reported as
    // installed.
    if (holds_whole(archive.file, {row.name_hash, position,
                                   crypt_native(decode_payload(row.body), entry->key)})) {
        return {SlotState::installed};
    }
    // Compares a backup's content at the position stored with it, not at the entry's present
    // offset. The name hash is checked first, so slots of other entries cost no file access.
    const auto holds = [&](const SavedSlot& content) {
        return content.name_hash == row.name_hash && holds_whole(archive.file, content);
    };
    // Tested before the release history and the main backup: content found in several of them is
    // called a recorded release.
    if (std::ranges::any_of(recorded, holds)) {
        return {SlotState::recorded_release};
    }
    if (const std::optional<ReleaseBody> known =
            known_content(archive.file, archive.header(), *entry, release_history())) {
        return {SlotState::earlier_release, known->release};
    }
    // The main backup is asked last. When it could not be read, `saved` is empty and a slot with
    // its original content ends up as other.
    return {std::ranges::any_of(saved, holds) ? SlotState::original : SlotState::other};
}

// The slots as the main slot backup recorded them, whatever else is wrong with the backups.
std::vector<SavedSlot> read_backup(const BackupFile& backup) {
    if (!backup.is_file()) {
        return {};
    }
    File file = File::open_for_reading(backup.path);
    // Only a backup that cannot be understood counts as empty, so that verify can still report on
    // the payloads. Failures of other kinds, such as one in opening the file, pass through to the
    // caller.
    try {
        return read_slot_backup(file).slots;
    } catch (const SlotBackupError&) {
        return {};
    }
}

std::string_view name_of(BackupFault fault) {
    switch (fault) {
        case BackupFault::missing:
            return "missing";
        case BackupFault::not_a_file:
            return "not a file";
        case BackupFault::damaged:
            return "damaged";
        case BackupFault::damaged_or_apart:
            return "front part damaged or not taken together";
        case BackupFault::archive_too_short:
            return "archive too short";
        case BackupFault::slots_differ:
            return "slots differ";
        case BackupFault::front_mixed:
            return "front part mixed";
        case BackupFault::archive_differs:
            break;
    }
    return "archive differs";
}

// Sums up the backups in one line: either the fault found, with its detail, or that a pair
// describes the archive. The pair's names are added only when its front part is not the main
// backup's, since the user would otherwise assume the main pair.
std::string backups_line(LoadedArchive& archive, const BackupsBeside& beside) {
    const DescribingPair backups = find_describing_pair(archive.file, nullptr, beside,
                                                        payload_replacements(), release_history());
    if (backups.judgement.problem) {
        return "backups: do not describe this archive (" +
               std::string(name_of(backups.judgement.problem->fault)) +
               "): " + backups.judgement.problem->detail;
    }
    const std::string kept = backups.pair.front == beside.main.front.path
                                 ? ""
                                 : " (the kept pair " + display_name(backups.pair.front) + ", " +
                                       display_name(backups.pair.slots) + ")";
    return "backups" + kept + ": describe this archive (restore gives back its original)";
}

// Prints a line for each payload, then the backups' line and the total. The exit status depends on
// the payloads alone: a problem with the backups is printed but does not change it.
int run_verify(const std::filesystem::path& path) {
    LoadedArchive archive = load_archive(path);
    const BackupsBeside beside = look_beside(path);
    const std::vector<SavedSlot> saved = read_backup(beside.main.slots);
    const std::vector<SavedSlot> recorded = recorded_contents(beside);

    std::size_t installed = 0;
    for (const Payload& row : PAYLOADS) {
        const SlotFinding finding = state_of(archive, row, saved, recorded);
        installed += finding.state == SlotState::installed ? 1 : 0;
        // Ten columns fit the largest 32-bit hash, 4294967295, so the states line up.
        console::print_line(padded_left(std::to_string(row.name_hash), 10) + "  " +
                            name_of(finding));
    }
    console::print_line(backups_line(archive, beside));
    console::print_line(std::to_string(installed) + " of " + std::to_string(PAYLOADS.size()) +
                        " payloads installed");
    // With 5 payloads, 5 installed give 0 and 4 give 1; a payload found as an earlier release does
    // not count.
    return installed == PAYLOADS.size() ? 0 : 1;
}

}  // namespace

// Declares the two subcommands and queues a function for each. Nothing runs here: the caller
// parses the arguments first, which fills the options, and then runs the function of the
// subcommand that was parsed.
void add_payload_commands(CLI::App& app, Commands& commands) {
    // Only one subcommand runs, so they share one set of values.
    struct Options {
        std::string input;
        std::string out;
    };
    // CLI11 writes into these strings during parsing, after this function has returned. Each
    // queued function holds a copy of the shared pointer, which keeps them alive until then;
    // locals captured by reference would dangle.
    const auto options = std::make_shared<Options>();

    CLI::App* pack =
        app.add_subcommand("pack", "A compiled Lua 5.1 chunk as a payload body (zlib, Base64)");
    pack->add_option("FILE", options->input, "The compiled chunk (luac5.1 -s)")->required();
    // The app owns this option, so the pointer captured below is valid only while the app lives.
    // The app must therefore outlast the queued functions' run.
    const CLI::Option* out = add_output_option(*pack, options->out);
    commands.push_back({pack, [options, out] {
                            return run_pack(path_from_utf8(options->input),
                                            given_path(*out, options->out));
                        }});

    CLI::App* verify = app.add_subcommand(
        "verify", "Whether each payload is installed; exit status 0 only when all are");
    verify->add_option("ARCHIVE", options->input, "The archive")->required();
    // Needs no output option: verify prints its findings and leaves its verdict to the exit
    // status.
    commands.push_back({verify, [options] { return run_verify(path_from_utf8(options->input)); }});
}

}  // namespace qd5::tool
