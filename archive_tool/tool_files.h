#pragma once
// Outputs of qd5_archive: to a file named by -o or, without one, to standard output. A file
// appears whole or not at all (os/atomic_file.h). Inputs are read whole with
// os/whole_file.h.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <source_location>
#include <span>
#include <string>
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

// Puts `data` in place of `path`, whole or not at all; without a path, writes it to standard
// output. Throws OutputIsInputError, writing nothing, when `path` is one of `inputs`.
void write_output(std::span<const std::uint8_t> data,
                  const std::optional<std::filesystem::path>& path,
                  const std::vector<std::filesystem::path>& inputs);

// Writes every byte of `source` into `copy` from its start, a block at a time: archives are large.
void copy_whole_file(File& source, File& copy);

}  // namespace qd5::tool
