/*
 * Carries a command's result to a file or to standard output. Text for a console is printed
 * through it; the rest goes through write_output, which checks a named file against the inputs
 * before replacing it, or writes raw bytes to standard output. Failures surface as exceptions that
 * speak of the file the user named.
 */
#include "archive_tool/tool_files.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <system_error>

#include "archive_tool/platform.h"
#include "base/errors.h"
#include "os/atomic_file.h"
#include "os/console.h"
#include "os/file.h"
#include "os/piece_reader.h"
#include "os/whole_file.h"

namespace qd5::tool {

void refuse_output_over_inputs(const std::filesystem::path& path,
                               const std::vector<std::filesystem::path>& inputs) {
    for (const std::filesystem::path& input : inputs) {
        std::error_code error;
        // Compares the files themselves, so another spelling or a link to an input is caught too.
        // An output that does not exist yet makes this false and sets `error` instead of throwing,
        // so new files pass.
        if (std::filesystem::equivalent(path, input, error)) {
            throw OutputIsInputError(display_name(path) +
                                     " is also an input; name another file with -o");
        }
    }
}

void write_output_file(const std::filesystem::path& path,
                       const std::function<void(File& file)>& write) {
    try {
        replace_file_atomically(path, write);
    } catch (const IoError& error) {
        // The bytes go to NAME.tmp first; the user knows the file by the NAME typed.
        const std::filesystem::path temporary = temporary_path(path);
        // Errors about another file already carry the right name and go on unchanged.
        if (error.file() != temporary) {
            throw;
        }
        std::string message = error.what();
        const std::string shown = display_name(temporary);
        if (const std::size_t at = message.find(shown); at != std::string::npos) {
            message.replace(at, shown.size(), display_name(path));
        }
        // Keeps the problem, system code and source location of the first error; only the file and
        // its name in the message change, as from out.bin.tmp to out.bin.
        throw IoError(message, error.problem(), error.os_code(), path, error.where());
    }
}

void write_output(std::span<const std::uint8_t> data,
                  const std::optional<std::filesystem::path>& path,
                  const std::vector<std::filesystem::path>& inputs) {
    if (path) {
        refuse_output_over_inputs(*path, inputs);
        // The lambda copies the view, not the bytes, which the caller keeps alive until this call
        // returns.
        write_output_file(*path, [data](File& file) { file.write_at(0, data); });
        return;
    }
    // Must come before the first byte, or a platform that translates line endings would alter
    // binary data.
    use_binary_standard_output();
    // An empty span may hold a null pointer, which fwrite must never see.
    const std::size_t written = data.empty() ? 0 : std::fwrite(data.data(), 1, data.size(), stdout);
    // fwrite may only have filled the buffer, so a full disk can first show when it is flushed.
    if (written != data.size() || std::fflush(stdout) != 0) {
        throw std::runtime_error("cannot write standard output: " + std::to_string(written) +
                                 " of " + std::to_string(data.size()) + " bytes written");
    }
}

void write_text_output(std::string_view text, const std::optional<std::filesystem::path>& path,
                       const std::vector<std::filesystem::path>& inputs) {
    if (!path && console::output_is_console()) {
        console::print_text(text);
        return;
    }
    write_output({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, path, inputs);
}

void copy_whole_file(File& source, File& copy) {
    // The size is taken once, at the start; each piece then lands at the position it was read
    // from.
    PieceReader pieces(source, 0, source.size());
    while (pieces.next()) {
        copy.write_at(pieces.position(), pieces.piece());
    }
}

}  // namespace qd5::tool
