// Pixel-buffer blits and fills against their bounds: a per-row memcpy for same-format
// copies, pixman's SRC operation for conversions, std::fill for fills.
#include "bench/BenchRatio.h"
#include "buffers2d/KRBlitRect.h"
#include "buffers2d/TovBuffer.h"

#include <pixman.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Times whole-image blits and fills beside plain operations that do the same amount of work. Each
// benchmark prepares its pixels before the timed loop, runs one operation per iteration, passes
// the destination to DoNotOptimize so the writes are kept, and reports the destination bytes. The
// pairs in main find their results by registered name, so a benchmark renamed in one place alone
// has no ratio and the program exits with 1.
constexpr int kWidth = 1024, kHeight = 768;

struct Images {
    std::vector<uint8_t> source, dest;
    // Pitches are in bytes with no padding: a row of 2-byte pixels takes 2048, a row of 4-byte
    // pixels 4096.
    int sourcePitch, destPitch;
    Images(uint32_t sourceBytes, uint32_t destBytes)
        : source(size_t(kWidth) * kHeight * sourceBytes), dest(size_t(kWidth) * kHeight * destBytes),
          sourcePitch(kWidth * int(sourceBytes)), destPitch(kWidth * int(destBytes)) {
        // The fixed seed gives each pair the same source pixels. The destination starts zeroed.
        std::mt19937 random(7);
        for (auto& b : source) b = uint8_t(random());
    }
};

// Call it after the timed loop, when the iteration count is final. The callers pass the
// destination size, so 565 to 8888 counts 3,145,728 bytes an iteration although it reads half as
// many.
void Bytes(benchmark::State& state, size_t perIteration) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(perIteration));
}

void BM_Blit565To565(benchmark::State& state) {
    Images images(2, 2);
    for (auto _ : state) {
        KRBlitRect(images.dest.data(), images.destPitch, 5, images.source.data(), images.sourcePitch, 5, kWidth,
                   kHeight, nullptr);
        benchmark::DoNotOptimize(images.dest.data());
    }
    Bytes(state, images.dest.size());
}
BENCHMARK(BM_Blit565To565);

void BM_RowMemcpy565(benchmark::State& state) {
    Images images(2, 2);
    for (auto _ : state) {
        // Copies 2048 bytes a row through the pitches. The rows happen to be contiguous, but one
        // large memcpy would be a different bound from the per-row one wanted here.
        for (int y = 0; y < kHeight; ++y)
            std::memcpy(&images.dest[size_t(y) * images.destPitch], &images.source[size_t(y) * images.sourcePitch],
                        size_t(kWidth) * 2);
        benchmark::DoNotOptimize(images.dest.data());
    }
    Bytes(state, images.dest.size());
}
BENCHMARK(BM_RowMemcpy565);

// Turns the buffer library's format number into pixman's. Any number but 5 and 7 becomes the
// 32-bit format, so a new 16-bit format needs its own case, or pixman would take its 2-byte pixels
// for 4-byte ones.
pixman_format_code_t PixmanFormat(uint32_t format) {
    switch (format) {
        case 5: return PIXMAN_r5g6b5;
        case 7: return PIXMAN_a4r4g4b4;
        default: return PIXMAN_a8r8g8b8;
    }
}

template <uint32_t Dest, uint32_t Source>
void BM_Blit(benchmark::State& state) {
    // Only format 9 gets 4 bytes a pixel here; any other gets 2. BM_PixmanSrc sizes its images by
    // the same rule.
    Images images(Source == 9 ? 4 : 2, Dest == 9 ? 4 : 2);
    for (auto _ : state) {
        KRBlitRect(images.dest.data(), images.destPitch, Dest, images.source.data(), images.sourcePitch, Source,
                   kWidth, kHeight, nullptr);
        benchmark::DoNotOptimize(images.dest.data());
    }
    Bytes(state, images.dest.size());
}

template <uint32_t Dest, uint32_t Source>
void BM_PixmanSrc(benchmark::State& state) {
    Images images(Source == 9 ? 4 : 2, Dest == 9 ? 4 : 2);
    // The pixman images use the vectors' memory without owning it, so images must outlive both,
    // and the unrefs below leave the pixels alone.
    pixman_image_t* from = pixman_image_create_bits(PixmanFormat(Source), kWidth, kHeight,
                                                    reinterpret_cast<uint32_t*>(images.source.data()), images.sourcePitch);
    pixman_image_t* to = pixman_image_create_bits(PixmanFormat(Dest), kWidth, kHeight,
                                                  reinterpret_cast<uint32_t*>(images.dest.data()), images.destPitch);
    for (auto _ : state) {
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        benchmark::DoNotOptimize(images.dest.data());
    }
    pixman_image_unref(from);
    pixman_image_unref(to);
    Bytes(state, images.dest.size());
}

// The destination format comes first: <9, 5> reads 565 and writes 8888. The explicit names are the
// ones main looks up.
BENCHMARK(BM_Blit<9, 5>)->Name("BM_Blit565To8888");
BENCHMARK(BM_PixmanSrc<9, 5>)->Name("BM_PixmanSrc565To8888");
BENCHMARK(BM_Blit<7, 9>)->Name("BM_Blit8888To4444");
BENCHMARK(BM_PixmanSrc<7, 9>)->Name("BM_PixmanSrc8888To4444");

// A buffer of the library made directly (the benchmark needs no component system).
cTovBuffer* MakeBuffer(uint32_t format) {
    // The caller receives one reference and must give it back with Release, as BM_FillRect does
    // after its loop.
    cTovBuffer* buffer = new cTovBuffer;
    buffer->AddRef();
    buffer->Init(kWidth, kHeight, format, cTovBufferFormat::GetBitsPerPixel(format));
    return buffer;
}

template <uint32_t Format>
void BM_FillRect(benchmark::State& state) {
    cTovBuffer* buffer = MakeBuffer(Format);
    const cKRRect rect{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        buffer->FillRect(0x12345678, &rect, nullptr);
        benchmark::DoNotOptimize(buffer->GetData());
    }
    // Takes the pitch from the buffer, so any row padding is counted too. It has to be read before
    // the Release below.
    Bytes(state, size_t(buffer->GetPitch()) * kHeight);
    buffer->Release();
}

template <class Unit>
void BM_StdFill(benchmark::State& state) {
    std::vector<Unit> pixels(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        // The 16-bit unit keeps only the low half of the value, 0x5678.
        std::fill(pixels.begin(), pixels.end(), Unit(0x12345678));
        benchmark::DoNotOptimize(pixels.data());
    }
    Bytes(state, pixels.size() * sizeof(Unit));
}

BENCHMARK(BM_FillRect<5>)->Name("BM_FillRect565");
BENCHMARK(BM_StdFill<uint16_t>)->Name("BM_StdFill16");
BENCHMARK(BM_FillRect<9>)->Name("BM_FillRect8888");
BENCHMARK(BM_StdFill<uint32_t>)->Name("BM_StdFill32");

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_Blit565To565", "BM_RowMemcpy565"},
        {"BM_Blit565To8888", "BM_PixmanSrc565To8888"},
        {"BM_Blit8888To4444", "BM_PixmanSrc8888To4444"},
        {"BM_FillRect565", "BM_StdFill16"},
        {"BM_FillRect8888", "BM_StdFill32"},
    });
}
