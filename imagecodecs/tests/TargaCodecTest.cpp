/*
 * Checks the Targa codec with headers and packets built by hand, with files made by outside tools,
 * and with files the codec writes itself. Hand-built bytes are scored or decoded with the Targa
 * row named outright, so content detection plays no part there. Encoding tests fill an image
 * description, pass pixels with a row pitch in bytes, then check the output bytes or give the file
 * to Pillow and ImageMagick. Colour rows hold blue, green, red, alpha while the tools return red
 * first, so comparisons with them must convert the order.
 */
#include "imagecodecs/ImageCodec.h"
#include "imagecodecs/tests/ImageTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An 18-byte header followed by the given bytes.
std::vector<uint8_t> Targa(uint8_t mapType, uint8_t type, uint16_t first, uint16_t mapLength, uint8_t entrySize,
                           uint16_t width, uint16_t height, uint8_t depth, uint8_t descriptor,
                           const std::vector<uint8_t>& rest = {}) {
    // The leading zero is the length of the ID field, so the given bytes start right after the
    // header. 16-bit values go low byte first: a width of 5000 (0x1388) is stored as 0x88, 0x13.
    std::vector<uint8_t> b = {0,
                              mapType,
                              type,
                              uint8_t(first),
                              uint8_t(first >> 8),
                              uint8_t(mapLength),
                              uint8_t(mapLength >> 8),
                              entrySize,
                              0,
                              0,
                              0,
                              0,
                              uint8_t(width),
                              uint8_t(width >> 8),
                              uint8_t(height),
                              uint8_t(height >> 8),
                              depth,
                              descriptor};
    b.resize(b.size() + rest.size());
    std::copy(rest.begin(), rest.end(), b.end() - std::ptrdiff_t(rest.size()));
    return b;
}

int32_t Score(const std::vector<uint8_t>& bytes) {
    TempFolder dir;
    cKRFile* file = OpenBytes(dir, "s.tga", bytes);
    // CodecIdentify is not told a row, so the selection made just before it decides which codec
    // answers. The lock spans both calls to keep another user of the table from changing the
    // selection in between.
    cKRAutoLock lock(CodecTableLock());
    SelectCodec(kCodecRowTarga);
    const int32_t score = CodecIdentify(file);
    file->Release();
    return score;
}

// Fields not set here stay zero, so the picture is unpacked and has no palette until a test
// changes that. Rows are 32 bits wide even when alphaBits is 0.
ImageInfo RgbaInfo(int32_t width, int32_t height, uint32_t alphaBits) {
    ImageInfo info{};
    info.recordSize = kImageInfoSize;
    info.width = width;
    info.height = height;
    info.rowDepth = 32;
    info.fileDepth = 32;
    info.alphaBits = alphaBits;
    info.redBits = info.greenBits = info.blueBits = 8;
    return info;
}

// A 6 x 4 picture with runs and distinct colours, blue, green, red, alpha in memory.
std::vector<uint8_t> SamplePixels(bool alpha) {
    std::vector<uint8_t> p;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x) {
            // Columns 0 to 2 are equal within a row and can form a run; columns 3 to 5 differ.
            // With alpha, pixel (4, 1) is 160, 29, 61, 121. Rows differ too, so a flipped picture
            // cannot pass.
            const bool run = x < 3;
            p.insert(p.end(), {uint8_t(run ? 10 * y : 40 * x), uint8_t(run ? 200 : 7 * x + y), uint8_t(60 + y),
                               uint8_t(alpha ? (run ? 255 : 30 * x + y) : 255)});
        }
    return p;
}

}  // namespace

// Files made by ImageMagick and Pillow read as the tools read them, whatever their row
// order and coding; content detection picks the Targa row for each.
TEST(TargaCodec, ReadsToolFilesAsTheToolsDo) {
    // The expected rowDepth shows that palette and grey files keep 8-bit rows, while RGB files
    // without alpha still come out as 32-bit rows.
    struct Case {
        const char* kind;
        uint32_t rowDepth;
        uint32_t packed;
    };
    const Case cases[] = {
        {"tga-rgba-rle", 32, 1},      {"tga-rgb-plain", 32, 0},   {"tga-rgba-top-down", 32, 0},
        {"tga-rgba-rle-top-down", 32, 1}, {"tga-palette-rle", 8, 1}, {"tga-grey", 8, 0},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        const std::string path = dir.HostPath(std::string(c.kind) + ".tga");
        ASSERT_EQ(RunFixtureScript({"make", c.kind, path}).status, 0) << c.kind;
        const ToolPicture reference = DecodeWithTool("magick", path);
        ASSERT_TRUE(reference.ok) << c.kind;
        // The .dat name gives no hint of the format, so the bytes alone must lead the search to
        // the Targa row.
        cKRFile* file = OpenBytes(dir, "in.dat", ReadHostFile(path));
        EXPECT_EQ(FindCodecByContent(file), kCodecRowTarga) << c.kind;
        const CodecDecoded d = DecodeWithRow(kCodecRowTarga, file);
        file->Release();
        ASSERT_TRUE(d.read) << c.kind;
        EXPECT_EQ(d.info.width, reference.width) << c.kind;
        EXPECT_EQ(d.info.rowDepth, c.rowDepth) << c.kind;
        EXPECT_EQ(d.info.packed, c.packed) << c.kind;
        EXPECT_EQ(d.Rgba(), reference.rgba) << c.kind;
    }
}

// Only headers are given, without pixel data, so the score has to come from the header fields. The
// cases change one field at a time from a header that scores 100; a width of 5000 only lowers the
// score, the other changes bring it to 0.
TEST(TargaCodec, IdentifyScores) {
    EXPECT_EQ(Score(Targa(0, 2, 0, 0, 0, 10, 10, 24, 0)), 100);
    EXPECT_EQ(Score(Targa(2, 2, 0, 0, 0, 10, 10, 24, 0)), 0);   // colour-map type 2
    EXPECT_EQ(Score(Targa(0, 4, 0, 0, 0, 10, 10, 24, 0)), 0);   // image type 4
    EXPECT_EQ(Score(Targa(0, 2, 0, 0, 0, 10, 10, 12, 0)), 0);   // depth 12
    EXPECT_EQ(Score(Targa(0, 2, 0, 0, 0, 5000, 10, 24, 0)), 60);
    EXPECT_EQ(Score({0, 0, 2}), 0);  // no whole header
}

TEST(TargaCodec, SixteenBitPixelsWithOneAttributeBitReadOpaque) {
    // 0x7C00 red with the attribute bit clear, 0x83E0 green with it set.
    const CodecDecoded d =
        DecodeBytesWithRow(kCodecRowTarga, Targa(0, 2, 0, 0, 0, 2, 1, 16, 0x21, {0x00, 0x7C, 0xE0, 0x83}));
    // Stored low byte first, 0x00, 0x7C is 0x7C00, whose five red bits, 31, widen to 255. The
    // attribute bit is not taken as alpha here, so both pixels get 255 and the depth is reported
    // as 15.
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.info.alphaBits, 0u);
    EXPECT_EQ(d.info.fileDepth, 15u);
    EXPECT_EQ(d.info.redBits, 5u);
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{0, 0, 255, 255, 0, 255, 0, 255}));
}

TEST(TargaCodec, SixteenBitColourMapWithAnAttributeBitGivesTransparentEntries) {
    const CodecDecoded d = DecodeBytesWithRow(
        kCodecRowTarga, Targa(1, 1, 2, 2, 16, 2, 1, 8, 0x01, {0x1F, 0x00, 0x1F, 0x80, 3, 2}));
    // The entries are 0x001F and 0x801F, both full blue; the top bit alone makes alpha 0 or 255.
    // The map starts at index 2, so they land in palette slots 2 and 3, and the pixels keep those
    // indices unshifted.
    ASSERT_TRUE(d.read);
    EXPECT_EQ(d.info.firstPaletteIndex, 2u);
    EXPECT_EQ(d.info.paletteCount, 2u);
    EXPECT_EQ(d.info.alphaBits, 0u);
    EXPECT_EQ(std::vector<uint8_t>(d.info.palette[2], d.info.palette[2] + 4), (std::vector<uint8_t>{255, 0, 0, 0}));
    EXPECT_EQ(std::vector<uint8_t>(d.info.palette[3], d.info.palette[3] + 4),
              (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(d.pixels, (std::vector<uint8_t>{3, 2}));
}

// Outside data that would reach past the palette or the row buffer, or size buffers
// without limit, is refused or kept inside.
TEST(TargaCodec, CraftedHeadersAndPacketsStayInside) {
    // One run packet of 6 pixels over two rows of 3: the rest carries into the next row.
    const CodecDecoded across =
        DecodeBytesWithRow(kCodecRowTarga, Targa(0, 11, 0, 0, 0, 3, 2, 8, 0x20, {0x85, 9, 0x00, 4}));
    // 0x85 has the run bit set and a count of 5 + 1 = 6, which fills the picture. The packet after
    // it is left over and must not add pixels. Descriptor 0x20 means top row first, so file order
    // is also memory order.
    ASSERT_TRUE(across.read);
    EXPECT_EQ(across.pixels, (std::vector<uint8_t>{9, 9, 9, 9, 9, 9}));

    // A literal packet of 4 over rows of 3 carries its fourth value into the next row.
    const CodecDecoded literal =
        DecodeBytesWithRow(kCodecRowTarga, Targa(0, 11, 0, 0, 0, 3, 2, 8, 0x20, {0x03, 1, 2, 3, 4, 0x81, 5}));
    // 0x03 announces 3 + 1 literal values: 1, 2, 3 fill the first row and 4 opens the second. 0x81
    // then repeats 5 twice to complete it.
    ASSERT_TRUE(literal.read);
    EXPECT_EQ(literal.pixels, (std::vector<uint8_t>{1, 2, 3, 4, 5, 5}));

    std::vector<uint8_t> bigMap(300 * 3, 0x55);
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowTarga, Targa(1, 1, 0, 300, 24, 2, 2, 8, 0, bigMap)).haveInfo);
    // With 8-bit indices a map may not reach past 256 entries: 200 + 100 = 300 is refused, 156 +
    // 100 = 256 just fits. Both calls carry the same 900 bytes, where 300 + 4 are needed, so only
    // the range decides.
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowTarga, Targa(1, 1, 200, 100, 24, 2, 2, 8, 0, bigMap)).haveInfo);
    EXPECT_TRUE(DecodeBytesWithRow(kCodecRowTarga, Targa(1, 1, 156, 100, 24, 2, 2, 8, 0, bigMap)).haveInfo);

    // Chosen by extension, headers that no content test would accept.
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowTarga, Targa(0, 2, 0, 0, 0, 2, 2, 12, 0, std::vector<uint8_t>(64))).haveInfo);
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowTarga, Targa(0, 2, 0, 0, 0, 0, 2, 24, 0, std::vector<uint8_t>(64))).haveInfo);
    // At 4 bytes a pixel this needs 16,900,000,000 bytes. Cut to 32 bits that would be
    // 4,015,098,112, so the size has to be judged in a wider type or by a limit on the sides.
    EXPECT_FALSE(DecodeBytesWithRow(kCodecRowTarga, Targa(0, 2, 0, 0, 0, 65000, 65000, 32, 0)).haveInfo);

    // Cut data is refused with the description, before any rows are sized.
    const CodecDecoded cut = DecodeBytesWithRow(kCodecRowTarga, Targa(0, 2, 0, 0, 0, 4, 4, 24, 0, {1, 2, 3}));
    // The picture needs 4 * 4 * 3 = 48 bytes and gets 3. Opening still succeeds; the refusal comes
    // when the description is asked for.
    EXPECT_TRUE(cut.opened);
    EXPECT_FALSE(cut.haveInfo);
}

TEST(TargaCodec, GreyPaletteWritesGreyWithoutColourMap) {
    ImageInfo info = RgbaInfo(3, 1, 0);
    info.rowDepth = 8;
    info.fileDepth = 8;
    info.paletteCount = 256;
    // Entry i holds i in blue, green and red, so the indices already are the grey values and no
    // map is needed. A 24-bit map would add 768 bytes to the 18 + 3 expected below. Image type 3
    // is plain grey, 11 its run-length form.
    for (int i = 0; i < 256; ++i) {
        std::memset(info.palette[i], i, 3);
        info.palette[i][3] = 255;
    }
    const std::vector<uint8_t> indices = {0, 128, 255};
    const std::vector<uint8_t> plain = EncodeWithRow(kCodecRowTarga, info, indices.data(), 3);
    ASSERT_EQ(plain.size(), 18u + 3u);
    EXPECT_EQ(plain[1], 0);
    EXPECT_EQ(plain[2], 3);
    info.packed = 1;
    const std::vector<uint8_t> packed = EncodeWithRow(kCodecRowTarga, info, indices.data(), 3);
    ASSERT_GE(packed.size(), 18u);
    EXPECT_EQ(packed[2], 11);
    const CodecDecoded back = DecodeBytesWithRow(kCodecRowTarga, packed);
    ASSERT_TRUE(back.read);
    EXPECT_EQ(back.pixels, indices);
    TempFolder dir;
    WriteHostFile(dir.HostPath("g.tga"), packed);
    for (const char* tool : {"pil", "magick"})
        EXPECT_EQ(DecodeWithTool(tool, dir.HostPath("g.tga")).rgba,
                  (std::vector<uint8_t>{0, 0, 0, 255, 128, 128, 128, 255, 255, 255, 255, 255}))
            << tool;
}

TEST(TargaCodec, PackedAlphaPicturesUseRunPacketsForPairs) {
    ImageInfo info = RgbaInfo(5, 1, 8);
    info.packed = 1;
    // Two equal pixels, then three different ones.
    const std::vector<uint8_t> pixels = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const std::vector<uint8_t> bytes = EncodeWithRow(kCodecRowTarga, info, pixels.data(), 20);
    // After the header come a run count, the one repeated pixel, a literal count and three pixels.
    // Counts are stored less one and the high bit marks a run, so the second count stands at 18 +
    // 1 + 4 = 23.
    ASSERT_EQ(bytes.size(), 18u + 1 + 4 + 1 + 12);
    EXPECT_EQ(bytes[2], 10);
    EXPECT_EQ(bytes[16], 32);
    EXPECT_EQ(bytes[17], 8);
    EXPECT_EQ(bytes[18], 0x81);  // a run of 2
    EXPECT_EQ(bytes[23], 0x02);  // three literal values
}

// What this codec writes, Pillow and ImageMagick read back as the pixels written.
TEST(TargaCodec, WrittenFilesReadBackInTheTools) {
    struct Case {
        const char* name;
        bool alpha;
        uint32_t packed;
        uint32_t rgbBits;  // 5 asks for 16-bit values
    };
    const Case cases[] = {
        {"rgba-rle", true, 1, 8}, {"rgba-plain", true, 0, 8}, {"rgb-rle", false, 1, 8}, {"rgb-plain", false, 0, 8},
    };
    for (const Case& c : cases) {
        ImageInfo info = RgbaInfo(6, 4, c.alpha ? 8 : 0);
        info.packed = c.packed;
        const std::vector<uint8_t> pixels = SamplePixels(c.alpha);
        TempFolder dir;
        const std::string path = dir.HostPath("w.tga");
        WriteHostFile(path, EncodeWithRow(kCodecRowTarga, info, pixels.data(), 24));
        for (const char* tool : {"pil", "magick"}) {
            const ToolPicture back = DecodeWithTool(tool, path);
            ASSERT_TRUE(back.ok) << c.name << " " << tool;
            EXPECT_EQ(back.rgba, BgraToRgba(pixels)) << c.name << " " << tool;
        }
        // An error shared by writer and reader would cancel out here, so this check adds to the
        // tools' verdict and cannot replace it.
        const CodecDecoded own = DecodeBytesWithRow(kCodecRowTarga, ReadHostFile(path));
        ASSERT_TRUE(own.read) << c.name;
        EXPECT_EQ(own.pixels, pixels) << c.name;
    }

    // A colour-mapped picture with a 24-bit map.
    ImageInfo mapped = RgbaInfo(4, 2, 0);
    mapped.rowDepth = 8;
    mapped.fileDepth = 8;
    mapped.paletteCount = 3;
    // Entries are blue, green, red, alpha, so index 2 must come back from the tools as 30, 20, 10,
    // 255. None of them is grey, so the colours can only survive through a written map.
    const uint8_t entries[3][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {10, 20, 30, 255}};
    std::memcpy(mapped.palette, entries, sizeof entries);
    mapped.packed = 1;
    const std::vector<uint8_t> indices = {0, 0, 0, 1, 2, 2, 1, 0};
    TempFolder dir;
    const std::string path = dir.HostPath("m.tga");
    WriteHostFile(path, EncodeWithRow(kCodecRowTarga, mapped, indices.data(), 4));
    std::vector<uint8_t> expected;
    for (uint8_t i : indices) expected.insert(expected.end(), {entries[i][2], entries[i][1], entries[i][0], 255});
    for (const char* tool : {"pil", "magick"}) {
        const ToolPicture back = DecodeWithTool(tool, path);
        ASSERT_TRUE(back.ok) << tool;
        EXPECT_EQ(back.rgba, expected) << tool;
    }
}

TEST(TargaCodec, SixteenBitOutputKeepsTheTopFiveBits) {
    ImageInfo info = RgbaInfo(2, 1, 1);
    // Five colour bits and one alpha bit ask for 16-bit file values, though the rows passed in
    // stay 32 bits wide. The low three bits are cut, not rounded: blue 0xFF gives 31, green 0x08
    // gives 1, red 0x80 gives 16 and red 0x07 gives 0.
    info.redBits = info.greenBits = info.blueBits = 5;
    const std::vector<uint8_t> pixels = {0xFF, 0x08, 0x80, 0xFF, 0x00, 0xF8, 0x07, 0x00};
    const std::vector<uint8_t> bytes = EncodeWithRow(kCodecRowTarga, info, pixels.data(), 8);
    ASSERT_EQ(bytes.size(), 18u + 4);
    EXPECT_EQ(bytes[16], 16);
    EXPECT_EQ(bytes[17], 1);
    // 1 10000 00001 11111 and 0 00000 11111 00000
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.end()), (std::vector<uint8_t>{0x3F, 0xC0, 0xE0, 0x03}));
}

TEST(TargaCodec, ShortWritesFail) {
    ImageInfo info = RgbaInfo(6, 4, 8);
    const std::vector<uint8_t> pixels = SamplePixels(true);
    // Unpacked pixels take 6 * 4 * 4 = 96 bytes. Room for exactly header and pixels must be
    // enough, so nothing may follow them; one byte less must be reported as failure, and 10 bytes
    // cannot even hold the header.
    EXPECT_TRUE(WritesIntoShortFile(kCodecRowTarga, info, pixels.data(), 24, 18 + 96));
    EXPECT_FALSE(WritesIntoShortFile(kCodecRowTarga, info, pixels.data(), 24, 18 + 95));
    EXPECT_FALSE(WritesIntoShortFile(kCodecRowTarga, info, pixels.data(), 24, 10));
}
