/*
 * Puts whole contents under a final name by way of a temporary file beside it. The public
 * functions differ in the move they pass to write_then_move: rename_file refuses a taken name,
 * replace_file takes its place. Contents given as bytes are wrapped in a writer callback, so both
 * forms follow the same path.
 */
#include "os/atomic_file.h"

#include "os/file.h"

namespace qd5 {

std::filesystem::path temporary_path(std::filesystem::path path) {
    return path += ".tmp";
}

namespace {

using Move = void (*)(const std::filesystem::path& from, const std::filesystem::path& to);

void write_then_move(const std::filesystem::path& path,
                     const std::function<void(File& file)>& write, Move move) {
    const std::filesystem::path temporary = temporary_path(path);
    try {
        {
            // This scope closes the file before the move, and before the handler removes it when
            // writing fails.
            File file = File::create(temporary);
            write(file);
            file.flush();
        }
        move(temporary, path);
    } catch (...) {
        // The failure that matters is the one above; a file left here is cleared next run.
        try {
            remove_file(temporary);
        } catch (...) {
        }
        throw;
    }
}

std::function<void(File& file)> writer_of(std::span<const std::uint8_t> data) {
    // Captures the span, not the bytes, so the caller's data must stay alive until the write is
    // done.
    return [data](File& file) { file.write_at(0, data); };
}

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::span<const std::uint8_t> data) {
    write_then_move(path, writer_of(data), rename_file);
}

void replace_file_atomically(const std::filesystem::path& path,
                             std::span<const std::uint8_t> data) {
    write_then_move(path, writer_of(data), replace_file);
}

void replace_file_atomically(const std::filesystem::path& path,
                             const std::function<void(File& file)>& write) {
    write_then_move(path, write, replace_file);
}

}  // namespace qd5
