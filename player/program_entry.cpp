#include "player/program_entry.h"

#include <span>
#include <string_view>

#include "os/console.h"

namespace qd5 {

namespace {

enum class Request { run, help, version };

Request request_of(std::span<char* const> arguments) {
    for (const std::string_view argument : arguments) {
        if (argument == "--help" || argument == "-h" || argument == "/?") {
            return Request::help;
        }
        if (argument == "--version") {
            return Request::version;
        }
    }
    return Request::run;
}

}  // namespace

int run_player_program(PlayerProgram which, int argc, char** argv, int (*program)()) {
    // A reader of our output that goes away (`| head`, a closed pager) must not end a run
    // halfway through writing the archive.
    console::keep_running_when_output_is_lost();
    std::span<char* const> arguments(argv, static_cast<std::size_t>(argc));
    if (!arguments.empty()) {
        arguments = arguments.subspan(1);  // the program's own name
    }
    switch (request_of(arguments)) {
        case Request::help:
            messages::print_help(which);
            return 0;
        case Request::version:
            messages::print_version(which);
            return 0;
        case Request::run:
            break;
    }
    return program();
}

}  // namespace qd5
