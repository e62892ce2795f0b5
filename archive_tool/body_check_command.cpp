// check-bodies: whether each embedded payload body would load where it goes: its chunk header
// the same as the original content's (a Lua refuses a chunk of other widths), and its size
// within the slot the installer writes it into.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/backup_paths.h"
#include "archive/crypt.h"
#include "archive/slot_backup.h"
#include "archive_tool/columns.h"
#include "archive_tool/command.h"
#include "archive_tool/loaded_archive.h"
#include "archive_tool/tool_files.h"
#include "installer/payload_codec.h"
#include "installer/payloads/payloads.h"
#include "lua_chunk/chunk.h"
#include "player/console.h"

namespace qd5::tool {

namespace {

// An entry's content before the patch, and the room the installer judges a payload by.
struct OriginalSlot {
    Bytes content;
    std::uint64_t size = 0;
    const char* from = "";
};

// Once the patch is installed the entry holds the payload and its recorded size is the
// payload's; the slot backup still holds the original content and the slot's whole length.
OriginalSlot original_slot(LoadedArchive& archive, const FileEntry& entry,
                           const std::vector<SavedSlot>& saved) {
    const std::uint64_t position = archive.header.data_pos + entry.offset;
    for (const SavedSlot& slot : saved) {
        if (slot.name_hash == entry.name_hash && slot.position == position) {
            return {crypt_native(slot.bytes, entry.key), slot.bytes.size(), "slot backup"};
        }
    }
    return {read_content(archive, entry), entry.size, "archive"};
}

std::string describe(const lua::ChunkHeader& header) {
    return std::string(header.little_endian ? "little-endian" : "big-endian") + ", int " +
           std::to_string(header.int_size) + ", size_t " + std::to_string(header.size_t_size) +
           ", Instruction " + std::to_string(header.instruction_size) + ", lua_Number " +
           std::to_string(header.number_size) + (header.integral_numbers ? " integral" : " float");
}

// The header's description, or why there is none.
std::optional<lua::ChunkHeader> header_of(const Bytes& bytes, std::string& description) {
    try {
        const lua::ChunkHeader header = lua::read_chunk_header(bytes);
        description = describe(header);
        return header;
    } catch (const lua::ChunkError& error) {
        description = error.what();
        return std::nullopt;
    }
}

// Prints the payload's lines; true when it fits and its header matches.
bool check_body(LoadedArchive& archive, const Payload& row, const std::vector<SavedSlot>& saved) {
    const std::string name = padded_left(std::to_string(row.name_hash), 10) + "  ";
    const FileEntry* entry = find_entry(archive.index, row.name_hash);
    if (entry == nullptr) {
        console::print_line(name + "missing: the archive has no such entry");
        return false;
    }
    const Bytes body = decode_payload(row.body);
    const OriginalSlot original = original_slot(archive, *entry, saved);
    std::string body_header;
    std::string original_header;
    const auto body_fields = header_of(body, body_header);
    const auto original_fields = header_of(original.content, original_header);
    const bool matches = body_fields && original_fields && *body_fields == *original_fields;
    const bool fits = body.size() <= original.size;
    const std::uint64_t difference =
        fits ? original.size - body.size() : body.size() - original.size;
    console::print_line(name + (matches ? "header matches" : "header differs") + ", body " +
                        std::to_string(body.size()) + " bytes, " + std::to_string(difference) +
                        (fits ? " under" : " over") + " its " + std::to_string(original.size) +
                        "-byte slot (original from the " + original.from + ")");
    if (!matches) {
        console::print_line("            body:     " + body_header);
        console::print_line("            original: " + original_header);
    }
    return matches && fits;
}

int run_check_bodies(const std::filesystem::path& path) {
    LoadedArchive archive = load_archive(path);
    const std::filesystem::path backup = main_backups(path).slots;
    std::vector<SavedSlot> saved;
    if (path_exists(backup)) {
        File file = File::open_for_reading(backup);
        saved = read_slot_backup(file).slots;
    }
    std::size_t good = 0;
    for (const Payload& row : PAYLOADS) {
        good += check_body(archive, row, saved) ? 1 : 0;
    }
    console::print_line(std::to_string(good) + " of " + std::to_string(PAYLOADS.size()) +
                        " bodies fit their slots with the original's chunk header");
    return good == PAYLOADS.size() ? 0 : 1;
}

}  // namespace

void add_body_check_command(CLI::App& app, Commands& commands) {
    const auto archive = std::make_shared<std::string>();
    CLI::App* check = app.add_subcommand(
        "check-bodies",
        "Whether each payload body has the original's chunk header and fits its slot");
    check->add_option("ARCHIVE", *archive, "The archive")->required();
    commands.push_back({check, [archive] { return run_check_bodies(path_from_utf8(*archive)); }});
}

}  // namespace qd5::tool
