#pragma once
// Runs a built program the way a player would: in a folder of its own, with its standard
// streams redirected to files. Free of GoogleTest, like the archive builder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qd5::test_support {

struct ProgramRun {
    int exit_status = -1;  // -1 when the program did not end by returning or calling exit
    std::string output;    // standard output, byte for byte
    std::string errors;    // standard error, byte for byte
};

// The program `name` (".exe" added on Windows) in the current working directory, which is
// where the tests are started. The path is the running platform's own (Z:\... under wine).
std::filesystem::path program_in_working_directory(std::string_view name);

// Whether run_program can start a program with its standard input closed.
bool can_close_standard_input();

// Sets the variable `name` of this process's environment, which every program it runs from
// then on inherits; nullopt removes it.
void set_environment(const std::string& name, const std::optional<std::string>& value);

// While it lives, the temporary folder of this process and of every program it runs (TMPDIR,
// TMP and TEMP) is `folder`: the programs tell a zip viewer's extraction folder by it, so a
// test's outcome must not depend on where the build happens to lie.
class TemporaryFolderSetting {
  public:
    explicit TemporaryFolderSetting(const std::filesystem::path& folder);
    ~TemporaryFolderSetting();
    TemporaryFolderSetting(const TemporaryFolderSetting&) = delete;
    TemporaryFolderSetting& operator=(const TemporaryFolderSetting&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Runs `program` with `folder` as its working directory and `arguments` (UTF-8, without
// quotes) on its command line. `input` is its whole standard input; nullopt closes standard
// input instead. The redirection files live outside `folder`.
ProgramRun run_program(const std::filesystem::path& program, const std::filesystem::path& folder,
                       const std::optional<std::string>& input,
                       const std::vector<std::string>& arguments = {});

// Runs `program` in `folder` with `input` as its standard input and its standard output a pipe
// that this process reads up to the end of the first line and then closes, as `program | head -1`
// does: what the program writes after that meets a pipe nobody reads. `output` is what was read
// (the first line and whatever came with it). A program killed by a signal has exit_status -1;
// it starts with SIGPIPE's default action, whatever this process does with it.
ProgramRun run_program_with_output_closed_after_first_line(const std::filesystem::path& program,
                                                           const std::filesystem::path& folder,
                                                           const std::string& input);

}  // namespace qd5::test_support
