// info, list and extract: what an archive holds, read without changing a byte of it.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/archive_front.h"
#include "archive/index_region.h"
#include "archive_tool/columns.h"
#include "archive_tool/command.h"
#include "archive_tool/loaded_archive.h"
#include "archive_tool/tool_files.h"
#include "base/errors.h"
#include "os/console.h"

namespace qd5::tool {

namespace {

// The longest name passed here, file_names_pos with 14 characters, still leaves two spaces before
// its value.
void print_field(const std::string& name, const std::string& value) {
    console::print_line(padded_right(name, 16) + value);
}

// The range is half-open: 32 and 100 print as "[32, 100)  68 bytes". The subtraction is unsigned,
// so end must not be below start.
void print_region(const std::string& name, std::uint64_t start, std::uint64_t end) {
    print_field(name, "[" + std::to_string(start) + ", " + std::to_string(end) + ")  " +
                          std::to_string(end - start) + " bytes");
}

// The header's fields come out before the front part is read, so a header that claims more
// than ArchiveFront::read accepts is shown beside the refusal.
int run_info(const std::filesystem::path& path) {
    OpenHead head = open_head(path);
    const ArchiveHeader& header = head.header;
    const std::uint64_t file_size = head.file.size();
    print_field("archive", display_name(path));
    print_field("file size", std::to_string(file_size) + " bytes");
    print_field("dir_names_pos", std::to_string(header.dir_names_pos));
    print_field("file_names_pos", std::to_string(header.file_names_pos));
    print_field("data_pos", std::to_string(header.data_pos));
    print_field("data_pos_copy", std::to_string(header.data_pos_copy));
    const ArchiveFront front = ArchiveFront::read(head.file, header);
    // A block that reaches past the region throws here, when the header's fields are already
    // printed.
    const IndexLayout layout = locate_blocks(front.region());
    print_field("directories", std::to_string(layout.dir_amount) + ", names block " +
                                   std::to_string(layout.dir_names_byte_size) + " bytes");
    print_field("files", std::to_string(layout.file_amount) + ", names block " +
                             std::to_string(layout.file_names_byte_size) + " bytes");
    // ArchiveFront::read has checked header_size <= dir_names_pos <= data_pos <= file size, and
    // locate_blocks that the records fit in the region.
    const std::uint64_t records_stop = header.dir_names_pos + layout.end;
    // The regions follow file order, each starting where the one before it ends; the two indented
    // ones split the index region at records_stop. With dir_names_pos 100, layout.end 400 and
    // data_pos 520, the records are [100, 500) and the tail [500, 520). A part that is absent
    // shows as an empty range of 0 bytes.
    print_region("header", 0, header_size);
    print_region("gap", header_size, header.dir_names_pos);
    print_region("index region", header.dir_names_pos, header.data_pos);
    print_region("  records", header.dir_names_pos, records_stop);
    print_region("  tail", records_stop, header.data_pos);
    print_region("data region", header.data_pos, file_size);
    return 0;
}

// The six numbers of an entry, in column order.
std::array<std::pair<const char*, std::uint64_t>, 6> entry_fields(const FileEntry& entry) {
    // Both printers take their names and order from this array, so a field added here shows up in
    // the table and in the JSON alike. It also needs a larger array size and a further width in
    // print_table. The values are 64-bit so that a size above 2^32 prints whole.
    return {{{"name_hash", entry.name_hash},
             {"offset", entry.offset},
             {"size", entry.size},
             {"key", entry.key},
             {"index", entry.index},
             {"flags", entry.flags}}};
}

// Every file record, in index order.
std::vector<FileEntry> entries_of(const IndexView& index) {
    std::vector<FileEntry> entries;
    // locate_blocks has already checked that file_amount records fit in the region, so each index
    // below it can be read. An archive without files gives an empty vector.
    for (std::size_t record = 0; record < index.layout().file_amount; ++record) {
        entries.push_back(index.file(record));
    }
    return entries;
}

void print_table(const std::vector<FileEntry>& files) {
    // One width for each field of entry_fields, matched by position. Ten columns hold the largest
    // 32-bit value, 4294967295; offset and size get two more.
    constexpr std::size_t widths[] = {10, 12, 12, 10, 10, 10};
    std::string heading;
    // Only the names of this default entry are used. The array is returned by value, so it lasts
    // for the whole loop.
    for (std::size_t i = 0; const auto& [name, value] : entry_fields(FileEntry{})) {
        // The separator goes before each column but the first, so no line ends in blanks: 64
        // columns of fields and five gaps of two make 74.
        heading += (i == 0 ? "" : "  ") + padded_left(name, widths[i]);
        ++i;
    }
    console::print_line(heading);
    for (const FileEntry& entry : files) {
        std::string line;
        for (std::size_t i = 0; const auto& [name, value] : entry_fields(entry)) {
            line += (i == 0 ? "" : "  ") + padded_left(std::to_string(value), widths[i]);
            ++i;
        }
        console::print_line(line);
    }
}

void print_json(const std::vector<FileEntry>& files) {
    // With no files the two brackets are still printed, which is a valid empty array.
    console::print_line("[");
    for (std::size_t n = 0; n < files.size(); ++n) {
        std::string object = "  {";
        for (std::size_t i = 0; const auto& [name, value] : entry_fields(files[n])) {
            // The names are plain literals and the values unsigned numbers, so nothing here needs
            // JSON escaping.
            object += (i == 0 ? "\"" : ", \"") + std::string(name) + "\": " + std::to_string(value);
            ++i;
        }
        // JSON allows no comma after the last element: of three files, n = 0 and n = 1 end in "},"
        // and n = 2 in "}".
        console::print_line(object + (n + 1 < files.size() ? "}," : "}"));
    }
    console::print_line("]");
}

int run_list(const std::filesystem::path& path, bool json) {
    // The loaded archive is a temporary that lasts until the end of this statement. entries_of
    // returns decoded entries, so the printing below no longer needs the region.
    const std::vector<FileEntry> files = entries_of(load_archive(path).index);
    if (json) {
        print_json(files);
    } else {
        print_table(files);
    }
    return 0;
}

int run_extract(const std::filesystem::path& path, std::uint32_t name_hash,
                const std::optional<std::filesystem::path>& out) {
    LoadedArchive archive = load_archive(path);
    // The lookup and the read both finish before write_output is entered, so an exception from
    // either leaves the output untouched.
    write_output(read_content(archive, entry_named(archive, path, name_hash)), out, {path});
    return 0;
}

}  // namespace

void add_archive_commands(CLI::App& app, Commands& commands) {
    // Only one subcommand runs, so they share one set of values.
    struct Options {
        std::string archive;
        bool json = false;
        std::uint32_t name_hash = 0;
        std::string out;
    };
    // The parser keeps references to these fields and fills them when it parses, after this
    // function has returned. The callbacks share ownership, so commands must stay alive until
    // parsing is over.
    const auto options = std::make_shared<Options>();

    CLI::App* info = app.add_subcommand("info", "Header values, counts and region sizes");
    info->add_option("ARCHIVE", options->archive, "The archive")->required();
    // The path is converted inside the callback because the string is still empty at registration.
    commands.push_back({info, [options] { return run_info(path_from_utf8(options->archive)); }});

    CLI::App* list = app.add_subcommand("list", "One line per file entry, in index order");
    list->add_option("ARCHIVE", options->archive, "The archive")->required();
    list->add_flag("--json", options->json, "A JSON array of objects instead of columns");
    commands.push_back(
        {list, [options] { return run_list(path_from_utf8(options->archive), options->json); }});

    CLI::App* extract = app.add_subcommand("extract", "An entry's content, unscrambled");
    extract->add_option("ARCHIVE", options->archive, "The archive")->required();
    extract->add_option("HASH", options->name_hash, "The entry's name hash")->required();
    const CLI::Option* out = add_output_option(*extract, options->out);
    // The option pointer belongs to the app, which must therefore outlive this callback.
    // given_path asks it whether -o was given, rather than testing the string for emptiness.
    commands.push_back({extract, [options, out] {
                            return run_extract(path_from_utf8(options->archive), options->name_hash,
                                               given_path(*out, options->out));
                        }});
}

}  // namespace qd5::tool
