#pragma once
// The failures the archive library reports. Each names what went wrong and where (file
// position, record number or offset) so that a player's report is enough to act on.

#include <cstdint>
#include <filesystem>
#include <source_location>
#include <stdexcept>
#include <string>
#include <utility>

namespace qd5 {

// What the person in front of the screen can do about a failure; the player's error report
// turns it into advice.
enum class Remedy {
    verify_game_files,      // the archive is damaged or not whole
    get_the_patch_again,    // the program's own data is broken
    close_the_holder,       // another program holds the file: the game, an antivirus
    get_permission,         // no right to write the file: read-only, or in a protected folder
    get_folder_permission,  // no right to create a file in the folder
    fix_the_folder,         // a folder where a file should be
    free_disk_space,
    check_the_disk,
    try_again,  // nothing more specific is known
};

// Common base: a short kind for the report, the remedy, and the place in our code that raised it.
class Error : public std::runtime_error {
  public:
    Error(const char* kind, const std::string& message, std::source_location where,
          Remedy remedy = Remedy::verify_game_files)
        : std::runtime_error(message), kind_(kind), where_(where), remedy_(remedy) {}
    const char* kind() const { return kind_; }
    const std::source_location& where() const { return where_; }
    Remedy remedy() const { return remedy_; }

  private:
    const char* kind_;
    std::source_location where_;
    Remedy remedy_;
};

// A record cursor was asked to read past the end of its buffer.
class OutOfRangeError : public Error {
  public:
    explicit OutOfRangeError(const std::string& message,
                             std::source_location where = std::source_location::current())
        : Error("out of range", message, where) {}
};

// The file ended before the bytes the archive's own fields promise.
class ShortReadError : public Error {
  public:
    explicit ShortReadError(const std::string& message,
                            std::source_location where = std::source_location::current())
        : Error("short read", message, where) {}
};

// Fields that contradict each other or the file they describe.
class MalformedArchiveError : public Error {
  public:
    explicit MalformedArchiveError(const std::string& message,
                                   std::source_location where = std::source_location::current())
        : Error("malformed archive", message, where) {}
};

// What an operating-system failure means for the person in front of the screen.
enum class IoProblem {
    in_use,         // another program holds the file (the game, an antivirus, a sync client)
    access_denied,  // no permission, read-only file or protected folder
    folder_denied,  // the folder refused a new file
    not_a_file,     // the name is taken by a folder
    disk_full,
    device_failure,  // the disk itself reported an error
    other,
};

inline Remedy remedy_for(IoProblem problem) {
    switch (problem) {
        case IoProblem::in_use:
            return Remedy::close_the_holder;
        case IoProblem::access_denied:
            return Remedy::get_permission;
        case IoProblem::folder_denied:
            return Remedy::get_folder_permission;
        case IoProblem::not_a_file:
            return Remedy::fix_the_folder;
        case IoProblem::disk_full:
            return Remedy::free_disk_space;
        case IoProblem::device_failure:
            return Remedy::check_the_disk;
        case IoProblem::other:
            break;
    }
    return Remedy::try_again;
}

// A failed call to the operating system, with its own error number and text, and the file it
// was about: the player's advice names it.
class IoError : public Error {
  public:
    IoError(const std::string& message, IoProblem problem, std::int64_t os_code,
            std::filesystem::path file,
            std::source_location where = std::source_location::current())
        : Error("I/O error", message, where, remedy_for(problem)),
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

}  // namespace qd5
