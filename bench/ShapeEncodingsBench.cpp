// Unpacking a 1024 x 1024 shape image under the writer's common codes (32-bit, 565, 1555
// and 8-bit indices), each against memcpy of the same stored bytes, and bringing swizzled
// 32-bit pixels into row order against a plain row copy of the same picture, in one run.
#include "bench/BenchRatio.h"
#include "imagecodecs/codecs/ShapeMorton.h"
#include "imagecodecs/codecs/ShapePixelDecode.h"
#include "imagecodecs/codecs/ShapePixelCodes.h"

#include <cstring>
#include <random>
#include <vector>

namespace {

// One shared block of random bytes is the source for all runs, so an unpacking or reordering loop
// and its copying reference read the same memory. The pixel code arrives as the benchmark
// argument; the code table gives its stored size and the caller's bytes per pixel. Buffers and
// requests are set up before the loops, leaving just the conversion or copy inside.
constexpr int32_t kSide = 1024;

// Built on first use and sized for four bytes per pixel, 4 MiB. Codes with smaller pixels read
// only the front part of it.
const std::vector<uint8_t>& StoredBytes() {
    static const std::vector<uint8_t> bytes = [] {
        std::mt19937 random(1024);
        std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
        for (uint8_t& b : out) b = uint8_t(random());
        return out;
    }();
    return bytes;
}

// The result of the lookup is dereferenced at once, so the code must be one the table knows.
uint64_t StoredSize(uint32_t code) { return ShapeLevelBytes(*ShapePixelCodeFind(code), kSide, kSide); }

void BM_Unpack(benchmark::State& state) {
    const uint32_t code = uint32_t(state.range(0));
    const ShapePixelCode& row = *ShapePixelCodeFind(code);
    // Follows the unpacked pixel size, not the stored one, so the destination can be larger than
    // the source.
    const int32_t pitch = kSide * int32_t(ShapeCallerBytesPerPixel(row));
    std::vector<uint8_t> pixels(size_t(pitch) * kSide);
    ShapeDecodeRequest request;
    request.typeByte = code;
    request.data = StoredBytes().data();
    request.size = size_t(StoredSize(code));
    request.width = kSide;
    request.height = kSide;
    request.destination = pixels.data();
    request.pitch = pitch;
    for (auto _ : state) {
        if (!ShapeDecodePixels(request)) state.SkipWithError("decode refused");
        benchmark::ClobberMemory();
    }
    // Counts stored bytes, not unpacked ones, so the rate compares directly with BM_Memcpy, which
    // copies that same number.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(request.size));
}

void BM_Memcpy(benchmark::State& state) {
    const size_t size = size_t(StoredSize(uint32_t(state.range(0))));
    std::vector<uint8_t> out(size);
    for (auto _ : state) {
        std::memcpy(out.data(), StoredBytes().data(), size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}

void BM_MortonUnswizzle(benchmark::State& state) {
    ShapeMortonLayout layout;
    layout.width = kSide;
    layout.height = kSide;
    layout.bitsPerPixel = 32;
    // Rows are 4,096 bytes without padding, so 1,024 of them fill the rows buffer exactly.
    layout.rowBytes = kSide * 4;
    std::vector<uint8_t> rows(StoredBytes().size());
    for (auto _ : state) {
        ShapeUnswizzle(layout, StoredBytes().data(), rows.data());
        benchmark::ClobberMemory();
    }
}

void BM_RowCopy(benchmark::State& state) {
    std::vector<uint8_t> rows(StoredBytes().size());
    const size_t rowBytes = kSide * 4;
    for (auto _ : state) {
        for (size_t y = 0; y < size_t(kSide); ++y) std::memcpy(rows.data() + y * rowBytes, StoredBytes().data() + y * rowBytes, rowBytes);
        benchmark::ClobberMemory();
    }
}

// The argument becomes part of the benchmark's name, as in BM_Unpack/125. Both lists and the pairs
// in main must hold the same codes.
BENCHMARK(BM_Unpack)->Arg(125)->Arg(120)->Arg(126)->Arg(123)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Memcpy)->Arg(125)->Arg(120)->Arg(126)->Arg(123)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MortonUnswizzle)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RowCopy)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_Unpack/125", "BM_Memcpy/125"},
                                      {"BM_Unpack/120", "BM_Memcpy/120"},
                                      {"BM_Unpack/126", "BM_Memcpy/126"},
                                      {"BM_Unpack/123", "BM_Memcpy/123"},
                                      {"BM_MortonUnswizzle", "BM_RowCopy"}});
}
