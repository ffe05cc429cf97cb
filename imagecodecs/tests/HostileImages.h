#pragma once
// Small files whose headers declare pictures their bytes cannot hold (next to files that
// just hold theirs), for every decode path: plain and run-length BMP, plain and run-length
// Targa, baseline, progressive and arithmetic-coded JPEG. Every loader must refuse the
// first kind before it sizes anything by the header.
#include "framework/files/KRByteOrder.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace hostile {

struct Case {
    std::string name;
    std::vector<uint8_t> bytes;
    bool holdsItsPicture;  // the bytes can yield the declared picture
};

// A BMP with a 40-byte header, a 16-entry grey table for 8-bit pixels, then the data.
inline std::vector<uint8_t> Bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                                const std::vector<uint8_t>& data) {
    const uint32_t table = bits == 8 ? 16 * 4 : 0;
    std::vector<uint8_t> b(14 + 40 + table, 0);
    b[0] = 'B';
    b[1] = 'M';
    KRWriteLE32(b.data() + 10, uint32_t(b.size()));
    KRWriteLE32(b.data() + 14, 40);
    KRWriteLE32(b.data() + 18, uint32_t(width));
    KRWriteLE32(b.data() + 22, uint32_t(height));
    b[26] = 1;
    b[28] = uint8_t(bits);
    KRWriteLE32(b.data() + 30, compression);
    KRWriteLE32(b.data() + 46, table / 4);
    for (uint32_t i = 0; i < table / 4; ++i) b[54 + i * 4] = b[55 + i * 4] = b[56 + i * 4] = uint8_t(i * 16);
    b.insert(b.end(), data.begin(), data.end());
    KRWriteLE32(b.data() + 2, uint32_t(b.size()));
    return b;
}

// A true-colour Targa (type 2, or 10 run-length coded) of 24- or 32-bit values.
inline std::vector<uint8_t> Targa(uint16_t width, uint16_t height, uint8_t depth, bool runLength,
                                  const std::vector<uint8_t>& data) {
    std::vector<uint8_t> b(18, 0);
    b[2] = runLength ? 10 : 2;
    b[12] = uint8_t(width);
    b[13] = uint8_t(width >> 8);
    b[14] = uint8_t(height);
    b[15] = uint8_t(height >> 8);
    b[16] = depth;
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// Run packets of 128 pixels (the longest) of one 32-bit value.
inline std::vector<uint8_t> TargaRuns(size_t packets) {
    std::vector<uint8_t> data;
    for (size_t i = 0; i < packets; ++i) data.insert(data.end(), {0xFF, 10, 20, 30, 255});
    return data;
}

enum class eJpegKind { Baseline, Progressive, Arithmetic, ManyScans };

// A flat grey (or flat colour) picture written by libjpeg itself.
inline std::vector<uint8_t> Jpeg(uint32_t width, uint32_t height, int components, eJpegKind kind) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &memory, &size);
    cinfo.image_width = width;
    cinfo.image_height = height;
    cinfo.input_components = components;
    cinfo.in_color_space = components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    std::vector<jpeg_scan_info> scans;
    if (kind == eJpegKind::Progressive) jpeg_simple_progression(&cinfo);
    if (kind == eJpegKind::Arithmetic) cinfo.arith_code = TRUE;
    if (kind == eJpegKind::ManyScans && components == 1) {
        // The DC scan, then every AC coefficient alone, first its high bits and then its
        // low bit: 127 scans, each legal.
        scans.push_back({1, {0}, 0, 0, 0, 0});
        for (int k = 1; k <= 63; ++k) scans.push_back({1, {0}, k, k, 0, 1});
        for (int k = 1; k <= 63; ++k) scans.push_back({1, {0}, k, k, 1, 0});
        cinfo.scan_info = scans.data();
        cinfo.num_scans = int(scans.size());
    }
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(size_t(width) * components);
    for (size_t i = 0; i < row.size(); ++i) row[i] = JSAMPLE(components == 1 ? 128 : 40 + 60 * (i % 3));
    for (uint32_t y = 0; y < height; ++y) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> out(memory, memory + size);
    std::free(memory);
    return out;
}

// The JPEG with the frame header's height and width replaced.
inline std::vector<uint8_t> JpegDeclaring(std::vector<uint8_t> bytes, uint16_t width, uint16_t height) {
    size_t at = 2;
    while (at + 9 < bytes.size() && !(bytes[at] == 0xFF && (bytes[at + 1] == 0xC0 || bytes[at + 1] == 0xC2)))
        at += 2 + ((size_t(bytes[at + 2]) << 8) | bytes[at + 3]);
    if (at + 9 >= bytes.size()) return {};
    bytes[at + 5] = uint8_t(height >> 8);
    bytes[at + 6] = uint8_t(height);
    bytes[at + 7] = uint8_t(width >> 8);
    bytes[at + 8] = uint8_t(width);
    return bytes;
}

// The cases: the findings' shapes (a 54-byte BMP of 83,886,082 x 2 pixels, a run-length
// BMP of 5,963,799 x 17, a 499-byte-class progressive JPEG of 8,215 x 4,352, an 18-byte
// run-length Targa), each edge one byte either side, and real files the bounds leave alone.
inline std::vector<Case> Cases() {
    const std::vector<uint8_t> endOfBitmap = {0, 1};
    std::vector<Case> cases = {
        {"bmp-24-no-pixels", Bmp(83886082, 2, 24, 0, {}), false},
        {"bmp-24-one-byte-short", Bmp(4, 4, 24, 0, std::vector<uint8_t>(47, 9)), false},
        {"bmp-24-whole", Bmp(4, 4, 24, 0, std::vector<uint8_t>(48, 9)), true},
        {"bmp-rle8-huge", Bmp(5963799, 17, 8, 1, endOfBitmap), false},
        {"bmp-rle8-beyond-runs", Bmp(1024, 1024, 8, 1, std::vector<uint8_t>(7700, 0)), false},
        {"bmp-rle8-small-sparse", Bmp(256, 256, 8, 1, endOfBitmap), true},
        {"tga-rle-header-only", Targa(21316, 9216, 32, true, {}), false},
        {"tga-raw-one-byte-short", Targa(4, 4, 24, false, std::vector<uint8_t>(47, 9)), false},
        {"tga-raw-whole", Targa(4, 4, 24, false, std::vector<uint8_t>(48, 9)), true},
        {"tga-rle-one-packet-short", Targa(257, 1, 32, true, TargaRuns(2)), false},
        {"tga-rle-runs", Targa(256, 1, 32, true, TargaRuns(2)), true},
        {"jpeg-baseline-huge", JpegDeclaring(Jpeg(16, 16, 3, eJpegKind::Baseline), 8215, 4352), false},
        {"jpeg-progressive-huge", JpegDeclaring(Jpeg(16, 16, 3, eJpegKind::Progressive), 8215, 4352), false},
        {"jpeg-arithmetic", Jpeg(16, 16, 3, eJpegKind::Arithmetic), false},
        {"jpeg-127-scans", Jpeg(8, 8, 1, eJpegKind::ManyScans), false},
        {"jpeg-flat-baseline", Jpeg(1024, 1024, 3, eJpegKind::Baseline), true},
        {"jpeg-flat-progressive", Jpeg(1024, 1024, 3, eJpegKind::Progressive), true},
        {"jpeg-flat-grey-progressive", Jpeg(1024, 1024, 1, eJpegKind::Progressive), true},
    };
    return cases;
}

}  // namespace hostile
