/*
 * Judges an archive's front part against the original and against what an installation would
 * write. compare_front passes the header to FrontWalk::see, then the rest as stream_front delivers
 * it. see splits each piece into size fields and the plain bytes between them, and what these show
 * reaches enter, which tracks the runs, while note_differences gathers the original's bytes for a
 * restore. Pieces must come in ascending order, because both the runs and the joining of stretches
 * build on what came before.
 */
#include "patch/front_walk.h"

#include <algorithm>
#include <string>

#include "archive/crypt.h"
#include "base/byte_compare.h"

namespace qd5 {

bool FrontWalk::differs() const {
    // A foreign byte sets problem_ and leaves the state alone, so this speaks for the bytes only
    // where there is no problem.
    return state_ != WalkState::no_run_yet && state_ != WalkState::original;
}

bool FrontWalk::as_installed() const {
    return model_.installs() && (state_ == WalkState::no_run_yet || state_ == WalkState::installed);
}

void FrontWalk::see(std::span<const std::uint8_t> now, std::span<const std::uint8_t> was,
                    std::uint64_t start) {
    std::uint64_t at = start;
    const std::uint64_t end = start + now.size();
    // The first field that ends after `at`. For a field at 100, a piece starting at 104 still gets
    // it (108 > 104) and one starting at 108 does not. The fields must be sorted by position.
    auto field = std::ranges::upper_bound(model_.size_fields(), at, {},
                                          [](const SizeField& f) { return f.position + 8; });
    while (at < end && !problem_) {
        // Inside a field max() yields `at` itself, so the plain part is empty and control goes on
        // to the field's bytes.
        const std::uint64_t plain_end = field == model_.size_fields().end()
                                            ? end
                                            : std::min(end, std::max(at, field->position));
        if (at < plain_end) {
            const auto offset = static_cast<std::size_t>(at - start);
            const auto size = static_cast<std::size_t>(
                std::min<std::uint64_t>(plain_end - at, rebuild_piece_size));
            see_plain(now.subspan(offset, size), was.subspan(offset, size), at);
            at += size;
            continue;
        }
        // The model has no single installed value for a field, so each byte is checked on its own
        // with may_hold.
        for (; at < std::min(end, field->position + 8) && !problem_; ++at) {
            const auto offset = static_cast<std::size_t>(at - start);
            note_differences(now.subspan(offset, 1), was.subspan(offset, 1), at);
            see_byte(now[offset] == was[offset],
                     InstallationModel::may_hold(*field, at, now[offset]), at);
        }
        // If the piece ended within the field, the outer loop ends as well, and the next call
        // finds the field again by its own search.
        ++field;
    }
}

void FrontWalk::see_plain(std::span<const std::uint8_t> now, std::span<const std::uint8_t> was,
                          std::uint64_t start) {
    const bool whole_original = same_bytes(now, was);
    // A piece that is the original, and that an installation's rebuild leaves as it is, holds no
    // run: nothing is copied to see that.
    if (whole_original && !model_.rebuild_changes(start, was)) {
        return;
    }
    rebuilt_.assign(was.begin(), was.end());
    model_.rebuild(start, rebuilt_);
    if (!whole_original) {
        note_differences(now, was, start);
    }
    // Most other pieces are wholly the original or wholly as rebuilt: one run of one kind, which
    // starts where the two first differ.
    if (whole_original || same_bytes(now, rebuilt_)) {
        // Where `was` and `rebuilt_` agree a byte is both kinds and makes no run. One call stands
        // for the whole piece, as more of the same kind would not change the state; for that a
        // piece must not span the end of the header, which enter tells apart by position.
        const std::size_t first = first_difference(was, rebuilt_);
        if (first < was.size()) {
            enter(whole_original ? Run::original : Run::installed, start + first);
        }
        return;
    }
    // Say the original has 5 and the rebuild 9: a 5 here counts as original, a 9 as installed, and
    // a 7 is foreign.
    for (std::size_t i = 0; i < now.size() && !problem_; ++i) {
        if (now[i] != was[i] || rebuilt_[i] != was[i]) {
            see_byte(now[i] == was[i], now[i] == rebuilt_[i], start + i);
        }
    }
}

void FrontWalk::see_byte(bool original, bool installed, std::uint64_t position) {
    if (!original && !installed) {
        problem_ = foreign_byte(position, 0);
    } else if (original != installed) {
        enter(original ? Run::original : Run::installed, position);
    }
}

void FrontWalk::note_differences(std::span<const std::uint8_t> now,
                                 std::span<const std::uint8_t> was, std::uint64_t start) {
    const std::size_t first = first_difference(now, was);
    if (first == now.size()) {
        return;
    }
    std::size_t end = now.size();
    // Stops at `first` at the latest, where the bytes differ. With 1 2 3 4 5 originally and 1 9 3
    // 8 5 now, the stretch is 2 3 4.
    while (now[end - 1] == was[end - 1]) {
        --end;
    }
    const std::uint64_t position = start + first;
    // A stretch at 100 holding 4 bytes is extended by a difference at 104; one at 105 opens a new
    // stretch.
    if (differences_.empty() ||
        differences_.back().position + differences_.back().bytes.size() != position) {
        differences_.push_back({position, {}});
    }
    Bytes& bytes = differences_.back().bytes;
    bytes.insert(bytes.end(), was.begin() + static_cast<std::ptrdiff_t>(first),
                 was.begin() + static_cast<std::ptrdiff_t>(end));
}

void FrontWalk::enter(Run run, std::uint64_t position) {
    const bool original = run == Run::original;
    if (!original && position < header_size) {
        installed_in_header_ = installed_in_header_.value_or(position);
    } else if (!original) {
        installed_after_header_ = true;
    }
    switch (state_) {
        case WalkState::no_run_yet:
            state_ = original ? WalkState::original : WalkState::installed;
            return;
        case WalkState::original:
            if (!original) {
                state_ = WalkState::original_then_installed;
            }
            return;
        case WalkState::installed:
            if (original) {
                state_ = WalkState::installed_then_original;
            }
            return;
        case WalkState::original_then_installed:
        case WalkState::installed_then_original:
            // True when the kind that came first returns. Installed bytes at 10, original ones at
            // 50 and installed ones again at 90 give front_mixed at 90; more bytes of the second
            // kind change nothing.
            if ((state_ == WalkState::original_then_installed) == original) {
                problem_ = BackupProblem{
                    .fault = BackupFault::front_mixed,
                    .position = position,
                    .detail = "at " + std::to_string(position) + " the front part turns back to " +
                              (original ? "the original" : "what an installation writes") +
                              ": no installation or restore, cut off or not, interleaves the two"};
            }
            return;
    }
}

FrontComparison compare_front(File& archive, const ArchiveFront* held, File& front_file,
                              const BackupFront& backup, const InstallationModel& model) {
    FrontWalk walk(model);
    Bytes now_header(backup.stored_header.size());
    if (held) {
        std::ranges::copy(held->bytes().first(now_header.size()), now_header.begin());
    } else {
        archive.read_at(0, now_header);
    }
    walk.see(now_header, backup.stored_header, 0);

    // Where the header passes, the archive's front part lies as the backup's does.
    std::optional<ArchiveFront> read_here;
    // Points to `held` or into read_here, which must therefore live until the streaming is done.
    // It stays null when the header has a problem.
    const ArchiveFront* now = nullptr;
    if (!walk.problem()) {
        now = held ? held : &read_here.emplace(ArchiveFront::read(archive, backup.header));
    }
    const auto see = [&](std::span<const std::uint8_t> was, std::uint64_t position) {
        walk.see(now->bytes().subspan(static_cast<std::size_t>(position), was.size()), was,
                 position);
    };
    // After a header problem the backup is still read to its end, without the callback, because
    // its CRC is wanted either way.
    const std::uint32_t crc =
        stream_front(front_file, backup.header, now ? SeeFrontPiece(see) : SeeFrontPiece{});
    FrontComparison comparison{
        walk.problem(),
        walk.differs(),
        walk.installed_after_header() ? std::nullopt : walk.installed_in_header(),
        crc,
        walk.as_installed(),
        walk.differences()};
    // The walk saw the region unscrambled; a restore writes it as stored.
    const std::uint64_t region = backup.header.dir_names_pos;
    // For a region at 400, a stretch of 20 bytes at 390 keeps its first 10 bytes and has the other
    // 10 scrambled again. Stretches that end before the region, such as the header's, stay as they
    // are.
    for (OriginalStretch& stretch : comparison.differences) {
        const std::uint64_t from = std::max(stretch.position, region);
        if (from < stretch.position + stretch.bytes.size()) {
            crypt_in_place(
                std::span(stretch.bytes).subspan(static_cast<std::size_t>(from - stretch.position)),
                mwk_key, from);
        }
    }
    return comparison;
}

}  // namespace qd5
