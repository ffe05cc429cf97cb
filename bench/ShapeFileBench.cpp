// Shape files through the codec table against libpng's simplified API: reading a
// 2048 x 2048 32-bit picture stored LZ-compressed in a shape file, and the same pixels
// stored as PNG.
#include "BenchRatio.h"
#include "framework/files/KRFile.h"
#include "framework/threads/KRAutoLock.h"
#include "imagecodecs/ImageCodec.h"
#include "platform/Drives.h"

#include <benchmark/benchmark.h>
#include <png.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Bgra makes one picture, and ShapeFile and PngFile each store it on disk the first time they are
// called and return the path afterwards. The read benchmarks call them before their loops, time
// opening and decoding together, and compare the last decoded pixels with the original once timing
// is over. main deletes both files after the run.
constexpr uint32_t kSide = 2048;
// Asked for in ImageInfo::packed on writing and checked there again on reading.
constexpr uint32_t kCompressionLZ = 2;

// Smooth areas and noise, like a screenshot more than like random bytes (blue, green,
// red, alpha).
const std::vector<uint8_t>& Bgra() {
    static const std::vector<uint8_t> pixels = [] {
        std::vector<uint8_t> p(size_t(kSide) * kSide * 4);
        std::mt19937 random(11);
        for (uint32_t y = 0; y < kSide; ++y)
            for (uint32_t x = 0; x < kSide; ++x) {
                uint8_t* q = &p[(size_t(y) * kSide + x) * 4];
                q[0] = uint8_t(x / 8);
                q[1] = uint8_t(y / 8);
                // The high bits form blocks of 16 pixels and the lowest two are noise: x = 20, y =
                // 3 gives 0x17 & 0xF0 = 0x10, so red is 16 to 19.
                q[2] = uint8_t((x ^ y) & 0xF0) | uint8_t(random() & 3);
                q[3] = 255;
            }
        return p;
    }();
    return pixels;
}

// The process id keeps the files of two runs at the same time apart.
std::string HostFile(const char* name) { return "/tmp/kr_shapefile_bench_" + std::to_string(getpid()) + name; }

// Returns the file with one reference that the caller must release. Writing replaces an existing
// file; reading expects one to be there.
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

// The shape file, written once through the codec with LZ asked for.
const std::string& ShapeFile() {
    static const std::string host = [] {
        const std::string path = HostFile("s.fsh");
        ImageInfo* info = CodecAllocCleared<ImageInfo>();
        info->width = kSide;
        info->height = kSide;
        info->rowDepth = info->fileDepth = 32;
        info->alphaBits = info->redBits = info->greenBits = info->blueBits = 8;
        info->packed = kCompressionLZ;
        cKRFile* file = OpenFile(path, true);
        {
            // Held from selecting the codec until the handle is closed, so another thread that
            // takes this lock can't select a different codec in between. The inner block lets go
            // of it before the file is closed.
            cKRAutoLock lock(CodecTableLock());
            SelectCodec(kCodecRowShape);
            CodecHandle* handle = nullptr;
            // Open, write and close run in this order, and the first that doesn't return 1 ends
            // the program, so no timing is based on a broken file.
            if (CodecOpenWrite(&handle, file, 0, 1) != 1 || CodecWrite(handle, info, Bgra().data(), int32_t(kSide * 4)) != 1 ||
                CodecCloseWrite(handle) != 1)
                std::abort();
        }
        file->Close();
        file->Release();
        CodecFree(info);
        return path;
    }();
    return host;
}

const std::string& PngFile() {
    static const std::string host = [] {
        const std::string path = HostFile("p.png");
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = kSide;
        image.height = kSide;
        image.format = PNG_FORMAT_BGRA;
        // A row stride of 0 tells libpng that the rows are tightly packed; the other 0 means no
        // conversion to 8 bits is asked for.
        if (!png_image_write_to_file(&image, path.c_str(), 0, Bgra().data(), 0, nullptr)) std::abort();
        return path;
    }();
    return host;
}

void BM_ShapeLZRead_Codec(benchmark::State& state) {
    ShapeFile();  // written before the timing starts
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        // Opening lies inside the timed loop, since libpng's read from a path includes it as well.
        cKRFile* file = OpenFile(ShapeFile(), false);
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(kCodecRowShape);
        CodecHandle* handle = nullptr;
        if (CodecOpen(&handle, file, 0, 1) != 1) std::abort();
        ImageInfo* info = CodecGetInfo(handle, 0);
        // The packing is checked too, so that the time measured is that of LZ decoding and not of
        // a file stored some other way.
        if (!info || info->packed != kCompressionLZ || CodecRead(handle, info, pixels.data(), int32_t(kSide * 4)) != 1)
            std::abort();
        CodecFree(info);
        CodecClose(handle);
        file->Release();
        benchmark::DoNotOptimize(pixels.data());
    }
    // Compared after the loop, outside the timing, and so for the last pass only.
    if (pixels != Bgra()) std::abort();
}

void BM_PngRead_Simplified(benchmark::State& state) {
    PngFile();  // written before the timing starts
    std::vector<uint8_t> pixels(size_t(kSide) * kSide * 4);
    for (auto _ : state) {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_file(&image, PngFile().c_str());
        // Must follow the begin call, which fills in the file's own format; the value set here is
        // what the finish call converts to.
        image.format = PNG_FORMAT_BGRA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
    if (pixels != Bgra()) std::abort();
}

// Process CPU time counts the work of all threads, and real time drives the iteration count. Both
// options add suffixes to the benchmark's name, which is why the names in main end in
// /process_time/real_time.
BENCHMARK(BM_ShapeLZRead_Codec)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
BENCHMARK(BM_PngRead_Simplified)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    const int result = KRRunBenchmarksWithRatios(argc, argv, {{"BM_ShapeLZRead_Codec/process_time/real_time",
                                                               "BM_PngRead_Simplified/process_time/real_time"}});
    // If a filter skipped a benchmark, this call writes its file first and then removes it, so
    // nothing is left behind either way.
    std::remove(ShapeFile().c_str());
    std::remove(PngFile().c_str());
    return result;
}
