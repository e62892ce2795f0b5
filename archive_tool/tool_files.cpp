#include "archive_tool/tool_files.h"

#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "archive/file.h"
#include "archive/whole_file.h"
#include "archive_tool/platform.h"

namespace qd5::tool {

void write_output(std::span<const std::uint8_t> data,
                  const std::optional<std::filesystem::path>& path,
                  const std::vector<std::filesystem::path>& inputs) {
    if (path) {
        for (const std::filesystem::path& input : inputs) {
            std::error_code error;
            if (std::filesystem::equivalent(*path, input, error)) {
                throw OutputIsInputError(display_name(*path) +
                                         " is also an input; name another file with -o");
            }
        }
        write_whole_file(*path, data);
        return;
    }
    use_binary_standard_output();
    // An empty span may hold a null pointer, which fwrite must never see.
    const std::size_t written = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), stdout);
    if (written != data.size() || std::fflush(stdout) != 0) {
        throw std::runtime_error("cannot write standard output: " + std::to_string(written) +
                                 " of " + std::to_string(data.size()) + " bytes written");
    }
}

}  // namespace qd5::tool
