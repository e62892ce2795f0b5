#pragma once
// The failures the libraries report. Each names what went wrong and where (file
// position, record number or offset) so that a player's report is enough to act on.

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <stdexcept>
#include <string>
#include <utility>

namespace qd5 {

// Common base: a short kind for the report and the place in our code that raised it. What a
// player can do about it is the player library's business (player/remedy.h).
class Error : public std::runtime_error {
  public:
    Error(const char* kind, const std::string& message, std::source_location where)
        : std::runtime_error(message), kind_(kind), where_(where) {}
    const char* kind() const { return kind_; }
    const std::source_location& where() const { return where_; }

  private:
    const char* kind_;
    std::source_location where_;
};

// Bytes that are not what they should be: an archive, a backup, a payload, a chunk or a catalogue
// cut short or contradicting itself. The operating system had no part in it (that is IoError),
// so a caller that can do without those bytes catches this one type.
class DataError : public Error {
  public:
    DataError(const char* kind, const std::string& message, std::source_location where)
        : Error(kind, message, where) {}
};

// A record cursor was asked to read past the end of its buffer.
class OutOfRangeError : public DataError {
  public:
    explicit OutOfRangeError(const std::string& message,
                             std::source_location where = std::source_location::current())
        : DataError("out of range", message, where) {}
};

// The file ended before the bytes the archive's own fields promise.
class ShortReadError : public DataError {
  public:
    explicit ShortReadError(const std::string& message,
                            std::source_location where = std::source_location::current())
        : DataError("short read", message, where) {}
};

// Fields that contradict each other or the file they describe.
class MalformedArchiveError : public DataError {
  public:
    explicit MalformedArchiveError(const std::string& message,
                                   std::source_location where = std::source_location::current())
        : DataError("malformed archive", message, where) {}
};

// What an operating-system failure means for the person in front of the screen.
enum class IoProblem {
    in_use,  // another program holds the file (the game, an antivirus, a sync client)
    held_by_our_other_run,  // another run of our own programs holds it (POSIX: our lock says so)
    access_denied,          // no permission, read-only file or protected folder
    folder_denied,          // the folder refused a new file
    not_a_file,             // the name is taken by a folder
    disk_full,
    device_failure,  // the disk itself reported an error
    other,
};

// A failed call to the operating system, with its own error number and text, and the file it
// was about: the player's advice names it.
class IoError : public Error {
  public:
    IoError(const std::string& message, IoProblem problem, std::int64_t os_code,
            std::filesystem::path file,
            std::source_location where = std::source_location::current())
        : Error("I/O error", message, where),
          problem_(problem),
          os_code_(os_code),
          file_(std::move(file)) {}
    IoProblem problem() const { return problem_; }
    std::int64_t os_code() const { return os_code_; }
    const std::filesystem::path& file() const { return file_; }

  private:
    IoProblem problem_;
    std::int64_t os_code_;
    std::filesystem::path file_;
};

// An IoError that a moment's wait may cure: another program (an antivirus, a cloud-sync client, an
// indexer) has just opened the file, or is deleting it. The file layer tries such an operation
// again for a while before the error goes on.
class TransientIoError : public IoError {
  public:
    TransientIoError(const std::string& message, IoProblem problem, std::int64_t os_code,
                     std::filesystem::path file,
                     std::source_location where = std::source_location::current())
        : IoError(message, problem, os_code, std::move(file), where) {}
};

}  // namespace qd5
