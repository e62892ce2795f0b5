#include "tests/support/run_program.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/test_files.h"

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

// UTF-8 text in the platform's own form, by way of the path type that knows it.
fs::path native_from_utf8(const std::string& text) {
    return fs::path(std::u8string(text.begin(), text.end()));
}

// Everything that depends on the shell behind std::system lives here.
#ifdef _WIN32

constexpr std::string_view program_suffix = ".exe";
constexpr bool closes_standard_input = false;  // cmd.exe has no way to close a stream

Native quoted(const fs::path& path) {
    return L"\"" + path.native() + L"\"";
}

Native shell_command(const fs::path& folder, const Native& command_line, const Native& input,
                     const fs::path& output, const fs::path& errors) {
    // cmd.exe /c drops the first and the last quote of a command starting with one.
    return L"\"cd /d " + quoted(folder) + L" && " + command_line + L" " + input + L" > " +
           quoted(output) + L" 2> " + quoted(errors) + L"\"";
}

// cmd.exe's status when it could not start the program; none of ours exits with it.
constexpr int not_started = 9009;

// cmd.exe hands on the exit status of the last command it ran.
int run_shell(const Native& command) {
    return _wsystem(command.c_str());
}

// An empty value removes the variable.
bool put_environment(const std::string& name, const std::string& value) {
    return _putenv_s(name.c_str(), value.c_str()) == 0;
}

bool remove_environment(const std::string& name) {
    return put_environment(name, "");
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

Native shell_command(const fs::path& folder, const Native& command_line, const Native& input,
                     const fs::path& output, const fs::path& errors) {
    // exec, so that a program killed by a signal is not reported as the shell's exit status.
    return "cd " + quoted(folder) + " && exec " + command_line + " " + input + " > " +
           quoted(output) + " 2> " + quoted(errors);
}

// The shell's status when it could not start the program; none of ours exits with it.
constexpr int not_started = 127;

int run_shell(const Native& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool put_environment(const std::string& name, const std::string& value) {
    return ::setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool remove_environment(const std::string& name) {
    return ::unsetenv(name.c_str()) == 0;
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

void set_environment(const std::string& name, const std::optional<std::string>& value) {
    if (!(value ? put_environment(name, *value) : remove_environment(name))) {
        throw std::runtime_error("cannot set the environment variable " + name);
    }
}

TemporaryFolderSetting::TemporaryFolderSetting(const fs::path& folder) {
    for (const std::string name : {"TMPDIR", "TMP", "TEMP"}) {
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        const std::u8string text = folder.u8string();
        set_environment(name, std::string(text.begin(), text.end()));
    }
}

TemporaryFolderSetting::~TemporaryFolderSetting() {
    for (const auto& [name, value] : saved_) {
        set_environment(name, value);
    }
}

ProgramRun run_program(const fs::path& program, const fs::path& folder,
                       const std::optional<std::string>& input,
                       const std::vector<std::string>& arguments) {
    if (!input && !closes_standard_input) {
        throw std::logic_error("standard input cannot be closed on this platform");
    }
    const TempDir streams;
    const fs::path input_file = streams.path() / "in";
    const fs::path output_file = streams.path() / "out";
    const fs::path errors_file = streams.path() / "err";
    Native input_redirection = native("<&-");
    if (input) {
        write_file(input_file, Bytes(input->begin(), input->end()));
        input_redirection = native("< ") + quoted(input_file);
    }

    Native command_line = quoted(program);
    for (const std::string& argument : arguments) {
        command_line += native(" ");
        command_line += quoted(native_from_utf8(argument));
    }

    ProgramRun run;
    // Under a loaded wine, cmd.exe now and then fails to start at all (no output file) or to
    // start a program that is there. Either way nothing ran, so it is safe to try again.
    const Native command =
        shell_command(folder, command_line, input_redirection, output_file, errors_file);
    for (int attempt = 0; attempt < 3; ++attempt) {
        run.exit_status = run_shell(command);
        if (fs::exists(output_file) && run.exit_status != not_started) {
            break;
        }
    }
    run.output = as_text(read_file(output_file));
    run.errors = as_text(read_file(errors_file));
    return run;
}

}  // namespace qd5::test_support
