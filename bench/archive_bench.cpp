// Throughput of the scrambling stream against plain copies, and of the index codec on a
// large index.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "archive/crypt.h"
#include "archive/index.h"
#include "base/bytes.h"

namespace {

// 64 MiB. It must stay a multiple of 8, because crypt_input fills its buffer in whole 8-byte words
// and would write past the end otherwise.
constexpr std::size_t crypt_size = std::size_t{64} << 20;
constexpr std::uint32_t bench_key = 0x5A3C96E1;

// file_amount has to divide evenly by dir_amount: 100,000 / 8 gives 12,500 files per directory,
// and a remainder would leave the last files outside every directory.
constexpr std::uint32_t dir_amount = 8;
constexpr std::uint32_t file_amount = 100'000;
// Fill after each hash list, so the codec's padding path is part of what is timed.
constexpr std::uint32_t block_fill = 16;

// Deterministic, so every run times the same bytes.
class SplitMix64 {
  public:
    explicit SplitMix64(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        // The state only steps by an odd constant, so it passes through all 2^64 values before
        // repeating; the shifts and multiplications then mix a copy and never feed back into it.
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
        return z ^ (z >> 31);
    }

    std::uint32_t next_u32() { return static_cast<std::uint32_t>(next() >> 32); }

  private:
    std::uint64_t state_;
};

// Built on the first call and shared by reference afterwards. Callers fetch it before their timed
// loop, which keeps the generation out of the figures.
const qd5::Bytes& crypt_input() {
    static const qd5::Bytes input = [] {
        qd5::Bytes bytes(crypt_size);
        SplitMix64 rng(1);
        for (std::size_t i = 0; i < bytes.size(); i += 8) {
            const std::uint64_t word = rng.next();
            std::memcpy(bytes.data() + i, &word, sizeof word);
        }
        return bytes;
    }();
    return input;
}

// A block head takes 16 bytes: two 32-bit fields and 8 zero bytes. The 16 in the block sizes below
// stands for it.
void append_block_head(qd5::Bytes& out, std::uint32_t byte_size, std::uint32_t amount) {
    qd5::append_u32_le(out, byte_size);
    qd5::append_u32_le(out, amount);
    qd5::append_zeros(out, 8);
}

// Laid out field by field rather than by serialise_index, so the codec is not timed
// against its own output.
const qd5::Bytes& index_region() {
    static const qd5::Bytes region = [] {
        SplitMix64 rng(2);
        qd5::Bytes out;

        // The size covers head, hashes and fill, here 16 + 32 + 16 = 64 bytes, but not the
        // directory records that follow the fill.
        const std::uint32_t dir_block = 16 + 4 * dir_amount + block_fill;
        append_block_head(out, dir_block, dir_amount);
        for (std::uint32_t i = 0; i < dir_amount; ++i) {
            qd5::append_u32_le(out, rng.next_u32());
        }
        qd5::append_zeros(out, block_fill);
        const std::uint32_t files_per_dir = file_amount / dir_amount;
        for (std::uint32_t i = 0; i < dir_amount; ++i) {
            qd5::append_u32_le(out, rng.next_u32());
            qd5::append_u32_le(out, files_per_dir);
            // The directory's first file, counted from the running total: directory 3 starts at
            // 37,500.
            qd5::append_u32_le(out, i * files_per_dir);
            qd5::append_zeros(out, 4);
        }

        const std::uint32_t file_block = 16 + 4 * file_amount + block_fill;
        append_block_head(out, file_block, file_amount);
        for (std::uint32_t i = 0; i < file_amount; ++i) {
            qd5::append_u32_le(out, rng.next_u32());
        }
        qd5::append_zeros(out, block_fill);
        // Contents lie back to back, each offset being the sum of the sizes before it. With sizes
        // from 1 byte to 1 MiB the total runs to tens of gigabytes, so it needs 64 bits.
        std::uint64_t content_offset = 0;
        for (std::uint32_t i = 0; i < file_amount; ++i) {
            const std::uint64_t size = 1 + rng.next() % (std::uint64_t{1} << 20);
            // Each file record takes 32 bytes (8 + 4 + 8 + 4 + 4 + 4). The whole region is then 64
            // + 128 + 400,032 + 3,200,000 = 3,600,224 bytes.
            qd5::append_u64_le(out, content_offset);
            qd5::append_u32_le(out, rng.next_u32());
            qd5::append_u64_le(out, size);
            qd5::append_u32_le(out, i);
            qd5::append_u32_le(out, i % 4);
            qd5::append_zeros(out, 4);
            content_offset += size;
        }
        return out;
    }();
    return region;
}

// A fixture whose layout the codec does not reproduce would time the wrong thing.
bool region_round_trips(benchmark::State& state) {
    // Callers run this before their timed loop and return when it fails. The first call also
    // builds the region, so that cost stays untimed as well.
    if (qd5::serialise_index(qd5::parse_index(index_region())) != index_region()) {
        state.SkipWithError("index region does not round-trip");
        return false;
    }
    return true;
}

void set_bytes(benchmark::State& state, std::size_t per_iteration) {
    // Call after the loop, when the iteration count is final. Both factors are widened first so
    // that the product is formed in 64 bits.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(per_iteration));
}

void BM_CryptNative(benchmark::State& state) {
    const qd5::Bytes& input = crypt_input();
    for (auto _ : state) {
        // The result is created and freed inside the loop, so its allocation is timed too;
        // BM_MemcpyFreshVector is the copy to compare with.
        qd5::Bytes out = qd5::crypt_native(input, bench_key, 0);
        // Exposing the pointer and then clobbering memory makes the compiler treat the written
        // bytes as read; without the pair it could drop the work.
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, input.size());
}
BENCHMARK(BM_CryptNative)->Unit(benchmark::kMillisecond);

// Scrambling the same bytes over and over is as costly as scrambling new ones.
void BM_CryptInPlace(benchmark::State& state) {
    // A private copy, since scrambling in place would otherwise change the input the other
    // benchmarks share. Making it also touches every page before timing starts.
    qd5::Bytes data = crypt_input();
    for (auto _ : state) {
        qd5::crypt_in_place(data, bench_key, 0);
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, data.size());
}
BENCHMARK(BM_CryptInPlace)->Unit(benchmark::kMillisecond);

void BM_MemcpyPreallocated(benchmark::State& state) {
    const qd5::Bytes& input = crypt_input();
    // Written once beforehand, so page faults stay out of the timing.
    qd5::Bytes out(input.size(), 1);
    for (auto _ : state) {
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, input.size());
}
BENCHMARK(BM_MemcpyPreallocated)->Unit(benchmark::kMillisecond);

// Allocates and zero-fills its output as crypt_native does, then copies.
void BM_MemcpyFreshVector(benchmark::State& state) {
    const qd5::Bytes& input = crypt_input();
    for (auto _ : state) {
        // The gap between this and BM_MemcpyPreallocated is the price of allocating, zero-filling
        // and freeing the output.
        qd5::Bytes out(input.size());
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, input.size());
}
BENCHMARK(BM_MemcpyFreshVector)->Unit(benchmark::kMillisecond);

void BM_ParseIndex(benchmark::State& state) {
    if (!region_round_trips(state)) {
        return;
    }
    const qd5::Bytes& region = index_region();
    for (auto _ : state) {
        // The index is destroyed at the end of each iteration, so releasing its vectors counts
        // towards the time.
        qd5::ArchiveIndex index = qd5::parse_index(region);
        benchmark::DoNotOptimize(index.files.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, region.size());
}
BENCHMARK(BM_ParseIndex)->Unit(benchmark::kMillisecond);

void BM_SerialiseIndex(benchmark::State& state) {
    if (!region_round_trips(state)) {
        return;
    }
    const qd5::Bytes& region = index_region();
    // Parsed once outside the loop, leaving only serialising to be timed.
    const qd5::ArchiveIndex index = qd5::parse_index(region);
    for (auto _ : state) {
        qd5::Bytes out = qd5::serialise_index(index);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    set_bytes(state, region.size());
}
BENCHMARK(BM_SerialiseIndex)->Unit(benchmark::kMillisecond);

void BM_ParseSerialiseIndex(benchmark::State& state) {
    if (!region_round_trips(state)) {
        return;
    }
    const qd5::Bytes& region = index_region();
    for (auto _ : state) {
        qd5::Bytes out = qd5::serialise_index(qd5::parse_index(region));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The region counts once per iteration although it is both parsed and written, so the rate is
    // for the full round trip.
    set_bytes(state, region.size());
}
BENCHMARK(BM_ParseSerialiseIndex)->Unit(benchmark::kMillisecond);

}  // namespace
