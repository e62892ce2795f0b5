#include "tests/support/fault_runs.h"

#include <sstream>
#include <stdexcept>
#include <string_view>

#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "player/messages.h"
#include "tests/support/releases.h"
#include "tests/support/test_bytes.h"

namespace qd5::test_support {

namespace {

constexpr std::string_view trace_prefix = "[fault seam] ";
constexpr std::string_view report_prefix = "[异常] ";
constexpr std::string_view report_marker = "过程中发生错误: ";
const std::string closing = std::string("\n\n").append(messages::closing_prompt);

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

std::optional<std::string> exception_report(const ProgramRun& run) {
    if (!run.output.ends_with(closing)) {
        return std::nullopt;
    }
    std::optional<std::string> report;
    std::istringstream lines(run.output);
    std::string text;
    while (std::getline(lines, text)) {
        if (text.starts_with(report_prefix) && text.find(report_marker) != std::string::npos) {
            if (report) {
                return std::nullopt;
            }
            report = text;
        }
    }
    return report;
}

synthetic::BuiltArchive representative_archive() {
    synthetic::ArchiveRecipe recipe;
    recipe.dirs = {{0xD0000001, 3, 0, {}}, {0xD0000002, 3, 3, {}}};
    recipe.dir_names_byte_size = 16 + 4 * 2 + 4;
    recipe.files.push_back(entry(7001, 0x0BADF00D, 300, 0));
    std::uint32_t key = 0x12345601;
    std::size_t spare = 1;
    for (std::size_t row = 0; row < PAYLOADS.size(); ++row) {
        recipe.files.push_back(
            entry(PAYLOADS[row].name_hash, key++, largest_content_size(row) + 9, spare));
        spare *= 7;
    }
    recipe.files.push_back(entry(7002, 0xFFFFFFFF, 64, 16));
    recipe.file_names_byte_size = static_cast<std::uint32_t>(16 + 4 * recipe.files.size() + 8);
    recipe.filler = 0x5C;
    recipe.gap = test_support::pattern_bytes(20, 800);
    recipe.tail = test_support::pattern_bytes(24, 801);
    recipe.header_reserved = {1, 2, 3, 4};
    recipe.data_pos_copy_field = 0x0DDBA11;
    return synthetic::build_archive(recipe);
}

}  // namespace qd5::test_support
