/*
 * Checks the pixel format conversions at two levels. The row packers, expanders and the 4444
 * ditherer are first tested alone against fixed values; then StoreImageRows and ReadBufferRect are
 * run on real buffers, partly with those row functions supplying the expected result. A wrong row
 * function therefore shows up in the fixed-value tests, while the buffer tests show whether the
 * right conversion was picked for the buffer's format, the palette's alpha and the dither state.
 */
#include "buffers2d/TovBuffer.h"
#include "framework/com/KRAutoRef.h"
#include "imagecodecs/ImagePixelConvert.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Asks the created object for its cITovBuffer interface and sizes it with the bit depth that
// belongs to the format. Init is checked with EXPECT because gtest's ASSERT macros return void and
// cannot be used in a function that returns a value.
cKRAutoRef<cITovBuffer> NewBuffer(int32_t width, int32_t height, uint32_t format) {
    cKRAutoRef<cITovBuffer> buffer;
    cIKRUnknown* object = cTovBuffer::Create();
    object->QueryInterface(cITovBuffer::kIID, buffer.ReceiveVoid());
    EXPECT_TRUE(buffer->Init(width, height, format, cTovBufferFormat::GetBitsPerPixel(format)));
    return buffer;
}

// The value initialisation matters: palette count and alpha bits start at 0, so a test has to set
// them before a palette or its alpha counts.
ImageInfo InfoOf(int32_t width, int32_t height, uint32_t rowDepth) {
    ImageInfo info{};
    info.width = width;
    info.height = height;
    info.rowDepth = rowDepth;
    return info;
}

}  // namespace

TEST(PixelConvert, PackersAndExpanders) {
    struct Pack {
        void (*fn)(uint32_t, const uint32_t*, uint16_t*);
        uint32_t in;
        uint16_t out;
    };
    // The plain 1555 packer sets the top bit even for input 0, while the alpha variant takes it
    // from the source: alpha 0x80 sets it, 0x7F does not. For 4444, 0x12345678 becomes 0x1357, the
    // high hex digit of each byte.
    const Pack packs[] = {
        {&Pack8888To565, 0xFF00FF00, 0x07E0},       {&Pack8888To1555, 0x00000000, 0x8000},
        {&Pack8888To1555Alpha, 0x80FFFFFF, 0xFFFF}, {&Pack8888To1555Alpha, 0x7FFFFFFF, 0x7FFF},
        {&Pack8888To4444, 0x12345678, 0x1357},
    };
    for (const Pack& p : packs) {
        uint16_t out = 0;
        p.fn(1, &p.in, &out);
        EXPECT_EQ(out, p.out) << std::hex << p.in;
    }
    struct Expand {
        void (*fn)(uint32_t, const uint16_t*, uint32_t*);
        uint16_t in;
        uint32_t out;
    };
    // 0x8410 pins the arithmetic: red 16 of 31 is 16 * 255 / 31 = 131.6, cut to 0x83, and green 32
    // of 63 is 129.5, cut to 0x81. Widening by repeating bits would give 0x84 for red. A 4-bit
    // value is its digit doubled, so 0xA becomes 0xAA.
    const Expand expands[] = {
        {&Expand565To8888, 0xFFFF, 0xFFFFFFFF},       {&Expand565To8888, 0x8410, 0xFF838183},
        {&Expand1555To8888, 0x0421, 0xFF080808},      {&Expand1555AlphaTo8888, 0x7C00, 0x00FF0000},
        {&Expand1555AlphaTo8888, 0x8000, 0xFF000000}, {&Expand4444To8888, 0x1F0A, 0x11FF00AA},
    };
    for (const Expand& e : expands) {
        uint32_t out = 0;
        e.fn(1, &e.in, &out);
        EXPECT_EQ(out, e.out) << std::hex << e.in;
    }
    EXPECT_EQ(PackRGB565(255, 255, 255), 0xFFFF);
    EXPECT_EQ(PackRGB555(255, 0, 0), 0x7C00);
    // Black still carries a full alpha digit, as the function takes no alpha argument.
    EXPECT_EQ(PackRGB4444(0, 0, 0), 0xF000);
}

TEST(PixelConvert, PaletteRowsIntoEachDepth) {
    ImageInfo info = InfoOf(2, 1, 8);
    info.paletteCount = 2;
    // Entries are blue, green, red and a fourth byte, so entry 0 is red and entry 1 white.
    const uint8_t entries[2][4] = {{0, 0, 255, 0}, {255, 255, 255, 0}};  // alpha 0 in the palette
    std::memcpy(info.palette, entries, sizeof entries);
    const uint8_t rows[2] = {0, 1};
    struct Case {
        uint32_t format;
        uint32_t first;
        uint32_t second;
    };
    // Red fills the top five colour bits: 0xF800 in 5-6-5, and 0x7C00 plus the alpha bit 0x8000
    // makes 0xFC00 in 1555. The 8-bit buffer receives the indices 0 and 1 themselves, not colours.
    const Case cases[] = {
        {kTovFormatX8R8G8B8, 0xFFFF0000, 0xFFFFFFFF},  // opaque although the palette says 0
        {kTovFormatR5G6B5, 0xF800, 0xFFFF},
        {kTovFormatA1R5G5B5, 0xFC00, 0xFFFF},          // stays visible
        {kTovFormatA4R4G4B4, 0xFF00, 0xFFFF},
        {kTovFormat8, 0, 1},
    };
    for (const Case& c : cases) {
        auto buffer = NewBuffer(2, 1, c.format);
        ASSERT_TRUE(buffer->Lock(0x8080));
        EXPECT_TRUE(StoreImageRows(&info, rows, buffer.Get(), nullptr)) << c.format;
        buffer->Unlock(0x8080);
        EXPECT_EQ(buffer->GetPixel(0, 0), c.first) << c.format;
        EXPECT_EQ(buffer->GetPixel(1, 0), c.second) << c.format;
    }
}

// A palette with alpha (alpha bits given) keeps it in a buffer with alpha; a palette whose
// fourth byte is no alpha, or a buffer without alpha, stays opaque.
TEST(PixelConvert, PaletteAlphaReachesBuffersWithAlpha) {
    const uint8_t entries[2][4] = {{0, 0, 255, 0}, {255, 255, 255, 128}};
    const uint8_t rows[2] = {0, 1};
    struct Case {
        uint32_t alphaBits;
        uint32_t format;
        uint32_t first;
        uint32_t second;
    };
    // The first case is the only one where both sides have alpha, so the fourth bytes 0 and 128
    // arrive as 0x00 and 0x80. Taking alpha away from either the palette or the buffer gives 0xFF
    // for both pixels.
    const Case cases[] = {
        {8, kTovFormatA8R8G8B8, 0x00FF0000, 0x80FFFFFF},
        {0, kTovFormatA8R8G8B8, 0xFFFF0000, 0xFFFFFFFF},
        {8, kTovFormatX8R8G8B8, 0xFFFF0000, 0xFFFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "alpha bits " << c.alphaBits << ", format " << c.format);
        ImageInfo info = InfoOf(2, 1, 8);
        info.paletteCount = 2;
        info.alphaBits = c.alphaBits;
        std::memcpy(info.palette, entries, sizeof entries);
        auto buffer = NewBuffer(2, 1, c.format);
        ASSERT_TRUE(buffer->Lock(0x8080));
        EXPECT_TRUE(StoreImageRows(&info, rows, buffer.Get(), nullptr));
        buffer->Unlock(0x8080);
        EXPECT_EQ(buffer->GetPixel(0, 0), c.first);
        EXPECT_EQ(buffer->GetPixel(1, 0), c.second);
    }
}

TEST(PixelConvert, RowsRoundTripThroughBuffers) {
    // One opaque, one half transparent and one all-zero pixel, so lost colour bits and lost alpha
    // both show.
    const uint32_t source[3] = {0xFF102030, 0x80F0E0D0, 0x00000000};
    for (uint32_t format : {kTovFormatR5G6B5, kTovFormatX1R5G5B5, kTovFormatA8R8G8B8}) {
        auto buffer = NewBuffer(3, 1, format);
        ImageInfo info = InfoOf(3, 1, 32);
        ImageDitherState noDither;
        // Switched off so that the stored values depend on the pixel alone and can be compared
        // with the plain packers.
        noDither.enabled = false;
        ASSERT_TRUE(StoreImageRows(&info, reinterpret_cast<const uint8_t*>(source), buffer.Get(), &noDither));
        uint32_t back[3] = {};
        cKRRect rect{0, 0, 3, 1};
        ASSERT_TRUE(ReadBufferRect(buffer.Get(), &rect, &info, reinterpret_cast<uint8_t*>(back)));
        uint16_t packed[3];
        uint32_t expected[3];
        // The narrow formats cannot return the source exactly. The expected row is therefore the
        // source packed and expanded again, which also makes its alpha 0xFF; the 32-bit format
        // must give back every byte.
        if (format == kTovFormatR5G6B5) {
            Pack8888To565(3, source, packed);
            Expand565To8888(3, packed, expected);
        } else if (format == kTovFormatX1R5G5B5) {
            Pack8888To1555(3, source, packed);
            Expand1555To8888(3, packed, expected);
        } else {
            std::memcpy(expected, source, sizeof source);
        }
        EXPECT_EQ(std::memcmp(back, expected, sizeof back), 0) << format;
    }
    // A rectangle outside the buffer is refused.
    auto small = NewBuffer(2, 2, kTovFormatR5G6B5);
    ImageInfo info = InfoOf(2, 2, 32);
    // The origin 1,0 lies inside the 2 x 2 buffer, so a check of the origin alone would let this
    // rectangle through.
    cKRRect rect{1, 0, 3, 2};
    uint32_t rows[4];
    EXPECT_FALSE(ReadBufferRect(small.Get(), &rect, &info, reinterpret_cast<uint8_t*>(rows)));
}

TEST(PixelConvert, DitherGoldenAndNarrowTarget) {
    // Worked by hand: blue 15 starts the row with 7 x 15 in the blue lane.
    const uint8_t rows[8] = {15, 15, 15, 15, 15, 15, 15, 15};
    uint16_t out[2] = {};
    std::vector<uint32_t> errors;
    DitherRowsTo4444(rows, 2, 1, reinterpret_cast<uint8_t*>(out), 4, errors);
    // Alpha, red and green of the first pixel fall to 0, and the error they leave lifts them to 1
    // in the second. Blue begins with a starting error and does the reverse: 1, then 0.
    EXPECT_EQ(out[0], 0x0001);
    EXPECT_EQ(out[1], 0x1110);
    EXPECT_EQ(errors.size(), 8u);

    // One pixel wide: the sideways error lands on the guard words.
    std::vector<uint8_t> tall(4 * 5, 200);
    uint16_t column[5] = {};
    // The vector still holds the two-pixel run's errors, so this call also covers reuse at a
    // smaller width. Only the alpha digit is compared, which must be 0xC for 200 in all five rows.
    DitherRowsTo4444(tall.data(), 1, 5, reinterpret_cast<uint8_t*>(column), 2, errors);
    for (uint16_t p : column) EXPECT_EQ(p & 0xF000, 0xC000);
}

TEST(PixelConvert, StoreDithersOnlyAutomatic4444Targets) {
    std::vector<uint8_t> rows(4 * 4, 0);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 13 + 7);
    ImageInfo info = InfoOf(4, 1, 32);
    auto dithered = NewBuffer(4, 1, kTovFormatA4R4G4B4);
    auto plain = NewBuffer(4, 1, kTovFormatA4R4G4B4);
    ImageDitherState on;
    ImageDitherState fixedFormat;
    // The only difference between the two states: with 4444 named as the default format, the same
    // store packs plainly instead of dithering.
    fixedFormat.defaultFormat = kTovFormatA4R4G4B4;
    ASSERT_TRUE(StoreImageRows(&info, rows.data(), dithered.Get(), &on));
    ASSERT_TRUE(StoreImageRows(&info, rows.data(), plain.Get(), &fixedFormat));
    uint16_t expectDither[4];
    std::vector<uint32_t> errors;
    // Calling the row functions directly gives the expected pixels, so this test checks which path
    // the store takes and leaves the dither arithmetic to the golden test.
    DitherRowsTo4444(rows.data(), 4, 1, reinterpret_cast<uint8_t*>(expectDither), 8, errors);
    uint16_t expectPlain[4];
    Pack8888To4444(4, reinterpret_cast<const uint32_t*>(rows.data()), expectPlain);
    for (int32_t x = 0; x < 4; ++x) {
        EXPECT_EQ(dithered->GetPixel(x, 0), expectDither[x]);
        EXPECT_EQ(plain->GetPixel(x, 0), expectPlain[x]);
    }
}
