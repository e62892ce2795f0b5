// try: one chunk written into a copy of an archive, into its entry's slot as the installer
// writes it, so that a translator can run the game on it before any installer is built.
#include <memory>
#include <string>
#include <vector>

#include "archive/archive_front.h"
#include "archive/header.h"
#include "archive/index_region.h"
#include "archive_tool/command.h"
#include "archive_tool/loaded_archive.h"
#include "archive_tool/slot_budget.h"
#include "archive_tool/tool_files.h"
#include "lua_chunk/chunk.h"
#include "os/console.h"
#include "os/whole_file.h"
#include "patch/replacement.h"

namespace qd5::tool {

namespace {

int run_try(const std::filesystem::path& archive_path, std::uint32_t name_hash,
            const std::filesystem::path& chunk_file, const std::filesystem::path& copy) {
    refuse_output_over_inputs(copy, {archive_path, chunk_file});
    const Bytes chunk = read_whole_file(chunk_file);
    lua::read_chunk_header(chunk);
    LoadedArchive archive = load_archive(archive_path);
    const SlotBudget budget = slot_budget(archive, entry_named(archive, archive_path, name_hash),
                                          chunk, saved_slots(archive_path));
    console::print_line(display_name(chunk_file) + ": " + budget_line(budget));
    if (!budget.fits()) {
        throw SlotError(display_name(chunk_file) + " does not fit entry " +
                        std::to_string(name_hash) + "'s slot; nothing written");
    }

    check_block_sizes(archive.index.layout());
    const std::vector<Replacement> replacements = {{name_hash, chunk}};
    const auto found = archive.index.find(name_hashes(replacements));
    const ReplacementPlan plan =
        plan_replacements(archive.header(), found, archive.file.size(), replacements);
    // The copy is made under another name and takes COPY's name only once whole, so a run cut
    // off leaves no copy the game would load half written.
    write_output_file(copy, [&](File& file) {
        copy_whole_file(archive.file, file);
        file.write_at(plan.writes.at(0).position, plan.writes.at(0).stored);
        write_front(file, std::move(archive.front), written_sizes(plan));
    });
    console::print_line("wrote " + display_name(chunk_file) + " into entry " +
                        std::to_string(name_hash) + " of " + display_name(copy));
    return 0;
}

}  // namespace

void add_try_command(CLI::App& app, Commands& commands) {
    struct Options {
        std::string archive;
        std::uint32_t name_hash = 0;
        std::string chunk;
        std::string copy;
    };
    const auto options = std::make_shared<Options>();
    CLI::App* try_out = app.add_subcommand(
        "try", "A copy of the archive with one chunk in its entry's slot, as installed");
    try_out->add_option("ARCHIVE", options->archive, "The archive")->required();
    try_out->add_option("HASH", options->name_hash, "The entry's name hash")->required();
    try_out->add_option("CHUNK", options->chunk, "The compiled chunk")->required();
    try_out->add_option("-o,--output", options->copy, "The copy to write")
        ->type_name("COPY")
        ->required();
    commands.push_back({try_out, [options] {
                            return run_try(path_from_utf8(options->archive), options->name_hash,
                                           path_from_utf8(options->chunk),
                                           path_from_utf8(options->copy));
                        }});
}

}  // namespace qd5::tool
