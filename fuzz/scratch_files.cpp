#include "fuzz/scratch_files.h"

#include <unistd.h>

#include <string>

#include "os/file.h"

namespace qd5::fuzz {

namespace {

// Memory-backed when the system has it: on a disk file system, truncating and rewriting the
// same file every run makes each run wait for the disk.
std::filesystem::path scratch_parent() {
    const std::filesystem::path shared_memory = "/dev/shm";
    std::error_code error;
    if (std::filesystem::is_directory(shared_memory, error)) {
        return shared_memory;
    }
    return std::filesystem::temp_directory_path();
}

class ScratchFolder {
  public:
    ScratchFolder() : path_(scratch_parent() / ("qd5-fuzz-" + std::to_string(::getpid()))) {
        // A folder left by a crashed run whose process id came round again.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directory(path_);
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace

const std::filesystem::path& scratch_folder() {
    static const ScratchFolder folder;
    return folder.path();
}

void empty_folder(const std::filesystem::path& folder) {
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        std::filesystem::remove_all(entry.path());
    }
}

}  // namespace qd5::fuzz
