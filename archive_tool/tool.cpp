#include "archive_tool/tool.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <exception>
#include <sstream>
#include <string>
#include <vector>

#include "archive_tool/command.h"
#include "archive_tool/platform.h"
#include "base/errors.h"
#include "os/console.h"

namespace {

constexpr int failure_status = 1;
constexpr int usage_status = 2;

void report_failure(const std::exception& error) {
    const auto* known = dynamic_cast<const qd5::Error*>(&error);
    qd5::console::print_error_line(std::string("qd5_archive: ") +
                                   (known != nullptr ? known->kind() : "error") + ": " +
                                   error.what());
}

// What CLI11 would print, through the console: help asked for on standard output, a usage error
// with the usage of the command it is about on standard error. The exit status it gives.
int report_parse_error(const CLI::App& app, const CLI::ParseError& error) {
    std::ostringstream output;
    std::ostringstream errors;
    const int status = app.exit(error, output, errors);
    for (auto [text, print] : {std::pair{output.str(), &qd5::console::print_line},
                               std::pair{errors.str(), &qd5::console::print_error_line}}) {
        if (text.ends_with('\n')) {
            text.pop_back();
        }
        if (!text.empty()) {
            print(text);
        }
    }
    return status;
}

}  // namespace

int qd5::tool::run_archive_tool(int argc, char** argv) {
    CLI::App app{"Looks into qd5 archives and packs the installer's payload bodies.",
                 "qd5_archive"};
    app.require_subcommand(1);
    app.failure_message([](const CLI::App* failed, const CLI::Error& error) {
        return "qd5_archive: usage error: " + std::string(error.what()) + "\n\n" + failed->help();
    });
    qd5::tool::Commands commands;
    qd5::tool::add_archive_commands(app, commands);
    qd5::tool::add_payload_commands(app, commands);
    qd5::tool::add_demo_command(app, commands);
    qd5::tool::add_translation_commands(app, commands);
    qd5::tool::add_body_check_command(app, commands);
    qd5::tool::add_try_command(app, commands);
    qd5::tool::add_release_rows_command(app, commands);

    try {
        // CLI11 takes the arguments last one first.
        std::vector<std::string> arguments = qd5::tool::utf8_arguments(argc, argv);
        std::reverse(arguments.begin(), arguments.end());
        app.parse(arguments);
    } catch (const CLI::ParseError& error) {
        // Help asked for is a success; anything else is a usage error, explained by CLI11.
        return report_parse_error(app, error) == 0 ? 0 : usage_status;
    } catch (const std::exception& error) {
        report_failure(error);
        return failure_status;
    }

    try {
        for (const qd5::tool::Command& command : commands) {
            if (command.arguments->parsed()) {
                return command.run();
            }
        }
    } catch (const std::exception& error) {
        report_failure(error);
    }
    return failure_status;
}
