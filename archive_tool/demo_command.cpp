// make-demo: the demo "qd5_data_jp.bin" that the README's demo installs into. The four entries
// the patch replaces hide among a few hundred others, each holding a compiled chunk roomier than
// its payload (demo_chunks.h), every byte scrambled as in the game.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "archive_tool/archive_builder.h"
#include "archive_tool/command.h"
#include "archive_tool/demo_chunks.h"
#include "archive_tool/tool_files.h"
#include "os/console.h"
#include "os/file.h"
#include "patch/game_files.h"

namespace qd5::tool {

namespace {

using synthetic::ArchiveRecipe;
using synthetic::FileRecipe;

constexpr std::uint32_t other_entries = 400;

// A fixed pseudo-random sequence, so every demo archive is the same.
std::uint32_t next_value(std::uint32_t& state) {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
}

// An entry's filler content, the same in every demo archive.
Bytes filler(std::size_t size, std::uint32_t seed) {
    std::uint32_t state = seed | 1;  // xorshift never leaves 0
    Bytes out(size);
    for (std::uint8_t& byte : out) {
        byte = static_cast<std::uint8_t>(next_value(state) >> 24);
    }
    return out;
}

ArchiveRecipe demo_recipe() {
    std::uint32_t state = 0x5EED1234;
    ArchiveRecipe recipe;
    for (std::uint32_t i = 0; i < 12; ++i) {
        recipe.dirs.push_back({next_value(state), i * 40, i * 40});
    }
    for (std::uint32_t i = 0; i < other_entries; ++i) {
        const std::uint32_t size = 256 + next_value(state) % 8192;
        FileRecipe file;
        file.name_hash = next_value(state);
        file.key = next_value(state);
        file.content = filler(size, file.name_hash);
        file.index = i;
        recipe.files.push_back(file);
        // The patched entries sit in the middle of the archive, as they would in the game.
        if (i % 97 == 50) {
            FileRecipe target;
            const DemoChunk& original = DEMO_CHUNKS[i / 97];
            target.name_hash = original.name_hash;
            target.key = next_value(state);
            target.content.assign(original.chunk.begin(), original.chunk.end());
            target.index = i;
            recipe.files.push_back(target);
        }
    }
    const std::string_view tail = "demo index tail";
    recipe.tail.assign(tail.begin(), tail.end());
    return recipe;
}

int run_make_demo(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    const std::filesystem::path archive = folder / archive_name;
    const auto built = synthetic::build_archive(demo_recipe());
    write_output(built.bytes, archive, {});
    console::print_line(
        "wrote " + display_name(archive) + ": " + std::to_string(built.bytes.size()) + " bytes, " +
        std::to_string(built.files.size()) + " entries, index region " +
        std::to_string(built.region_start) + ".." + std::to_string(built.region_end));
    return 0;
}

}  // namespace

void add_demo_command(CLI::App& app, Commands& commands) {
    const auto folder = std::make_shared<std::string>();
    CLI::App* make_demo = app.add_subcommand(
        "make-demo", "Write the demo archive FOLDER/qd5_data_jp.bin (the folder is created)");
    make_demo->add_option("FOLDER", *folder, "Where the demo archive goes")->required();
    commands.push_back({make_demo, [folder] { return run_make_demo(path_from_utf8(*folder)); }});
}

}  // namespace qd5::tool
