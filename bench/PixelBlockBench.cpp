// Reading a stored pixel block: the first image family's ReadBlock of a 1024 x 1024
// 16-bit LZ-compressed block (record to new buffer) against zlib's uncompress of the same
// pixels compressed at level 1.
#include "BenchRatio.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRTovImageFactory.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

// Times two ways of getting the same pixels back: ReadBlock on a stored record, and zlib's
// uncompress on the packed rows. Block() prepares both inputs once, on first use. It starts the
// component system through Factory(), draws the picture, stores it with WriteBlock, then packs and
// compresses the raw rows. Factory() has to run before Picture(), which creates its buffer through
// that system.
constexpr int32_t kSide = 1024;

// The lambda runs once, on the first call. The directors are added before the instance is asked
// for, and factory starts as null so that Block() can test for a failed creation.
cIKRTovImageFactory* Factory() {
    static cIKRTovImageFactory* const sFactory = [] {
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRImageCOMDirector());
        cIKRTovImageFactory* factory = nullptr;
        KRCreateInstance(cIKRTovImageFactory::kCLSID, &factory);
        return factory;
    }();
    return sFactory;
}

// A user-interface picture: flat areas, gradients and a little noise, in 5-6-5.
cKRAutoRef<cITovBuffer> Picture() {
    cKRAutoRef<cITovBuffer> buffer;
    KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive());
    buffer->Init(kSide, kSide, kTovFormatR5G6B5, 16);
    std::mt19937 random(5);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            // Squares of 64 pixels: x = 70, y = 0 gives 1 ^ 0 = 1, so mid grey 0x7BEF; x = 0 gives
            // pure blue 0x001F.
            const uint32_t flat = ((x / 64) ^ (y / 64)) & 1 ? 0x7BEF : 0x001F;
            // x / 32 is at most 31 and y / 16 at most 63, so they fit the 5-bit red and 6-bit
            // green fields. x = 1000, y = 100 gives 0xF8C0, or 0xF8C1 with the noise bit.
            const uint32_t gradient = uint32_t(x / 32) << 11 | uint32_t(y / 16) << 5 | uint32_t(random() & 1);
            // Bands of 128 rows alternate, gradient first.
            buffer->SetPixel(x, y, (y / 128) % 2 ? flat : gradient);
        }
    return buffer;
}

// An empty record means that the factory could not be made.
struct sBlock {
    std::vector<uint8_t> record;  // the block as WriteBlock stores it
    std::vector<uint8_t> rows;    // the raw rows
    std::vector<uint8_t> zlib;    // the rows at zlib level 1
};

const sBlock& Block() {
    static const sBlock sMade = [] {
        sBlock b;
        if (!Factory()) return b;  // also starts the component system the picture is made by
        cKRAutoRef<cITovBuffer> picture = Picture();
        auto* record = new cMemoryTestRecord(1);
        Factory()->WriteBlock(picture.Get(), record, true);
        b.record = record->Bytes();
        record->Release();
        b.rows.resize(size_t(kSide) * kSide * 2);
        // The buffer's pitch may exceed the 2048 bytes of a row, so rows are copied singly to
        // leave no padding in the zlib input.
        for (int32_t y = 0; y < kSide; ++y)
            std::memcpy(b.rows.data() + size_t(y) * kSide * 2, picture->GetData() + intptr_t(y) * picture->GetPitch(),
                        size_t(kSide) * 2);
        // compressBound gives the worst-case length; compress2 then sets size to the real one, and
        // the second resize trims to it.
        uLongf size = compressBound(uLong(b.rows.size()));
        b.zlib.resize(size);
        compress2(b.zlib.data(), &size, b.rows.data(), uLong(b.rows.size()), 1);
        b.zlib.resize(size);
        return b;
    }();
    return sMade;
}

void BM_ReadBlock(benchmark::State& state) {
    const sBlock& b = Block();
    if (b.record.empty()) return state.SkipWithError("no image factory");
    state.counters["stored_bytes"] = double(b.record.size());
    for (auto _ : state) {
        auto* record = new cMemoryTestRecord(1, b.record);
        cKRAutoRef<cITovBuffer> buffer;
        if (!Factory()->ReadBlock(buffer.Receive(), record)) state.SkipWithError("ReadBlock failed");
        benchmark::DoNotOptimize(buffer.Get());
        record->Release();
    }
    // Counts unpacked bytes, 2,097,152 a pass, in both benchmarks, so their rates compare
    // directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.rows.size()));
}

void BM_ZlibUncompress(benchmark::State& state) {
    const sBlock& b = Block();
    state.counters["stored_bytes"] = double(b.zlib.size());
    for (auto _ : state) {
        std::vector<uint8_t> rows(b.rows.size());
        // uncompress reads size as the room available and overwrites it with the length written,
        // so it is set anew each pass.
        uLongf size = uLongf(rows.size());
        if (uncompress(rows.data(), &size, b.zlib.data(), uLong(b.zlib.size())) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(b.rows.size()));
}

BENCHMARK(BM_ReadBlock)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ZlibUncompress)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return KRRunBenchmarksWithRatios(argc, argv, {{"BM_ReadBlock", "BM_ZlibUncompress"}});
}
