// DXT1 decoding and encoding of a 1024 x 1024 picture against libsquish in the same run:
// DecompressImage, and CompressImage with its range fit (its fastest colour fit). Each
// encoder's root-mean-square error is reported beside its time ("rmse", decoded by
// libsquish), so the times compare encoders of known quality. Debian's libsquish spreads
// its work over OpenMP threads: OMP_NUM_THREADS=1 compares one thread with one thread.
#include "bench/BenchRatio.h"
#include "platform/d3d9/DXTBlock.h"
#include "platform/d3d9/DXTEncoder.h"

#include <squish.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Must be a multiple of four: kBlocks divides it without rounding up, and the block loops cover
// only whole 4 x 4 blocks.
constexpr uint32_t kSide = 1024;
constexpr uint32_t kBlocks = kSide / 4;
// Two 16-bit end colours and sixteen 2-bit indices. The whole picture is 256 x 256 blocks, or
// 524,288 bytes.
constexpr uint32_t kDXT1BlockBytes = 8;

// Gradients, hard edges and noise, opaque: the kinds of block a texture holds.
const std::vector<uint32_t>& PictureARGB() {
    static const std::vector<uint32_t> picture = [] {
        std::mt19937 random(1024);
        std::vector<uint32_t> argb(size_t(kSide) * kSide);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                // Gives -8 to 7. Only red gets it, so green stays a smooth wave and blue a
                // checkerboard of 64-texel squares with hard edges.
                const int noise = int(random() % 16) - 8;
                const int r = int(x / 4) + noise, g = int(128 + 100 * std::sin(double(x + 2 * y) / 37.0)),
                          b = ((x / 64 + y / 64) % 2) ? 200 : 40;
                // Red can leave the byte range, from -8 at the left edge to 262 at the right.
                // Unclamped, the shifted value would spill into the neighbouring channels.
                auto clamp = [](int v) { return uint32_t(std::min(std::max(v, 0), 255)); };
                argb[size_t(y) * kSide + x] = 0xFF000000u | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
            }
        return argb;
    }();
    return picture;
}

const std::vector<uint8_t>& PictureRGBA() {
    static const std::vector<uint8_t> rgba = [] {
        std::vector<uint8_t> out(size_t(kSide) * kSide * 4);
        const std::vector<uint32_t>& argb = PictureARGB();
        // libsquish takes bytes in the order R, G, B, A, so the word 0xFF112233 becomes 11 22 33
        // FF. Shifting instead of copying memory keeps this independent of byte order.
        for (size_t i = 0; i < argb.size(); ++i) {
            out[4 * i] = uint8_t(argb[i] >> 16), out[4 * i + 1] = uint8_t(argb[i] >> 8);
            out[4 * i + 2] = uint8_t(argb[i]), out[4 * i + 3] = uint8_t(argb[i] >> 24);
        }
        return out;
    }();
    return rgba;
}

void EncodeOurs(const std::vector<uint32_t>& argb, uint8_t* blocks) {
    uint32_t texels[kKRD3DBlockTexels];
    for (uint32_t by = 0; by < kBlocks; ++by)
        for (uint32_t bx = 0; bx < kBlocks; ++bx) {
            // Gathers the block row by row: t = 6 is row 1, column 2 of the block.
            for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t)
                texels[t] = argb[size_t(by * 4 + t / 4) * kSide + bx * 4 + t % 4];
            // Blocks are stored row by row as well: block column 2 of block row 1 starts at byte
            // (256 + 2) * 8 = 2064.
            KRD3DEncodeDXTBlock(D3DFMT_DXT1, texels, blocks + (size_t(by) * kBlocks + bx) * kDXT1BlockBytes);
        }
}

void DecodeOurs(const uint8_t* blocks, uint32_t* argb) {
    uint32_t texels[kKRD3DBlockTexels];
    for (uint32_t by = 0; by < kBlocks; ++by)
        for (uint32_t bx = 0; bx < kBlocks; ++bx) {
            KRD3DDecodeDXTBlock(D3DFMT_DXT1, blocks + (size_t(by) * kBlocks + bx) * kDXT1BlockBytes, texels);
            // A block's rows lie kSide texels apart in the picture, so each row of four texels, 16
            // bytes, is copied on its own.
            for (uint32_t row = 0; row < 4; ++row)
                std::memcpy(&argb[size_t(by * 4 + row) * kSide + bx * 4], &texels[row * 4], 16);
        }
}

// The error of encoded blocks as libsquish decodes them, over the colour channels.
double Rmse(const std::vector<uint8_t>& blocks) {
    std::vector<uint8_t> decoded(size_t(kSide) * kSide * 4);
    squish::DecompressImage(decoded.data(), kSide, kSide, blocks.data(), squish::kDxt1);
    const std::vector<uint8_t>& original = PictureRGBA();
    double sum = 0;
    for (size_t i = 0; i < decoded.size(); ++i)
        if (i % 4 != 3) sum += std::pow(double(decoded[i]) - double(original[i]), 2);
    // Averages over three colour samples per texel, as alpha was left out of the sum. If every
    // channel were off by 2, the result would be 2.
    return std::sqrt(sum / double(size_t(kSide) * kSide * 3));
}

std::vector<uint8_t> Blocks() { return std::vector<uint8_t>(size_t(kBlocks) * kBlocks * kDXT1BlockBytes); }

void BM_DXT1EncodeOurs(benchmark::State& state) {
    std::vector<uint8_t> blocks = Blocks();
    for (auto _ : state) {
        EncodeOurs(PictureARGB(), blocks.data());
        benchmark::ClobberMemory();
    }
    // Measured after the loop, so it adds nothing to the time, on the blocks that the last
    // iteration left.
    state.counters["rmse"] = Rmse(blocks);
}
BENCHMARK(BM_DXT1EncodeOurs)->Unit(benchmark::kMillisecond);

void BM_DXT1EncodeSquishRangeFit(benchmark::State& state) {
    std::vector<uint8_t> blocks = Blocks();
    for (auto _ : state) {
        squish::CompressImage(PictureRGBA().data(), kSide, kSide, blocks.data(), squish::kDxt1 | squish::kColourRangeFit);
        benchmark::ClobberMemory();
    }
    state.counters["rmse"] = Rmse(blocks);
}
BENCHMARK(BM_DXT1EncodeSquishRangeFit)->Unit(benchmark::kMillisecond);

void BM_DXT1DecodeOurs(benchmark::State& state) {
    std::vector<uint8_t> blocks = Blocks();
    // Both decoding benchmarks start from the same libsquish-encoded blocks, so they decode
    // identical input and our encoder has no influence on the decoding times.
    squish::CompressImage(PictureRGBA().data(), kSide, kSide, blocks.data(), squish::kDxt1 | squish::kColourRangeFit);
    std::vector<uint32_t> argb(size_t(kSide) * kSide);
    for (auto _ : state) {
        DecodeOurs(blocks.data(), argb.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DXT1DecodeOurs)->Unit(benchmark::kMillisecond);

void BM_DXT1DecodeSquish(benchmark::State& state) {
    std::vector<uint8_t> blocks = Blocks();
    squish::CompressImage(PictureRGBA().data(), kSide, kSide, blocks.data(), squish::kDxt1 | squish::kColourRangeFit);
    // libsquish writes R, G, B, A bytes while DecodeOurs writes 32-bit ARGB words; both outputs
    // take four bytes a texel.
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        squish::DecompressImage(rgba.data(), kSide, kSide, blocks.data(), squish::kDxt1);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DXT1DecodeSquish)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair names our benchmark first and its libsquish reference second; the strings must
    // match the registered function names.
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_DXT1DecodeOurs", "BM_DXT1DecodeSquish"},
                                      {"BM_DXT1EncodeOurs", "BM_DXT1EncodeSquishRangeFit"}});
}
