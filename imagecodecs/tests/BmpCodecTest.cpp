/*
 * Tests the BMP codec in both directions, reaching it through its codec row. For reading, Bmp and
 * Bmp8 put files together byte by byte, or a fixture script makes them, and the decoded
 * description and pixels are compared with worked values or with another tool's reading. For
 * writing, RgbaInfo and SamplePixels supply a description and pixels, and the encoded bytes are
 * checked at fixed header offsets or read back. Pixel rows in memory run top first, as blue,
 * green, red, alpha or as one palette index a byte, while the files built here store the bottom
 * row first unless the height is negative.
 */
#include "framework/files/KRByteOrder.h"
#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Overwrites four bytes in place and never grows the vector, so at + 4 must not pass its end.
void PutLE32(std::vector<uint8_t>& b, size_t at, uint32_t v) { KRWriteLE32(b.data() + at, v); }

// A file with a header of the given size (fields of the 40-byte header filled), masks
// after it when given, then the data.
std::vector<uint8_t> Bmp(uint32_t headerSize, int32_t width, int32_t height, uint16_t bits, uint32_t compression,
                         const std::vector<uint8_t>& data, const std::vector<uint32_t>& masksAfter = {},
                         uint32_t colours = 0) {
    // At least 40 header bytes are allocated even for a shorter header, so the fixed offsets up to
    // 46 below stay inside the buffer; the surplus is cut out afterwards.
    std::vector<uint8_t> b(14 + std::max(headerSize, 40u) + masksAfter.size() * 4);
    b[0] = 'B';
    b[1] = 'M';
    PutLE32(b, 14, headerSize);
    // A negative width or height keeps its two's complement bits, so -2 is stored as 0xFFFFFFFE.
    PutLE32(b, 18, uint32_t(width));
    PutLE32(b, 22, uint32_t(height));
    b[26] = 1;
    b[28] = uint8_t(bits);
    PutLE32(b, 30, compression);
    PutLE32(b, 46, colours);
    for (size_t i = 0; i < masksAfter.size(); ++i) PutLE32(b, 14 + std::max(headerSize, 40u) + i * 4, masksAfter[i]);
    // Drops the part of the 40-byte header that a shorter one does not have: a size of 20 removes
    // bytes 34 to 53 and leaves 34 bytes.
    if (headerSize < 40) b.erase(b.begin() + 14 + headerSize, b.begin() + 54);
    // The data offset must be taken after the cut and before the data is appended, when the size
    // is exactly that of headers and masks. The file size at offset 2 has to wait until the data
    // is in.
    PutLE32(b, 10, uint32_t(b.size()));
    b.insert(b.end(), data.begin(), data.end());
    PutLE32(b, 2, uint32_t(b.size()));
    return b;
}

// An 8-bit file of a given width and height, palette entry i = (i, 2i, 3i), with data.
std::vector<uint8_t> Bmp8(int32_t width, int32_t height, uint32_t compression, const std::vector<uint8_t>& data) {
    // Entries are stored blue, green, red, zero, so entry 5 is the bytes 15, 10, 5, 0. Only 16
    // entries exist, which is why 16 is passed as the colour count.
    std::vector<uint8_t> table;
    for (int i = 0; i < 16; ++i) table.insert(table.end(), {uint8_t(3 * i), uint8_t(2 * i), uint8_t(i), 0});
    std::vector<uint8_t> all = table;
    all.insert(all.end(), data.begin(), data.end());
    std::vector<uint8_t> b = Bmp(40, width, height, 8, compression, all, {}, 16);
    // Bmp took the palette for the start of the data and set the offset to 54. The indices begin
    // after 16 entries of 4 bytes, at 118.
    PutLE32(b, 10, 14 + 40 + 64);
    return b;
}

// Fields not set here stay zero, among them the palette count and the packed flag; palette tests
// set those and lower both depths.
ImageInfo RgbaInfo(int32_t width, int32_t height, uint32_t alphaBits, uint32_t variant) {
    ImageInfo info{};
    info.recordSize = kImageInfoSize;
    info.width = width;
    info.height = height;
    info.rowDepth = 32;
    info.fileDepth = 32;
    info.alphaBits = alphaBits;
    info.redBits = info.greenBits = info.blueBits = 8;
    info.formatVariant = variant;
    return info;
}

// Rows are packed with no padding, so the stride is width * 4. At the sizes used here, up to 5 by
// 3, no channel wraps: the largest first byte is 4 * 40 + 2 = 162 and the smallest alpha is 255 -
// 120 - 2 = 133.
std::vector<uint8_t> SamplePixels(int32_t width, int32_t height, bool alpha) {
    std::vector<uint8_t> p;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            p.insert(p.end(), {uint8_t(x * 40 + y), uint8_t(200 - 9 * y), uint8_t(x * y * 11),
                               uint8_t(alpha ? 255 - 30 * x - y : 255)});
    return p;
}

}  // namespace

// Files made by ImageMagick and Pillow (and the layouts they do not write, put together
// by the fixture script) read as the tools read them. 16-bit channels widen by rounding
// here and by other rules in the tools: they may differ by 2.
TEST(BmpCodec, ReadsToolFilesAsTheToolsDo) {
    // The variant and depth are what the codec must report, while the tool named is the one whose
    // decoding serves as the reference.
    struct Case {
        const char* kind;
        const char* tool;
        uint32_t variant;
        uint32_t fileDepth;
        int tolerance;
    };
    const Case cases[] = {
        {"bmp-core", "magick", 1, 24, 0},      {"bmp-core-palette", "magick", 1, 4, 0},
        {"bmp-40", "magick", 0, 24, 0},        {"bmp-40-4bit", "magick", 0, 4, 0},
        {"bmp-40-1bit", "magick", 0, 1, 0},    {"bmp-pil-8bit", "pil", 0, 8, 0},
        {"bmp-rle8", "magick", 0, 8, 0},       {"bmp-v5-argb", "magick", 2, 32, 0},
        {"bmp-v4-argb", "magick", 2, 32, 0},   {"bmp-top-down", "magick", 0, 24, 0},
        {"bmp-rle4", "magick-lenient", 0, 4, 0}, {"bmp-rle8-jumps", "magick-lenient", 0, 8, 0},
        {"bmp-v5-565", "magick", 2, 16, 2},    {"bmp-40-bitfields", "pil", 3, 16, 2},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = dir.HostPath(std::string(c.kind) + ".bmp");
        // A failed ASSERT leaves the whole test, so later cases do not run; a failed EXPECT lets
        // the loop go on.
        ASSERT_EQ(RunFixtureScript({"make", c.kind, path}).status, 0) << c.kind;
        const ToolPicture reference = DecodeWithTool(c.tool, path);
        ASSERT_TRUE(reference.ok) << c.kind;
        // The bytes are reopened under a name without the bmp extension, so the codec has to be
        // found from the content.
        cKRFile* file = OpenBytes(dir, "in.dat", ReadHostFile(path));
        EXPECT_EQ(FindCodecByContent(file), kCodecRowBMP) << c.kind;
        const CodecDecoded d = DecodeWithRow(kCodecRowBMP, file);
        // Released before the assertion on the read, because a failed ASSERT returns at once and
        // would skip the release.
        file->Release();
        ASSERT_TRUE(d.read) << c.kind;
        EXPECT_EQ(d.info.width, reference.width) << c.kind;
        EXPECT_EQ(d.info.height, reference.height) << c.kind;
        EXPECT_EQ(d.info.formatVariant, c.variant) << c.kind;
        EXPECT_EQ(d.info.fileDepth, c.fileDepth) << c.kind;
        EXPECT_LE(MaxChannelDifference(d.Rgba(), reference.rgba), c.tolerance) << c.kind;
        if (d.info.rowDepth == 8) {
            EXPECT_EQ(d.info.alphaBits, 0u) << c.kind;  // all fourth bytes 0
        }
    }
}

// The pixels are 0x7C00, red at 31 of 31, and 0x83E0, green at 31 with the top bit set. That top
// bit is not alpha: the depth is reported as 15 and both alphas come out as 255.
TEST(BmpCodec, SixteenBitPixelsWithoutMasksReadAsFiveFiveFive) {
    const CodecDecoded d = DecodeBytesWithRow(kCodecRowBMP, Bmp(40, 2, 1, 16, 0, {0x00, 0x7C, 0xE0, 0x83}));
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.info.fileDepth, 15u);
    EXPECT_EQ(d.info.redBits, 5u);
    EXPECT_EQ(d.info.alphaBits, 0u);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255}));
}

// Masks are read for any header of 40 bytes or more with compression 3; a zero mask
// gives a channel of 0, and full 32-bit masks scale without overflow.
TEST(BmpCodec, MasksOfEveryHeaderLengthIncludingZeroAndFullMasks) {
    std::vector<uint8_t> pixel = {0x34, 0x12, 0xCD, 0xAB};  // 0xABCD1234
    // A 52-byte header ends at byte 66, so the masks at 54, 58 and 62 lie inside it, at the same
    // offsets where they would follow a 40-byte header.
    std::vector<uint8_t> v52 = Bmp(52, 1, 1, 32, 3, pixel);
    PutLE32(v52, 54, 0x0000FF00);  // red
    PutLE32(v52, 58, 0);           // green: no bits
    PutLE32(v52, 62, 0xFF000000);  // blue
    const CodecDecoded d = DecodeBytesWithRow(kCodecRowBMP, v52);
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.info.formatVariant, 3u);
    EXPECT_EQ(d.info.greenBits, 0u);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{0xAB, 0, 0x12, 255}));

    // These masks follow the header, in the order red, green, blue. Scaling 0xABCD1234 by 255
    // needs more than 32 bits, which the full red mask brings out.
    const CodecDecoded full =
        DecodeBytesWithRow(kCodecRowBMP, Bmp(40, 1, 1, 32, 3, pixel, {0xFFFFFFFF, 0x0000FFFF, 0}));
    ASSERT_TRUE(full.read);
    EXPECT_EQ(full.info.formatVariant, 3u);
    // 0xABCD1234 of 2^32 - 1 and 0x1234 of 2^16 - 1, rounded to 8 bits.
    EXPECT_EQ(full.pixels, (std::vector<uint8_t>{0, 0x12, 0xAB, 255}));

    // The pixel is 0xF81F: red and blue full, green zero. The two zero bytes after it pad the row
    // to four bytes.
    std::vector<uint8_t> v124 = Bmp(124, 1, 1, 16, 3, {0x1F, 0xF8, 0, 0});
    PutLE32(v124, 54, 0xF800);
    PutLE32(v124, 58, 0x07E0);
    PutLE32(v124, 62, 0x001F);
    const CodecDecoded v5 = DecodeBytesWithRow(kCodecRowBMP, v124);
    ASSERT_TRUE(v5.read);
    EXPECT_EQ(v5.info.greenBits, 6u);
    EXPECT_EQ(v5.pixels, (std::vector<uint8_t>{255, 0, 255, 255}));
}

TEST(BmpCodec, CraftedHeadersAreRefused) {
    // Sixteen data bytes are enough for a 2 by 2 picture at 24 bits (two rows of 6 padded to 8)
    // and at 32 bits, so it is the header and not missing data that has to cause the refusal.
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowBMP, Bmp(20, 2, 2, 24, 0, std::vector<uint8_t>(16))).haveInfo);
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowBMP, Bmp(4, 2, 2, 24, 0, std::vector<uint8_t>(16))).haveInfo);
    // At 195000 bytes a row this picture would take over 12 GB.
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowBMP, Bmp(40, 65000, 65000, 24, 0, {})).haveInfo);
    // INT32_MIN has no positive counterpart in 32 bits, so a top-down height cannot simply be
    // negated.
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowBMP, Bmp(40, 2, INT32_MIN, 24, 0, {})).haveInfo);
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowBMP, Bmp(40, -2, 2, 24, 0, std::vector<uint8_t>(16))).haveInfo);
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowBMP, Bmp(40, 2, 2, 7, 0, std::vector<uint8_t>(16))).haveInfo);
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowBMP, Bmp(40, 2, 2, 32, 1, std::vector<uint8_t>(16))).haveInfo);
    // Cut pixel data is refused with the description, before any rows are sized.
    const CodecDecoded cut = DecodeBytesWithRow(kCodecRowBMP, Bmp(40, 4, 4, 24, 0, {1, 2, 3}));
    // Four rows of 12 bytes need 48, and only 3 are there. Opening still succeeds; the refusal
    // comes when the description is asked for.
    EXPECT_TRUE(cut.opened);
    EXPECT_FALSE(cut.haveInfo);
}

// Runs and absolute runs longer than the row, and jumps past the picture, stay inside.
TEST(BmpCodec, RunLengthDataStaysInsideThePicture) {
    // The absolute run 0, 5 holds five indices and a pad byte. Only 1, 2, 3 fit the row, yet all
    // six bytes must be consumed or the line end after them would be misread.
    const CodecDecoded runs = DecodeBytesWithRow(
        kCodecRowBMP, Bmp8(3, 2, 1, {200, 5, 0, 0, 0, 5, 1, 2, 3, 4, 6, 0, 0, 0, 0, 1}));
    ASSERT_TRUE(runs.read);
    // Bottom row first in the file: the long run fills the last row, the absolute run the first.
    EXPECT_EQ(runs.pixels, (std::vector<uint8_t>{1, 2, 3, 5, 5, 5}));

    // One pixel of 7 is drawn, then 0, 2 moves 250 right and 250 up. The run of 9s after it lands
    // nowhere, the read still succeeds, and pixels never drawn are 0.
    const CodecDecoded jumps =
        DecodeBytesWithRow(kCodecRowBMP, Bmp8(3, 2, 1, {1, 7, 0, 2, 250, 250, 2, 9, 0, 0, 0, 1}));
    ASSERT_TRUE(jumps.read);
    EXPECT_EQ(jumps.pixels, (std::vector<uint8_t>{0, 0, 0, 7, 0, 0}));

    // After one pixel the position is 1; the jump of 2 right and 0 up makes it 3, so the 8 lands
    // in the last column and the two skipped pixels stay 0.
    const CodecDecoded inRow = DecodeBytesWithRow(kCodecRowBMP, Bmp8(4, 1, 1, {1, 7, 0, 2, 2, 0, 1, 8, 0, 1}));
    ASSERT_TRUE(inRow.read);
    EXPECT_EQ(inRow.pixels, (std::vector<uint8_t>{7, 0, 0, 8}));

    // The data ends after the 0 that opens an escape, without its second byte, so the read fails
    // although the bottom row was already complete.
    const CodecDecoded cut = DecodeBytesWithRow(kCodecRowBMP, Bmp8(3, 2, 1, {3, 1, 0}));
    EXPECT_FALSE(cut.read);
}

TEST(BmpCodec, AlphaPicturesWriteVersionFourOrPlainHeaders) {
    const std::vector<uint8_t> pixels = SamplePixels(3, 2, true);
    // Variant 2 asks for the 108-byte header: pixels start at 14 + 108 = 122, compression is 3 and
    // the alpha mask sits at 66. Variant 0 below gives the 40-byte header without masks, yet still
    // 32 bits a pixel.
    ImageInfo v4 = RgbaInfo(3, 2, 8, 2);
    const std::vector<uint8_t> a = EncodeWithRow(kCodecRowBMP, v4, pixels.data(), 12);
    ASSERT_GE(a.size(), 122u);
    EXPECT_EQ(KRReadLE32(&a[10]), 122u);
    EXPECT_EQ(KRReadLE32(&a[14]), 108u);
    EXPECT_EQ(KRReadLE32(&a[30]), 3u);
    EXPECT_EQ(KRReadLE32(&a[66]), 0xFF000000u);
    EXPECT_EQ(a.size(), 122u + 24);

    ImageInfo plain = RgbaInfo(3, 2, 8, 0);
    const std::vector<uint8_t> b = EncodeWithRow(kCodecRowBMP, plain, pixels.data(), 12);
    ASSERT_EQ(b.size(), 54u + 24);
    EXPECT_EQ(KRReadLE32(&b[10]), 54u);
    EXPECT_EQ(KRReadLE32(&b[30]), 0u);
    EXPECT_EQ(b[28], 32);
    // Bottom row first, blue, green, red, alpha.
    EXPECT_EQ(std::vector<uint8_t>(b.begin() + 54, b.begin() + 58), std::vector<uint8_t>(&pixels[12], &pixels[16]));
}

TEST(BmpCodec, PackedPaletteRowsRunLengthCodedAndEndedByLineEnds) {
    ImageInfo info = RgbaInfo(9, 2, 0, 0);
    info.rowDepth = 8;
    info.fileDepth = 8;
    info.paletteCount = 4;
    info.packed = 1;
    for (int i = 0; i < 4; ++i) info.palette[i][1] = uint8_t(60 * i);
    const std::vector<uint8_t> indices = {1, 1, 1, 1, 1, 2, 3, 2, 3, 0, 1, 2, 3, 3, 3, 3, 3, 3};
    const std::vector<uint8_t> bytes = EncodeWithRow(kCodecRowBMP, info, indices.data(), 9);
    ASSERT_GT(bytes.size(), 54u + 16);
    EXPECT_EQ(KRReadLE32(&bytes[30]), 1u);
    // Four palette entries of 4 bytes follow the 54 header bytes, so the coded rows start at 70.
    const std::vector<uint8_t> data(bytes.begin() + 54 + 16, bytes.end());
    // Last row: an absolute run of 4 then a run of 5; first row: a run of 5 then absolute 4;
    // then the end of the bitmap.
    EXPECT_EQ(data, (std::vector<uint8_t>{0, 4, 0, 1, 2, 3, 5, 3, 0, 0, 5, 1, 0, 4, 2, 3, 2, 3, 0, 0, 0, 1}));
    // The image size field counts the coded bytes with their line ends and end marker, 22 here,
    // but not the palette.
    EXPECT_EQ(KRReadLE32(&bytes[34]), data.size());
    const CodecDecoded back = DecodeBytesWithRow(kCodecRowBMP, bytes);
    ASSERT_TRUE(back.read);
    EXPECT_EQ(back.pixels, indices);
}

// What this codec writes, Pillow and ImageMagick read back as the pixels written.
TEST(BmpCodec, WrittenFilesReadBackInTheTools) {
    struct Case {
        const char* name;
        uint32_t variant;
        uint32_t alphaBits;
        uint32_t rgbBits;
        int tolerance;  // 16-bit pixels keep 5 or 6 bits of each channel
    };
    const Case cases[] = {
        {"rgb", 0, 0, 8, 0}, {"argb-v4", 2, 8, 8, 0}, {"rgb-v4", 2, 0, 8, 0},
        {"565", 4, 0, 5, 5}, {"555-v4", 2, 0, 5, 5},
    };
    for (const Case& c : cases) {
        ImageInfo info = RgbaInfo(5, 3, c.alphaBits, c.variant);
        info.redBits = info.blueBits = c.rgbBits;
        // Variant 4 takes six green bits; the others use the same count for all three colours. A
        // five-bit channel has steps of about 8, so the nearest level is at most about 4 away,
        // within the tolerance of 5.
        info.greenBits = c.variant == 4 ? 6 : c.rgbBits;
        // Without alpha bits the samples must be opaque, since the file cannot carry their alpha
        // and it reads back as 255.
        const std::vector<uint8_t> pixels = SamplePixels(5, 3, c.alphaBits != 0);
        TempFolder dir;
        const std::string path = dir.HostPath("w.bmp");
        WriteHostFile(path, EncodeWithRow(kCodecRowBMP, info, pixels.data(), 20));
        for (const char* tool : {"pil", "magick"}) {
            const ToolPicture back = DecodeWithTool(tool, path);
            ASSERT_TRUE(back.ok) << c.name << " " << tool;
            EXPECT_LE(MaxChannelDifference(back.rgba, BgraToRgba(pixels)), c.tolerance) << c.name << " " << tool;
        }
        const CodecDecoded own = DecodeBytesWithRow(kCodecRowBMP, ReadHostFile(path));
        ASSERT_TRUE(own.read) << c.name;
        EXPECT_LE(MaxChannelDifference(own.pixels, pixels), c.tolerance) << c.name;
    }

    // Palette pictures: 4-bit plain and 8-bit run-length.
    for (uint32_t packed : {0u, 1u}) {
        ImageInfo info = RgbaInfo(7, 3, 0, 0);
        info.rowDepth = 8;
        // Rows in memory hold one index a byte at either file depth, hence the stride of 7 for
        // both; five colours fit in 4 bits.
        info.fileDepth = packed ? 8 : 4;
        info.paletteCount = 5;
        info.packed = packed;
        std::vector<uint8_t> indices, expected;
        for (int i = 0; i < 5; ++i) {
            const uint8_t e[4] = {uint8_t(50 * i), uint8_t(255 - 40 * i), uint8_t(i * i * 9), 255};
            std::memcpy(info.palette[i], e, 4);
        }
        for (int i = 0; i < 21; ++i) {
            // The first nine indices are equal, a run that fills row one and goes on into row two.
            // After that neighbours always differ (3, 0, 2, 4, 1, ...), so the packed file needs
            // more than long runs.
            const uint8_t index = uint8_t(i < 9 ? 2 : (i * 7) % 5);
            indices.push_back(index);
            const uint8_t* e = info.palette[index];
            // Palette entries are blue, green, red, while the tools return red first, so the bytes
            // are swapped here.
            expected.insert(expected.end(), {e[2], e[1], e[0], 255});
        }
        TempFolder dir;
        const std::string path = dir.HostPath("p.bmp");
        WriteHostFile(path, EncodeWithRow(kCodecRowBMP, info, indices.data(), 7));
        for (const char* tool : {"pil", "magick"}) {
            const ToolPicture back = DecodeWithTool(tool, path);
            ASSERT_TRUE(back.ok) << packed << " " << tool;
            EXPECT_EQ(back.rgba, expected) << packed << " " << tool;
        }
    }
}

TEST(BmpCodec, ShortWritesFail) {
    ImageInfo info = RgbaInfo(3, 2, 0, 0);
    const std::vector<uint8_t> pixels = SamplePixels(3, 2, false);
    // 54 header bytes and two rows of 12 bytes (9 of pixels and 3 of padding).
    EXPECT_TRUE(WritesIntoShortFile(kCodecRowBMP, info, pixels.data(), 12, 54 + 24));
    // The missing byte is the last row's final padding byte, so even a failed padding write must
    // be reported. A limit of 30 already fails inside the headers.
    EXPECT_FALSE(WritesIntoShortFile(kCodecRowBMP, info, pixels.data(), 12, 54 + 23));
    EXPECT_FALSE(WritesIntoShortFile(kCodecRowBMP, info, pixels.data(), 12, 30));
}
