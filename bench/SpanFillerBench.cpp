// Span fillers over an 800 x 600 destination, one span per row, against their bounds in the
// same run: std::fill_n for the solid fills, a per-row memcpy for same-format copies,
// pixman's OVER with a solid mask for the blends of an A8R8G8B8 texture into X8R8G8B8,
// A1R5G5B5 and A4R4G4B4, and pixman's nearest-filter scaled SRC for the scaled kind at
// scale 1.5.
#include "bench/BenchRatio.h"
#include "buffers2d/spans/TovSpanFiller4444.h"
#include "buffers2d/spans/TovSpanFiller555.h"
#include "buffers2d/spans/TovSpanFiller565.h"
#include "buffers2d/spans/TovSpanFiller8.h"
#include "buffers2d/spans/TovSpanFiller8888.h"
#include "buffers2d/spans/TovSourceMode.h"

#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Measures how fast the fillers rewrite a whole frame. Each benchmark builds its buffers, and any
// spans, descriptors or pixman images over them, before the timed loop, so an iteration covers one
// frame of work and, for the scaled kind, the building of its records. Pixels owns the memory that
// descriptors and images point into, RowSpans supplies the rows, and Processed turns iterations
// into a byte rate. The registered names meet again in main, which pairs a filler run with its
// reference, so both sides of a pair must keep the same frame size and destination pixel width.
constexpr uint32_t kWidth = 800, kHeight = 600;

// Descriptors and pixman images borrow the pointer to data, so a Pixels has to outlive them and
// its vector must not be resized while they are in use.
struct Pixels {
    uint32_t width, height, bytes;
    std::vector<uint8_t> data;
    // The size_t cast comes first so that the size is not computed in 32 bits. The seed is fixed,
    // so every run sees the same bytes and two buffers of equal size start out identical.
    Pixels(uint32_t w, uint32_t h, uint32_t b) : width(w), height(h), bytes(b), data(size_t(w) * h * b) {
        std::mt19937 random(7);
        for (auto& v : data) v = uint8_t(random());
    }
    int32_t Pitch() const { return int32_t(width * bytes); }
    TovSurfaceDesc Desc(uint32_t format) { return {data.data(), Pitch(), width, height, format, bytes}; }
    pixman_image_t* Image(pixman_format_code_t format) {
        // pixman takes the row stride in bytes and needs a multiple of four; the images here have
        // 3200, 1600 or 2136. The caller must unref the result, which does not own the pixels.
        return pixman_image_create_bits(format, int(width), int(height), reinterpret_cast<uint32_t*>(data.data()),
                                        Pitch());
    }
};

// The fillers are given kHeight as the span count, so this list must hold one entry for each row,
// 0 to 599.
std::vector<TovSpan> RowSpans() {
    std::vector<TovSpan> spans;
    for (uint32_t y = 0; y < kHeight; ++y) spans.push_back(TovMakeSpan(y, 0, kWidth));
    return spans;
}

void Processed(benchmark::State& state, uint32_t bytesPerPixel) {
    // The cast makes the whole product 64-bit: a four-byte frame is 1,920,000 bytes, so 32 bits
    // would wrap after 2,236 iterations. Only destination bytes count, not source bytes read.
    state.SetBytesProcessed(int64_t(state.iterations()) * kWidth * kHeight * bytesPerPixel);
}

// Bytes sizes the buffer while Format only labels it in the descriptor, so each registration has
// to pick a set that suits Filler.
template <class Filler, uint32_t Bytes, uint32_t Format>
void BM_SpanFillSolid(benchmark::State& state) {
    Filler filler;
    Pixels dest(kWidth, kHeight, Bytes);
    const std::vector<TovSpan> spans = RowSpans();
    const TovSurfaceDesc desc = dest.Desc(Format);
    for (auto _ : state) {
        filler.FillSolid(spans.data(), kHeight, desc, 0x12345678);
        benchmark::DoNotOptimize(dest.data.data());
    }
    Processed(state, Bytes);
}
BENCHMARK(BM_SpanFillSolid<cTovSpanFiller8888, 4, 8>)->Name("BM_SpanFillSolid8888");
BENCHMARK(BM_SpanFillSolid<cTovSpanFiller555, 2, 6>)->Name("BM_SpanFillSolid555");
BENCHMARK(BM_SpanFillSolid<cTovSpanFiller8, 1, 2>)->Name("BM_SpanFillSolid8");

// The same bytes as the span fill of the pixel type.
template <class Pixel>
void BM_StdFillN(benchmark::State& state) {
    Pixels dest(kWidth, kHeight, sizeof(Pixel));
    for (auto _ : state) {
        // The constant narrows to the pixel type: 0x5678 for 16 bits, 0x78 for 8 bits.
        for (uint32_t y = 0; y < kHeight; ++y)
            std::fill_n(reinterpret_cast<Pixel*>(dest.data.data() + size_t(y) * dest.Pitch()), kWidth,
                        Pixel(0x12345678u));
        // Letting the pointer escape keeps the compiler from dropping the fills as stores that
        // nobody reads.
        benchmark::DoNotOptimize(dest.data.data());
    }
    Processed(state, sizeof(Pixel));
}
BENCHMARK(BM_StdFillN<uint32_t>)->Name("BM_StdFillN32");
BENCHMARK(BM_StdFillN<uint16_t>)->Name("BM_StdFillN16");
BENCHMARK(BM_StdFillN<uint8_t>)->Name("BM_StdFillN8");

// The direct-kind copy of a texture in the destination's own format.
template <class Filler, uint32_t Bytes, uint32_t Format, uint32_t Mode>
void BM_SpanCopy(benchmark::State& state) {
    Filler filler;
    Pixels dest(kWidth, kHeight, Bytes), source(kWidth, kHeight, Bytes);
    const std::vector<TovSpan> spans = RowSpans();
    const TovSurfaceDesc destDesc = dest.Desc(Format), sourceDesc = source.Desc(Format);
    TovTextureParams params;
    params.sourceMode = Mode;
    for (auto _ : state) {
        filler.FillTextured(spans.data(), kHeight, destDesc, sourceDesc, params, kTovSpanCopy);
        benchmark::DoNotOptimize(dest.data.data());
    }
    Processed(state, Bytes);
}
BENCHMARK(BM_SpanCopy<cTovSpanFiller565, 2, 5, kTovSourceR5G6B5>)->Name("BM_SpanCopy565");
BENCHMARK(BM_SpanCopy<cTovSpanFiller8888, 4, 9, kTovSourceA8R8G8B8>)->Name("BM_SpanCopy8888");

template <uint32_t Bytes>
void BM_RowMemcpy(benchmark::State& state) {
    Pixels dest(kWidth, kHeight, Bytes), source(kWidth, kHeight, Bytes);
    for (auto _ : state) {
        // The rows touch, so one call could copy the whole frame; a call per row keeps the same
        // 600 steps as the span copy.
        for (uint32_t y = 0; y < kHeight; ++y)
            std::memcpy(dest.data.data() + size_t(y) * dest.Pitch(), source.data.data() + size_t(y) * source.Pitch(),
                        size_t(kWidth) * Bytes);
        benchmark::DoNotOptimize(dest.data.data());
    }
    Processed(state, Bytes);
}
BENCHMARK(BM_RowMemcpy<2>)->Name("BM_RowMemcpy565");
BENCHMARK(BM_RowMemcpy<4>)->Name("BM_RowMemcpy8888");

// An A8R8G8B8 texture blended into the destination with a colour word of alpha 0x80.
template <class Filler, uint32_t Bytes, uint32_t Format, uint32_t Operation>
void BM_SpanBlend(benchmark::State& state) {
    Filler filler;
    // The texture has four bytes per pixel whatever the destination has. A 16-bit run therefore
    // reports half the bytes of a 32-bit run for the same pixels, and rates compare only within
    // one destination width.
    Pixels dest(kWidth, kHeight, Bytes), source(kWidth, kHeight, 4);
    const std::vector<TovSpan> spans = RowSpans();
    const TovSurfaceDesc destDesc = dest.Desc(Format), sourceDesc = source.Desc(9);
    TovTextureParams params;
    params.sourceMode = kTovSourceA8R8G8B8;
    params.color = 0x80FFFFFF;
    for (auto _ : state) {
        // The destination is not refilled, so each iteration blends over the result of the one
        // before; the pixman loop does the same.
        filler.FillTextured(spans.data(), kHeight, destDesc, sourceDesc, params, Operation);
        benchmark::DoNotOptimize(dest.data.data());
    }
    Processed(state, Bytes);
}
BENCHMARK(BM_SpanBlend<cTovSpanFiller8888, 4, 8, kTovSpanBlend>)->Name("BM_SpanConstantAlphaBlend");
BENCHMARK(BM_SpanBlend<cTovSpanFiller8888, 4, 8, kTovSpanModulateBlend>)->Name("BM_SpanModulateBlend");
BENCHMARK(BM_SpanBlend<cTovSpanFiller555, 2, 6, kTovSpanBlend>)->Name("BM_SpanConstantAlphaBlend555");
BENCHMARK(BM_SpanBlend<cTovSpanFiller4444, 2, 7, kTovSpanBlend>)->Name("BM_SpanConstantAlphaBlend4444");

template <pixman_format_code_t Format, uint32_t Bytes>
void BM_PixmanOverSolidMask(benchmark::State& state) {
    Pixels dest(kWidth, kHeight, Bytes), source(kWidth, kHeight, 4);
    pixman_image_t* from = source.Image(PIXMAN_a8r8g8b8);
    pixman_image_t* to = dest.Image(Format);
    // pixman channels are 16 bits wide, so alpha 0x80 is written as 0x8080: 0x8080 / 0xFFFF equals
    // 0x80 / 0xFF, about 0.502. The mask acts through its alpha alone, so its zero colour does not
    // matter.
    const pixman_color_t half = {0, 0, 0, 0x8080};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    for (auto _ : state) {
        // OVER treats the source as premultiplied, which random bytes are not, so the pair
        // compares time and not resulting pixels.
        pixman_image_composite32(PIXMAN_OP_OVER, from, mask, to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(dest.data.data());
    }
    pixman_image_unref(mask);
    pixman_image_unref(from);
    pixman_image_unref(to);
    Processed(state, Bytes);
}
BENCHMARK(BM_PixmanOverSolidMask<PIXMAN_x8r8g8b8, 4>)->Name("BM_PixmanOverSolidMask");
BENCHMARK(BM_PixmanOverSolidMask<PIXMAN_a1r5g5b5, 2>)->Name("BM_PixmanOverSolidMask1555");
BENCHMARK(BM_PixmanOverSolidMask<PIXMAN_a4r4g4b4, 2>)->Name("BM_PixmanOverSolidMask4444");

// Scale 1.5: a 534 x 400 texture over the destination, pixel centres sampled.
constexpr uint32_t kScaledWidth = 534, kScaledHeight = 400;
// The step is in 16.16 fixed point. From a start of 21845, column 799 samples (21845 + 799 *
// 43691) / 65536 = 533.004, texel 533, and row 599 samples 399.67, texel 399: the last ones of a
// 534 x 400 texture. A larger step or smaller texture would read past its edge.
constexpr uint32_t kStep = 43691;  // 65536 / 1.5, rounded

void BM_SpanScaledCopy(benchmark::State& state) {
    cTovSpanFiller8888 filler;
    Pixels dest(kWidth, kHeight, 4), source(kScaledWidth, kScaledHeight, 4);
    const std::vector<TovSpan> spans = RowSpans();
    const TovSurfaceDesc destDesc = dest.Desc(8), sourceDesc = source.Desc(9);
    TovTextureParams params;
    params.sourceMode = kTovSourceA8R8G8B8;
    params.xStep = params.yStep = kStep;
    // Half a step puts the first sample at 21845 / 65536 = 0.333, where the centre of destination
    // pixel 0 falls in the texture.
    params.xStart = params.yStart = kStep / 2;
    for (auto _ : state) {
        // The records are rebuilt inside the timed loop, so their cost is part of the result.
        // FillTextured takes them in place of the plain spans, with the same count.
        const TovScaledSpan* records = filler.BuildScaledSpans(spans.data(), kHeight, destDesc, sourceDesc, params, 4);
        filler.FillTextured(records, kHeight, destDesc, sourceDesc, params, TovSpanEntry(kTovAddressScaled, kTovSpanCopy));
        benchmark::DoNotOptimize(dest.data.data());
    }
    Processed(state, 4);
}
BENCHMARK(BM_SpanScaledCopy);

void BM_PixmanScaledNearest(benchmark::State& state) {
    Pixels dest(kWidth, kHeight, 4), source(kScaledWidth, kScaledHeight, 4);
    pixman_image_t* from = source.Image(PIXMAN_a8r8g8b8);
    pixman_image_t* to = dest.Image(PIXMAN_a8r8g8b8);
    pixman_transform_t transform;
    // The transform maps destination to source, so a factor of 0.667 enlarges by 1.5.
    // pixman_fixed_t is 16.16 too, and kStep passes unchanged; pixman samples at pixel centres
    // itself and needs no start offset.
    pixman_transform_init_scale(&transform, kStep, kStep);
    pixman_image_set_transform(from, &transform);
    pixman_image_set_filter(from, PIXMAN_FILTER_NEAREST, nullptr, 0);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(dest.data.data());
    }
    // The images go before the Pixels they point into, which are destroyed at the end of the
    // function.
    pixman_image_unref(from);
    pixman_image_unref(to);
    Processed(state, 4);
}
BENCHMARK(BM_PixmanScaledNearest);

}  // namespace

// Each pair names the filler run first and its reference second, spelled exactly as registered
// above. Both 8888 blends share one pixman reference.
int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv,
                                     {{"BM_SpanFillSolid8888", "BM_StdFillN32"},
                                      {"BM_SpanFillSolid555", "BM_StdFillN16"},
                                      {"BM_SpanFillSolid8", "BM_StdFillN8"},
                                      {"BM_SpanCopy565", "BM_RowMemcpy565"},
                                      {"BM_SpanCopy8888", "BM_RowMemcpy8888"},
                                      {"BM_SpanConstantAlphaBlend", "BM_PixmanOverSolidMask"},
                                      {"BM_SpanModulateBlend", "BM_PixmanOverSolidMask"},
                                      {"BM_SpanConstantAlphaBlend555", "BM_PixmanOverSolidMask1555"},
                                      {"BM_SpanConstantAlphaBlend4444", "BM_PixmanOverSolidMask4444"},
                                      {"BM_SpanScaledCopy", "BM_PixmanScaledNearest"}});
}
