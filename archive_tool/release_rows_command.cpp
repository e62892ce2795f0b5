// release-rows: the payload bodies of a folder against the release history this build carries,
// for the release script, which refuses bodies the history does not list.
#include <algorithm>
#include <charconv>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "archive_tool/command.h"
#include "base/sha256.h"
#include "os/console.h"
#include "os/file.h"
#include "os/whole_file.h"
#include "patch/payload_codec.h"
#include "patch/release_history.h"

namespace qd5::tool {

namespace {

// The body of <name hash>.b64, as the history would list it.
ReleaseBody listed_form(const std::filesystem::path& body_file, int release) {
    // The stem must be a whole decimal number that fits 32 bits. from_chars stops at the first
    // other character, so "12ab" and "0x1F" end early and are refused, while an empty or too large
    // number sets the error. Leading zeros pass: "007" reads as 7.
    const std::string stem = body_file.stem().string();
    std::uint32_t name_hash = 0;
    const auto [end, error] = std::from_chars(stem.data(), stem.data() + stem.size(), name_hash);
    if (error != std::errc() || end != stem.data() + stem.size()) {
        throw PayloadError(display_name(body_file) + " is not named <name hash>.b64");
    }
    const Bytes text = read_whole_file(body_file);
    // Only a view into text, which therefore has to outlive the decode_payload call.
    std::string_view body(reinterpret_cast<const char*>(text.data()), text.size());
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' ')) {
        body.remove_suffix(1);
    }
    const Bytes content = decode_payload(body);
    // Length and hash are those of the decoded content, not of the encoded text in the file.
    return {release, name_hash, content.size(), sha256_of(content)};
}

// The release number is left out of the comparison, so a body shipped in an earlier release counts
// as listed although listed_form gave it the next release's number.
bool listed(const ReleaseBody& body) {
    return std::ranges::any_of(release_history(), [&](const ReleaseBody& row) {
        return row.name_hash == body.name_hash && row.length == body.length &&
               row.sha256 == body.sha256;
    });
}

// Prints the history rows the folder's bodies need, as the next release's; exit status 0 only
// when none is needed.
int run_release_rows(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> body_files;
    for (const std::filesystem::directory_entry& entry :
         std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() == ".b64") {
            body_files.push_back(entry.path());
        }
    }
    // Directory order is unspecified; sorting keeps the printed rows in the same order from run to
    // run. Names compare as text, so 10.b64 comes before 9.b64.
    std::ranges::sort(body_files);
    // Takes the maximum, so the history need not be in order; an empty history leaves 0 and the
    // rows are then for release 1.
    int last_release = 0;
    for (const ReleaseBody& row : release_history()) {
        last_release = std::max(last_release, row.release);
    }
    int needed = 0;
    for (const std::filesystem::path& body_file : body_files) {
        const ReleaseBody body = listed_form(body_file, last_release + 1);
        if (!listed(body)) {
            console::print_line(std::to_string(body.release) + "\t" +
                                std::to_string(body.name_hash) + "\t" +
                                std::to_string(body.length) + "\t" + hex_of(body.sha256));
            ++needed;
        }
    }
    return needed == 0 ? 0 : 1;
}

}  // namespace

void add_release_rows_command(CLI::App& app, Commands& commands) {
    // CLI11 fills this string during parsing, after this function has returned; the command's
    // lambda shares ownership and reads it later still.
    const auto folder = std::make_shared<std::string>();
    CLI::App* rows = app.add_subcommand(
        "release-rows",
        "The release history rows (releases.tsv) the bodies of FOLDER need; exit status 0 only "
        "when this build's history lists them all");
    rows->add_option("FOLDER", *folder, "The folder of <name hash>.b64 bodies")->required();
    commands.push_back({rows, [folder] { return run_release_rows(path_from_utf8(*folder)); }});
}

}  // namespace qd5::tool
