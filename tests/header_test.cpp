/*
 * Checks how an archive's 32-byte header is recognised, read and written back, using small
 * synthetic archives saved in a temporary directory. One recipe with telling values in its fields
 * is built into bytes; the tests cut those bytes short, change the signature, or pass the header
 * through read_header and write_header. The last test unscrambles the raw bytes itself, so
 * write_header is judged by what reached the file and not by what read_header makes of it.
 */
#include "archive/header.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>

#include "archive/crypt.h"
#include "archive_tool/archive_builder.h"
#include "base/errors.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

using synthetic::ArchiveRecipe;
using synthetic::build_archive;
using synthetic::BuiltArchive;
using test_support::read_file;
using test_support::TempDir;
using test_support::text_bytes;
using test_support::write_file;

// Distinct values in every field, including a data_pos above 4 GiB and a copy that disagrees.
ArchiveRecipe odd_header_recipe() {
    ArchiveRecipe recipe;
    recipe.gap = text_bytes("gap");
    recipe.files = {{.name_hash = 1, .key = 2, .content = text_bytes("content")}};
    recipe.file_names_pos_field = 0xCAFE;
    recipe.data_pos_field = 0x1'2345'6789;
    // With equal values the tests could not tell which of the two was read, or which one
    // write_header stores in both places.
    recipe.data_pos_copy_field = 0x9'8765'4321;
    recipe.header_reserved = {0xAA, 0xBB, 0xCC, 0xDD};
    return recipe;
}

// Files cut to each length 0..32: the signature needs 4 bytes, the fields 28, the reserved
// bytes are optional.
TEST(HeaderTest, FileLengthClasses) {
    TempDir temp;
    const BuiltArchive built = build_archive(odd_header_recipe());
    for (std::size_t length = 0; length <= 32; ++length) {
        SCOPED_TRACE("length " + std::to_string(length));
        const auto path = temp.path() / ("cut-" + std::to_string(length));
        write_file(path, std::span(built.bytes).first(length));
        File file = File::open_existing(path);

        EXPECT_EQ(check_signature(file), length >= 4);
        // Lengths 28 to 31 cut into the reserved bytes and still have to yield the full set of
        // fields, so the checks below run for five lengths.
        if (length < 28) {
            EXPECT_THROW(read_header(file), ShortReadError);
            continue;
        }
        const ArchiveHeader header = read_header(file);
        EXPECT_EQ(header.dir_names_pos, built.dir_names_pos);
        EXPECT_EQ(header.file_names_pos, 0xCAFEu);
        EXPECT_EQ(header.data_pos, 0x1'2345'6789u);
        EXPECT_EQ(header.data_pos_copy, 0x9'8765'4321u);
    }
}

TEST(HeaderTest, SignatureMustBeStoredScrambled) {
    TempDir temp;
    ArchiveRecipe wrong_name = odd_header_recipe();
    wrong_name.signature = "bim.";
    write_file(temp.path() / "wrong", build_archive(wrong_name).bytes);
    File wrong = File::open_existing(temp.path() / "wrong");
    EXPECT_FALSE(check_signature(wrong));

    // The right four characters stored in the clear do not count: the signature is matched in its
    // scrambled form.
    write_file(temp.path() / "plain", text_bytes("bin.plain text"));
    File plain = File::open_existing(temp.path() / "plain");
    EXPECT_FALSE(check_signature(plain));
}

// The copy and the reserved bytes are rewritten; file_names_pos goes back as read, even when it
// does not point at the block; nothing after the header moves.
TEST(HeaderTest, WriteHeaderRewritesCopyAndReservedOnly) {
    TempDir temp;
    const BuiltArchive built = build_archive(odd_header_recipe());
    const auto path = temp.path() / "archive";
    write_file(path, built.bytes);
    {
        // The inner scope ends the File's life before the path is read again.
        File file = File::open_existing(path);
        write_header(file, read_header(file));
    }
    const Bytes after = read_file(path);
    ASSERT_EQ(after.size(), built.bytes.size());
    // Applying the key from position 0 gives back the plain header: signature at 0, 32-bit
    // positions at 4 and 8, data_pos at 12, its copy at 20, reserved bytes at 28.
    const Bytes plain = crypt_native(std::span(after).first(32), mwk_key, 0);
    EXPECT_EQ(Bytes(plain.begin(), plain.begin() + 4), text_bytes("bin."));
    EXPECT_EQ(load_u32_le(&plain[4]), built.dir_names_pos);
    EXPECT_EQ(load_u32_le(&plain[8]), 0xCAFEu);
    EXPECT_EQ(load_u64_le(&plain[12]), 0x1'2345'6789u);
    // Stored as 0x987654321 before, the copy now repeats data_pos.
    EXPECT_EQ(load_u64_le(&plain[20]), 0x1'2345'6789u);
    EXPECT_EQ(load_u32_le(&plain[28]), 0u);
    EXPECT_TRUE(std::equal(after.begin() + 32, after.end(), built.bytes.begin() + 32));
}

}  // namespace
}  // namespace qd5
