// Tiled fills: a 792 x 566 32-bit buffer filled from a 3 x 2 tile by TovTileBuffer against
// pixman's SRC operation with normal repeat over the same destination.
#include "BenchRatio.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/TovControlDrawing.h"
#include "framework/com/KRAutoRef.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <vector>

namespace {

// Both benchmarks fill a destination of the same size from the same six texels, which Texel
// computes for either side. Tiles and targets are made before the timed loops, and the same byte
// count is reported, so the two rates differ only by the cost of the fill.
constexpr int32_t kWidth = 792, kHeight = 566;
constexpr int32_t kTileW = 3, kTileH = 2;

// Each product must stay below 256 to keep to its own channel. The largest, at x = 2 and y = 1,
// are 160 and 120, giving 0xffa07833.
uint32_t Texel(int32_t x, int32_t y) { return 0xff000000u | uint32_t(x * 80) << 16 | uint32_t(y * 120) << 8 | 0x33; }

cKRAutoRef<cITovBuffer> MakeBuffer(int32_t width, int32_t height) {
    cKRAutoRef<cITovBuffer> buffer;
    KRQueryInterface(cTovBuffer::Create(), buffer.Receive());
    buffer->Init(width, height, kTovFormatX8R8G8B8, 32);
    return buffer;
}

void BM_TovTileBuffer(benchmark::State& state) {
    cKRAutoRef<cITovBuffer> tile = MakeBuffer(kTileW, kTileH), target = MakeBuffer(kWidth, kHeight);
    for (int32_t y = 0; y < kTileH; ++y)
        for (int32_t x = 0; x < kTileW; ++x) tile->SetPixel(x, y, Texel(x, y));
    const cKRRect from{0, 0, kTileW, kTileH}, dest{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        TovTileBuffer(target, tile, &from, &dest, 1, 1, nullptr);
        benchmark::DoNotOptimize(target->GetData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
}
BENCHMARK(BM_TovTileBuffer);

void BM_PixmanRepeatSrc(benchmark::State& state) {
    std::vector<uint32_t> tileTexels, pixels(size_t(kWidth) * kHeight);
    // Rows are the outer loop, so texel (x, y) lands at y * 3 + x, matching the 12-byte stride
    // given to pixman.
    for (int32_t y = 0; y < kTileH; ++y)
        for (int32_t x = 0; x < kTileW; ++x) tileTexels.push_back(Texel(x, y));
    pixman_image_t* tile = pixman_image_create_bits(PIXMAN_x8r8g8b8, kTileW, kTileH, tileTexels.data(), kTileW * 4);
    // Without the repeat, only destination pixel (0, 0) would fall inside the tile, because the
    // composite below starts reading at tile position (2, 1). With it, pixel (1, 0) wraps to tile
    // position (0, 1).
    pixman_image_set_repeat(tile, PIXMAN_REPEAT_NORMAL);
    pixman_image_t* target = pixman_image_create_bits(PIXMAN_x8r8g8b8, kWidth, kHeight, pixels.data(), kWidth * 4);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, tile, nullptr, target, 2, 1, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * 4);
    // The vectors keep ownership of the pixels; only the image objects are released here.
    pixman_image_unref(target);
    pixman_image_unref(tile);
}
BENCHMARK(BM_PixmanRepeatSrc);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_TovTileBuffer", "BM_PixmanRepeatSrc"}});
}
