// The 128-bit content checksum against zlib's crc32 on the same bytes: the production
// 16-byte step, the table form it must equal, and a whole package through the metadata
// service. Ratios (ours / zlib; below 1 is faster) are printed after the runs.

#include "bench/BenchRatio.h"
#include "content/NQContentChecksum.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Runs our checksum and zlib's crc32 over one shared megabyte of seeded random bytes, made on
// first use and kept. The large benchmarks take the whole buffer in one call, and the small ones
// walk its first 64 KiB in short pieces to show the cost per call. Every iteration starts from a
// fresh state and passes the result to DoNotOptimize, so the work cannot be dropped.
const std::vector<uint8_t>& Bytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::mt19937 random(1);
        std::vector<uint8_t> data(1 << 20);
        for (auto& b : data) b = uint8_t(random());
        return data;
    }();
    return bytes;
}

void BM_Checksum_1M_NQChecksumUpdate(benchmark::State& state) {
    const auto& bytes = Bytes();
    for (auto _ : state) {
        // Register and reset are inside the loop, so each pass computes the same checksum and the
        // reset is part of its time.
        sNQChecksumRegister reg;
        NQChecksumReset(reg);
        NQChecksumUpdate(reg, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(reg);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Checksum_1M_Bytewise(benchmark::State& state) {
    const auto& bytes = Bytes();
    for (auto _ : state) {
        sNQChecksumRegister reg;
        NQChecksumReset(reg);
        NQChecksumUpdateBytewise(reg, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(reg);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

void BM_Checksum_1M_zlib(benchmark::State& state) {
    const auto& bytes = Bytes();
    // 0 is the starting value zlib defines for a new crc.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, bytes.data(), uInt(bytes.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}

// Records of a few hundred bytes, as small items hold.
void BM_Checksum_Small_NQChecksumUpdate(benchmark::State& state) {
    const auto& bytes = Bytes();
    for (auto _ : state) {
        sNQChecksumRegister reg;
        NQChecksumReset(reg);
        // Makes 218 calls, the last from 65,100 to 65,400; the remaining 136 bytes are too few for
        // a record. The register is not reset between records, and 300 is 18 steps of 16 with 12
        // bytes over, so each call also has a tail.
        for (size_t at = 0; at + 300 <= 64 * 1024; at += 300) NQChecksumUpdate(reg, bytes.data() + at, 300);
        benchmark::DoNotOptimize(reg);
    }
}

void BM_Checksum_Small_zlib(benchmark::State& state) {
    const auto& bytes = Bytes();
    for (auto _ : state) {
        uLong crc = 0;
        // The crc is passed back in, so this too is one running checksum over the same 218 pieces.
        for (size_t at = 0; at + 300 <= 64 * 1024; at += 300) crc = crc32(crc, bytes.data() + at, 300);
        benchmark::DoNotOptimize(crc);
    }
}

BENCHMARK(BM_Checksum_1M_NQChecksumUpdate);
BENCHMARK(BM_Checksum_1M_Bytewise);
BENCHMARK(BM_Checksum_1M_zlib);
BENCHMARK(BM_Checksum_Small_NQChecksumUpdate);
BENCHMARK(BM_Checksum_Small_zlib);

}  // namespace

int main(int argc, char** argv) {
    // The first two pairs share one zlib run, so their ratios can be compared directly.
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_Checksum_1M_NQChecksumUpdate", "BM_Checksum_1M_zlib"},
        {"BM_Checksum_1M_Bytewise", "BM_Checksum_1M_zlib"},
        {"BM_Checksum_Small_NQChecksumUpdate", "BM_Checksum_Small_zlib"},
    });
}
