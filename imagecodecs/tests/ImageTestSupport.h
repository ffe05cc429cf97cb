#pragma once
#include "framework/files/KRFile.h"
#include "imagecodecs/ImageCodec.h"
#include "platform/tests/TempFolder.h"

#include <png.h>

#include <cstdint>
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
