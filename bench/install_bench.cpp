// A whole installation against the I/O it cannot avoid: reading the front part once, writing the
// payloads and the index region, one flush (and, on a first run, the two backups).
//
//   install_bench [benchmark flags]         the benchmarks; install_patch prints to standard
//                                           output, so keep the figures with --benchmark_out
//   install_bench --make-archive DIR FILES  only the archive, for timing the whole program

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <iostream>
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

namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t small_slot = 16;
constexpr std::uint64_t payload_room = std::uint64_t{1} << 16;  // above every payload's length
constexpr std::uint64_t sparse_size = std::uint64_t{4} << 30;

// Where an archive's parts lie, for the floor to read and write the same stretches.
struct Layout {
    std::uint64_t dir_names_pos = 0;
    std::uint64_t data_pos = 0;
    std::vector<std::uint64_t> payload_positions;
    std::vector<std::size_t> payload_lengths;
};

// `files` entries of `small_slot` bytes each, the payloads' entries spread among them; with
// `sparse`, the file is grown to 4 GiB and the payloads' slots moved to its end.
Layout make_archive(const fs::path& path, std::uint32_t files, bool sparse) {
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

    const std::uint64_t data_end = sparse ? sparse_size : std::uint64_t{files} * small_slot;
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

// The archive as made, kept to put back before each first run.
struct Original {
    qd5::Bytes front;
    std::vector<qd5::Bytes> slots;
};

Original save_original(const fs::path& archive, const Layout& layout) {
    qd5::File file = qd5::File::open_for_reading(archive);
    Original original{qd5::Bytes(layout.data_pos), {}};
    file.read_at(0, original.front);
    for (const std::uint64_t position : layout.payload_positions) {
        original.slots.emplace_back(payload_room);
        file.read_at(position, original.slots.back());
    }
    return original;
}

void put_back(const fs::path& archive, const Layout& layout, const Original& original) {
    qd5::File file = qd5::File::open_existing(archive);
    file.write_at(0, original.front);
    for (std::size_t i = 0; i < layout.payload_positions.size(); ++i) {
        file.write_at(layout.payload_positions[i], original.slots[i]);
    }
    file.flush();
    fs::remove(qd5::main_backups(archive).front);
    fs::remove(qd5::main_backups(archive).slots);
}

struct Setup {
    fs::path folder = bench_folder();
    fs::path archive = folder / "archive.bin";
    Layout layout;

    Setup(std::uint32_t files, bool sparse) : layout(make_archive(archive, files, sparse)) {}
    ~Setup() { fs::remove_all(folder); }
};

void check(benchmark::State& state, bool installed) {
    if (!installed) {
        state.SkipWithError("install_patch did not install");
    }
}

void BM_InstallFirstRun(benchmark::State& state) {
    const Setup setup(static_cast<std::uint32_t>(state.range(0)), state.range(1) != 0);
    const Original original = save_original(setup.archive, setup.layout);
    for (auto _ : state) {
        state.PauseTiming();
        put_back(setup.archive, setup.layout, original);
        state.ResumeTiming();
        check(state, qd5::install_patch(setup.archive));
    }
}

void BM_InstallSecondRun(benchmark::State& state) {
    const Setup setup(static_cast<std::uint32_t>(state.range(0)), state.range(1) != 0);
    check(state, qd5::install_patch(setup.archive));
    for (auto _ : state) {
        check(state, qd5::install_patch(setup.archive));
    }
}

// What any installation must do: read the front part once, write the payloads and the index
// region (the header is inside the front part's first page), flush once.
void floor_io(int descriptor, const Layout& layout, qd5::Bytes& front) {
    if (pread(descriptor, front.data(), front.size(), 0) != static_cast<ssize_t>(front.size())) {
        std::abort();
    }
    const std::size_t region = layout.data_pos - layout.dir_names_pos;
    if (pwrite(descriptor, front.data(), qd5::header_size, 0) !=
            static_cast<ssize_t>(qd5::header_size) ||
        pwrite(descriptor, front.data() + layout.dir_names_pos, region,
               static_cast<off_t>(layout.dir_names_pos)) != static_cast<ssize_t>(region)) {
        std::abort();
    }
    for (std::size_t i = 0; i < layout.payload_positions.size(); ++i) {
        const std::size_t length = layout.payload_lengths[i];
        if (pwrite(descriptor, front.data(), length,
                   static_cast<off_t>(layout.payload_positions[i])) !=
            static_cast<ssize_t>(length)) {
            std::abort();
        }
    }
    fsync(descriptor);
}

void write_and_sync(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (descriptor < 0 || pwrite(descriptor, data, size, 0) != static_cast<ssize_t>(size)) {
        std::abort();
    }
    fsync(descriptor);
    close(descriptor);
}

void BM_Floor(benchmark::State& state) {
    const Setup setup(static_cast<std::uint32_t>(state.range(0)), state.range(1) != 0);
    const int descriptor = open(setup.archive.c_str(), O_RDWR);
    for (auto _ : state) {
        qd5::Bytes front(setup.layout.data_pos);
        floor_io(descriptor, setup.layout, front);
    }
    close(descriptor);
}

// The floor and the backups: the front part and the slots each written to a file and flushed.
void BM_FloorWithBackups(benchmark::State& state) {
    const Setup setup(static_cast<std::uint32_t>(state.range(0)), state.range(1) != 0);
    const int descriptor = open(setup.archive.c_str(), O_RDWR);
    const qd5::Bytes slots(4 * payload_room, 0x5A);
    for (auto _ : state) {
        qd5::Bytes front(setup.layout.data_pos);
        floor_io(descriptor, setup.layout, front);
        write_and_sync(setup.folder / "front.copy", front.data(), front.size());
        write_and_sync(setup.folder / "slots.copy", slots.data(), slots.size());
    }
    close(descriptor);
}

// What a second run cannot skip either: the floor, and both backups read and their CRC-32
// taken, the least that tells they are whole.
void BM_FloorWithBackupCheck(benchmark::State& state) {
    const Setup setup(static_cast<std::uint32_t>(state.range(0)), state.range(1) != 0);
    check(state, qd5::install_patch(setup.archive));
    const int descriptor = open(setup.archive.c_str(), O_RDWR);
    for (auto _ : state) {
        qd5::Bytes front(setup.layout.data_pos);
        floor_io(descriptor, setup.layout, front);
        for (const fs::path& backup :
             {qd5::main_backups(setup.archive).front, qd5::main_backups(setup.archive).slots}) {
            qd5::Bytes bytes(fs::file_size(backup));
            const int backup_descriptor = open(backup.c_str(), O_RDONLY);
            if (pread(backup_descriptor, bytes.data(), bytes.size(), 0) !=
                static_cast<ssize_t>(bytes.size())) {
                std::abort();
            }
            close(backup_descriptor);
            benchmark::DoNotOptimize(qd5::crc32_of(bytes));
        }
    }
    close(descriptor);
}

// {entries, sparse 4 GiB archive}
void sizes(benchmark::internal::Benchmark* bench) {
    bench->Args({100'000, 0})->Args({1'000'000, 0})->Args({100'000, 1});
    bench->Unit(benchmark::kMillisecond);
}
BENCHMARK(BM_InstallFirstRun)->Apply(sizes);
BENCHMARK(BM_FloorWithBackups)->Apply(sizes);
BENCHMARK(BM_InstallSecondRun)->Apply(sizes);
BENCHMARK(BM_FloorWithBackupCheck)->Apply(sizes);
BENCHMARK(BM_Floor)->Apply(sizes);

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string_view(argv[1]) == "--make-archive") {
        const fs::path archive = fs::path(argv[2]) / qd5::archive_name;
        make_archive(archive, static_cast<std::uint32_t>(std::stoul(argv[3])), false);
        std::cout << archive.string() << "\n";
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
