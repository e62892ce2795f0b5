/*
 * Builds the same archive recipe on each call, since its contents, gap and tail come from
 * pattern_bytes() with fixed seeds.
 */
#include "tests/support/restorable_archive.h"

#include "patch/payloads.h"
#include "tests/support/releases.h"
#include "tests/support/test_bytes.h"

namespace qd5::test_support {

synthetic::ArchiveRecipe restorable_recipe() {
    using test_support::pattern_bytes;
    synthetic::ArchiveRecipe recipe;
    recipe.dirs = {{0xD0000001, 6, 0, {}}};
    recipe.files.push_back({1001, 0x0BADF00D, pattern_bytes(700, 1001)});
    const std::vector<Replacement>& rows = payload_replacements();
    for (std::size_t row = 0; row < rows.size(); ++row) {
        // The cast keeps the low 32 bits: row 1 gets 0x3C6EF372.
        const auto key = static_cast<std::uint32_t>(0x9E3779B9 * (row + 1));
        // The spare room differs by row: row 0's slot is 3 bytes longer than the longest release's
        // content, row 1's 43.
        recipe.files.push_back({rows[row].name_hash, key,
                                pattern_bytes(largest_content_size(row) + 40 * row + 3, key)});
    }
    recipe.files.push_back({1002, 0xFFFFFFFF, pattern_bytes(64, 1002)});
    recipe.filler = 0xA5;
    recipe.gap = pattern_bytes(12, 900);
    recipe.tail = pattern_bytes(40, 901);
    recipe.header_reserved = {0xDE, 0xAD, 0xBE, 0xEF};
    recipe.data_pos_copy_field = 0x00C0FFEE;
    return recipe;
}

}  // namespace qd5::test_support
