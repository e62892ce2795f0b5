#include "installer/install.h"

#include <algorithm>
#include <optional>
#include <string>

#include "archive/open_archive.h"
#include "installer/original_backup.h"
#include "os/changed_bytes.h"
#include "os/file.h"
#include "patch/backup_judgement.h"
#include "patch/patch_evidence.h"
#include "patch/payloads.h"
#include "patch/release_history.h"
#include "patch/replacement.h"
#include "player/archive_location.h"
#include "player/messages.h"
#include "player/player_session.h"

namespace qd5 {

namespace {

void report_missing(const ReplacementPlan& plan) {
    for (const PlannedWrite& write : plan.writes) {
        if (!write.record) {
            messages::print_payload_missing(write.name_hash);
        }
    }
}

bool finds_nothing(const ReplacementPlan& plan) {
    return std::ranges::none_of(plan.writes,
                                [](const PlannedWrite& write) { return write.record.has_value(); });
}

// A row of the payload table as this run finds it: what the plan writes, what its slot holds now
// and what the run does with it.
struct PayloadRow {
    const PlannedWrite* write = nullptr;
    Bytes slot_now;
    PayloadOutcome outcome = PayloadOutcome::missing;
};

// The rows in the table's order, their slots read before anything is written, so that an error
// reading them leaves the folder as the run found it. A row whose slot and recorded size (in
// `found`, the index as it is) hold it already is in place.
std::vector<PayloadRow> read_rows(File& archive, const ReplacementPlan& plan,
                                  std::span<const std::optional<FoundEntry>> found) {
    std::vector<PayloadRow> rows;
    for (std::size_t i = 0; i < plan.writes.size(); ++i) {
        const PlannedWrite& write = plan.writes[i];
        PayloadRow& row = rows.emplace_back(PayloadRow{.write = &write, .slot_now = {}});
        if (!write.record) {
            continue;
        }
        row.slot_now.resize(write.stored.size());
        archive.read_at(write.position, row.slot_now);
        const bool in_place =
            row.slot_now == write.stored && found[i] && found[i]->entry.size == write.stored.size();
        row.outcome = in_place ? PayloadOutcome::in_place : PayloadOutcome::written;
    }
    return rows;
}

std::vector<PayloadOutcome> outcomes_of(std::span<const PayloadRow> rows) {
    std::vector<PayloadOutcome> outcomes;
    for (const PayloadRow& row : rows) {
        outcomes.push_back(row.outcome);
    }
    return outcomes;
}

// Whether the front part holds what write_front would write: the judgement found it as an
// installation writes it, and every size this run sets is there already. A repeat run then does
// not rebuild the index only to find nothing to write.
bool front_in_place(const BackupJudgement& judgement, const IndexView& index,
                    std::span<const SizeChange> sizes) {
    return judgement.front_installed && std::ranges::all_of(sizes, [&](const SizeChange& change) {
               return index.file(change.record).size == change.size;
           });
}

// Whether any byte differed from what its slot held.
bool write_payloads(File& archive, std::span<const PayloadRow> rows) {
    bool wrote = false;
    for (const PayloadRow& row : rows) {
        const PlannedWrite& write = *row.write;
        if (row.outcome == PayloadOutcome::missing) {
            messages::print_payload_missing(write.name_hash);
            continue;
        }
        wrote = write_changed_bytes(archive, write.position, write.stored, row.slot_now) || wrote;
        messages::print_payload(row.outcome, write.name_hash, write.stored.size());
    }
    return wrote;
}

}  // namespace

bool install_patch(const std::filesystem::path& target_file) {
    const std::string name = display_name(target_file);
    if (!path_exists(target_file)) {
        messages::print_archive_missing(name);
        return false;
    }

    messages::print_reading_archive(name);
    std::optional<OpenFront> opened = open_front(target_file, ArchiveAccess::update);
    if (!opened) {
        messages::print_foreign_archive();
        return false;
    }
    File& archive = opened->file;
    ArchiveFront& front = opened->front;
    const ArchiveHeader header = front.header();
    const IndexView index(front.region());

    // Everything that could refuse is settled here, before any backup or archive write.
    check_block_sizes(index.layout());
    const std::vector<Replacement>& replacements = payload_replacements();
    const std::vector<std::optional<FoundEntry>> found = index.find(name_hashes(replacements));
    // The backups beside the archive are looked at once: the judgement, the evidence and the
    // backup step all take this look.
    const BackupsBeside beside = look_beside(target_file);
    // A slot holds what the game's own index gave it, whatever an earlier release recorded since.
    const DescribingPair backups =
        find_describing_pair(archive, &front, beside, replacements, release_history());
    // Without a pair that describes the archive, only the archive itself can tell what it holds.
    const PatchEvidence evidence =
        backups.judgement.problem
            ? examine_archive(archive, front, beside, replacements, release_history())
            : PatchEvidence{};
    const ReplacementPlan plan = plan_replacements(
        header, backups.judgement.problem ? found : backups.judgement.original_entries,
        archive.size(), replacements);
    if (plan.refused) {
        report_missing(plan);
        if (evidence.shows_patch()) {
            messages::print_slot_size_unknown(*plan.refused);
        } else {
            messages::print_payload_too_large(*plan.refused);
        }
        return false;
    }
    // Another edition of the game: a summary of nothing written would read as a success.
    if (finds_nothing(plan)) {
        report_missing(plan);
        messages::print_no_payload_entry();
        return false;
    }

    const std::vector<PayloadRow> rows = read_rows(archive, plan, found);
    // A run that finds the patch in place needs no right to write; any other needs it before a
    // backup is made.
    if (std::ranges::any_of(
            rows, [](const PayloadRow& row) { return row.outcome == PayloadOutcome::written; })) {
        archive.require_writable();
    }
    keep_original_backed_up(archive, beside, front, found, plan, backups, evidence);
    // Only what differs is written, and a run that finds its work done flushes nothing. The slots
    // are on the disk before the header can be: a power cut never leaves an installed header over
    // slots that still hold the original, which the judgement takes for a foreign change.
    const bool slots_written = write_payloads(archive, rows);
    if (slots_written) {
        archive.flush();
    }
    const std::vector<SizeChange> sizes = written_sizes(plan);
    const bool front_written = !front_in_place(backups.judgement, index, sizes) &&
                               write_front(archive, std::move(front), sizes);
    if (front_written) {
        archive.flush();
    }
    messages::print_installed(outcomes_of(rows), slots_written || front_written);
    return true;
}

int run_installer() {
    return run_player_session(
        [] {
            messages::print_installer_banner();
            if (const std::optional<std::filesystem::path> archive = locate_archive()) {
                install_patch(*archive);
            }
        },
        messages::installing);
}

}  // namespace qd5
