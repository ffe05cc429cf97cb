// The JPEG, Targa and BMP codecs against reference decoders on the same bytes: a 4000 x 3000
// JPEG loaded by the image factory against one TurboJPEG decompression (the factory's info
// reads the picture's data once more), and 2048 x 2048 run-length Targa and RLE8 BMP
// pictures decoded through the codec table against SDL2_image's loaders. A load makes
// new pixels, so each side of a load pair gets fresh memory every time (touching fresh
// pages is a large part of the cost); the JPEG decode pair writes into memory made once.
#include "BenchRatio.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRFile.h"
#include "framework/threads/KRAutoLock.h"
#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "platform/Drives.h"

#include <SDL.h>
#include <SDL_image.h>
#include <benchmark/benchmark.h>
#include <turbojpeg.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int kJpegWidth = 4000;
constexpr int kJpegHeight = 3000;
constexpr int32_t kSide = 2048;

// The process id keeps runs at the same time from overwriting each other's files. Within a process
// the same name always gives the same path, which lets main() build the paths again to delete the
// files.
std::string HostFile(const char* name) { return "/tmp/kr_picturecodecs_bench_" + std::to_string(getpid()) + name; }

void WriteHost(const std::string& path, const std::vector<uint8_t>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // file is complete before anything opens it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

cKRFile* OpenFile(const std::string& host, bool write) {
    // Returned with one reference that belongs to the caller, who must call Release().
    auto* file = new cKRFile(platform::ProgramPathFromHostPath(host).c_str());
    file->AddRef();
    if (write) {
        file->Open(kKRFileAccessWrite, kKRFileCreateAlways, kKRFileShareRead);
    } else {
        file->Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead);
    }
    return file;
}

// A photograph-like picture: smooth gradients with a little noise.
const std::vector<uint8_t>& JpegBytes() {
    // Compressed once and kept, so the factory, the codec and TurboJPEG all decode the same bytes.
    // The fixed seed makes them the same in each run too.
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> rgb(size_t(kJpegWidth) * kJpegHeight * 3);
        std::mt19937 random(5);
        for (int y = 0; y < kJpegHeight; ++y)
            for (int x = 0; x < kJpegWidth; ++x) {
                uint8_t* p = &rgb[(size_t(y) * kJpegWidth + x) * 3];
                // The divisors fit the gradients to a byte: x / 16, y / 12 and (x + y) / 28 each
                // reach 249 at the far edge. The mask adds noise of 0 to 7 to red and green, which
                // gives the decoder more than flat blocks to work on.
                p[0] = uint8_t(x / 16 + (random() & 7));
                p[1] = uint8_t(y / 12 + (random() & 7));
                p[2] = uint8_t((x + y) / 28);
            }
        tjhandle compressor = tjInitCompress();
        unsigned char* out = nullptr;
        unsigned long size = 0;
        // With a null buffer and size 0 TurboJPEG allocates the output itself. It is therefore
        // copied into the vector and given back with tjFree(). The pitch of 0 means rows without
        // padding.
        tjCompress2(compressor, rgb.data(), kJpegWidth, 0, kJpegHeight, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
        std::vector<uint8_t> result(out, out + size);
        tjFree(out);
        tjDestroy(compressor);
        return result;
    }();
    return bytes;
}

cIKRImageFactory* Factory() {
    // Made once per process. The framework must be set and its COM system started before the
    // directors are added, and both directors must be there before an instance is created from a
    // class id.
    static cIKRImageFactory* const sFactory = [] {
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        KRGetCOMDirector()->AddDirector(GetTovBufferCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRImageCOMDirector());
        cIKRImageFactory* factory = nullptr;
        KRCreateInstance(cIKRImageFactory::kCLSID, &factory);
        return factory;
    }();
    return sFactory;
}

void BM_JpegLoad_Factory(benchmark::State& state) {
    const std::string host = HostFile("f.jpg");
    WriteHost(host, JpegBytes());
    const std::string program = platform::ProgramPathFromHostPath(host);
    cIKRImageFactory* factory = Factory();  // starts the component system the buffer comes from
    cKRAutoRef<cITovBuffer> buffer;
    // Has to follow the Factory() call, which registers the director that makes buffers.
    KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive());
    // The file is written before the loop, but opening and reading it is part of each load. The
    // TurboJPEG side has its bytes in memory already.
    for (auto _ : state) {
        if (!factory->LoadFromFile(program.c_str(), buffer.Get(), kTovFormatA8R8G8B8)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(buffer.Get());
    }
    std::remove(host.c_str());
}

// The codec alone, into memory made once: the two decodes without the factory's new
// buffer and pixel store.
void BM_JpegDecode_Codec(benchmark::State& state) {
    const std::string host = HostFile("c.jpg");
    WriteHost(host, JpegBytes());
    // 4000 x 3000 x 4 = 48,000,000 bytes, with a row pitch of 16,000 passed to the codec below.
    std::vector<uint8_t> pixels(size_t(kJpegWidth) * kJpegHeight * 4);
    for (auto _ : state) {
        cKRFile* file = OpenFile(host, false);
        // SelectCodec() picks the table row that the following Codec calls work with, so the lock
        // is taken before it and held until the handle is closed. It is released at the end of
        // each iteration.
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(kCodecRowJPEG);
        CodecHandle* handle = nullptr;
        CodecOpen(&handle, file, 0, 1);
        ImageInfo* info = CodecGetInfo(handle, 0);
        // The info is tested first, since it is passed on to the read. After a failure the
        // clean-up below still runs, in the order info, handle, file.
        if (!info || !CodecRead(handle, info, pixels.data(), kJpegWidth * 4)) state.SkipWithError("decode failed");
        CodecFree(info);
        CodecClose(handle);
        file->Release();
        benchmark::DoNotOptimize(pixels.data());
    }
    std::remove(host.c_str());
}

void BM_JpegDecode_TurboJpeg(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = JpegBytes();
    std::vector<uint8_t> pixels(size_t(kJpegWidth) * kJpegHeight * 4);
    // Made once outside the loop, so that the time is that of decompression alone.
    tjhandle decompressor = tjInitDecompress();
    for (auto _ : state) {
        // BGRA is the byte order of A8R8G8B8 in little-endian memory, so this does the same colour
        // conversion work as the load through the factory.
        tjDecompress2(decompressor, bytes.data(), bytes.size(), pixels.data(), kJpegWidth, 0, kJpegHeight, TJPF_BGRA, 0);
        benchmark::DoNotOptimize(pixels.data());
    }
    tjDestroy(decompressor);
}

void BM_JpegLoad_TurboJpeg(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = JpegBytes();
    tjhandle decompressor = tjInitDecompress();
    for (auto _ : state) {
        // Allocated and freed within the iteration to match the new pixel store of a factory load.
        // This is the one difference from the decode benchmark above.
        auto* pixels = static_cast<unsigned char*>(tjAlloc(kJpegWidth * kJpegHeight * 4));
        tjDecompress2(decompressor, bytes.data(), bytes.size(), pixels, kJpegWidth, 0, kJpegHeight, TJPF_BGRA, 0);
        benchmark::DoNotOptimize(pixels);
        tjFree(pixels);
    }
    tjDestroy(decompressor);
}

// Pictures with runs, as run-length coding is used for: bands of flat colour and short
// stretches of detail.
std::vector<uint8_t> BandedPixels() {
    std::vector<uint8_t> p(size_t(kSide) * kSide * 4);
    std::mt19937 random(9);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            uint8_t* q = &p[(size_t(y) * kSide + x) * 4];
            // Tiles of 64 x 32 pixels, where one in five along each row of tiles holds noise. At x
            // = 64, y = 128 the sum is 1 + 4 = 5, so that tile is detail; its neighbours to the
            // left and right are flat.
            const bool detail = ((x / 64) + (y / 32)) % 5 == 0;
            // In flat tiles the first two channels change every 128 pixels in steps of 16, from 0
            // to 240. That gives the run-length coders long runs, while the random values of the
            // detail tiles break them up.
            q[0] = detail ? uint8_t(random()) : uint8_t(x / 128 * 16);
            q[1] = detail ? uint8_t(random()) : uint8_t(y / 128 * 16);
            // Not affected by the noise: the XOR of two numbers from 0 to 7, times 32, gives 0 to
            // 224 in squares of 256 pixels.
            q[2] = uint8_t(((x / 256) ^ (y / 256)) * 32);
            q[3] = 255;
        }
    return p;
}

// A picture written by one of our codecs, into a host file.
std::string WrittenPicture(int32_t row, const char* name, ImageInfo& info, const std::vector<uint8_t>& pixels,
                           int32_t pitch) {
    const std::string host = HostFile(name);
    cKRFile* file = OpenFile(host, true);
    {
        // The inner block limits the lock to the codec calls. The handle is closed inside it,
        // ahead of the file that it writes to.
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(row);
        CodecHandle* handle = nullptr;
        CodecOpenWrite(&handle, file, 0, 1);
        CodecWrite(handle, &info, pixels.data(), pitch);
        CodecCloseWrite(handle);
    }
    file->Close();
    file->Release();
    return host;
}

const std::string& TargaFile() {
    static const std::string host = [] {
        // The braces zero all fields, so what is not set below is 0.
        ImageInfo info{};
        info.width = kSide;
        info.height = kSide;
        // The rows handed over have 32 bits per pixel and the file stores 24, so the constant 255
        // in the fourth byte is not kept. The pitch follows the row depth: 2048 x 4 = 8,192 bytes.
        info.rowDepth = 32;
        info.fileDepth = 24;
        info.redBits = info.greenBits = info.blueBits = 8;
        info.packed = 1;
        return WrittenPicture(kCodecRowTarga, "t.tga", info, BandedPixels(), kSide * 4);
    }();
    return host;
}

const std::string& BmpFile() {
    static const std::string host = [] {
        ImageInfo info{};
        info.width = kSide;
        info.height = kSide;
        info.rowDepth = 8;
        info.fileDepth = 8;
        info.paletteCount = 256;
        info.packed = 1;
        for (int i = 0; i < 256; ++i) {
            // 256 distinct entries; the third value wraps at 256, so entry 37 gets 259 - 256 = 3.
            info.palette[i][0] = uint8_t(i);
            info.palette[i][1] = uint8_t(255 - i);
            info.palette[i][2] = uint8_t(i * 7);
        }
        const std::vector<uint8_t> rgba = BandedPixels();
        std::vector<uint8_t> indices(size_t(kSide) * kSide);
        // Combines the first two channels into one index. Flat areas stay flat: at x = 300, y =
        // 500 they are 32 and 48, which gives index 16 for that whole area. Two random bytes give
        // a random index, so the detail tiles remain detail.
        for (size_t i = 0; i < indices.size(); ++i) indices[i] = uint8_t(rgba[i * 4] ^ rgba[i * 4 + 1]);
        return WrittenPicture(kCodecRowBMP, "b.bmp", info, indices, kSide);
    }();
    return host;
}

// Opens, describes and reads the picture into new memory of the info's row depth, taken
// from the C library as SDL takes its surfaces: the caller's memory, not the codec's.
void DecodeWithRow(benchmark::State& state, int32_t row, const std::string& host) {
    // Opening the file, taking the lock and allocating the pixels are all timed, as the SDL2_image
    // side also opens its file and gets a new surface in each iteration.
    for (auto _ : state) {
        cKRFile* file = OpenFile(host, false);
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(row);
        CodecHandle* handle = nullptr;
        CodecOpen(&handle, file, 0, 1);
        ImageInfo* info = CodecGetInfo(handle, 0);
        // Sized by the depth that the codec reports, not by the depth the picture was written
        // with. At 8 bits this is 4,194,304 bytes, at 32 bits four times that. Without an info
        // there is no allocation.
        auto* pixels = static_cast<uint8_t*>(info ? std::malloc(size_t(kSide) * kSide * info->rowDepth / 8) : nullptr);
        // Null pixels stop the evaluation before info is used for the pitch, so a missing info
        // ends in the error message. Passing null to free() is allowed.
        if (!pixels || !CodecRead(handle, info, pixels, int32_t(kSide * info->rowDepth / 8)))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
        CodecFree(info);
        CodecClose(handle);
        file->Release();
    }
}

// The path is an argument, so the picture is written before the timed loop starts.
void BM_TargaRleDecode_Codec(benchmark::State& state) { DecodeWithRow(state, kCodecRowTarga, TargaFile()); }

void BM_TargaRleDecode_SDLImage(benchmark::State& state) {
    for (auto _ : state) {
        SDL_RWops* rw = SDL_RWFromFile(TargaFile().c_str(), "rb");
        // The loader leaves the stream open, hence the separate close. The surface belongs to the
        // caller and is freed at the end of the iteration.
        SDL_Surface* surface = IMG_LoadTGA_RW(rw);
        SDL_RWclose(rw);
        if (!surface) state.SkipWithError(SDL_GetError());
        benchmark::DoNotOptimize(surface);
        SDL_FreeSurface(surface);
    }
}

void BM_BmpRle8Decode_Codec(benchmark::State& state) { DecodeWithRow(state, kCodecRowBMP, BmpFile()); }

void BM_BmpRle8Decode_SDLImage(benchmark::State& state) {
    for (auto _ : state) {
        SDL_RWops* rw = SDL_RWFromFile(BmpFile().c_str(), "rb");
        // The format-specific loader is called directly, so no time goes into detecting the file
        // type.
        SDL_Surface* surface = IMG_LoadBMP_RW(rw);
        SDL_RWclose(rw);
        if (!surface) state.SkipWithError(SDL_GetError());
        benchmark::DoNotOptimize(surface);
        SDL_FreeSurface(surface);
    }
}

// Benchmarks run in the order they are registered. In a full run the codec benchmarks come before
// their SDL2_image counterparts and have already written the Targa and BMP files.
BENCHMARK(BM_JpegLoad_Factory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegLoad_TurboJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JpegDecode_TurboJpeg)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargaRleDecode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TargaRleDecode_SDLImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpRle8Decode_Codec)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BmpRle8Decode_SDLImage)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // The result is held in a variable because the picture files still have to be deleted before
    // returning.
    const int result = KRRunBenchmarksWithRatios(argc, argv, {
        {"BM_JpegLoad_Factory", "BM_JpegLoad_TurboJpeg"},
        {"BM_JpegLoad_Factory", "BM_JpegDecode_TurboJpeg"},  // the load's fresh pixels included on one side only
        {"BM_JpegDecode_Codec", "BM_JpegDecode_TurboJpeg"},
        {"BM_TargaRleDecode_Codec", "BM_TargaRleDecode_SDLImage"},
        {"BM_BmpRle8Decode_Codec", "BM_BmpRle8Decode_SDLImage"},
    });
    // These two files are shared by two benchmarks each and so outlive both; the JPEG files are
    // deleted by the benchmarks that write them. If a filter left a picture unwritten, remove()
    // just fails and the result is not affected.
    std::remove(HostFile("t.tga").c_str());
    std::remove(HostFile("b.bmp").c_str());
    return result;
}
