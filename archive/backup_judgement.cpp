#include "archive/backup_judgement.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive/backup_paths.h"
#include "archive/errors.h"
#include "archive/header.h"
#include "archive/index_region.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t slot_piece_size = std::size_t{1} << 20;
// Small, since only a piece that differs is copied to be rewritten.
constexpr std::size_t front_piece_size = std::size_t{1} << 16;

// Turns `bytes`, a copy of the original's bytes at `start`, into what an installation leaves
// there.
using Rewrite = std::function<void(std::uint64_t start, std::span<std::uint8_t> bytes)>;

struct Stretch {
    std::uint64_t start = 0;
    std::span<const std::uint8_t> bytes;
};

// The rewrite that puts each stretch over the bytes it meets; the stretches do not overlap.
Rewrite overlay(std::vector<Stretch> stretches) {
    return [stretches = std::move(stretches)](std::uint64_t start, std::span<std::uint8_t> bytes) {
        for (const Stretch& stretch : stretches) {
            const std::uint64_t from = std::max(start, stretch.start);
            const std::uint64_t to =
                std::min(start + bytes.size(), stretch.start + stretch.bytes.size());
            if (from < to) {
                const auto source = stretch.bytes.subspan(static_cast<std::size_t>(from - stretch.start),
                                                          static_cast<std::size_t>(to - from));
                std::ranges::copy(source, bytes.begin() + static_cast<std::ptrdiff_t>(from - start));
            }
        }
    };
}

void nothing_written(std::uint64_t, std::span<std::uint8_t>) {}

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

// The front-part backup's bytes as an archive's front part; throws our format errors where they
// are none.
ArchiveFront parse_front(Buffer stored) {
    if (!has_signature(stored.span())) {
        throw MalformedArchiveError("it does not start with the archive's signature");
    }
    const ArchiveHeader header = parse_header(stored.span());
    return ArchiveFront(std::move(stored), header);
}

// The first position in [start, start + now.size()) where `now` holds neither `was`'s byte nor
// the one `rewrite` puts there.
std::optional<std::uint64_t> first_foreign_byte(std::span<const std::uint8_t> now,
                                                std::span<const std::uint8_t> was,
                                                std::uint64_t start, const Rewrite& rewrite,
                                                std::size_t piece_size = front_piece_size) {
    for (std::size_t done = 0; done < now.size(); done += piece_size) {
        const std::size_t size = std::min(piece_size, now.size() - done);
        const auto now_piece = now.subspan(done, size);
        const auto was_piece = was.subspan(done, size);
        if (std::equal(now_piece.begin(), now_piece.end(), was_piece.begin())) {
            continue;
        }
        Bytes planned(was_piece.begin(), was_piece.end());
        rewrite(start + done, planned);
        if (std::ranges::equal(now_piece, planned)) {
            continue;
        }
        for (std::size_t i = 0; i < size; ++i) {
            if (now_piece[i] != was_piece[i] && now_piece[i] != planned[i]) {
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

// The backups are whole and were taken together; what remains is the archive against them. The
// archive's front part is `held` when its reader has it already.
std::optional<BackupProblem> compare_archive(File& archive, const ArchiveFront* held,
                                             const ArchiveFront& original,
                                             const IndexView& index, const SlotBackup& slots,
                                             std::span<const Replacement> replacements) {
    const ArchiveHeader& header = original.header();
    const std::uint64_t archive_size = archive.size();
    if (auto problem = compare_slot_records(
            slots_to_save(header, index, archive_size, replacements), slots)) {
        return problem;
    }

    // An installation that refuses writes nothing, so then only the original bytes will do.
    std::optional<ReplacementPlan> plan;
    try {
        plan = plan_replacements(header, index, archive_size, replacements);
    } catch (const MalformedArchiveError&) {
    }
    const bool writes = plan && !plan->refused;

    // The header first: where it matches, the two front parts lie alike and the held one
    // can be compared position for position.
    std::optional<ArchiveFront> read_here;
    const ArchiveFront& now = held ? *held : read_here.emplace(ArchiveFront::read(archive, header));
    const Bytes new_header = writes ? stored_header(header) : Bytes{};
    const auto header_now = now.bytes().first(static_cast<std::size_t>(header_size));
    const auto header_was = original.bytes().first(static_cast<std::size_t>(header_size));
    if (auto position = first_foreign_byte(header_now, header_was, 0, overlay({{0, new_header}}))) {
        return foreign_byte(*position, 0);
    }
    const auto gap = [&](const ArchiveFront& front) {
        return front.bytes().subspan(static_cast<std::size_t>(header_size),
                                     header.dir_names_pos - header_size);
    };
    if (auto position = first_foreign_byte(gap(now), gap(original), header_size, nothing_written)) {
        return foreign_byte(*position, 0);
    }
    const std::vector<SizeChange> sizes = writes ? written_sizes(*plan) : std::vector<SizeChange>{};
    const Rewrite rebuild = [&](std::uint64_t start, std::span<std::uint8_t> bytes) {
        if (writes) {
            rebuild_window(bytes, static_cast<std::size_t>(start - header.dir_names_pos),
                           index.layout(), sizes);
        }
    };
    if (auto position =
            first_foreign_byte(now.region(), original.region(), header.dir_names_pos, rebuild)) {
        return foreign_byte(*position, 0);
    }

    // Slots may overlap, so any content written may show in any saved slot.
    std::vector<Stretch> contents;
    if (writes) {
        for (const PlannedWrite& write : plan->writes) {
            contents.push_back({write.position, write.stored});
        }
    }
    const Rewrite write_contents = overlay(std::move(contents));
    Bytes now_piece;
    for (const SavedSlot& slot : slots.slots) {
        for (std::size_t done = 0; done < slot.bytes.size(); done += slot_piece_size) {
            now_piece.resize(std::min(slot_piece_size, slot.bytes.size() - done));
            archive.read_at(slot.position + done, now_piece);
            if (auto position = first_foreign_byte(now_piece,
                                                   std::span(slot.bytes).subspan(done, now_piece.size()),
                                                   slot.position + done, write_contents,
                                                   slot_piece_size)) {
                return foreign_byte(*position, slot.name_hash);
            }
        }
    }
    return std::nullopt;
}

// Judges with the archive's front part held by the caller, or read here when `held` is null.
BackupJudgement judge(File& archive, const ArchiveFront* held, const fs::path& archive_path,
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
    const BackupProblem apart{BackupFault::not_together, front_path, 0, 0,
                              display_name(front_path) +
                                  " is not the front part the slot backup was taken with (its "
                                  "length or CRC-32 differs)"};
    if (front_length != judgement.slots.front_length) {
        return {apart, {}};
    }
    // Checked before the front part is read whole: no archive front is longer than its archive.
    const std::uint64_t archive_size = archive.size();
    if (archive_size < front_length) {
        return {BackupProblem{BackupFault::archive_too_short,
                              {},
                              archive_size,
                              0,
                              "the archive ends at " + std::to_string(archive_size) +
                                  ", before the backed-up front part's " +
                                  std::to_string(front_length) + " bytes"},
                {}};
    }
    Buffer stored(static_cast<std::size_t>(front_length));
    front_file.read_at(0, stored.span());
    if (crc32_of(stored.span()) != judgement.slots.front_crc) {
        return {apart, {}};
    }
    std::optional<ArchiveFront> original;
    std::optional<IndexView> index;
    try {
        original.emplace(parse_front(std::move(stored)));
        index.emplace(original->region());
        check_block_sizes(index->layout());  // a rebuild of any other fails
    } catch (const IoError&) {
        throw;
    } catch (const Error& error) {
        return {damaged(front_path, error.what()), {}};
    }

    judgement.problem = compare_archive(archive, held, *original, *index, judgement.slots, replacements);
    return judgement;
}

}  // namespace

BackupJudgement judge_backups(File& archive, const fs::path& archive_path,
                              std::span<const Replacement> replacements) {
    return judge(archive, nullptr, archive_path, replacements);
}

BackupJudgement judge_backups(File& archive, const ArchiveFront& front,
                              const fs::path& archive_path,
                              std::span<const Replacement> replacements) {
    return judge(archive, &front, archive_path, replacements);
}

}  // namespace qd5
