#include "run_program.h"

#include <cstdlib>
#include <stdexcept>

#include "archive_builder.h"

#ifndef _WIN32
#include <sys/wait.h>
#endif

namespace qd5::test_support {

namespace {

namespace fs = std::filesystem;
using Native = fs::path::string_type;

Native native(std::string_view ascii) {
    return Native(ascii.begin(), ascii.end());
}

// Everything that depends on the shell behind std::system lives here.
#ifdef _WIN32

constexpr std::string_view program_suffix = ".exe";
constexpr bool closes_standard_input = false;  // cmd.exe has no way to close a stream

Native quoted(const fs::path& path) {
    return L"\"" + path.native() + L"\"";
}

Native shell_command(const fs::path& folder, const fs::path& program, const Native& input,
                     const fs::path& output, const fs::path& errors) {
    // cmd.exe /c drops the first and the last quote of a command starting with one.
    return L"\"cd /d " + quoted(folder) + L" && " + quoted(program) + L" " + input + L" > " +
           quoted(output) + L" 2> " + quoted(errors) + L"\"";
}

// cmd.exe hands on the exit status of the last command it ran.
int run_shell(const Native& command) {
    return _wsystem(command.c_str());
}

#else

constexpr std::string_view program_suffix = "";
constexpr bool closes_standard_input = true;

Native quoted(const fs::path& path) {
    Native text = "'";
    for (const char c : path.native()) {
        text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return text + "'";
}

Native shell_command(const fs::path& folder, const fs::path& program, const Native& input,
                     const fs::path& output, const fs::path& errors) {
    // exec, so that a program killed by a signal is not reported as the shell's exit status.
    return "cd " + quoted(folder) + " && exec " + quoted(program) + " " + input + " > " +
           quoted(output) + " 2> " + quoted(errors);
}

int run_shell(const Native& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

std::string as_text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

fs::path program_in_working_directory(std::string_view name) {
    return fs::current_path() / (std::string(name) + std::string(program_suffix));
}

bool can_close_standard_input() {
    return closes_standard_input;
}

ProgramRun run_program(const fs::path& program, const fs::path& folder,
                       const std::optional<std::string>& input) {
    if (!input && !closes_standard_input) {
        throw std::logic_error("standard input cannot be closed on this platform");
    }
    const TempDir streams;
    const fs::path input_file = streams.path() / "in";
    const fs::path output_file = streams.path() / "out";
    const fs::path errors_file = streams.path() / "err";
    Native input_redirection = native("<&-");
    if (input) {
        write_file(input_file, text_bytes(*input));
        input_redirection = native("< ") + quoted(input_file);
    }

    ProgramRun run;
    run.exit_status =
        run_shell(shell_command(folder, program, input_redirection, output_file, errors_file));
    run.output = as_text(read_file(output_file));
    run.errors = as_text(read_file(errors_file));
    return run;
}

}  // namespace qd5::test_support
