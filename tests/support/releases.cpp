/*
 * Turns a release number into program paths and payload contents for the tests. Release 1 has the
 * plain program names and the rows payload_replacements() returns; later numbers get a name suffix
 * and have their bodies read from files under the working directory. The contents are loaded
 * together on first use and kept in a function-local static, so the references handed out stay
 * valid.
 */
#include "tests/support/releases.h"

#include <algorithm>
#include <array>
#include <string>

#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace qd5::test_support {

namespace {

std::filesystem::path program_of_release(const std::string& name, int release) {
    return program_in_working_directory(
        release == 1 ? name : name + "_release" + std::to_string(release) + "_with_faults");
}

std::vector<Replacement> read_release(int release) {
    std::vector<Replacement> read;
    const std::filesystem::path folder = "release" + std::to_string(release) + "_payloads";
    // Follows the order of PAYLOADS, which lets largest_content_size() compare the releases by one
    // row number.
    for (const Payload& row : PAYLOADS) {
        const Bytes body = read_file(folder / (std::to_string(row.name_hash) + ".b64"));
        read.push_back(
            {row.name_hash, decode_payload(std::string_view(
                                reinterpret_cast<const char*>(body.data()), body.size()))});
    }
    return read;
}

}  // namespace

std::filesystem::path installer_of_release(int release) {
    return program_of_release("qd5_zh_patch", release);
}

std::filesystem::path restore_program_of_release(int release) {
    return program_of_release("qd5_zh_restore", release);
}

std::filesystem::path archive_tool_of_release(int release) {
    return program_of_release("qd5_archive", release);
}

const std::vector<Replacement>& replacements_of_release(int release) {
    static const std::array<std::vector<Replacement>, release_count> releases = [] {
        std::array<std::vector<Replacement>, release_count> read;
        read[0] = payload_replacements();
        for (int later = 2; later <= release_count; ++later) {
            read[static_cast<std::size_t>(later - 1)] = read_release(later);
        }
        return read;
    }();
    // Releases count from 1 and the array from 0. A number outside 1..release_count throws
    // std::out_of_range, 0 too, as it wraps to a huge index.
    return releases.at(static_cast<std::size_t>(release - 1));
}

std::size_t largest_content_size(std::size_t row) {
    std::size_t largest = 0;
    for (int release = 1; release <= release_count; ++release) {
        largest = std::max(largest, replacements_of_release(release)[row].content.size());
    }
    return largest;
}

}  // namespace qd5::test_support
