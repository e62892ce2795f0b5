#include "patch/backup_judgement.h"

#include <algorithm>
#include <string>
#include <vector>

#include "archive/crypt.h"
#include "archive/header.h"
#include "base/errors.h"
#include "patch/installed.h"

namespace qd5 {

namespace {

namespace fs = std::filesystem;

// The front-part backup and the archive's saved slots are read this much at a time.
constexpr std::size_t stream_piece_size = std::size_t{1} << 20;
// Small, since each piece is copied to be rewritten as an installation leaves it.
constexpr std::size_t compare_piece_size = std::size_t{1} << 16;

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

BackupProblem foreign_byte(std::uint64_t position, std::uint32_t name_hash) {
    return {BackupFault::archive_differs,
            {},
            position,
            name_hash,
            "the archive's byte at " + std::to_string(position) +
                " is neither the backed-up original nor what an installation writes"};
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

// What the judgement needs of the front-part backup before comparing, read from its header, its
// block heads, its hash list and the records named: never the file whole.
struct BackupFront {
    Bytes stored_header;
    ArchiveHeader header;
    IndexLayout layout;
    std::vector<std::optional<FoundEntry>> found;  // for each hash asked for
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

// A record's size field and every size an installation may have written there.
struct SizeField {
    std::uint64_t position = 0;  // absolute, in the archive
    std::vector<std::uint64_t> sizes;
};

// What recorded installations may have left beyond the original: their contents in the slots
// (any of them may show anywhere in a slot, since slots may overlap and a later, shorter content
// leaves an earlier one's end), the header and index they rewrite, and the sizes they set.
struct Installed {
    bool any = false;  // none: only the original will do
    std::vector<SavedSlot> contents;
    Bytes header;
    std::vector<SizeChange> sizes;  // one per record, for the rebuild; size_fields has the rest
    std::vector<SizeField> size_fields;
};

// The record bearing `hash` in the backup, where the hashes asked for were `hashes`.
const std::optional<FoundEntry>& record_of(const BackupFront& backup,
                                           std::span<const std::uint32_t> hashes,
                                           std::uint32_t hash) {
    const auto at = std::ranges::find(hashes, hash) - hashes.begin();
    return backup.found[static_cast<std::size_t>(at)];
}

Installed installed_from(const BackupFront& backup, std::span<const std::uint32_t> hashes,
                         const SlotBackup& slots, std::span<const Replacement> replacements,
                         std::uint64_t archive_size) {
    Installed installed;
    if (slots.written) {
        // Taken by an installation about to write: its header and index at least.
        installed.any = true;
        installed.contents = *slots.written;
    } else {
        // An installation that refuses writes nothing, so then only the original bytes will do.
        try {
            const ReplacementPlan plan =
                plan_replacements(backup.header, std::span(backup.found).first(replacements.size()),
                                  archive_size, replacements);
            installed.any = !plan.refused;
            if (installed.any) {
                installed.contents = contents_of(plan);
            }
        } catch (const MalformedArchiveError&) {
        }
    }
    installed.header = stored_header(backup.header);
    for (const SavedSlot& content : installed.contents) {
        const std::optional<FoundEntry>& record = record_of(backup, hashes, content.name_hash);
        if (!record) {
            continue;  // its slot is not in this index: compare_slot_records tells
        }
        const std::uint64_t position =
            backup.header.dir_names_pos + size_field_offset(backup.layout, record->record);
        auto field = std::ranges::find(installed.size_fields, position, &SizeField::position);
        if (field == installed.size_fields.end()) {
            installed.sizes.push_back({record->record, content.bytes.size()});
            field = installed.size_fields.insert(field, {position, {}});
        }
        field->sizes.push_back(content.bytes.size());
    }
    return installed;
}

// Whether `installed` may have left `value` at `position` of the front part, whose rebuilt
// byte there is `rebuilt`.
bool installed_may_hold(const Installed& installed, std::uint64_t position, std::uint8_t rebuilt,
                        std::uint8_t value) {
    for (const SizeField& field : installed.size_fields) {
        if (position >= field.position && position < field.position + 8) {
            const auto shift = 8 * (position - field.position);
            return std::ranges::any_of(field.sizes, [&](std::uint64_t size) {
                return static_cast<std::uint8_t>(size >> shift) == value;
            });
        }
    }
    return rebuilt == value;
}

// Walks the front part position by position: bytes that only the original has and bytes that
// only an installation writes may each form one run, the one before the other, never more.
class FrontWalk {
  public:
    FrontWalk(const BackupFront& backup, const Installed& installed)
        : backup_(backup), installed_(installed) {}

    // `now` is the archive's and `was` the backup's piece at `start`: the header as stored, the
    // region unscrambled. A problem found ends the walk.
    void see(std::span<const std::uint8_t> now, std::span<const std::uint8_t> was,
             std::uint64_t start) {
        if (problem_) {
            return;
        }
        Bytes rebuilt(was.begin(), was.end());
        rebuild(start, rebuilt);
        // Most pieces are wholly the original or wholly as rebuilt: one run of one kind, which
        // starts where the two first differ. A size field may hold other sizes than the rebuilt
        // one, so a piece that has one takes the byte by byte way.
        const bool whole_original = std::ranges::equal(now, was);
        if ((whole_original || (installed_.any && std::ranges::equal(now, rebuilt))) &&
            !has_size_field(start, now.size())) {
            const auto first = std::ranges::mismatch(was, rebuilt).in1 - was.begin();
            if (first < std::ssize(was)) {
                differs_ = differs_ || !whole_original;
                note_run(whole_original, start + static_cast<std::uint64_t>(first));
            }
            return;
        }
        for (std::size_t i = 0; i < now.size(); ++i) {
            if (now[i] == was[i] && rebuilt[i] == was[i]) {
                continue;
            }
            const std::uint64_t position = start + i;
            const bool original = now[i] == was[i];
            const bool ours =
                installed_.any && installed_may_hold(installed_, position, rebuilt[i], now[i]);
            differs_ = differs_ || !original;
            if (!original && !ours) {
                problem_ = foreign_byte(position, 0);
                return;
            }
            if (original != ours) {
                note_run(original, position);
                if (problem_) {
                    return;
                }
            }
        }
    }

    const std::optional<BackupProblem>& problem() const { return problem_; }
    bool differs() const { return differs_; }

  private:
    bool has_size_field(std::uint64_t start, std::size_t size) const {
        return std::ranges::any_of(installed_.size_fields, [&](const SizeField& field) {
            return field.position < start + size && start < field.position + 8;
        });
    }

    void rebuild(std::uint64_t start, std::span<std::uint8_t> bytes) const {
        if (!installed_.any) {
            return;
        }
        const ArchiveHeader& header = backup_.header;
        for (std::uint64_t at = start; at < std::min(start + bytes.size(), header_size); ++at) {
            bytes[static_cast<std::size_t>(at - start)] =
                installed_.header[static_cast<std::size_t>(at)];
        }
        const std::uint64_t from = std::max<std::uint64_t>(start, header.dir_names_pos);
        if (from < start + bytes.size()) {
            rebuild_window(bytes.subspan(static_cast<std::size_t>(from - start)),
                           static_cast<std::size_t>(from - header.dir_names_pos), backup_.layout,
                           installed_.sizes);
        }
    }

    void note_run(bool original, std::uint64_t position) {
        if (runs_ == 0 || original != last_was_original_) {
            ++runs_;
            last_was_original_ = original;
        }
        if (runs_ > 2) {
            problem_ = BackupProblem{
                BackupFault::front_mixed,
                {},
                position,
                0,
                "at " + std::to_string(position) + " the front part turns back to " +
                    (original ? "the original" : "what an installation writes") +
                    ": no installation or restore, cut off or not, interleaves the two"};
        }
    }

    const BackupFront& backup_;
    const Installed& installed_;
    std::optional<BackupProblem> problem_;
    int runs_ = 0;
    bool last_was_original_ = false;
    bool differs_ = false;
};

// The front-part backup read once, a piece at a time: its CRC-32 and, while `walk` is given, the
// walk over the archive's front part `now` beside it.
std::uint32_t stream_front(File& front_file, const ArchiveHeader& header, const ArchiveFront* now,
                           FrontWalk* walk) {
    const std::uint64_t length = header.data_pos;
    std::uint32_t crc = 0;
    Buffer buffer(static_cast<std::size_t>(std::min<std::uint64_t>(stream_piece_size, length)));
    for (std::uint64_t done = 0; done < length;) {
        const auto piece = buffer.span().first(
            static_cast<std::size_t>(std::min<std::uint64_t>(buffer.span().size(), length - done)));
        front_file.read_at(done, piece);
        crc = crc32_of(piece, crc);
        if (walk) {
            // As `now` holds them: the header as stored, the region unscrambled.
            const std::uint64_t from = std::max<std::uint64_t>(done, header.dir_names_pos);
            if (from < done + piece.size()) {
                crypt_in_place(piece.subspan(static_cast<std::size_t>(from - done)), mwk_key, from);
            }
            for (std::size_t at = 0; at < piece.size(); at += compare_piece_size) {
                const std::size_t size = std::min(compare_piece_size, piece.size() - at);
                walk->see(now->bytes().subspan(static_cast<std::size_t>(done) + at, size),
                          piece.subspan(at, size), done + at);
            }
        }
        done += piece.size();
    }
    return crc;
}

// Whether any content of `installed` holds `value` at `position`.
bool content_holds(const Installed& installed, std::uint64_t position, std::uint8_t value) {
    return std::ranges::any_of(installed.contents, [&](const SavedSlot& content) {
        return position >= content.position && position - content.position < content.bytes.size() &&
               content.bytes[static_cast<std::size_t>(position - content.position)] == value;
    });
}

// The first position inside the saved slots where the archive holds neither the saved byte nor
// that of a content written; sets `differs` when any byte is not the saved one.
std::optional<BackupProblem> compare_slots(File& archive, const SlotBackup& slots,
                                           const Installed& installed, bool& differs) {
    Bytes now_piece;
    for (const SavedSlot& slot : slots.slots) {
        for (std::size_t done = 0; done < slot.bytes.size(); done += stream_piece_size) {
            now_piece.resize(std::min(stream_piece_size, slot.bytes.size() - done));
            archive.read_at(slot.position + done, now_piece);
            const auto was_piece = std::span(slot.bytes).subspan(done, now_piece.size());
            if (std::ranges::equal(now_piece, was_piece)) {
                continue;
            }
            differs = true;
            for (std::size_t i = 0; i < now_piece.size(); ++i) {
                const std::uint64_t position = slot.position + done + i;
                if (now_piece[i] != was_piece[i] &&
                    !content_holds(installed, position, now_piece[i])) {
                    return foreign_byte(position, slot.name_hash);
                }
            }
        }
    }
    return std::nullopt;
}

// The hashes whose records the judgement reads: the program's own, then any other a recorded
// content names.
std::vector<std::uint32_t> hashes_to_find(std::span<const Replacement> replacements,
                                          const SlotBackup& slots) {
    std::vector<std::uint32_t> hashes = name_hashes(replacements);
    if (slots.written) {
        for (const SavedSlot& content : *slots.written) {
            if (std::ranges::find(hashes, content.name_hash) == hashes.end()) {
                hashes.push_back(content.name_hash);
            }
        }
    }
    return hashes;
}

// The slot backup is whole and the front-part backup is an archive's front part; what remains
// is whether they were taken together and describe the archive. Its front part is `held` when
// the caller has it already.
void compare_archive(File& archive, const ArchiveFront* held, File& front_file,
                     const BackupFront& backup, std::span<const std::uint32_t> hashes,
                     std::span<const Replacement> replacements, const BackupProblem& apart,
                     BackupJudgement& judgement) {
    const ArchiveHeader& header = backup.header;
    const std::uint64_t archive_size = archive.size();
    const SlotBackup& slots = judgement.slots;
    const auto original_entries = std::span(backup.found).first(replacements.size());
    std::optional<BackupProblem> problem =
        compare_slot_records(slots_to_save(header, original_entries, archive_size), slots);
    const Installed installed = installed_from(backup, hashes, slots, replacements, archive_size);

    // The header first: where it matches, the archive's front part lies as the backup's does
    // and the two compare position for position.
    std::optional<ArchiveFront> read_here;
    const ArchiveFront* now = nullptr;
    FrontWalk walk(backup, installed);
    if (!problem) {
        now = held ? held : &read_here.emplace(ArchiveFront::read(archive, header));
        walk.see(now->bytes().first(backup.stored_header.size()), backup.stored_header, 0);
        problem = walk.problem();
    }
    if (stream_front(front_file, header, now, problem ? nullptr : &walk) != slots.front_crc) {
        judgement.problem = apart;
        return;
    }
    problem = problem ? problem : walk.problem();
    bool differs = walk.differs();
    if (!problem) {
        problem = compare_slots(archive, slots, installed, differs);
    }
    judgement.problem = problem;
    judgement.original_entries.assign(original_entries.begin(), original_entries.end());
    judgement.archive_is_original = !problem && !differs;
}

// Judges with the archive's front part held by the caller, or read here when `held` is null.
BackupJudgement judge(File& archive, const ArchiveFront* held, const BackupPair& pair,
                      std::span<const Replacement> replacements) {
    for (const fs::path& file : {pair.front, pair.slots}) {
        if (auto problem = check_file(file)) {
            return {problem, {}, {}, false};
        }
    }

    BackupJudgement judgement;
    try {
        File slots_file = File::open_for_reading(pair.slots);
        judgement.slots = read_slot_backup(slots_file);
    } catch (const IoError&) {
        throw;
    } catch (const Error& error) {
        return {damaged(pair.slots, error.what()), {}, {}, false};
    }

    File front_file = File::open_for_reading(pair.front);
    const std::uint64_t front_length = front_file.size();
    const BackupProblem apart{BackupFault::not_together, pair.front, 0, 0,
                              display_name(pair.front) +
                                  " is not the front part the slot backup was taken with (its "
                                  "length or CRC-32 differs)"};
    if (front_length != judgement.slots.front_length) {
        return {apart, {}, {}, false};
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
                {},
                {},
                false};
    }
    const std::vector<std::uint32_t> hashes = hashes_to_find(replacements, judgement.slots);
    std::optional<BackupFront> backup;
    try {
        backup = read_backup_front(front_file, front_length, hashes);
    } catch (const IoError&) {
        throw;
    } catch (const Error& error) {
        // Not taken together explains a bad front part as well, and comes first.
        if (crc32_of_start(front_file, front_length) != judgement.slots.front_crc) {
            return {apart, {}, {}, false};
        }
        return {damaged(pair.front, error.what()), {}, {}, false};
    }

    compare_archive(archive, held, front_file, *backup, hashes, replacements, apart, judgement);
    return judgement;
}

}  // namespace

BackupJudgement judge_backups(File& archive, const BackupPair& pair,
                              std::span<const Replacement> replacements) {
    return judge(archive, nullptr, pair, replacements);
}

BackupJudgement judge_backups(File& archive, const ArchiveFront& front, const BackupPair& pair,
                              std::span<const Replacement> replacements) {
    return judge(archive, &front, pair, replacements);
}

DescribingPair find_describing_pair(File& archive, const ArchiveFront* front,
                                    const fs::path& archive_path,
                                    std::span<const Replacement> replacements) {
    DescribingPair main{main_backups(archive_path),
                        judge(archive, front, main_backups(archive_path), replacements)};
    if (!main.judgement.problem) {
        return main;
    }
    for (const BackupPair& pair : kept_pairs(archive_path)) {
        BackupJudgement judgement = judge(archive, front, pair, replacements);
        if (!judgement.problem) {
            return {pair, std::move(judgement)};
        }
    }
    return main;
}

}  // namespace qd5
