#pragma once
// Files and folders for the tests: whole files written and read, and temporary folders. Free of
// GoogleTest.

#include <cstdint>
#include <filesystem>
#include <span>

#include "base/bytes.h"

namespace qd5::test_support {

// Whole files through the file layer (os/whole_file.h).
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> data);
Bytes read_file(const std::filesystem::path& path);

// A fresh, uniquely named folder under the system's temporary folder, removed with everything
// in it when the object goes away.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace qd5::test_support
