// The PNG codec through the codec table against libpng's simplified API on the same bytes:
// decoding and encoding a 2048 x 2048 RGBA image.
#include "BenchRatio.h"
#include "framework/files/KRFile.h"
#include "framework/threads/KRAutoLock.h"
#include "imagecodecs/ImageCodec.h"
#include "platform/Drives.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// One image is 2048 * 2048 * 4 = 16,777,216 bytes, with rows of 8,192 bytes. The stride arguments
// and buffer sizes below all derive from this side, so changing it rescales all four benchmarks
// together.
constexpr uint32_t kSide = 2048;

// A picture with smooth areas and noise, like a screenshot more than like random bytes.
const std::vector<uint8_t>& Rgba() {
    // Built once, on the first call, from a fixed seed, so each run encodes the same bytes.
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(size_t(kSide) * kSide * 4);
        std::mt19937 random(11);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                uint8_t* q = &p[(size_t(y) * kSide + x) * 4];
                // The two ramps span the byte range exactly: 2047 / 8 is 255, so neither wraps at
                // this side length.
                q[0] = uint8_t(x / 8);
                q[1] = uint8_t(y / 8);
                // The high nibble forms a block pattern and the two lowest bits carry the noise.
                // At x = 20, y = 3 the XOR is 0x17, the mask leaves 0x10, and the byte ends up
                // between 0x10 and 0x13.
                q[2] = uint8_t((x ^ y) & 0xF0) | uint8_t(random() & 3);
                q[3] = 255;
            }
        return p;
    }();
    return pixels;
}

// The PNG file that both decoders read, made by libpng and kept in memory.
const std::vector<uint8_t>& EncodedPng() {
    static const std::vector<uint8_t> bytes = [] {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kSide;
        image.height = kSide;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        // With a null buffer libpng only reports the size it needs. The second call writes, and
        // sets size to the bytes really used, to which the vector is then cut.
        png_image_write_to_memory(&image, nullptr, &size, 0, Rgba().data(), 0, nullptr);
        std::vector<uint8_t> out(size);
        png_image_write_to_memory(&image, out.data(), &size, 0, Rgba().data(), 0, nullptr);
        out.resize(size);
        return out;
    }();
    return bytes;
}

// The process id keeps two runs apart, and each benchmark passes its own suffix so that none
// overwrites another's file.
std::string HostFile(const char* name) { return "/tmp/kr_imagecodecs_bench_" + std::to_string(getpid()) + name; }

// Returns the file with one reference held, which the caller must give back with Release.
cKRFile* OpenFile(const std::string& host, bool write) {
    auto* file = new cKRFile(platform::ProgramPathFromHostPath(host).c_str());
    file->AddRef();
    if (write) {
        file->Open(kKRFileAccessWrite, kKRFileCreateAlways, kKRFileShareRead);
    } else {
        file->Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead);
    }
    return file;
}

void BM_PngDecode_Codec(benchmark::State& state) {
    const std::string host = HostFile("d.png");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the loop opens it.
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(EncodedPng().data()), std::streamsize(EncodedPng().size()));
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        cKRFile* file = OpenFile(host, false);
        // The codec calls below don't name a codec, so the lock is taken before the selection and
        // held until the iteration ends, after the handle is closed.
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(kCodecRowPNG);
        CodecHandle* handle = nullptr;
        CodecOpen(&handle, file, 0, 1);
        ImageInfo* info = CodecGetInfo(handle, 0);
        CodecRead(handle, info, pixels.data(), int32_t(kSide * 4));
        // The info block belongs to the caller here and is freed separately from the handle, on
        // each pass.
        CodecFree(info);
        CodecClose(handle);
        file->Release();
        benchmark::DoNotOptimize(pixels.data());
    }
    std::remove(host.c_str());
}

void BM_PngDecode_Simplified(benchmark::State& state) {
    const std::string host = HostFile("s.png");
    std::ofstream(host, std::ios::binary)
        .write(reinterpret_cast<const char*>(EncodedPng().data()), std::streamsize(EncodedPng().size()));
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, host.c_str());
        // Set between the two calls because the first one fills in the file's own format. The file
        // holds RGBA, so asking for BGRA makes libpng swap red and blue. The finishing call also
        // frees what the first one allocated.
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    std::remove(host.c_str());
}

void BM_PngEncode_Codec(benchmark::State& state) {
    const std::string host = HostFile("e.png");
    // One cleared description serves all iterations, so its allocation isn't timed; fields not set
    // here stay zero.
    ImageInfo* info = CodecAllocCleared<ImageInfo>();
    info->width = kSide;
    info->height = kSide;
    info->rowDepth = 32;
    info->alphaBits = 8;
    for (auto _ : state) {
        cKRFile* file = OpenFile(host, true);
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(kCodecRowPNG);
        CodecHandle* handle = nullptr;
        CodecOpenWrite(&handle, file, 0, 1);
        CodecWrite(handle, info, Rgba().data(), int32_t(kSide * 4));
        // The codec handle was opened on the file, so it is closed first. Closing the file inside
        // the loop counts that cost in the encoding time.
        CodecCloseWrite(handle);
        file->Close();
        file->Release();
    }
    CodecFree(info);
    std::remove(host.c_str());
}

void BM_PngEncode_Simplified(benchmark::State& state) {
    const std::string host = HostFile("f.png");
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kSide;
        image.height = kSide;
        // The same pixel bytes are declared as BGRA, so the first byte of each pixel, x / 8, is
        // taken as blue.
        image.format = PNG_FORMAT_BGRA;
        png_image_write_to_file(&image, host.c_str(), 0, Rgba().data(), 0, nullptr);
    }
    std::remove(host.c_str());
}

// Without iteration or real-time settings the benchmark name is the bare function name. Adding
// Iterations(5) would append "/iterations:5", and the pairs in main would have to follow.
BENCHMARK(BM_PngDecode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngDecode_Simplified)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PngEncode_Simplified)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Each pair puts the codec first and its libpng reference second.
    return KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_PngDecode_Codec", "BM_PngDecode_Simplified"},
        {"BM_PngEncode_Codec", "BM_PngEncode_Simplified"},
    });
}
