#pragma once
#include "framework/files/KRFile.h"
#include "framework/threads/KRAutoLock.h"
#include "imagecodecs/ImageCodec.h"
#include "platform/tests/TempFolder.h"

#include <png.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

// Fixture PNG files made with libpng's writer, independent of the codec under test.
struct PngFixture {
    uint32_t width = 1;
    uint32_t height = 1;
    int bitDepth = 8;
    int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    int interlace = PNG_INTERLACE_NONE;
    std::vector<png_color> palette;
    std::vector<png_byte> trans;
    uint32_t pixelsPerMetre = 0;
    std::vector<std::vector<uint8_t>> rows;  // as libpng wants them (packed samples)
};

inline void PngFixtureWrite(png_structp, png_bytep data, size_t length);

inline std::vector<uint8_t> MakePng(const PngFixture& f) {
    std::vector<uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, &PngFixtureWrite, nullptr);
    png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType, f.interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (!f.palette.empty()) png_set_PLTE(png, info, f.palette.data(), int(f.palette.size()));
    if (!f.trans.empty()) png_set_tRNS(png, info, f.trans.data(), int(f.trans.size()), nullptr);
    if (f.pixelsPerMetre) png_set_pHYs(png, info, f.pixelsPerMetre, f.pixelsPerMetre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    std::vector<png_bytep> rows;
    for (auto& r : f.rows) rows.push_back(const_cast<png_bytep>(r.data()));
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

inline void PngFixtureWrite(png_structp png, png_bytep data, size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

// Blue, green, red, alpha pixels as red, green, blue, alpha bytes, the order the reference
// tools give; without keepAlpha every alpha is 255.
inline std::vector<uint8_t> BgraToRgba(const std::vector<uint8_t>& bgra, bool keepAlpha = true) {
    std::vector<uint8_t> out;
    out.reserve(bgra.size());
    for (size_t i = 0; i + 3 < bgra.size(); i += 4)
        out.insert(out.end(), {bgra[i + 2], bgra[i + 1], bgra[i], keepAlpha ? bgra[i + 3] : uint8_t(255)});
    return out;
}

inline void WriteHostFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

inline std::vector<uint8_t> ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An open framework file over bytes written into the folder; released by the caller.
inline cKRFile* OpenBytes(const TempFolder& dir, const std::string& name, const std::vector<uint8_t>& bytes) {
    WriteHostFile(dir.HostPath(name), bytes);
    auto* file = new cKRFile(dir.Program(name).c_str());
    file->AddRef();
    file->Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead);
    return file;
}

inline cKRFile* CreateFileFor(const TempFolder& dir, const std::string& name) {
    auto* file = new cKRFile(dir.Program(name).c_str());
    file->AddRef();
    file->Open(kKRFileAccessWrite, kKRFileCreateAlways, kKRFileShareRead);
    return file;
}

// One run of a codec row over a stream, as the reader object drives it: the info and the
// rows it decodes, or how far it got.
struct CodecDecoded {
    bool opened = false;
    bool haveInfo = false;
    bool read = false;
    ImageInfo info{};
    std::vector<uint8_t> pixels;  // rows of info.rowDepth bits, no padding

    // The pixels as red, green, blue, alpha bytes (palette rows looked up), as the
    // reference tools print them.
    std::vector<uint8_t> Rgba() const {
        std::vector<uint8_t> out;
        const size_t count = size_t(info.width) * size_t(info.height);
        for (size_t i = 0; i < count; ++i) {
            const uint8_t* bgra = info.rowDepth == 8 ? info.palette[pixels[i]] : &pixels[i * 4];
            out.insert(out.end(), {bgra[2], bgra[1], bgra[0], bgra[3]});
        }
        return out;
    }
};

inline CodecDecoded DecodeWithRow(int32_t row, cIKRFile* file) {
    CodecDecoded out;
    cKRAutoLock lock(CodecTableLock());
    SelectCodec(row);
    CodecHandle* handle = nullptr;
    out.opened = CodecOpen(&handle, file, 0, 1) == 1;
    if (out.opened) {
        if (ImageInfo* info = CodecGetInfo(handle, 0)) {
            out.haveInfo = true;
            out.info = *info;
            const size_t pitch = size_t(info->width) * info->rowDepth / 8;
            out.pixels.assign(pitch * size_t(info->height), 0xCD);
            out.read = CodecRead(handle, info, out.pixels.data(), int32_t(pitch)) == 1;
            CodecFree(info);
        }
        CodecClose(handle);
    }
    return out;
}

inline CodecDecoded DecodeBytesWithRow(int32_t row, const std::vector<uint8_t>& bytes, const char* name = "x.bin") {
    TempFolder dir;
    cKRFile* file = OpenBytes(dir, name, bytes);
    CodecDecoded out = DecodeWithRow(row, file);
    file->Release();
    return out;
}

// The bytes a row writes for one info and its rows; empty when Write fails.
inline std::vector<uint8_t> EncodeWithRow(int32_t row, ImageInfo& info, const uint8_t* pixels, int32_t pitch) {
    TempFolder dir;
    cKRFile* file = CreateFileFor(dir, "o.bin");
    int32_t written = 0;
    {
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(row);
        CodecHandle* handle = nullptr;
        if (CodecOpenWrite(&handle, file, 0, 1) == 1) {
            written = CodecWrite(handle, &info, pixels, pitch);
            CodecCloseWrite(handle);
        }
    }
    file->Close();
    file->Release();
    return written ? ReadHostFile(dir.HostPath("o.bin")) : std::vector<uint8_t>{};
}

// A program's exit status and what it printed; every call ends with the program.
struct ProgramRun {
    int status = -1;
    std::string out;
};

inline ProgramRun RunProgram(const std::vector<std::string>& args) {
    ProgramRun run;
    int fds[2];
    if (args.empty() || pipe(fds) != 0) return run;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[1]);
    char chunk[65536];
    for (ssize_t n; (n = read(fds[0], chunk, sizeof chunk)) > 0;) run.out.append(chunk, size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The fixture script beside the tests: it makes fixtures with ImageMagick, Pillow and
// cjpeg and decodes files with them.
inline ProgramRun RunFixtureScript(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"/usr/bin/python3", std::string(KR_SOURCE_DIR) + "/imagecodecs/tests/codec_fixtures.py"};
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(all);
}

// A picture as a reference tool decodes it.
struct ToolPicture {
    bool ok = false;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> rgba;
};

inline ToolPicture DecodeWithTool(const std::string& tool, const std::string& hostPath) {
    ToolPicture picture;
    ProgramRun run = RunFixtureScript({"decode", tool, hostPath});
    if (run.status != 0) return picture;
    std::istringstream in(run.out);
    std::string hex;
    in >> picture.width >> picture.height >> hex;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) picture.rgba.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    picture.ok = picture.rgba.size() == size_t(picture.width) * size_t(picture.height) * 4;
    return picture;
}

// The largest difference of one channel between two pictures of equal size (256 when
// the sizes differ).
inline int MaxChannelDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (size_t i = 0; i < a.size(); ++i) most = std::max(most, std::abs(int(a[i]) - int(b[i])));
    return most;
}

// A file that takes only so many bytes in all and reports the rest as not written, as a
// full disk does.
class cShortWriteFile final : public cKRFile {
public:
    cShortWriteFile(const char* path, uint32_t budget) : cKRFile(path), mBudget(budget) {}
    bool WriteWithCount(const void* buffer, uint32_t& count) override {
        count = std::min(count, mBudget);
        mBudget -= count;
        return count == 0 || cKRFile::WriteWithCount(buffer, count);
    }

private:
    uint32_t mBudget;
};

// Whether a row's Write succeeds into a file that takes only `budget` bytes.
inline bool WritesIntoShortFile(int32_t row, ImageInfo& info, const uint8_t* pixels, int32_t pitch, uint32_t budget) {
    TempFolder dir;
    auto* file = new cShortWriteFile(dir.Program("short.bin").c_str(), budget);
    file->AddRef();
    file->Open(kKRFileAccessWrite, kKRFileCreateAlways, kKRFileShareRead);
    int32_t written = 0;
    {
        cKRAutoLock lock(CodecTableLock());
        SelectCodec(row);
        CodecHandle* handle = nullptr;
        if (CodecOpenWrite(&handle, file, 0, 1) == 1) {
            written = CodecWrite(handle, &info, pixels, pitch);
            CodecCloseWrite(handle);
        }
    }
    file->Close();
    file->Release();
    return written != 0;
}
