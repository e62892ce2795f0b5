#include "tests/support/releases.h"

#include <algorithm>
#include <string>

#include "patch/payload_codec.h"
#include "patch/payloads.h"
#include "tests/support/run_program.h"
#include "tests/support/test_files.h"

namespace qd5::test_support {

std::filesystem::path release2_installer_program() {
    return program_in_working_directory("qd5_zh_patch_release2_with_faults");
}

std::filesystem::path release2_restore_program() {
    return program_in_working_directory("qd5_zh_restore_release2_with_faults");
}

const std::vector<Replacement>& release2_replacements() {
    static const std::vector<Replacement> rows = [] {
        std::vector<Replacement> read;
        for (const Payload& row : PAYLOADS) {
            const Bytes body = read_file(std::filesystem::path("release2_payloads") /
                                         (std::to_string(row.name_hash) + ".b64"));
            read.push_back(
                {row.name_hash, decode_payload(std::string_view(
                                    reinterpret_cast<const char*>(body.data()), body.size()))});
        }
        return read;
    }();
    return rows;
}

std::size_t largest_content_size(std::size_t row) {
    return std::max(payload_replacements()[row].content.size(),
                    release2_replacements()[row].content.size());
}

}  // namespace qd5::test_support
