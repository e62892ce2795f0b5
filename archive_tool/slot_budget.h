#pragma once
// Whether a chunk would load where the installer writes it: its chunk header the same as the
// entry's original content's (a Lua refuses a chunk of other widths), and its size within the
// slot. The original comes from the archive or, once the patch is installed, from the slot
// backup beside it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <string>
#include <vector>

#include "archive_tool/loaded_archive.h"
#include "base/bytes.h"
#include "base/errors.h"
#include "lua_chunk/changed_strings.h"
#include "patch/slot_backup.h"

namespace qd5::tool {

// A chunk longer than the slot it is meant for.
class SlotError : public Error {
  public:
    explicit SlotError(const std::string& message,
                       std::source_location where = std::source_location::current())
        : Error("chunk does not fit", message, where) {}
};

struct SlotBudget {
    bool header_matches = false;
    std::uint64_t body_size = 0;
    std::uint64_t slot_size = 0;
    std::string body_header;  // the header's fields, or why there is none
    std::string original_header;
    const char* original_from = "";  // "archive" or "slot backup"
    // The texts the body changed, when both are chunks of one script (lua_chunk/changed_strings.h).
    std::optional<std::vector<lua::ChangedString>> changed;

    bool fits() const { return body_size <= slot_size; }
};

// The slots ARCHIVE.slots_bak holds; none when there is no backup.
std::vector<SavedSlot> saved_slots(const std::filesystem::path& archive_path);

SlotBudget slot_budget(LoadedArchive& archive, const FileEntry& entry, const Bytes& body,
                       const std::vector<SavedSlot>& saved);

// "header matches, body 1829 bytes, 0 under its 1829-byte slot (original from the archive)"
std::string budget_line(const SlotBudget& budget);

// The `most` translations that grew the chunk most, a line each with their byte counts:
// "  +9 bytes: \"Start\" (5 bytes) -> \"开始冒险\" (12 bytes), 1 place". None when nothing grew.
std::vector<std::string> growth_lines(const SlotBudget& budget, std::size_t most);

}  // namespace qd5::tool
