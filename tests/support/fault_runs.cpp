/*
 * Starts the programs under a fault plan handed over in the environment, then turns the captured
 * streams of a run into something a test can compare. Standard error yields the traced operations,
 * standard output the report of an unexpected error or the refusal to take a backup. The wording
 * to look for is not spelled out here: the message functions are called with their output
 * captured, and the result is cut up or searched for. The archive such runs work on is built here
 * too, from fixed values, without any file as a source.
 */
#include "tests/support/fault_runs.h"

#include <algorithm>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "patch/patch_evidence.h"
#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "player/messages.h"
#include "tests/support/player_text.h"
#include "tests/support/releases.h"
#include "tests/support/test_bytes.h"

namespace qd5::test_support {

namespace {

constexpr std::string_view trace_prefix = "[fault seam] ";
// The first line break ends the last line of text, the second makes the empty line before the
// prompt.
const std::string closing = std::string("\n\n").append(messages::closing_prompt);

// The report line's own text around its three fields, its line break included.
struct ReportFrame {
    std::string opening;
    std::string before_advice;
    std::string before_details;
    std::string ending;
};

// Taken from the message itself: fields of characters no message holds mark where each goes.
ReportFrame report_frame() {
    // A message printed as "A\x01B\x02C\x03D\n" gives the opening "A", the separators "B" and "C",
    // and the ending "D\n".
    const std::string line =
        text_of([] { messages::print_exception_report("\x01", "\x02", "\x03"); });
    const std::size_t activity = line.find('\x01');
    const std::size_t advice = line.find('\x02');
    const std::size_t details = line.find('\x03');
    // Only the last marker needs its own test for npos. As npos is the largest value, a missing
    // first or second marker already fails one of the two comparisons.
    if (details == std::string::npos || !(activity < advice && advice < details)) {
        throw std::runtime_error("the exception report no longer holds its three fields in order");
    }
    return {line.substr(0, activity), line.substr(activity + 1, advice - activity - 1),
            line.substr(advice + 1, details - advice - 1), line.substr(details + 1)};
}

std::optional<ExceptionReport> parse_report(std::string_view line, const ReportFrame& frame) {
    if (!line.starts_with(frame.opening) || !line.ends_with(frame.ending)) {
        return std::nullopt;
    }
    const std::size_t activity = frame.opening.size();
    // The first match after a field's start ends that field, so only the details may contain the
    // text of a separator.
    const std::size_t before_advice = line.find(frame.before_advice, activity);
    if (before_advice == std::string_view::npos) {
        return std::nullopt;
    }
    const std::size_t advice = before_advice + frame.before_advice.size();
    const std::size_t before_details = line.find(frame.before_details, advice);
    const std::size_t ending = line.size() - frame.ending.size();
    // The second separator must end before the line's ending starts, or the length of the details
    // would wrap below zero. In a line of 50 characters with an ending of 2, a separator of 5
    // found at 45 reaches 50, past 48, and is refused; found at 43 it leaves empty details.
    if (before_details == std::string_view::npos ||
        before_details + frame.before_details.size() > ending) {
        return std::nullopt;
    }
    const std::size_t details = before_details + frame.before_details.size();
    return ExceptionReport{std::string(line.substr(activity, before_advice - activity)),
                           std::string(line.substr(advice, before_details - advice)),
                           std::string(line.substr(details, ending - details))};
}

// Every text print_no_backup_possible may print: for each release's contents, for contents a slot
// backup recorded, for sizes an unpaired front-part backup shows changed.
std::vector<std::string> no_backup_lines() {
    std::vector<PatchEvidence> shown = {{.release = std::nullopt, .recorded_content = true},
                                        {.release = std::nullopt, .sizes_changed = true}};
    for (int release = 1; release <= release_count; ++release) {
        shown.push_back({.release = release});
    }
    std::vector<std::string> lines;
    for (const PatchEvidence& evidence : shown) {
        lines.push_back(text_of([&] { messages::print_no_backup_possible(evidence); }));
    }
    return lines;
}

// The slot is `spare` bytes longer than its content, and the key also selects the content's
// pattern. Hash 7001 gets index 1, 7002 index 2.
synthetic::FileRecipe entry(std::uint32_t hash, std::uint32_t key, std::size_t content_size,
                            std::size_t spare) {
    synthetic::FileRecipe file;
    file.name_hash = hash;
    file.key = key;
    file.content = test_support::pattern_bytes(content_size, key);
    file.slot_size = content_size + spare;
    file.index = hash % 1000;
    file.flags = 0x300;
    return file;
}

}  // namespace

std::filesystem::path installer_program() {
    return program_in_working_directory("qd5_zh_patch");
}

std::filesystem::path installer_with_faults_program() {
    return program_in_working_directory("qd5_zh_patch_with_faults");
}

std::filesystem::path restore_program() {
    return program_in_working_directory("qd5_zh_restore");
}

std::filesystem::path restore_with_faults_program() {
    return program_in_working_directory("qd5_zh_restore_with_faults");
}

std::filesystem::path archive_tool_program() {
    return program_in_working_directory("qd5_archive");
}

std::filesystem::path archive_tool_with_faults_program() {
    return program_in_working_directory("qd5_archive_with_faults");
}

ProgramRun run_with_fault_plan(const std::filesystem::path& program,
                               const std::filesystem::path& folder, const std::string& plan,
                               const std::vector<std::string>& arguments) {
    // The environment belongs to the whole process, so the plan is set just for this run and two
    // such runs must not overlap in one process.
    set_environment("QD5_FAULT_PLAN", plan);
    const ProgramRun run = run_program(program, folder, "\n", arguments);
    set_environment("QD5_FAULT_PLAN", std::nullopt);
    return run;
}

ProgramRun run_with_fault_plan(const std::filesystem::path& folder, const std::string& plan) {
    return run_with_fault_plan(installer_with_faults_program(), folder, plan);
}

std::vector<TracedOperation> traced_operations(const ProgramRun& run) {
    std::vector<TracedOperation> operations;
    std::istringstream lines(run.errors);
    std::string text;
    while (std::getline(lines, text)) {
        if (!text.starts_with(trace_prefix)) {
            continue;
        }
        std::istringstream fields(text.substr(trace_prefix.size()));
        TracedOperation traced;
        fields >> traced.number >> traced.operation >> traced.position >> traced.size;
        // The name takes the rest of the line, spaces included: "7 write 4096 512 a b.bin" after
        // the prefix gives number 7, position 4096, size 512 and the file "a b.bin".
        std::getline(fields >> std::ws, traced.file);
        // Standard error is a text stream on Windows: its lines end in "\r\n".
        if (traced.file.ends_with('\r')) {
            traced.file.pop_back();
        }
        if (!fields.eof() && fields.fail()) {
            throw std::runtime_error("unreadable trace line: " + text);
        }
        operations.push_back(traced);
    }
    return operations;
}

std::optional<ExceptionReport> exception_report(const ProgramRun& run) {
    if (!run.output.ends_with(closing)) {
        return std::nullopt;
    }
    // Made once, at the first run that ends with the prompt, because each making redirects the
    // standard streams to capture the message.
    static const ReportFrame frame = report_frame();
    std::optional<ExceptionReport> report;
    const std::string_view output = run.output;
    for (std::size_t start = 0; start < output.size();) {
        const std::size_t end = output.find('\n', start);
        // The line keeps its line break, which the frame's ending contains and parse_report
        // compares.
        const std::size_t next = end == std::string_view::npos ? output.size() : end + 1;
        const std::string_view line = output.substr(start, next - start);
        start = next;
        if (!line.starts_with(frame.opening)) {
            continue;
        }
        // A second report makes the answer empty, as does a line that opens like a report but does
        // not parse; neither is passed over.
        if (report) {
            return std::nullopt;
        }
        report = parse_report(line, frame);
        if (!report) {
            return std::nullopt;
        }
    }
    return report;
}

bool says_no_backup_possible(const ProgramRun& run) {
    static const std::vector<std::string> lines = no_backup_lines();
    return std::ranges::any_of(lines, [&](const std::string& said) { return says(run, said); });
}

synthetic::BuiltArchive representative_archive() {
    synthetic::ArchiveRecipe recipe;
    recipe.dirs = {{0xD0000001, 3, 0, {}}, {0xD0000002, 3, 3, {}}};
    recipe.dir_names_byte_size = 16 + 4 * 2 + 4;
    recipe.files.push_back(entry(7001, 0x0BADF00D, 300, 0));
    std::uint32_t key = 0x12345601;
    // The spare room grows by row, 1, 7, 49, 343, so that no two payload slots have the same
    // slack, while the entry before them has none.
    std::size_t spare = 1;
    for (std::size_t row = 0; row < PAYLOADS.size(); ++row) {
        recipe.files.push_back(
            entry(PAYLOADS[row].name_hash, key++, largest_content_size(row) + 9, spare));
        spare *= 7;
    }
    recipe.files.push_back(entry(7002, 0xFFFFFFFF, 64, 16));
    // Computed after the last entry is added, as it counts them: with four payloads there are 6
    // files, which gives 16 + 24 + 8 = 48.
    recipe.file_names_byte_size = static_cast<std::uint32_t>(16 + 4 * recipe.files.size() + 8);
    recipe.filler = 0x5C;
    recipe.gap = test_support::pattern_bytes(20, 800);
    recipe.tail = test_support::pattern_bytes(24, 801);
    recipe.header_reserved = {1, 2, 3, 4};
    recipe.data_pos_copy_field = 0x0DDBA11;
    return synthetic::build_archive(recipe);
}

}  // namespace qd5::test_support
