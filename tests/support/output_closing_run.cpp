// run_program_with_output_closed_after_first_line: the program started directly, without a shell,
// so that its standard output is a real pipe (wine's cmd.exe turns `a | b` into a file).
#include <cstddef>
#include <stdexcept>
#include <string>

#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace qd5::test_support {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("running a program with its output closed: " + what);
}

// Reads pieces with `read_piece` (into a buffer, returning how many bytes, 0 at the end) up to
// the first line break, as a reader that wants one line does.
template <typename ReadPiece>
std::string read_first_line(ReadPiece read_piece) {
    // The text may run past the first line: a piece that arrives as "one\ntw" is returned whole.
    // Output that ends without a line break is returned as far as it came.
    std::string text;
    char piece[256];
    while (text.find('\n') == std::string::npos) {
        const std::size_t got = read_piece(piece, sizeof piece);
        if (got == 0) {
            break;
        }
        text.append(piece, got);
    }
    return text;
}

std::string as_text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

// Each half of run_reading_one_line starts `program`, reads its first line into `first_line`,
// closes the pipe and returns the exit status.
#ifdef _WIN32

class Handle {
  public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    // Clearing the handle makes a second close harmless, so the destructor can follow an early
    // close. Both values are tested because CreateFileW reports failure with INVALID_HANDLE_VALUE,
    // not with null.
    void close() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
        handle_ = nullptr;
    }

  private:
    HANDLE handle_;
};

int run_reading_one_line(const fs::path& program, const fs::path& folder, const fs::path& input,
                         const fs::path& errors, std::string& first_line) {
    // TRUE makes the handles created with it inheritable; the program could not use them as its
    // standard streams otherwise.
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE read_end = nullptr;
    HANDLE write_end = nullptr;
    if (!CreatePipe(&read_end, &write_end, &inheritable, 0)) {
        fail("cannot create a pipe");
    }
    Handle reader(read_end);
    Handle writer(write_end);
    // A reader the program inherited would keep the pipe open after ours is closed.
    SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
    Handle in(CreateFileW(input.c_str(), GENERIC_READ, FILE_SHARE_READ, &inheritable, OPEN_EXISTING,
                          0, nullptr));
    Handle err(CreateFileW(errors.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inheritable,
                           CREATE_ALWAYS, 0, nullptr));
    if (in.get() == INVALID_HANDLE_VALUE || err.get() == INVALID_HANDLE_VALUE) {
        fail("cannot open the files for standard input and error");
    }

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = writer.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION process{};
    // CreateProcessW may write to its command line, so it gets a buffer of its own. The quotes
    // keep a path with spaces together as one argument.
    std::wstring command_line = L"\"" + program.native() + L"\"";
    if (!CreateProcessW(program.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                        folder.c_str(), &startup, &process)) {
        fail("cannot start " + program.string());
    }
    Handle process_handle(process.hProcess);
    CloseHandle(process.hThread);
    // While this process held a write end, a program that exits without printing a line break
    // would never bring the read to its end.
    writer.close();
    in.close();
    err.close();

    // A failed read counts as the end, since ReadFile fails with a broken pipe once the last write
    // end is closed.
    first_line = read_first_line([&](char* buffer, std::size_t size) -> std::size_t {
        DWORD got = 0;
        return ReadFile(reader.get(), buffer, static_cast<DWORD>(size), &got, nullptr) ? got : 0;
    });
    // Closed before the wait: a program still writing then gets an error instead of blocking on a
    // full pipe that nobody reads.
    reader.close();

    WaitForSingleObject(process_handle.get(), INFINITE);
    DWORD status = 0;
    if (!GetExitCodeProcess(process_handle.get(), &status)) {
        fail("no exit status");
    }
    return static_cast<int>(status);
}

#else

int run_reading_one_line(const fs::path& program, const fs::path& folder, const fs::path& input,
                         const fs::path& errors, std::string& first_line) {
    int ends[2];
    // O_CLOEXEC drops both ends at exec, while the copy dup2 makes on standard output stays open.
    // A read end left in the program would keep its own pipe alive after this process closes the
    // other.
    if (::pipe2(ends, O_CLOEXEC) != 0) {
        fail("cannot create a pipe");
    }
    // Everything the child needs is made before fork: after it, the child only makes calls that
    // are safe there.
    const std::string program_text = program.native();
    const std::string folder_text = folder.native();
    const std::string input_text = input.native();
    const std::string errors_text = errors.native();
    char* const arguments[] = {const_cast<char*>(program_text.c_str()), nullptr};

    const pid_t child = ::fork();
    if (child == 0) {
        // Both files are opened before chdir, so their paths are resolved from the parent's
        // folder. Any failure up to and including execv shows as exit status 127, not as an
        // exception. SIGPIPE gets its default action back because an ignored signal stays ignored
        // across exec.
        const int in = ::open(input_text.c_str(), O_RDONLY);
        const int err = ::open(errors_text.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || err < 0 || ::dup2(in, STDIN_FILENO) < 0 ||
            ::dup2(ends[1], STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
            ::chdir(folder_text.c_str()) != 0) {
            ::_exit(127);
        }
        ::signal(SIGPIPE, SIG_DFL);
        ::execv(program_text.c_str(), arguments);
        ::_exit(127);
    }
    ::close(ends[1]);
    if (child < 0) {
        ::close(ends[0]);
        fail("cannot start " + program_text);
    }

    first_line = read_first_line([&](char* buffer, std::size_t size) -> std::size_t {
        for (;;) {
            // A signal may interrupt the read before any data comes; that is retried, while other
            // errors count as the end.
            const ssize_t got = ::read(ends[0], buffer, size);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            return got > 0 ? static_cast<std::size_t>(got) : 0;
        }
    });
    ::close(ends[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            fail("no exit status");
        }
    }
    // A program ended by a signal, such as SIGPIPE from writing to the closed pipe, gives -1,
    // which no exit status from 0 to 255 can equal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

#endif

}  // namespace

ProgramRun run_program_with_output_closed_after_first_line(const fs::path& program,
                                                           const fs::path& folder,
                                                           const std::string& input) {
    // Input and errors go through files, so the output is the one pipe to serve and the program
    // cannot block on another. The errors are read after the program has ended, while the folder
    // still exists.
    const TempDir streams;
    const fs::path input_file = streams.path() / "in";
    const fs::path errors_file = streams.path() / "err";
    write_file(input_file, Bytes(input.begin(), input.end()));
    ProgramRun run;
    run.exit_status = run_reading_one_line(program, folder, input_file, errors_file, run.output);
    run.errors = as_text(read_file(errors_file));
    return run;
}

}  // namespace qd5::test_support
