/*
 * Compares a chunk with the original content of the entry it is meant for and puts the result into
 * words. The caller gets the saved slots first and passes them to slot_budget, which picks the
 * original from them or from the archive. Both contents are then read twice, for the header and as
 * whole chunks, and the findings go into a SlotBudget that budget_line and growth_lines turn into
 * text. Content that is no readable chunk does not stop the comparison; it leaves a description of
 * the problem and no changed texts.
 */
#include "archive_tool/slot_budget.h"

#include <optional>

#include "archive/crypt.h"
#include "base/utf8.h"
#include "lua_chunk/chunk.h"
#include "os/file.h"
#include "patch/backup_paths.h"
#include "po/po.h"

namespace qd5::tool {

namespace {

// An entry's content before the patch, and the room the installer judges a payload by.
struct OriginalSlot {
    Bytes content;
    std::uint64_t size = 0;
    // Points to a string literal, so a SlotBudget can keep the pointer after this struct is gone.
    const char* from = "";
};

// Once the patch is installed the entry holds the payload and its recorded size is the
// payload's; the slot backup still holds the original content and the slot's whole length.
OriginalSlot original_slot(LoadedArchive& archive, const FileEntry& entry,
                           const std::vector<SavedSlot>& saved) {
    const std::uint64_t position = archive.header().data_pos + entry.offset;
    for (const SavedSlot& slot : saved) {
        // The hash alone is not enough, as an archive can hold several records of one hash; the
        // position tells which of them was saved.
        if (slot.name_hash == entry.name_hash && slot.position == position) {
            // Saved bytes are still scrambled, so the entry's key is applied here, as read_content
            // does for bytes from the archive.
            return {crypt_native(slot.bytes, entry.key), slot.bytes.size(), "slot backup"};
        }
    }
    return {read_content(archive, entry), entry.size, "archive"};
}

// Gives for example "little-endian, int 4, size_t 4, Instruction 4, lua_Number 8 float".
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

// Drops the error, since header_of already gives a reason for a bad header. A chunk with a good
// header but a damaged rest still has its header compared and only loses the list of changed
// texts.
std::optional<lua::Chunk> chunk_of(const Bytes& bytes) {
    try {
        return lua::read_chunk(bytes);
    } catch (const lua::ChunkError&) {
        return std::nullopt;
    }
}

// A text as a message shows it: quoted, with its line breaks as \n.
std::string shown(const std::string& text) {
    return valid_utf8(text) ? po::po_quoted(text) : "\"" + text + "\"";
}

std::string bytes_of(std::size_t count) {
    return std::to_string(count) + (count == 1 ? " byte" : " bytes");
}

}  // namespace

std::vector<SavedSlot> saved_slots(const std::filesystem::path& archive_path) {
    const std::filesystem::path backup = main_backups(archive_path).slots;
    // Only an absent backup means no saved slots. One that exists but cannot be read throws,
    // rather than letting a patched entry's payload pass for the original.
    if (!path_exists(backup)) {
        return {};
    }
    File file = File::open_for_reading(backup);
    return read_slot_backup(file).slots;
}

SlotBudget slot_budget(LoadedArchive& archive, const FileEntry& entry, const Bytes& body,
                       const std::vector<SavedSlot>& saved) {
    const OriginalSlot original = original_slot(archive, entry, saved);
    SlotBudget budget;
    const auto body_fields = header_of(body, budget.body_header);
    const auto original_fields = header_of(original.content, budget.original_header);
    // Both headers must have been read: comparing the optionals directly would call two unreadable
    // ones equal.
    budget.header_matches = body_fields && original_fields && *body_fields == *original_fields;
    budget.body_size = body.size();
    budget.slot_size = original.size;
    budget.original_from = original.from;
    const std::optional<lua::Chunk> original_chunk = chunk_of(original.content);
    const std::optional<lua::Chunk> body_chunk = chunk_of(body);
    if (original_chunk && body_chunk) {
        budget.changed = lua::changed_strings(*original_chunk, *body_chunk);
    }
    return budget;
}

std::string budget_line(const SlotBudget& budget) {
    // The sizes are unsigned, so the smaller is taken from the larger: a body of 1829 bytes in a
    // slot of 1800 is 29 over, where the reverse would wrap around. Equal sizes give 0 under.
    const std::uint64_t difference =
        budget.fits() ? budget.slot_size - budget.body_size : budget.body_size - budget.slot_size;
    return std::string(budget.header_matches ? "header matches" : "header differs") + ", body " +
           std::to_string(budget.body_size) + " bytes, " + std::to_string(difference) +
           (budget.fits() ? " under" : " over") + " its " + std::to_string(budget.slot_size) +
           "-byte slot (original from the " + budget.original_from + ")";
}

}  // namespace qd5::tool

namespace qd5::tool {

std::vector<std::string> growth_lines(const SlotBudget& budget, std::size_t most) {
    std::vector<std::string> lines;
    if (!budget.changed) {
        return lines;
    }
    for (const lua::ChangedString& changed : *budget.changed) {
        // Stopping at the first text that did not grow relies on the list being ordered by growth,
        // largest first. A `most` of 0 gives no lines.
        if (lines.size() == most || changed.growth() <= 0) {
            break;
        }
        lines.push_back(
            "  +" + bytes_of(static_cast<std::size_t>(changed.growth())) + ": " +
            shown(changed.original) + " (" + bytes_of(changed.original.size()) + ") -> " +
            shown(changed.translation) + " (" + bytes_of(changed.translation.size()) + "), " +
            std::to_string(changed.places) + (changed.places == 1 ? " place" : " places"));
    }
    return lines;
}

}  // namespace qd5::tool
