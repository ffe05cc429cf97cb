// The skin block tracker on a 1024 x 1024 texture against its references in the same run:
// laying a clean DXT1 layer (every block four-colour) over the base against a memcpy of
// the layer's bytes, and writing a fully dirty tracker (every block re-encoded through the
// surface converter) against libsquish's CompressImage with its range fit over the same
// texels. Debian's libsquish spreads its work over OpenMP threads: OMP_NUM_THREADS=1
// compares one thread with one thread.
#include "bench/BenchRatio.h"
#include "characters/skin/NQDXTBlockTracker.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <squish.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kTrackerSide = 1024;
constexpr uint32_t kTrackerBlocks = (kTrackerSide / 4) * (kTrackerSide / 4);

// Opaque texels with gradients and noise (bytes B, G, R, A).
const std::vector<uint8_t>& TrackerTexels() {
    static const std::vector<uint8_t> texels = [] {
        std::mt19937 random(7);
        std::vector<uint8_t> bytes(size_t(kTrackerSide) * kTrackerSide * 4);
        for (uint32_t y = 0; y < kTrackerSide; ++y)
            for (uint32_t x = 0; x < kTrackerSide; ++x) {
                uint8_t* texel = &bytes[(size_t(y) * kTrackerSide + x) * 4];
                texel[0] = uint8_t(((x / 64 + y / 64) % 2) ? 200 : 40);
                texel[1] = uint8_t(128 + 100 * std::sin(double(x + 2 * y) / 37.0));
                texel[2] = uint8_t(std::min<uint32_t>(255, x / 4 + random() % 8));
                texel[3] = 0xff;
            }
        return bytes;
    }();
    return texels;
}

// The same texels as libsquish takes them (R, G, B, A).
const std::vector<uint8_t>& TrackerRGBA() {
    static const std::vector<uint8_t> rgba = [] {
        std::vector<uint8_t> out = TrackerTexels();
        for (size_t i = 0; i < out.size(); i += 4) std::swap(out[i], out[i + 2]);
        return out;
    }();
    return rgba;
}

// Rewrites a DXT1 block into the four-colour form (colour0 above colour1) that shows the
// same colours: swapped end points swap indices 0 and 1, and 2 and 3.
void MakeFourColour(uint8_t* block) {
    uint16_t c0 = uint16_t(block[0] | block[1] << 8), c1 = uint16_t(block[2] | block[3] << 8);
    uint32_t indices = uint32_t(block[4]) | uint32_t(block[5]) << 8 | uint32_t(block[6]) << 16 | uint32_t(block[7]) << 24;
    if (c0 == c1) {
        c0 = c1 == 0 ? 1 : c1;
        c1 = c1 == 0 ? 0 : uint16_t(c1 - 1);
        indices = c0 == 1 ? 0x55555555u : 0;
    } else if (c0 < c1) {
        std::swap(c0, c1);
        indices ^= 0x55555555u;
    }
    const uint8_t bytes[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                              uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
    std::memcpy(block, bytes, sizeof bytes);
}

// A DXT1 layer whose every block has four opaque colours.
const std::vector<uint8_t>& CleanLayer() {
    static const std::vector<uint8_t> layer = [] {
        std::vector<uint8_t> blocks(size_t(kTrackerBlocks) * 8);
        squish::CompressImage(TrackerRGBA().data(), kTrackerSide, kTrackerSide, blocks.data(),
                              squish::kDxt1 | squish::kColourRangeFit);
        for (size_t i = 0; i < blocks.size(); i += 8) MakeFourColour(&blocks[i]);
        return blocks;
    }();
    return layer;
}

sNQTrackerLevel LevelOf(std::vector<uint8_t>& bytes, uint32_t format) {
    const sSGLevelSize size = SGLevelSize(kTrackerSide, kTrackerSide, format);
    return {bytes.data(), bytes.size(), kTrackerSide, kTrackerSide, uint32_t(size.pitch), format};
}

void BM_TrackerOverlayCleanDXT1(benchmark::State& state) {
    std::vector<uint8_t> base = CleanLayer(), layer = CleanLayer();
    cNQDXTBlockTracker tracker;
    tracker.Init(LevelOf(base, kSGImageDXT1));
    for (auto _ : state) {
        tracker.Overlay(LevelOf(layer, kSGImageDXT1));
        benchmark::ClobberMemory();
    }
    state.counters["dirty"] = tracker.GetDirtyCount();
}
BENCHMARK(BM_TrackerOverlayCleanDXT1)->Unit(benchmark::kMicrosecond);

void BM_MemcpyLayerBytes(benchmark::State& state) {
    const std::vector<uint8_t>& layer = CleanLayer();
    std::vector<uint8_t> copy(layer.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), layer.data(), layer.size());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyLayerBytes)->Unit(benchmark::kMicrosecond);

void BM_TrackerWriteAllDirty(benchmark::State& state) {
    std::vector<uint8_t> base = TrackerTexels();
    std::vector<uint8_t> out(size_t(kTrackerBlocks) * 8);
    cNQDXTBlockTracker tracker;
    for (auto _ : state) {
        state.PauseTiming();
        tracker.Init(LevelOf(base, kSGImageARGB32));
        state.ResumeTiming();
        tracker.Write(LevelOf(out, kSGImageDXT1));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_TrackerWriteAllDirty)->Unit(benchmark::kMillisecond);

void BM_SquishCompressRangeFit(benchmark::State& state) {
    std::vector<uint8_t> out(size_t(kTrackerBlocks) * 8);
    for (auto _ : state) {
        squish::CompressImage(TrackerRGBA().data(), kTrackerSide, kTrackerSide, out.data(),
                              squish::kDxt1 | squish::kColourRangeFit);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SquishCompressRangeFit)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_TrackerOverlayCleanDXT1", "BM_MemcpyLayerBytes"},
                                      {"BM_TrackerWriteAllDirty", "BM_SquishCompressRangeFit"}});
}
