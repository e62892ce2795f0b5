#pragma once
// What a power cut leaves on the disk, for the powercut fault plan. A crash that only ends the
// process keeps everything it wrote; a power cut keeps only what was made durable. This model is
// simple and deterministic where a real disk may keep any part of the rest: each file holds the
// bytes of its last flush (or those it had when the run first touched it; none once a create
// cut it short), and each name is where its folder's last sync left it, so a file created,
// moved or removed since is not, or still is, there.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "base/bytes.h"
#include "os/file_hook.h"

namespace qd5::test_support {

class PowerCutDisk {
  public:
    // Before every operation but a write, as the file hook sees it.
    void before(const FileEvent& event);
    // Before every write.
    void before_write(const FileEvent& event, std::span<const std::uint8_t> data);
    // Writes to `record` what the disk holds after a power cut now, for apply_power_cut.
    void record_power_cut(const std::filesystem::path& record);

  private:
    struct Content {
        Bytes written;
        Bytes flushed;
    };
    using Name = std::optional<std::size_t>;  // a content's number, or no file

    // A create, rename or remove under way: whether it happened shows at the next operation.
    struct Pending {
        FileOperation operation;
        std::filesystem::path path;
        std::filesystem::path to;
    };

    // The name's entry, made the first time from what the disk holds.
    Name& name(const std::filesystem::path& path);
    void settle();

    std::vector<Content> contents_;
    std::map<std::filesystem::path, Name> names_;          // as they are now
    std::map<std::filesystem::path, Name> durable_names_;  // as a power cut leaves them
    std::optional<Pending> pending_;
};

// Leaves on the disk what a power cut recorded in `record` left; once its process is gone, as
// Windows keeps the files a process holds locked until then.
void apply_power_cut(const std::filesystem::path& record);

}  // namespace qd5::test_support
