#pragma once
// What lies beside the archive under the backups' names, looked at once per run. The judgement,
// the evidence and the installer's backup step all take this one look, so none of them can find
// a backup that another missed, or a file where another found a folder.

#include <filesystem>
#include <vector>

#include "os/file.h"
#include "patch/backup_paths.h"

namespace qd5 {

struct BackupFile {
    std::filesystem::path path;
    NameLook look;

    bool taken() const { return look.kind != NameKind::free; }
    bool is_file() const { return look.kind == NameKind::file; }
};

struct PairBeside {
    BackupFile front;
    BackupFile slots;

    BackupPair names() const { return {front.path, slots.path}; }
    bool either_taken() const { return front.taken() || slots.taken(); }
};

struct BackupsBeside {
    PairBeside main;
    // The kept pairs of which either name is taken, in number order, whatever numbers are missing
    // between them: a player may have deleted ".old" and kept ".old2".
    std::vector<PairBeside> kept;
    // The main pair's temporary names (temporary_path): a run cut off while writing a backup
    // leaves one.
    PairBeside temporaries;
    // The first kept pair of which neither name is taken: where a move aside goes.
    BackupPair free_kept;

    // Whether any file of a pair, kept or not, lies beside the archive.
    bool any() const;
};

// Both names of `pair`, looked at now.
PairBeside look_at_pair(const BackupPair& pair);

// Every backup name beside `archive`, looked at now. Throws IoError when the archive's folder
// cannot be listed.
BackupsBeside look_beside(const std::filesystem::path& archive);

}  // namespace qd5
