#include "os/changed_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/byte_compare.h"
#include "os/file_hook.h"
#include "tests/support/test_bytes.h"
#include "tests/support/test_files.h"

namespace qd5 {
namespace {

using test_support::pattern_bytes;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

using Write = std::pair<std::uint64_t, std::uint64_t>;  // position, size

// Changes at block edges, and gaps just short of and just past the longest written along.
TEST(ChangedBytes, WritesEachChangedStretchOnceAndNothingElseAndReadsBackTheSame) {
    struct Case {
        std::string name;
        std::size_t size;
        std::vector<std::size_t> changed;
        std::vector<Write> writes;
    };
    const std::vector<Case> cases = {
        {"nothing changed", 3000, {}, {}},
        {"first byte", 3000, {0}, {{0, 1}}},
        {"last byte, in a short last block", 1000, {999}, {{999, 1}}},
        {"across a block edge", 3000, {511, 512}, {{511, 2}}},
        {"two ends of a block", 3000, {512, 1023}, {{512, 512}}},
        {"a gap written along", 9000, {10, 4107}, {{10, 4098}}},
        {"a gap one byte too long", 9000, {10, 4108}, {{10, 1}, {4108, 1}}},
    };
    TempDir temp;
    const auto path = temp.path() / "file";
    // At the file's start, and behind bytes that stay: a stretch is written where it lies.
    for (const std::uint64_t position : {0, 700}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name + " at " + std::to_string(position));
            const Bytes before = pattern_bytes(static_cast<std::size_t>(position), 3);
            const Bytes now = pattern_bytes(c.size, 7);
            Bytes wanted = now;
            for (const std::size_t at : c.changed) {
                wanted[at] ^= 0xFF;
            }
            Bytes file_now = before;
            file_now.insert(file_now.end(), now.begin(), now.end());
            write_file(path, file_now);
            std::vector<Write> writes;
            install_file_hook({{}, [&](const FileEvent& event, auto, const WriteThrough&) {
                                   writes.emplace_back(event.position, event.size);
                                   return false;
                               }});
            bool wrote = false;
            {
                File file = File::open_existing(path);
                wrote = write_changed_bytes(file, position, wanted, now);
            }
            install_file_hook({});
            std::vector<Write> expected;
            for (const auto& [at, size] : c.writes) {
                expected.emplace_back(position + at, size);
            }
            EXPECT_EQ(writes, expected);
            EXPECT_EQ(wrote, !c.writes.empty());
            Bytes file_wanted = before;
            file_wanted.insert(file_wanted.end(), wanted.begin(), wanted.end());
            EXPECT_EQ(read_file(path), file_wanted);

            // Read back: the stretches written and nothing else, and a byte of one that the disk
            // did not keep, the gap written along too, is caught.
            std::vector<Write> reads;
            install_file_hook({[&](const FileEvent& event) {
                                   if (event.operation == FileOperation::read) {
                                       reads.emplace_back(event.position, event.size);
                                   }
                               },
                               {}});
            {
                File file = File::open_for_reading(path);
                EXPECT_TRUE(holds_changed_bytes(file, position, wanted, now));
            }
            install_file_hook({});
            EXPECT_EQ(reads, expected);
            for (const auto& [at, size] : expected) {
                for (const std::uint64_t lost : {at, at + size / 2, at + size - 1}) {
                    Bytes disk = file_wanted;
                    disk[static_cast<std::size_t>(lost)] ^= 0x01;
                    write_file(path, disk);
                    File file = File::open_for_reading(path);
                    EXPECT_FALSE(holds_changed_bytes(file, position, wanted, now)) << lost;
                }
            }
        }
    }
}

TEST(ByteCompare, FirstDifferenceAtEveryPlaceOfABlock) {
    const Bytes a = pattern_bytes(1500, 7);
    EXPECT_EQ(first_difference(a, a), a.size());
    EXPECT_TRUE(same_bytes(a, a));
    // Both sides of each 512-byte edge, and the last byte of the short final block (1500 = 2 * 512
    // + 476).
    for (const std::size_t at : {0, 1, 511, 512, 513, 1023, 1024, 1499}) {
        Bytes b = a;
        b[at] ^= 1;
        EXPECT_EQ(first_difference(a, b), at);
        EXPECT_FALSE(same_bytes(a, b));
    }
    // A matching prefix isn't enough: lengths must agree too.
    EXPECT_FALSE(same_bytes(a, std::span(a).first(1499)));
}

}  // namespace
}  // namespace qd5
