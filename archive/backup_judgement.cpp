#include "archive/backup_judgement.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "archive/backup_paths.h"
#include "archive/crypt.h"
#include "archive/errors.h"
#include "archive/header.h"
#include "archive/index_region.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

// The front-part backup and the archive's saved slots are read this much at a time.
constexpr std::size_t stream_piece_size = std::size_t{1} << 20;
// Small, since only a piece that differs is copied to be rewritten.
constexpr std::size_t compare_piece_size = std::size_t{1} << 16;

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
                const auto source =
                    stretch.bytes.subspan(static_cast<std::size_t>(from - stretch.start),
                                          static_cast<std::size_t>(to - from));
                std::ranges::copy(source,
                                  bytes.begin() + static_cast<std::ptrdiff_t>(from - start));
            }
        }
    };
}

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

// The first position in [start, start + now.size()) where `now` holds neither `was`'s byte nor
// the one `rewrite` puts there.
std::optional<std::uint64_t> first_foreign_byte(std::span<const std::uint8_t> now,
                                                std::span<const std::uint8_t> was,
                                                std::uint64_t start, const Rewrite& rewrite,
                                                std::size_t piece_size = compare_piece_size) {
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

// What the judgement needs of the front-part backup before comparing, read from its header, its
// block heads, its hash list and the records the replacements name: never the file whole.
struct BackupFront {
    Bytes stored_header;
    ArchiveHeader header;
    IndexLayout layout;
    std::vector<std::optional<FoundEntry>> found;
};

// The backup's region bytes [offset, offset + out.size()), unscrambled.
void read_region(File& front, const ArchiveHeader& header, std::size_t offset,
                 std::span<std::uint8_t> out) {
    front.read_at(header.dir_names_pos + offset, out);
    crypt_in_place(out, mwk_key, header.dir_names_pos + offset);
}

// Throws our format errors where the file holds no archive's front part.
BackupFront read_backup_front(File& front, std::uint64_t length,
                              std::span<const std::uint32_t> name_hashes) {
    BackupFront backup;
    backup.stored_header.resize(static_cast<std::size_t>(std::min(header_size, length)));
    front.read_at(0, backup.stored_header);
    if (!has_signature(backup.stored_header)) {
        throw MalformedArchiveError("it does not start with the archive's signature");
    }
    backup.header = parse_header(backup.stored_header);
    const ArchiveHeader& header = backup.header;
    check_front_length(header, length);
    backup.layout = locate_blocks(static_cast<std::size_t>(length - header.dir_names_pos),
                                  [&](std::size_t offset) {
                                      BlockHeadBytes head;
                                      read_region(front, header, offset, head);
                                      return head;
                                  });
    const IndexLayout& layout = backup.layout;
    check_block_sizes(layout);  // a rebuild of any other fails

    // The hash list from its end, a piece at a time, until every hash is found.
    std::vector<std::optional<std::size_t>> records(name_hashes.size());
    const std::size_t list = layout.file_names + BlockHeadLayout::width;
    Buffer buffer(std::min(stream_piece_size, 4 * std::size_t{layout.file_amount}));
    for (std::size_t end = layout.file_amount;
         end > 0 && std::ranges::count(records, std::optional<std::size_t>{}) > 0;) {
        const std::size_t first = end - std::min(end, stream_piece_size / 4);
        const auto piece = buffer.span().first(4 * (end - first));
        read_region(front, header, list + 4 * first, piece);
        find_last_records(piece, first, name_hashes, records);
        end = first;
    }
    Bytes record_bytes(FileRecordLayout::width);
    for (std::size_t i = 0; i < records.size(); ++i) {
        if (records[i]) {
            read_region(front, header, layout.file_records + *records[i] * FileRecordLayout::width,
                        record_bytes);
            backup.found.push_back(
                FoundEntry{*records[i], decode_file_record(record_bytes.data(), name_hashes[i])});
        } else {
            backup.found.push_back(std::nullopt);
        }
    }
    return backup;
}

// The front-part backup read once, a piece at a time: its CRC-32 and, while `now` is given, the
// first position where `now` holds neither the backup's byte nor what `written` puts there.
struct FrontComparison {
    std::uint32_t crc = 0;
    std::optional<std::uint64_t> foreign;
};

FrontComparison stream_front(File& front_file, const ArchiveHeader& header, const ArchiveFront* now,
                             const Rewrite& written) {
    const std::uint64_t length = header.data_pos;
    FrontComparison result;
    Buffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(stream_piece_size, length)));
    for (std::uint64_t done = 0; done < length;) {
        const auto piece = buffer.span().first(
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.span().size(), length - done)));
        front_file.read_at(done, piece);
        result.crc = crc32_of(piece, result.crc);
        if (now && !result.foreign) {
            // As `now` holds them: the header as stored, the region unscrambled.
            const std::uint64_t from = std::max<std::uint64_t>(done, header.dir_names_pos);
            if (from < done + piece.size()) {
                crypt_in_place(piece.subspan(static_cast<std::size_t>(from - done)), mwk_key, from);
            }
            result.foreign = first_foreign_byte(
                now->bytes().subspan(static_cast<std::size_t>(done), piece.size()), piece, done,
                written);
        }
        done += piece.size();
    }
    return result;
}

// The first position inside the saved slots where the archive holds neither the saved byte nor
// one of the contents written.
std::optional<BackupProblem> compare_slots(File& archive, const SlotBackup& slots,
                                           const Rewrite& written) {
    Bytes now_piece;
    for (const SavedSlot& slot : slots.slots) {
        for (std::size_t done = 0; done < slot.bytes.size(); done += stream_piece_size) {
            now_piece.resize(std::min(stream_piece_size, slot.bytes.size() - done));
            archive.read_at(slot.position + done, now_piece);
            const auto was_piece = std::span(slot.bytes).subspan(done, now_piece.size());
            if (auto position = first_foreign_byte(now_piece, was_piece, slot.position + done,
                                                   written, stream_piece_size)) {
                return foreign_byte(*position, slot.name_hash);
            }
        }
    }
    return std::nullopt;
}

// The slot backup is whole and the front-part backup is an archive's front part; what remains
// is whether they were taken together and describe the archive. Its front part is `held` when
// the caller has it already.
std::optional<BackupProblem> compare_archive(File& archive, const ArchiveFront* held,
                                             File& front_file, const BackupFront& backup,
                                             const SlotBackup& slots,
                                             std::span<const Replacement> replacements,
                                             const BackupProblem& apart) {
    const ArchiveHeader& header = backup.header;
    const std::uint64_t archive_size = archive.size();
    std::optional<BackupProblem> problem =
        compare_slot_records(slots_to_save(header, backup.found, archive_size), slots);

    // An installation that refuses writes nothing, so then only the original bytes will do.
    std::optional<ReplacementPlan> plan;
    try {
        plan = plan_replacements(header, backup.found, archive_size, replacements);
    } catch (const MalformedArchiveError&) {
    }
    const bool writes = plan && !plan->refused;
    const Bytes new_header = writes ? stored_header(header) : Bytes{};
    const std::vector<SizeChange> sizes = writes ? written_sizes(*plan) : std::vector<SizeChange>{};
    const Rewrite header_written = overlay({{0, new_header}});
    const Rewrite front_written = [&](std::uint64_t start, std::span<std::uint8_t> bytes) {
        header_written(start, bytes);
        const std::uint64_t from = std::max<std::uint64_t>(start, header.dir_names_pos);
        if (writes && from < start + bytes.size()) {
            rebuild_window(bytes.subspan(static_cast<std::size_t>(from - start)),
                           static_cast<std::size_t>(from - header.dir_names_pos), backup.layout,
                           sizes);
        }
    };

    // The header first: where it matches, the archive's front part lies as the backup's does
    // and the two compare position for position.
    std::optional<ArchiveFront> read_here;
    const ArchiveFront* now = nullptr;
    if (!problem) {
        now = held ? held : &read_here.emplace(ArchiveFront::read(archive, header));
        if (auto position = first_foreign_byte(now->bytes().first(backup.stored_header.size()),
                                               backup.stored_header, 0, front_written)) {
            problem = foreign_byte(*position, 0);
        }
    }
    const FrontComparison front =
        stream_front(front_file, header, problem ? nullptr : now, front_written);
    if (front.crc != slots.front_crc) {
        return apart;
    }
    if (problem) {
        return problem;
    }
    if (front.foreign) {
        return foreign_byte(*front.foreign, 0);
    }

    // Slots may overlap, so any content written may show in any saved slot.
    std::vector<Stretch> contents;
    if (writes) {
        for (const PlannedWrite& write : plan->writes) {
            contents.push_back({write.position, write.stored});
        }
    }
    return compare_slots(archive, slots, overlay(std::move(contents)));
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
    std::optional<BackupFront> backup;
    try {
        backup = read_backup_front(front_file, front_length, name_hashes(replacements));
    } catch (const IoError&) {
        throw;
    } catch (const Error& error) {
        // Not taken together explains a bad front part as well, and comes first.
        if (crc32_of_start(front_file, front_length) != judgement.slots.front_crc) {
            return {apart, {}};
        }
        return {damaged(front_path, error.what()), {}};
    }

    judgement.problem =
        compare_archive(archive, held, front_file, *backup, judgement.slots, replacements, apart);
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
