/*
 * Passes whole-file reads and writes on to the file layer and hands out temporary folders that
 * live as long as their object. A generated name is only a proposal; creating the folder settles
 * whether it was free.
 */
#include "tests/support/test_files.h"

#include "os/whole_file.h"

#include <atomic>
#include <chrono>
#include <random>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace qd5::test_support {

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
    write_whole_file(path, data);
}

Bytes read_file(const std::filesystem::path& path) {
    return read_whole_file(path);
}

TempDir::TempDir() {
    static std::atomic<std::uint64_t> counter{0};
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    // Other test processes run at the same time: the clock and counter alone could collide.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const auto ticks =
            static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        const std::uint64_t tag =
            ticks ^ (std::uint64_t{random()} << 32) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15u);
        std::ostringstream name;
        name << "qd5-test-" << std::hex << tag;
        const std::filesystem::path candidate = base / name.str();
        std::error_code error;
        // True only when this call made the folder. An existing one gives false, so two processes
        // cannot both take a name, and the next attempt draws a new tag.
        if (std::filesystem::create_directory(candidate, error)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder under " + base.string());
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload reports a failed removal without throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace qd5::test_support
