#pragma once
// Outputs of qd5_archive: to a file named by -o or, without one, to standard output. A file
// appears whole or not at all (os/atomic_file.h). Inputs are read whole with
// os/whole_file.h.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/bytes.h"
#include "base/errors.h"
#include "os/file.h"

namespace qd5::tool {

// -o names a file the command reads.
class OutputIsInputError : public Error {
  public:
    explicit OutputIsInputError(const std::string& message,
                                std::source_location where = std::source_location::current())
        : Error("output would overwrite an input", message, where) {}
};

// Throws OutputIsInputError when `path` names the same file as one of `inputs`.
void refuse_output_over_inputs(const std::filesystem::path& path,
                               const std::vector<std::filesystem::path>& inputs);

// Fills a new file with `write` and puts it in place of `path`, whole or not at all. A failure
// names `path`, not the temporary file beside it that the bytes go to first.
void write_output_file(const std::filesystem::path& path,
                       const std::function<void(File& file)>& write);

// Puts `data` in place of `path`, whole or not at all; without a path, writes it to standard
// output. Throws OutputIsInputError, writing nothing, when `path` is one of `inputs`.
void write_output(std::span<const std::uint8_t> data,
                  const std::optional<std::filesystem::path>& path,
                  const std::vector<std::filesystem::path>& inputs);

// The same for text: to a console (no -o, standard output a console) through the console, so
// that it shows in the console's own characters whatever its code page.
void write_text_output(std::string_view text, const std::optional<std::filesystem::path>& path,
                       const std::vector<std::filesystem::path>& inputs);

// Writes every byte of `source` into `copy` from its start, a block at a time: archives are large.
void copy_whole_file(File& source, File& copy);

}  // namespace qd5::tool
