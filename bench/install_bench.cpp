// Whole installations and restores against the I/O they cannot avoid, side by side: a first run,
// a repeat run and a restore, each beside a floor that does only that run's necessary reads (and
// writes and flushes) and no work on the bytes, at 100,000 and 1,000,000 entries.
//
//   install_bench [benchmark flags]        the benchmarks; the programs print to standard output,
//                                          so keep the figures with --benchmark_out
//   install_bench --make-archive DIR FILES an archive of FILES entries in DIR, and beside it the
//                                          bytes an installation changes, for --put
//   install_bench --put DIR original|installed
//                                          the archive in DIR made the original (its backups
//                                          removed) or as installed, writing only what differs
//   install_bench --floor DIR first|repeat|restore
//                                          one floor run over the archive in DIR, for timing
//                                          whole processes: first and restore leave the archive
//                                          as the installer and the restore program would

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "archive/crypt.h"
#include "archive/header.h"
#include "archive/index.h"
#include "base/bytes.h"
#include "installer/install.h"
#include "os/file.h"
#include "patch/backup_paths.h"
#include "patch/payloads.h"
#include "patch/slot_backup.h"
#include "restore/restore.h"

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t small_slot = 16;
constexpr std::uint64_t payload_room = std::uint64_t{1} << 16;  // above every payload's length

// Where an archive's parts lie, for the floor to read and write the same stretches.
struct Layout {
    std::uint64_t dir_names_pos = 0;
    std::uint64_t data_pos = 0;
    std::vector<std::uint64_t> payload_positions;
    std::vector<std::size_t> payload_lengths;
};

// `files` entries of `small_slot` bytes each, the payloads' entries spread among them and their
// slots at the end.
Layout make_archive(const fs::path& path, std::uint32_t files) {
    const std::vector<qd5::Replacement>& replacements = qd5::payload_replacements();
    qd5::ArchiveIndex index;
    index.dir_names = {1};
    index.directories = {{1, files, 0}};
    index.dir_names_byte_size = 16 + 4;
    index.files.resize(files);
    for (std::uint32_t i = 0; i < files; ++i) {
        index.files[i] = {i * small_slot, 0x9E3779B9 * i, small_slot, i, 0, 0x10000 + i};
    }
    index.file_names_byte_size = 16 + 4 * files;

    const std::uint64_t data_end = std::uint64_t{files} * small_slot;
    std::vector<std::uint64_t> payload_offsets;
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        qd5::FileEntry& entry = index.files[(i + 1) * files / (replacements.size() + 1)];
        entry.name_hash = replacements[i].name_hash;
        entry.size = payload_room;
        entry.offset = data_end + i * payload_room;
        payload_offsets.push_back(entry.offset);
    }

    Layout layout;
    qd5::ArchiveHeader header;
    header.dir_names_pos = static_cast<std::uint32_t>(qd5::header_size);
    const qd5::Bytes region = qd5::stored_index(header, index);
    header.data_pos = header.data_pos_copy = qd5::header_size + region.size();
    layout.dir_names_pos = header.dir_names_pos;
    layout.data_pos = header.data_pos;

    qd5::File file = qd5::File::create(path);
    file.write_at(0, qd5::stored_header(header));
    file.write_at(header.dir_names_pos, region);
    for (std::size_t i = 0; i < replacements.size(); ++i) {
        layout.payload_positions.push_back(header.data_pos + payload_offsets[i]);
        layout.payload_lengths.push_back(replacements[i].content.size());
        const qd5::Bytes original(payload_room, 0x5A);
        file.write_at(layout.payload_positions.back(), original);
    }
    file.flush();
    return layout;
}

fs::path bench_folder() {
    const fs::path folder =
        fs::temp_directory_path() / ("install_bench." + std::to_string(getpid()));
    fs::create_directories(folder);
    return folder;
}

void check(bool done) {
    if (!done) {
        std::cerr << "install_bench: a system call failed\n";
        std::abort();
    }
}

// A stretch in which the installed archive differs from the original.
struct Change {
    std::uint64_t position = 0;
    qd5::Bytes original;
    qd5::Bytes installed;
};

// Where the archive in `original` and `installed` differ.
std::vector<Change> changes_between(const qd5::Bytes& original, const qd5::Bytes& installed) {
    std::vector<Change> changes;
    for (std::size_t at = 0; at < original.size();) {
        if (original[at] == installed[at]) {
            ++at;
            continue;
        }
        std::size_t end = at;
        while (end < original.size() && original[end] != installed[end]) {
            ++end;
        }
        changes.push_back({at,
                           {original.begin() + static_cast<std::ptrdiff_t>(at),
                            original.begin() + static_cast<std::ptrdiff_t>(end)},
                           {installed.begin() + static_cast<std::ptrdiff_t>(at),
                            installed.begin() + static_cast<std::ptrdiff_t>(end)}});
        at = end;
    }
    return changes;
}

fs::path changes_file(const fs::path& archive) {
    return fs::path(archive) += ".bench_changes";
}

qd5::Bytes read_whole(const fs::path& path) {
    qd5::File file = qd5::File::open_for_reading(path);
    qd5::Bytes bytes(file.size());
    file.read_at(0, bytes);
    return bytes;
}

// Installs over the archive in `archive` once, keeps what changed beside it, and puts the
// original back.
void record_changes(const fs::path& archive) {
    const qd5::Bytes original = read_whole(archive);
    check(qd5::install_patch(archive));
    const std::vector<Change> changes = changes_between(original, read_whole(archive));
    qd5::Bytes record;
    for (const Change& change : changes) {
        qd5::append_u64_le(record, change.position);
        qd5::append_u64_le(record, change.original.size());
        record.insert(record.end(), change.original.begin(), change.original.end());
        record.insert(record.end(), change.installed.begin(), change.installed.end());
    }
    qd5::File file = qd5::File::create(changes_file(archive));
    file.write_at(0, record);
    file.flush();
}

std::vector<Change> read_changes(const fs::path& archive) {
    const qd5::Bytes record = read_whole(changes_file(archive));
    std::vector<Change> changes;
    for (std::size_t at = 0; at < record.size();) {
        Change change;
        change.position = qd5::load_u64_le(record.data() + at);
        const auto size = static_cast<std::ptrdiff_t>(qd5::load_u64_le(record.data() + at + 8));
        const auto bytes = record.begin() + static_cast<std::ptrdiff_t>(at) + 16;
        change.original.assign(bytes, bytes + size);
        change.installed.assign(bytes + size, bytes + 2 * size);
        changes.push_back(std::move(change));
        at += 16 + 2 * static_cast<std::size_t>(size);
    }
    return changes;
}

// The changes that start in [from, to).
void write_changes(int descriptor, const std::vector<Change>& changes, bool installed,
                   std::uint64_t from = 0,
                   std::uint64_t to = std::numeric_limits<std::uint64_t>::max()) {
    for (const Change& change : changes) {
        if (change.position < from || change.position >= to) {
            continue;
        }
        const qd5::Bytes& bytes = installed ? change.installed : change.original;
        check(pwrite(descriptor, bytes.data(), bytes.size(), static_cast<off_t>(change.position)) ==
              static_cast<ssize_t>(bytes.size()));
    }
}

// The archive made the original or as installed, between runs; not timed against anything.
void put(const fs::path& archive, const std::vector<Change>& changes, bool installed) {
    const int descriptor = open(archive.c_str(), O_WRONLY);
    check(descriptor >= 0);
    write_changes(descriptor, changes, installed);
    close(descriptor);
    if (!installed) {
        fs::remove(qd5::main_backups(archive).front);
        fs::remove(qd5::main_backups(archive).slots);
    }
}

struct Setup {
    fs::path folder = bench_folder();
    fs::path archive = folder / "archive.bin";
    Layout layout;
    std::vector<Change> changes;

    explicit Setup(std::uint32_t files) : layout(make_archive(archive, files)) {
        record_changes(archive);
        changes = read_changes(archive);
    }
    ~Setup() { fs::remove_all(folder); }
};

void read_exactly(int descriptor, std::uint8_t* out, std::size_t size, std::uint64_t position) {
    check(pread(descriptor, out, size, static_cast<off_t>(position)) == static_cast<ssize_t>(size));
}

// The first `length` bytes of a file, a piece at a time.
void stream(int descriptor, std::uint64_t length) {
    qd5::Bytes piece(std::size_t{1} << 20);
    for (std::uint64_t at = 0; at < length; at += piece.size()) {
        read_exactly(descriptor, piece.data(),
                     static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - at)),
                     at);
    }
    benchmark::DoNotOptimize(piece.data());
}

// The archive's front part whole (a run works on it in memory), and a backup's streamed, as any
// run that judges the backups reads them.
qd5::Bytes read_front_parts(int archive, const fs::path& backup, std::uint64_t length) {
    qd5::Bytes front(length);
    read_exactly(archive, front.data(), front.size(), 0);
    if (!backup.empty()) {
        const int descriptor = open(backup.c_str(), O_RDONLY);
        check(descriptor >= 0);
        stream(descriptor, length);
        close(descriptor);
    }
    return front;
}

void write_and_sync(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    const fs::path temporary = fs::path(path) += ".tmp";
    const int descriptor = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    check(descriptor >= 0 && pwrite(descriptor, data, size, 0) == static_cast<ssize_t>(size));
    fsync(descriptor);
    close(descriptor);
    fs::rename(temporary, path);
}

void sync_folder(const fs::path& folder) {
    const int descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    check(descriptor >= 0);
    fsync(descriptor);
    close(descriptor);
}

// A first run: the front part and the slots read, both backups written whole and flushed, the
// changed bytes written, the slots' flushed before the front part's.
void floor_first_run(const fs::path& archive, const Layout& layout,
                     const std::vector<Change>& changes) {
    const int descriptor = open(archive.c_str(), O_RDWR);
    check(descriptor >= 0);
    const qd5::Bytes front = read_front_parts(descriptor, {}, layout.data_pos);
    qd5::Bytes slots;
    for (std::size_t i = 0; i < layout.payload_positions.size(); ++i) {
        qd5::Bytes slot(payload_room);
        read_exactly(descriptor, slot.data(), slot.size(), layout.payload_positions[i]);
        slots.insert(slots.end(), slot.begin(), slot.end());
    }
    write_and_sync(qd5::main_backups(archive).slots, slots.data(), slots.size());
    write_and_sync(qd5::main_backups(archive).front, front.data(), front.size());
    sync_folder(archive.parent_path().empty() ? fs::path(".") : archive.parent_path());
    write_changes(descriptor, changes, true, layout.data_pos);
    fsync(descriptor);
    write_changes(descriptor, changes, true, 0, layout.data_pos);
    fsync(descriptor);
    close(descriptor);
}

// The payloads' slots, whole: a run compares them with the slots the backup saved.
void read_slots(int descriptor, const Layout& layout) {
    qd5::Bytes slot(payload_room);
    for (const std::uint64_t position : layout.payload_positions) {
        read_exactly(descriptor, slot.data(), slot.size(), position);
    }
    benchmark::DoNotOptimize(slot.data());
}

// A repeat run: both front parts, the slot backup and the slots read once, nothing written.
void floor_repeat_run(const fs::path& archive, const Layout& layout) {
    const int descriptor = open(archive.c_str(), O_RDONLY);
    check(descriptor >= 0);
    benchmark::DoNotOptimize(
        read_front_parts(descriptor, qd5::main_backups(archive).front, layout.data_pos));
    benchmark::DoNotOptimize(read_whole(qd5::main_backups(archive).slots));
    read_slots(descriptor, layout);
    close(descriptor);
}

// The bytes the changes wrote, read back.
void read_back(int descriptor, const std::vector<Change>& changes) {
    qd5::Bytes there;
    for (const Change& change : changes) {
        there.resize(change.original.size());
        read_exactly(descriptor, there.data(), there.size(), change.position);
    }
    benchmark::DoNotOptimize(there.data());
}

// A restore: what a repeat run reads, the changed bytes written back, the header's flushed before
// the index's, and the bytes written read back.
void floor_restore(const fs::path& archive, const Layout& layout,
                   const std::vector<Change>& changes) {
    floor_repeat_run(archive, layout);
    const int descriptor = open(archive.c_str(), O_RDWR);
    check(descriptor >= 0);
    write_changes(descriptor, changes, false, layout.data_pos);
    write_changes(descriptor, changes, false, 0, qd5::header_size);
    fsync(descriptor);
    write_changes(descriptor, changes, false, qd5::header_size, layout.data_pos);
    fsync(descriptor);
    read_back(descriptor, changes);
    close(descriptor);
}

std::uint32_t entries(const benchmark::State& state) {
    return static_cast<std::uint32_t>(state.range(0));
}

void BM_FirstRun(benchmark::State& state) {
    const Setup setup(entries(state));
    for (auto _ : state) {
        state.PauseTiming();
        put(setup.archive, setup.changes, false);
        state.ResumeTiming();
        check(qd5::install_patch(setup.archive));
    }
}

void BM_FirstRunFloor(benchmark::State& state) {
    const Setup setup(entries(state));
    for (auto _ : state) {
        state.PauseTiming();
        put(setup.archive, setup.changes, false);
        state.ResumeTiming();
        floor_first_run(setup.archive, setup.layout, setup.changes);
    }
}

void BM_RepeatRun(benchmark::State& state) {
    const Setup setup(entries(state));
    check(qd5::install_patch(setup.archive));
    for (auto _ : state) {
        check(qd5::install_patch(setup.archive));
    }
}

void BM_RepeatRunFloor(benchmark::State& state) {
    const Setup setup(entries(state));
    check(qd5::install_patch(setup.archive));
    for (auto _ : state) {
        floor_repeat_run(setup.archive, setup.layout);
    }
}

void BM_Restore(benchmark::State& state) {
    const Setup setup(entries(state));
    check(qd5::install_patch(setup.archive));
    for (auto _ : state) {
        state.PauseTiming();
        put(setup.archive, setup.changes, true);
        state.ResumeTiming();
        check(qd5::restore_archive(setup.archive));
    }
}

void BM_RestoreFloor(benchmark::State& state) {
    const Setup setup(entries(state));
    check(qd5::install_patch(setup.archive));
    for (auto _ : state) {
        state.PauseTiming();
        put(setup.archive, setup.changes, true);
        state.ResumeTiming();
        floor_restore(setup.archive, setup.layout, setup.changes);
    }
}

void sizes(benchmark::internal::Benchmark* bench) {
    bench->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_FirstRun)->Apply(sizes);
BENCHMARK(BM_FirstRunFloor)->Apply(sizes);
BENCHMARK(BM_RepeatRun)->Apply(sizes);
BENCHMARK(BM_RepeatRunFloor)->Apply(sizes);
BENCHMARK(BM_Restore)->Apply(sizes);
BENCHMARK(BM_RestoreFloor)->Apply(sizes);

fs::path layout_file(const fs::path& archive) {
    return fs::path(archive) += ".bench_layout";
}

void save_layout(const fs::path& archive, const Layout& layout) {
    qd5::Bytes record;
    qd5::append_u64_le(record, layout.dir_names_pos);
    qd5::append_u64_le(record, layout.data_pos);
    for (std::size_t i = 0; i < layout.payload_positions.size(); ++i) {
        qd5::append_u64_le(record, layout.payload_positions[i]);
        qd5::append_u64_le(record, layout.payload_lengths[i]);
    }
    qd5::File file = qd5::File::create(layout_file(archive));
    file.write_at(0, record);
}

// The layout of an archive install_bench made, as it kept it beside the archive.
Layout load_layout(const fs::path& archive) {
    const qd5::Bytes record = read_whole(layout_file(archive));
    Layout layout{qd5::load_u64_le(record.data()), qd5::load_u64_le(record.data() + 8), {}, {}};
    for (std::size_t at = 16; at < record.size(); at += 16) {
        layout.payload_positions.push_back(qd5::load_u64_le(record.data() + at));
        layout.payload_lengths.push_back(qd5::load_u64_le(record.data() + at + 8));
    }
    return layout;
}

// The command-line modes, for timing whole processes.
int run_mode(std::string_view mode, const fs::path& folder, std::string_view what) {
    const fs::path archive = folder / qd5::archive_name;
    if (mode == "--make-archive") {
        save_layout(
            archive,
            make_archive(archive, static_cast<std::uint32_t>(std::stoul(std::string(what)))));
        record_changes(archive);
        put(archive, read_changes(archive), false);
    } else if (mode == "--put" && (what == "original" || what == "installed")) {
        put(archive, read_changes(archive), what == "installed");
    } else if (mode == "--floor" && what == "first") {
        floor_first_run(archive, load_layout(archive), read_changes(archive));
    } else if (mode == "--floor" && what == "repeat") {
        floor_repeat_run(archive, load_layout(archive));
    } else if (mode == "--floor" && what == "restore") {
        floor_restore(archive, load_layout(archive), read_changes(archive));
    } else {
        std::cerr << "install_bench: unknown mode\n";
        return 2;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (argc == 4 && (first == "--make-archive" || first == "--put" || first == "--floor")) {
        return run_mode(argv[1], argv[2], argv[3]);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
