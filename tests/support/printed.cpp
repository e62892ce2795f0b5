/*
 * Captures what a callback prints by pointing the process's own standard output and error at files
 * in a temporary folder, then reading those files back. The redirection lasts as long as two
 * scoped objects, whose destructors put the earlier streams back. As the streams are shared by the
 * whole process, anything another thread prints meanwhile is captured as well.
 */
#include "tests/support/printed.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "tests/support/test_files.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace qd5::test_support {

namespace {

namespace fs = std::filesystem;

[[noreturn]] void fail(const std::string& what) {
    throw std::runtime_error("capturing what is printed: " + what);
}

// One standard stream pointed at `file` while it lives.
class StreamToFile {
  public:
#ifdef _WIN32
    StreamToFile(DWORD stream, const fs::path& file) : stream_(stream) {
        file_ = CreateFileW(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ == INVALID_HANDLE_VALUE) {
            fail("cannot create " + file.string());
        }
        saved_ = GetStdHandle(stream);
        SetStdHandle(stream, file_);
    }
    ~StreamToFile() {
        // The earlier handle goes back first, so that the stream never names a closed file.
        SetStdHandle(stream_, saved_);
        CloseHandle(file_);
    }
#else
    StreamToFile(int stream, const fs::path& file) : stream_(stream) {
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0) {
            fail("cannot create " + file.string());
        }
        // dup2 closes what the stream referred to, so a copy is kept first for the destructor to
        // put back.
        saved_ = ::dup(stream);
        if (saved_ < 0 || ::dup2(fd, stream) < 0) {
            ::close(fd);
            fail("cannot redirect descriptor " + std::to_string(stream));
        }
        ::close(fd);
    }
    ~StreamToFile() {
        ::dup2(saved_, stream_);
        ::close(saved_);
    }
#endif
    StreamToFile(const StreamToFile&) = delete;
    StreamToFile& operator=(const StreamToFile&) = delete;

  private:
#ifdef _WIN32
    DWORD stream_;
    HANDLE saved_ = nullptr;
    HANDLE file_ = INVALID_HANDLE_VALUE;
#else
    int stream_;
    int saved_ = -1;
#endif
};

std::string text_of(const fs::path& file) {
    const Bytes bytes = read_file(file);
    return {bytes.begin(), bytes.end()};
}

}  // namespace

Printed printed_by(const std::function<void()>& print) {
    const TempDir folder;
    // GoogleTest's own lines go through stdio: out before the streams move.
    std::fflush(stdout);
    std::fflush(stderr);
    {
#ifdef _WIN32
        // The inner block ends before the files are read, so both are closed and the streams
        // restored by then. The same happens when `print` throws, or when the second redirection
        // fails after the first.
        const StreamToFile output(STD_OUTPUT_HANDLE, folder.path() / "output");
        const StreamToFile errors(STD_ERROR_HANDLE, folder.path() / "errors");
#else
        const StreamToFile output(STDOUT_FILENO, folder.path() / "output");
        const StreamToFile errors(STDERR_FILENO, folder.path() / "errors");
#endif
        print();
    }
    return {text_of(folder.path() / "output"), text_of(folder.path() / "errors")};
}

}  // namespace qd5::test_support
