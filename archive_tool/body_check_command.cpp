// check-bodies and budget: whether payload bodies or translated chunks would load where they go:
// the original content's chunk header, and a size within the slot the installer writes to.
#include <charconv>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "archive_tool/columns.h"
#include "archive_tool/command.h"
#include "archive_tool/loaded_archive.h"
#include "archive_tool/slot_budget.h"
#include "os/console.h"
#include "os/whole_file.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"

namespace qd5::tool {

namespace {

// Enough to find what to shorten without burying the verdict above.
constexpr std::size_t most_grown_shown = 10;

// The common form of a payload and a chunk file, so that check_body need not know which it was
// given.
struct Body {
    std::uint32_t name_hash = 0;
    Bytes bytes;
};

// Prints the body's lines; true when it fits and its header matches.
bool check_body(LoadedArchive& archive, const Body& body, const std::vector<SavedSlot>& saved) {
    // Ten columns for the hash and two spaces make the 12 columns by which the header lines below
    // are indented.
    const std::string name = padded_left(std::to_string(body.name_hash), 10) + "  ";
    // A missing entry counts as a failed body instead of ending the run, so the bodies after it
    // are still checked.
    const std::optional<FileEntry> entry = find_entry(archive.index, body.name_hash);
    if (!entry) {
        console::print_line(name + "missing: the archive has no such entry");
        return false;
    }
    const SlotBudget budget = slot_budget(archive, *entry, body.bytes, saved);
    console::print_line(name + budget_line(budget));
    // Both headers are shown only when they differ, one under the other for comparison.
    if (!budget.header_matches) {
        console::print_line("            body:     " + budget.body_header);
        console::print_line("            original: " + budget.original_header);
    }
    // Either condition alone is not enough: a body that fits but has another header fails, and so
    // does one with the right header that is too large.
    return budget.header_matches && budget.fits();
}

// A translated chunk's file, named by its entry's hash first ("2049330660.zh.luac").
Body chunk_file_body(const std::filesystem::path& path) {
    const std::string name = path.filename().string();
    Body body;
    // from_chars works on a pointer range into name, so name has to stay alive and unchanged while
    // rest is in use.
    const char* end = name.data() + name.size();
    const auto [rest, error] = std::from_chars(name.data(), end, body.name_hash);
    // Refuses a name without leading digits, a number above 4294967295, and digits followed by
    // anything but a dot. "2049330660.zh.luac" stops at the first dot and passes, as does a bare
    // "2049330660"; "2049330660zh.luac" does not.
    if (error != std::errc() || rest == name.data() || (rest != end && *rest != '.')) {
        throw std::invalid_argument(display_name(path) +
                                    ": the name does not start with the entry's name hash, as "
                                    "in 2049330660.zh.luac");
    }
    // Read only once the name is accepted.
    body.bytes = read_whole_file(path);
    return body;
}

int run_check_bodies(const std::filesystem::path& path,
                     const std::vector<std::filesystem::path>& chunk_files) {
    std::vector<Body> bodies;
    // All the files are read before the archive is loaded, so one bad name ends the run before any
    // verdict is printed.
    for (const std::filesystem::path& file : chunk_files) {
        bodies.push_back(chunk_file_body(file));
    }
    // The payloads are the default set; a single chunk file on the command line replaces them all.
    if (chunk_files.empty()) {
        for (const Payload& row : PAYLOADS) {
            bodies.push_back({row.name_hash, decode_payload(row.body)});
        }
    }
    LoadedArchive archive = load_archive(path);
    // Fetched once and shared by all the checks below.
    const std::vector<SavedSlot> saved = saved_slots(path);
    std::size_t good = 0;
    for (const Body& body : bodies) {
        // Every body is checked even after a failure, so one run reports all the problems.
        good += check_body(archive, body, saved) ? 1 : 0;
    }
    console::print_line(std::to_string(good) + " of " + std::to_string(bodies.size()) +
                        " bodies fit their slots with the original's chunk header");
    // One failed body is enough for exit status 1: 3 good of 4 gives 1, 4 of 4 gives 0.
    return good == bodies.size() ? 0 : 1;
}

int run_budget(const std::filesystem::path& path, std::uint32_t name_hash,
               const std::filesystem::path& chunk_file) {
    // Read first, so an unreadable chunk file fails before the archive is loaded.
    const Bytes chunk = read_whole_file(chunk_file);
    LoadedArchive archive = load_archive(path);
    const SlotBudget budget =
        slot_budget(archive, entry_named(archive, path, name_hash), chunk, saved_slots(path));
    console::print_line(display_name(chunk_file) + ": " + budget_line(budget));
    const std::vector<std::string> grown = growth_lines(budget, most_grown_shown);
    // The heading is printed only when there are lines to go under it.
    if (!grown.empty()) {
        console::print_line("the translations that grew the chunk most:");
    }
    for (const std::string& line : grown) {
        console::print_line(line);
    }
    // The same condition as in check_body, so both commands agree on what passes.
    return budget.header_matches && budget.fits() ? 0 : 1;
}

}  // namespace

void add_body_check_command(CLI::App& app, Commands& commands) {
    struct Options {
        std::string archive;
        std::vector<std::string> chunks;
        std::uint32_t name_hash = 0;
        std::string chunk;
    };
    // Shared with both callbacks, because the parser fills the fields after this function has
    // returned.
    const auto options = std::make_shared<Options>();

    CLI::App* check = app.add_subcommand(
        "check-bodies",
        "Whether each payload body, or each chunk file given, has the original's chunk header "
        "and fits its slot");
    check->add_option("ARCHIVE", options->archive, "The archive")->required();
    // Not required: an empty list is what makes run_check_bodies turn to the payloads.
    check->add_option("CHUNK", options->chunks,
                      "Chunk files to check instead, each named by its entry's hash first "
                      "(2049330660.zh.luac)");
    // The paths are built when the command runs, since options->chunks has no values before
    // parsing.
    commands.push_back({check, [options] {
                            std::vector<std::filesystem::path> chunks;
                            for (const std::string& chunk : options->chunks) {
                                chunks.push_back(path_from_utf8(chunk));
                            }
                            return run_check_bodies(path_from_utf8(options->archive), chunks);
                        }});

    CLI::App* budget = app.add_subcommand(
        "budget", "How many bytes a chunk is under or over the slot of an archive entry");
    budget->add_option("ARCHIVE", options->archive, "The archive")->required();
    budget->add_option("HASH", options->name_hash, "The entry's name hash")->required();
    budget->add_option("CHUNK", options->chunk, "The compiled chunk")->required();
    commands.push_back({budget, [options] {
                            return run_budget(path_from_utf8(options->archive), options->name_hash,
                                              path_from_utf8(options->chunk));
                        }});
}

}  // namespace qd5::tool
