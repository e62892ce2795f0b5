#include "archive/backup_judgement.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive/backup_paths.h"
#include "archive/crypt.h"
#include "archive/errors.h"
#include "archive/header.h"
#include "archive/index.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t chunk_size = std::size_t{1} << 20;

// What the front-part backup says the original archive was.
struct OriginalFront {
    ArchiveHeader header;
    ArchiveIndex index;
};

// A stretch an installation rewrites, and the bytes it writes there.
struct Rewrite {
    std::uint64_t start = 0;
    std::span<const std::uint8_t> bytes;
};

using ReadOriginal = std::function<void(std::uint64_t position, std::span<std::uint8_t> out)>;

BackupProblem damaged(const fs::path& file, const std::string& detail) {
    return {BackupFault::damaged, file, 0, 0, detail};
}

std::optional<BackupProblem> check_file(const fs::path& file) {
    if (!path_exists(file)) {
        return BackupProblem{BackupFault::missing, file, 0, 0, "no file " + display_name(file)};
    }
    if (!is_file(file)) {
        return BackupProblem{BackupFault::not_a_file, file, 0, 0,
                             display_name(file) + " is not a regular file"};
    }
    return std::nullopt;
}

// The header and index the front-part backup holds; throws our format errors where it holds none.
OriginalFront parse_front(File& front, std::uint64_t length) {
    Bytes head(static_cast<std::size_t>(std::min<std::uint64_t>(header_size, length)));
    front.read_at(0, head);
    if (!has_signature(head)) {
        throw MalformedArchiveError("it does not start with the archive's signature");
    }
    OriginalFront original{parse_header(head), {}};
    const ArchiveHeader& header = original.header;
    if (header.data_pos != length) {
        throw MalformedArchiveError("it holds " + std::to_string(length) +
                                    " bytes, but its header puts the data region at " +
                                    std::to_string(header.data_pos));
    }
    // read_index checks the positions against each other and the length.
    original.index = read_index(front, header);
    check_block_sizes(original.index);
    return original;
}

// The first position in [start, start + length) where the archive holds neither the original
// byte nor the one a rewrite puts there.
std::optional<std::uint64_t> first_foreign_byte(File& archive, std::uint64_t start,
                                                std::uint64_t length, const ReadOriginal& original,
                                                std::span<const Rewrite> rewrites) {
    const auto ours = [&](std::uint64_t position, std::uint8_t byte) {
        return std::ranges::any_of(rewrites, [&](const Rewrite& rewrite) {
            return position >= rewrite.start && position - rewrite.start < rewrite.bytes.size() &&
                   rewrite.bytes[static_cast<std::size_t>(position - rewrite.start)] == byte;
        });
    };
    Bytes now(static_cast<std::size_t>(std::min<std::uint64_t>(chunk_size, length)));
    Bytes was(now.size());
    for (std::uint64_t done = 0; done < length; done += now.size()) {
        const auto size =
            static_cast<std::size_t>(std::min<std::uint64_t>(now.size(), length - done));
        const auto now_piece = std::span(now).first(size);
        const auto was_piece = std::span(was).first(size);
        archive.read_at(start + done, now_piece);
        original(start + done, was_piece);
        if (std::ranges::equal(now_piece, was_piece)) {
            continue;
        }
        for (std::size_t i = 0; i < size; ++i) {
            if (now_piece[i] != was_piece[i] && !ours(start + done + i, now_piece[i])) {
                return start + done + i;
            }
        }
    }
    return std::nullopt;
}

std::string describe(const SlotExtent& extent) {
    return "hash " + std::to_string(extent.name_hash) + ", " + std::to_string(extent.length) +
           " bytes at " + std::to_string(extent.position);
}

std::optional<BackupProblem> compare_slot_records(const std::vector<SlotExtent>& expected,
                                                  const SlotBackup& slots) {
    for (std::size_t i = 0; i < std::max(expected.size(), slots.slots.size()); ++i) {
        const std::optional<SlotExtent> want =
            i < expected.size() ? std::optional(expected[i]) : std::nullopt;
        const std::optional<SlotExtent> have =
            i < slots.slots.size()
                ? std::optional(SlotExtent{slots.slots[i].name_hash, slots.slots[i].position,
                                           slots.slots[i].bytes.size()})
                : std::nullopt;
        if (want != have) {
            const std::uint32_t hash = want ? want->name_hash : have->name_hash;
            return BackupProblem{BackupFault::slots_differ,
                                 {},
                                 0,
                                 hash,
                                 "slot " + std::to_string(i) + ": the archive's is " +
                                     (want ? describe(*want) : "none") + ", the backup's " +
                                     (have ? describe(*have) : "none")};
        }
    }
    return std::nullopt;
}

BackupProblem foreign_byte(std::uint64_t position, std::uint32_t name_hash) {
    return {BackupFault::archive_differs,
            {},
            position,
            name_hash,
            "the archive's byte at " + std::to_string(position) +
                " is neither the backed-up original nor what an installation writes"};
}

// The backups are whole and were taken together; what remains is the archive against them.
// `original`'s index becomes the one an installation writes.
std::optional<BackupProblem> compare_archive(File& archive, File& front_file,
                                             OriginalFront& original, const SlotBackup& slots,
                                             std::span<const Replacement> replacements) {
    const ArchiveHeader& header = original.header;
    const std::uint64_t archive_size = archive.size();
    if (archive_size < header.data_pos) {
        return BackupProblem{BackupFault::archive_too_short,
                             {},
                             archive_size,
                             0,
                             "the archive ends at " + std::to_string(archive_size) +
                                 ", before the backed-up front part's " +
                                 std::to_string(header.data_pos) + " bytes"};
    }
    if (auto problem = compare_slot_records(
            slots_to_save(header, original.index, archive_size, replacements), slots)) {
        return problem;
    }

    // An installation that refuses writes nothing, so then only the original bytes will do.
    std::optional<ReplacementPlan> plan;
    try {
        plan = plan_replacements(header, original.index, archive_size, replacements);
    } catch (const MalformedArchiveError&) {
    }
    const bool writes = plan && !plan->refused;
    Bytes new_header;
    Bytes new_index;
    std::vector<Rewrite> front_rewrites;
    if (writes) {
        new_header = stored_header(header);
        set_written_sizes(original.index, *plan);
        new_index = stored_index(header, original.index);
        front_rewrites = {{0, new_header}, {header.dir_names_pos, new_index}};
    }
    const ReadOriginal from_front = [&](std::uint64_t position, std::span<std::uint8_t> out) {
        front_file.read_at(position, out);
    };
    if (auto position =
            first_foreign_byte(archive, 0, header.data_pos, from_front, front_rewrites)) {
        return foreign_byte(*position, 0);
    }

    // Slots may overlap, so any content written may show in any saved slot.
    std::vector<Rewrite> slot_rewrites;
    if (writes) {
        for (const PlannedWrite& write : plan->writes) {
            slot_rewrites.push_back({write.position, write.stored});
        }
    }
    for (const SavedSlot& slot : slots.slots) {
        const ReadOriginal from_slot = [&](std::uint64_t position, std::span<std::uint8_t> out) {
            const auto first =
                slot.bytes.begin() + static_cast<std::ptrdiff_t>(position - slot.position);
            std::copy(first, first + static_cast<std::ptrdiff_t>(out.size()), out.begin());
        };
        if (auto position = first_foreign_byte(archive, slot.position, slot.bytes.size(), from_slot,
                                               slot_rewrites)) {
            return foreign_byte(*position, slot.name_hash);
        }
    }
    return std::nullopt;
}

}  // namespace

BackupJudgement judge_backups(File& archive, const fs::path& archive_path,
                              std::span<const Replacement> replacements) {
    const fs::path front_path = front_backup_path(archive_path);
    const fs::path slots_path = slot_backup_path(archive_path);
    for (const fs::path& file : {front_path, slots_path}) {
        if (auto problem = check_file(file)) {
            return {problem, {}};
        }
    }

    BackupJudgement judgement;
    try {
        File slots_file = File::open_for_reading(slots_path);
        judgement.slots = read_slot_backup(slots_file);
    } catch (const IoError&) {
        throw;
    } catch (const Error& error) {
        return {damaged(slots_path, error.what()), {}};
    }

    File front_file = File::open_for_reading(front_path);
    const std::uint64_t front_length = front_file.size();
    if (front_length != judgement.slots.front_length ||
        crc32_of_start(front_file, front_length) != judgement.slots.front_crc) {
        return {BackupProblem{BackupFault::not_together, front_path, 0, 0,
                              display_name(front_path) +
                                  " is not the front part the slot backup was taken with (its "
                                  "length or CRC-32 differs)"},
                {}};
    }
    OriginalFront original;
    try {
        original = parse_front(front_file, front_length);
    } catch (const IoError&) {
        throw;
    } catch (const Error& error) {
        return {damaged(front_path, error.what()), {}};
    }

    judgement.problem =
        compare_archive(archive, front_file, original, judgement.slots, replacements);
    return judgement;
}

}  // namespace qd5
