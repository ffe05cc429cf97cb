/*
 * Tests the JPEG row of the codec table against independent references: files from cjpeg and
 * Pillow, fixtures made directly with libjpeg, and pictures decoded by outside tools. Reading
 * tests pass bytes through DecodeBytesWithRow or DecodeWithRow and compare info and pixels;
 * writing tests encode a small BGRA or palette picture and read it back. Comparisons are exact
 * where codec and djpeg decode the same file, and allow a few levels where pixels have been
 * through lossy encoding. The shared helpers take the table lock themselves.
 */
#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <jpeglib.h>

namespace {

// A JPEG made directly with libjpeg, for layouts the codec does not write: any component
// count, with or without the JFIF marker, with an APP13 segment of the caller's bytes.
struct JpegFixture {
    uint32_t width = 4;
    uint32_t height = 3;
    int components = 3;
    J_COLOR_SPACE space = JCS_RGB;
    bool jfif = true;
    // Empty means that no APP13 segment is written.
    std::string app13;
};

// Compresses a generated pattern into memory and returns the complete file. The libjpeg calls
// depend on their order: defaults, then overrides, then start, extra markers, scanlines and
// finish.
std::vector<uint8_t> MakeJpeg(const JpegFixture& f) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr error{};
    cinfo.err = jpeg_std_error(&error);
    jpeg_create_compress(&cinfo);
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &memory, &size);
    cinfo.image_width = f.width;
    cinfo.image_height = f.height;
    // Component count and colour space must be set before jpeg_set_defaults, which derives the
    // file's colour space and sampling from them.
    cinfo.input_components = f.components;
    cinfo.in_color_space = f.space;
    jpeg_set_defaults(&cinfo);
    // Set after the defaults, which choose a value for this flag themselves and would overwrite an
    // earlier one.
    cinfo.write_JFIF_header = f.jfif ? TRUE : FALSE;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    if (!f.app13.empty())
        jpeg_write_marker(&cinfo, JPEG_APP0 + 13, reinterpret_cast<const JOCTET*>(f.app13.data()),
                          unsigned(f.app13.size()));
    std::vector<JSAMPLE> row(size_t(f.width) * f.components);
    for (uint32_t y = 0; y < f.height; ++y) {
        // The mask wraps the pattern into one byte: sample 6 of row 1 is 222 + 50 = 272, stored as
        // 16.
        for (size_t i = 0; i < row.size(); ++i) row[i] = JSAMPLE((i * 37 + y * 50) & 255);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // Copied only after the finish, which flushes the last bytes and sets the final pointer and
    // size. The buffer was allocated by libjpeg with malloc, so it is released with free.
    std::vector<uint8_t> out(memory, memory + size);
    std::free(memory);
    return out;
}

// Describes 32-bit rows without stored alpha: formatVariant and alphaBits stay 0 unless a test
// sets them.
ImageInfo RgbaInfo(int32_t width, int32_t height) {
    ImageInfo info{};
    info.recordSize = kImageInfoSize;
    info.width = width;
    info.height = height;
    info.rowDepth = 32;
    info.fileDepth = 32;
    info.redBits = info.greenBits = info.blueBits = 8;
    info.quality = 95;
    info.packed = 1;
    return info;
}

// Smooth colours (JPEG keeps them within a few levels), blue, green, red, alpha.
std::vector<uint8_t> SmoothPixels(int32_t width, int32_t height) {
    // At 16 x 8 no channel wraps: blue runs from 100 to 160 and alpha from 40 to 129. At 64 x 64
    // blue wraps from column 39 (100 + 156 = 256, stored as 0), which doesn't matter to the test
    // that uses that size, as it looks only at file lengths.
    std::vector<uint8_t> p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.insert(p.end(), {uint8_t(100 + 4 * x), uint8_t(60 + 3 * y), uint8_t(200 - 2 * x - y),
                               uint8_t(40 + 5 * x + 2 * y)});
    return p;
}

// Returns the score the JPEG row gives the bytes. Selecting and identifying are separate calls, so
// both happen under one hold of the table lock.
int32_t JpegScore(const std::vector<uint8_t>& bytes) {
    TempFolder dir;
    cKRFile* file = OpenBytes(dir, "s.jpg", bytes);
    cKRAutoLock lock(CodecTableLock());
    SelectCodec(kCodecRowJPEG);
    const int32_t score = CodecIdentify(file);
    file->Release();
    return score;
}

}  // namespace

// Files from cjpeg and Pillow decode to exactly what djpeg, over the same library, gives.
TEST(JpegCodec, ReadsToolFilesAsDjpegDoes) {
    struct Case {
        const char* kind;
        uint32_t rowDepth;
        float resolution;
    };
    const Case cases[] = {
        {"jpeg-cjpeg", 32, 1.0f},
        {"jpeg-cjpeg-grey", 8, 1.0f},
        {"jpeg-cjpeg-progressive", 32, 1.0f},
        {"jpeg-pil", 32, 150.0f},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = dir.HostPath(std::string(c.kind) + ".jpg");
        ASSERT_EQ(RunFixtureScript({"make", c.kind, path}).status, 0) << c.kind;
        const ToolPicture reference = DecodeWithTool("djpeg", path);
        ASSERT_TRUE(reference.ok) << c.kind;
        // The neutral name gives no hint of the format, so the row must be found by content. The
        // same open file is then decoded, which also covers reading after the content search.
        cKRFile* file = OpenBytes(dir, "in.dat", ReadHostFile(path));
        EXPECT_EQ(FindCodecByContent(file), kCodecRowJPEG) << c.kind;
        const CodecDecoded d = DecodeWithRow(kCodecRowJPEG, file);
        file->Release();
        ASSERT_TRUE(d.read) << c.kind;
        EXPECT_EQ(d.info.rowDepth, c.rowDepth) << c.kind;
        // A JPEG file doesn't record its quality, so the same 70 is expected whatever tool made
        // it.
        EXPECT_EQ(d.info.quality, 70u) << c.kind;
        EXPECT_EQ(d.info.resolution, c.resolution) << c.kind;
        // Rgba looks grey rows up in their palette, which makes them comparable with the tool's
        // four-channel output.
        EXPECT_EQ(d.Rgba(), reference.rgba) << c.kind;
        if (c.rowDepth == 8) {
            EXPECT_EQ(d.info.paletteCount, 256u);
            EXPECT_EQ(d.info.palette[77][1], 77);
        }
    }
}

TEST(JpegCodec, FilesWithoutAnApplicationMarkerFirstOpenOnlyByExtension) {
    JpegFixture f;
    f.jfif = false;
    const std::vector<uint8_t> bytes = MakeJpeg(f);
    // After the start marker FF D8 comes FF DB, a quantisation table, where the JFIF header would
    // have put FF E0.
    ASSERT_EQ(bytes[3], 0xDB);
    EXPECT_EQ(JpegScore(bytes), 0);
    EXPECT_EQ(JpegScore(MakeJpeg(JpegFixture{})), 99);
    {
        // The block releases the lock before DecodeBytesWithRow takes it again.
        cKRAutoLock lock(CodecTableLock());
        EXPECT_EQ(FindCodecByExtension("jpg", nullptr), kCodecRowJPEG);
    }
    EXPECT_TRUE(DecodeBytesWithRow(kCodecRowJPEG, bytes).read);
}

// Alpha goes out as a fourth component behind the marker and comes back; other readers
// see a four-component picture.
TEST(JpegCodec, AlphaConventionRoundTrip) {
    ImageInfo info = RgbaInfo(16, 8);
    // Asks for alpha to be stored; the pixels compared below include that channel.
    info.formatVariant = 1;
    info.alphaBits = 8;
    const std::vector<uint8_t> pixels = SmoothPixels(16, 8);
    const std::vector<uint8_t> bytes = EncodeWithRow(kCodecRowJPEG, info, pixels.data(), 64);
    ASSERT_FALSE(bytes.empty());
    const CodecDecoded back = DecodeBytesWithRow(kCodecRowJPEG, bytes);
    ASSERT_TRUE(back.read);
    EXPECT_EQ(back.info.formatVariant, 1u);
    EXPECT_LE(MaxChannelDifference(back.pixels, pixels), 6);
    TempFolder dir;
    WriteHostFile(dir.HostPath("argb.jpg"), bytes);
    EXPECT_EQ(RunFixtureScript({"bands", dir.HostPath("argb.jpg")}).out, "CMYK 4\n");
}

// The marker counts only with four components: on others it would ask for pixels the
// rows do not hold. Pictures of other component counts are refused.
TEST(JpegCodec, MarkerOnOtherComponentCountsAndOddPicturesAreHandledSafely) {
    JpegFixture rgb;
    rgb.app13 = "VORIXARGB and more";
    const CodecDecoded three = DecodeBytesWithRow(kCodecRowJPEG, MakeJpeg(rgb));
    ASSERT_TRUE(three.read);
    EXPECT_EQ(three.info.formatVariant, 0u);
    EXPECT_EQ(three.info.rowDepth, 32u);

    JpegFixture grey = rgb;
    grey.components = 1;
    grey.space = JCS_GRAYSCALE;
    const CodecDecoded one = DecodeBytesWithRow(kCodecRowJPEG, MakeJpeg(grey));
    ASSERT_TRUE(one.read);
    EXPECT_EQ(one.info.rowDepth, 8u);
    EXPECT_EQ(one.info.formatVariant, 0u);

    JpegFixture two = rgb;
    two.components = 2;
    // With an unknown colour space libjpeg stores the two components unconverted.
    two.space = JCS_UNKNOWN;
    const CodecDecoded refused = DecodeBytesWithRow(kCodecRowJPEG, MakeJpeg(two));
    // The open succeeds and the refusal comes from CodecGetInfo, so DecodeWithRow closes the
    // handle without allocating pixels or reading.
    EXPECT_TRUE(refused.opened);
    EXPECT_FALSE(refused.haveInfo);

    // A short APP13 segment is skipped whole.
    JpegFixture shortMarker;
    shortMarker.app13 = "VORIX";
    EXPECT_TRUE(DecodeBytesWithRow(kCodecRowJPEG, MakeJpeg(shortMarker)).read);
}

TEST(JpegCodec, HugeHeadersEmptyAndCutStreams) {
    std::vector<uint8_t> bytes = MakeJpeg(JpegFixture{});
    // The frame header: FF C0, length, precision, then height and width.
    size_t frame = 2;
    // Walks the segments from just behind the two-byte start marker. A segment's length is
    // big-endian and counts itself but not its marker, hence the extra 2: a JFIF header of length
    // 16 moves the position from 2 to 20.
    while (frame + 4 < bytes.size() && !(bytes[frame] == 0xFF && bytes[frame + 1] == 0xC0))
        frame += 2 + ((bytes[frame + 2] << 8) | bytes[frame + 3]);
    ASSERT_LT(frame + 9, bytes.size());
    std::vector<uint8_t> huge = bytes;
    const uint8_t size[4] = {0xFD, 0xE8, 0xFD, 0xE8};  // 65000 x 65000
    std::memcpy(&huge[frame + 5], size, 4);
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowJPEG, huge).haveInfo);

    // Accepts a failure at either step, the open or the info.
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowJPEG, {}).haveInfo);

    JpegFixture big;
    big.width = 64;
    big.height = 64;
    std::vector<uint8_t> whole = MakeJpeg(big);
    // The first two thirds still hold the headers, so the info must be complete. Whether the read
    // succeeds on the missing rows is left open.
    std::vector<uint8_t> cut(whole.begin(), whole.begin() + std::ptrdiff_t(whole.size() * 2 / 3));
    const CodecDecoded d = DecodeBytesWithRow(kCodecRowJPEG, cut);
    EXPECT_TRUE(d.haveInfo);
    EXPECT_EQ(d.info.width, 64);
}

TEST(JpegCodec, GreyPalettesWriteOneComponentOfGreenValues) {
    ImageInfo info = RgbaInfo(8, 8);
    info.rowDepth = 8;
    info.fileDepth = 8;
    info.paletteCount = 256;
    for (int i = 0; i < 256; ++i) {
        // Entry i is the grey level i, so indices and grey values are the same numbers and can be
        // compared directly after the round trip.
        std::memset(info.palette[i], i, 3);
        info.palette[i][3] = 255;
    }
    std::vector<uint8_t> indices(64);
    // Levels 90 to 153, one step per pixel.
    for (size_t i = 0; i < 64; ++i) indices[i] = uint8_t(90 + i);
    const std::vector<uint8_t> bytes = EncodeWithRow(kCodecRowJPEG, info, indices.data(), 8);
    TempFolder dir;
    WriteHostFile(dir.HostPath("g.jpg"), bytes);
    EXPECT_EQ(RunFixtureScript({"bands", dir.HostPath("g.jpg")}).out, "L 1\n");
    const CodecDecoded back = DecodeBytesWithRow(kCodecRowJPEG, bytes);
    ASSERT_TRUE(back.read);
    EXPECT_EQ(back.info.rowDepth, 8u);
    EXPECT_LE(MaxChannelDifference(back.pixels, indices), 4);
}

// Pillow and ImageMagick read what this codec writes, within the loss of quality 95.
TEST(JpegCodec, WrittenFilesReadBackInTheTools) {
    ImageInfo info = RgbaInfo(16, 8);
    info.resolution = 96.0f;
    const std::vector<uint8_t> pixels = SmoothPixels(16, 8);
    TempFolder dir;
    const std::string path = dir.HostPath("w.jpg");
    WriteHostFile(path, EncodeWithRow(kCodecRowJPEG, info, pixels.data(), 64));
    for (const char* tool : {"pil", "magick", "djpeg"}) {
        const ToolPicture back = DecodeWithTool(tool, path);
        ASSERT_TRUE(back.ok) << tool;
        // This info stores no alpha, so the expected pixels get 255 there instead of the source
        // values.
        EXPECT_LE(MaxChannelDifference(back.rgba, BgraToRgba(pixels, false)), 6) << tool;
    }
    const CodecDecoded own = DecodeBytesWithRow(kCodecRowJPEG, ReadHostFile(path));
    ASSERT_TRUE(own.read);
    EXPECT_EQ(own.info.resolution, 96.0f);
    EXPECT_EQ(own.Rgba(), DecodeWithTool("djpeg", path).rgba);
}

TEST(JpegCodec, ShortWritesFail) {
    ImageInfo info = RgbaInfo(64, 64);
    const std::vector<uint8_t> pixels = SmoothPixels(64, 64);
    const size_t full = EncodeWithRow(kCodecRowJPEG, info, pixels.data(), 256).size();
    ASSERT_GT(full, 0u);
    // A budget of exactly the full size must pass and one byte less must fail, so even a loss at
    // the very end of the file has to reach the result of CodecWrite.
    EXPECT_TRUE(WritesIntoShortFile(kCodecRowJPEG, info, pixels.data(), 256, uint32_t(full)));
    EXPECT_FALSE(WritesIntoShortFile(kCodecRowJPEG, info, pixels.data(), 256, uint32_t(full - 1)));
}
