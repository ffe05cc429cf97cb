// The LZ codec of package records against zlib (levels 1 and 6) on the same data, and
// its decoder against a plain copy of the output size. Throughput counts uncompressed
// bytes; "ratio" is compressed size / uncompressed size.
#include "bench/BenchRatio.h"
#include "framework/files/KRLZ.h"

#include <zlib.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Data shaped like package records: text of a small skewed vocabulary, tables of
// 32-bit values with small steps, floats, repeated blocks and some noise.
Bytes MakeRecordLikeData(size_t size) {
    static const char* const kWords[] = {
        "the", "texture", "mesh", "group", "instance", "material", "skin", "hair", "object",
        "catalog", "character", "price", "name", "description", "animation", "bone", "shape",
        "stdMatBaseTextureName", "stdMatAlphaBlendMode", "none", "true", "false", "0.5",
    };
    // A fixed seed and plain modulo on the generator's output, not a standard distribution, give
    // every run the same bytes, so ratios stay comparable between runs.
    std::mt19937 random(20261213);
    Bytes data;
    // The last block may run past size. The longest, 99 words of text, stays well under the extra
    // 4096 bytes, so the vector does not reallocate while it grows.
    data.reserve(size + 4096);
    while (data.size() < size) {
        switch (random() % 5) {
        case 0:
        case 1:  // text, skewed towards the first words
            for (int i = 0, n = 20 + int(random() % 80); i < n; ++i) {
                // The product runs from 0 to 21 and is zero in 11 of 32 cases, so "the" makes up
                // about a third of the words. The order of the word list therefore sets the skew.
                const size_t index = std::min<size_t>(random() % 8 * (random() % 4), std::size(kWords) - 1);
                const char* word = kWords[index];
                data.insert(data.end(), word, word + std::strlen(word));
                data.push_back(random() % 9 == 0 ? '\n' : ' ');
            }
            break;
        case 2: {  // a table of 32-bit values with small steps
            uint32_t value = random() % 100000;
            for (int i = 0, n = 16 + int(random() % 64); i < n; ++i) {
                // Steps of 0 to 15 mostly change the low byte, so the upper three bytes tend to
                // repeat every four bytes.
                value += random() % 16;
                for (int b = 0; b < 4; ++b) data.push_back(uint8_t(value >> (8 * b)));
            }
            break;
        }
        case 3: {  // floats near 1
            for (int i = 0, n = 8 + int(random() % 32); i < n; ++i) {
                // Values run from 1.0 to 1 + 999/4096, about 1.244. As multiples of 1/4096 they
                // are exact floats whose lowest mantissa byte is zero.
                const float f = 1.0f + float(random() % 1000) / 4096.0f;
                uint8_t bytes[4];
                std::memcpy(bytes, &f, 4);
                data.insert(data.end(), bytes, bytes + 4);
            }
            break;
        }
        default:  // repeat an earlier block, sometimes far back; or noise
            // The size check also keeps the subtraction below from wrapping around.
            if (data.size() > 1024 && random() % 3 != 0) {
                // The block starts at least 513 bytes before the end and is at most 511 long, so
                // it reads only bytes that existed before the copy.
                const size_t from = random() % (data.size() - 512);
                const size_t length = 32 + random() % 480;
                for (size_t i = 0; i < length; ++i) data.push_back(data[from + i]);
            } else {
                for (int i = 0, n = int(random() % 64); i < n; ++i) data.push_back(uint8_t(random()));
            }
            break;
        }
    }
    // Cuts off the overshoot of the last block, so the result has exactly the size asked for.
    data.resize(size);
    return data;
}

// Records in packages range from a few KB to a few MB; 1 MB is a large one.
const Bytes& Input() {
    static const Bytes data = MakeRecordLikeData(1 << 20);
    return data;
}

// Codec and output buffer are made anew on each call, so their setup counts in the compression
// timing.
Bytes LZCompress(const Bytes& input, bool fast) {
    cKRLZCodec codec;
    codec.SetFastMode(fast);
    // Compress takes no capacity, so the buffer must hold the codec's worst case beforehand; it
    // shrinks to the real length afterwards.
    Bytes record(codec.GetMaxCompressedSize(uint32_t(input.size())));
    uint32_t length = 0;
    codec.Compress(input.data(), uint32_t(input.size()), record.data(), length);
    record.resize(length);
    return record;
}

Bytes ZlibCompress(const Bytes& input, int level) {
    // Goes in as the capacity of the buffer and comes back from compress2 as the number of bytes
    // written.
    uLongf length = compressBound(input.size());
    Bytes out(length);
    compress2(out.data(), &length, input.data(), input.size(), level);
    out.resize(length);
    return out;
}

// Compression and decompression both count the input's full size, so their rates compare directly.
// A record of 262,144 bytes for the 1,048,576 of input gives a ratio of 0.25.
void Report(benchmark::State& state, size_t compressed) {
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Input().size()));
    state.counters["ratio"] = double(compressed) / double(Input().size());
}

void BM_LZCompress(benchmark::State& state) {
    const bool fast = state.range(0) != 0;
    size_t compressed = 0;
    for (auto _ : state) {
        Bytes record = LZCompress(Input(), fast);
        compressed = record.size();
        benchmark::DoNotOptimize(record.data());
    }
    Report(state, compressed);
}
// The argument name becomes part of the benchmark's name, as in "BM_LZCompress/fast:0", which the
// pairs in main spell out.
BENCHMARK(BM_LZCompress)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_LZDecompress(benchmark::State& state) {
    const bool fast = state.range(0) != 0;
    // Compressed once before the loop, so only decoding is timed; the output buffer and codec are
    // reused too.
    const Bytes record = LZCompress(Input(), fast);
    Bytes out(Input().size());
    cKRLZCodec codec;
    for (auto _ : state) {
        uint32_t size = 0;
        if (!codec.Decompress(record.data(), uint32_t(record.size()), out.data(), uint32_t(out.size()), size)) {
            state.SkipWithError("decode failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    // Checked once after the timed loop, on what the last pass left in the buffer.
    if (out != Input()) state.SkipWithError("round trip differs");
    Report(state, record.size());
}
BENCHMARK(BM_LZDecompress)->ArgName("fast")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_ZlibCompress(benchmark::State& state) {
    const int level = int(state.range(0));
    size_t compressed = 0;
    for (auto _ : state) {
        Bytes out = ZlibCompress(Input(), level);
        compressed = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, compressed);
}
BENCHMARK(BM_ZlibCompress)->ArgName("level")->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_ZlibInflate(benchmark::State& state) {
    const Bytes compressed = ZlibCompress(Input(), int(state.range(0)));
    Bytes out(Input().size());
    for (auto _ : state) {
        // Set again on each pass, because uncompress replaces the capacity with the size it
        // produced.
        uLongf length = out.size();
        if (uncompress(out.data(), &length, compressed.data(), compressed.size()) != Z_OK) {
            state.SkipWithError("inflate failed");
            break;
        }
        benchmark::DoNotOptimize(out.data());
    }
    Report(state, compressed.size());
}
BENCHMARK(BM_ZlibInflate)->ArgName("level")->Arg(1)->Arg(6)->Unit(benchmark::kMicrosecond);

// The floor for any decoder: copying the output size.
void BM_MemcpyOutputSize(benchmark::State& state) {
    const Bytes& input = Input();
    Bytes out(input.size());
    for (auto _ : state) {
        std::memcpy(out.data(), input.data(), input.size());
        benchmark::DoNotOptimize(out.data());
        // Makes the compiler treat the copied bytes as read, so it cannot drop the memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(input.size()));
}
BENCHMARK(BM_MemcpyOutputSize)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair names our benchmark first and its reference second. The strings must match the
    // registered names, arguments included, so a changed ArgName or Arg has to be changed here
    // too.
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_LZCompress/fast:0", "BM_ZlibCompress/level:6"},
        {"BM_LZCompress/fast:0", "BM_ZlibCompress/level:1"},
        {"BM_LZCompress/fast:1", "BM_ZlibCompress/level:1"},
        {"BM_LZDecompress/fast:0", "BM_ZlibInflate/level:6"},
        {"BM_LZDecompress/fast:1", "BM_ZlibInflate/level:1"},
        {"BM_LZDecompress/fast:0", "BM_MemcpyOutputSize"},
    });
}
