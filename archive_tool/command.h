#pragma once
// The subcommands of qd5_archive. Each group registers its subcommands with the parser and
// says what to run once the arguments are in; running returns the exit status.

#include <CLI/CLI.hpp>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qd5::tool {

struct Command {
    CLI::App* arguments = nullptr;
    std::function<int()> run;
};

using Commands = std::vector<Command>;

// info, list, extract
void add_archive_commands(CLI::App& app, Commands& commands);
// pack, verify
void add_payload_commands(CLI::App& app, Commands& commands);
// make-demo
void add_demo_command(CLI::App& app, Commands& commands);
// strings, translate
void add_translation_commands(CLI::App& app, Commands& commands);
// check-bodies, budget
void add_body_check_command(CLI::App& app, Commands& commands);
// try
void add_try_command(CLI::App& app, Commands& commands);
// release-rows
void add_release_rows_command(CLI::App& app, Commands& commands);

// Arguments arrive as UTF-8 on every platform (platform.h).
inline std::filesystem::path path_from_utf8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// -o FILE: where the result goes instead of standard output.
inline CLI::Option* add_output_option(CLI::App& command, std::string& value) {
    return command.add_option("-o,--output", value, "Write to FILE instead of standard output")
        ->type_name("FILE");
}

// The path given to `option`, if it was given at all.
inline std::optional<std::filesystem::path> given_path(const CLI::Option& option,
                                                       const std::string& value) {
    if (option.count() == 0) {
        return std::nullopt;
    }
    return path_from_utf8(value);
}

}  // namespace qd5::tool
