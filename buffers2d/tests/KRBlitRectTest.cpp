/*
 * Tests the conversion of pixel rectangles between formats 4 to 9, with pixman as the independent
 * reference. The exhaustive test runs the same input through both and compares the bits that carry
 * meaning in the target format. Smaller tests fix single values by hand, the refusal of formats
 * without a layout, and the colour key, which is compared under the source's colour mask. Pack and
 * Read move values between 32-bit numbers and packed pixel bytes.
 */
#include "buffers2d/KRBlitRect.h"
#include "buffers2d/TovBufferFormat.h"

#include <gtest/gtest.h>

#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Expects formats 4 to 9; whatever has no case of its own is taken as 9.
pixman_format_code_t PixmanFormat(uint32_t format) {
    switch (format) {
        case 4: return PIXMAN_x1r5g5b5;
        case 5: return PIXMAN_r5g6b5;
        case 6: return PIXMAN_a1r5g5b5;
        case 7: return PIXMAN_a4r4g4b4;
        case 8: return PIXMAN_x8r8g8b8;
        default: return PIXMAN_a8r8g8b8;
    }
}

// Bits pixman and the blit must agree on: all but the ignored bits of formats 4 and 8.
uint32_t ComparedBits(uint32_t format) { return format == 4 ? 0x7fff : format == 8 ? 0xffffff : 0xffffffff; }

// Every 16-bit value, or 65536 seeded 32-bit values, as a 256 x 256 image.
std::vector<uint32_t> SourceValues(uint32_t format) {
    std::vector<uint32_t> values(65536);
    // Seeded with the format code, so a failing value comes back on the next run.
    std::mt19937 random(format);
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = cTovBufferBytesPerPixel(format) == 2 ? i : random();
    return values;
}

std::vector<uint8_t> Pack(const std::vector<uint32_t>& values, uint32_t bytes) {
    std::vector<uint8_t> out(values.size() * bytes);
    // Copies the low bytes of each value, which relies on a little-endian machine.
    for (size_t i = 0; i < values.size(); ++i) std::memcpy(&out[i * bytes], &values[i], bytes);
    return out;
}

uint32_t Read(const std::vector<uint8_t>& pixels, size_t i, uint32_t bytes) {
    // Must start at zero, since a 2-byte pixel fills only the low half.
    uint32_t v = 0;
    std::memcpy(&v, &pixels[i * bytes], bytes);
    return v;
}

TEST(KRBlitRect, EveryPlainCellMatchesPixmanSource) {
    constexpr int kSide = 256;
    for (uint32_t source = 4; source <= 9; ++source) {
        const uint32_t sBytes = cTovBufferBytesPerPixel(source);
        std::vector<uint8_t> input = Pack(SourceValues(source), sBytes);
        // The image uses the memory of input and does not own it, so the vector has to outlive it.
        // Both strides are in bytes and stay multiples of 4 even for 2-byte pixels: 256 x 2 = 512.
        pixman_image_t* from = pixman_image_create_bits(PixmanFormat(source), kSide, kSide,
                                                        reinterpret_cast<uint32_t*>(input.data()), kSide * sBytes);
        for (uint32_t dest = 4; dest <= 9; ++dest) {
            const uint32_t dBytes = cTovBufferBytesPerPixel(dest);
            std::vector<uint8_t> ours(size_t(kSide) * kSide * dBytes), theirs(ours.size());
            pixman_image_t* to = pixman_image_create_bits(PixmanFormat(dest), kSide, kSide,
                                                          reinterpret_cast<uint32_t*>(theirs.data()), kSide * dBytes);
            pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, kSide, kSide);
            // Dropping the image leaves the converted pixels in theirs, which owns them and is
            // read below.
            pixman_image_unref(to);
            ASSERT_TRUE(KRBlitRect(ours.data(), kSide * dBytes, dest, input.data(), kSide * sBytes, source, kSide,
                                   kSide, nullptr));
            int mismatches = 0;
            // Stops after three mismatches, so that one wrong conversion does not print thousands
            // of lines.
            for (size_t i = 0; i < size_t(kSide) * kSide && mismatches < 3; ++i) {
                const uint32_t a = Read(ours, i, dBytes), b = Read(theirs, i, dBytes);
                if ((a & ComparedBits(dest)) != (b & ComparedBits(dest))) {
                    ++mismatches;
                    ADD_FAILURE() << "source format " << source << " value 0x" << std::hex << Read(input, i, sBytes)
                                  << " to format " << std::dec << dest << ": ours 0x" << std::hex << a
                                  << ", pixman 0x" << b;
                }
            }
            // Formats without alpha store their ignored bits set.
            if (dest == 4 || dest == 8) {
                // The ignored bits were masked out of the comparison above, so they are checked
                // here on one pixel. Setting all compared bits must give a full pixel: 0xffff for
                // format 4, 0xffffffff for format 8.
                EXPECT_EQ(Read(ours, 1, dBytes) | ComparedBits(dest), 0xffffffffu >> (32 - 8 * dBytes));
            }
        }
        pixman_image_unref(from);
    }
}

TEST(KRBlitRect, NamedCellsGiveTheirValues) {
    struct Case {
        uint32_t source, sourceValue, dest, destValue;
    } const cases[] = {
        {5, 0xffff, 9, 0xffffffff}, {5, 0x0000, 9, 0xff000000}, {6, 0x7fff, 9, 0x00ffffff},
        {7, 0x0f80, 5, 0xfc40},     {9, 0x80ff8040, 6, 0xfe08}, {6, 0x8000, 7, 0xf000},
        {6, 0x7c00, 7, 0x0f00},     {7, 0x8421, 6, 0xa082},      {4, 0x7fff, 4, 0xffff},
        {9, 0x12345678, 8, 0xff345678}, {8, 0x12345678, 9, 0xff345678}, {7, 0x1234, 9, 0x11223344},
    };
    for (const Case& c : cases) {
        uint8_t in[4] = {}, out[4] = {};
        std::memcpy(in, &c.sourceValue, 4);
        ASSERT_TRUE(KRBlitRect(out, 4, c.dest, in, 4, c.source, 1, 1, nullptr));
        uint32_t result = 0;
        // Reads only the bytes of a target pixel; the rest of result stays zero.
        std::memcpy(&result, out, cTovBufferBytesPerPixel(c.dest));
        EXPECT_EQ(result, c.destValue) << "format " << c.source << " 0x" << std::hex << c.sourceValue << " to format "
                                       << std::dec << c.dest;
    }
}

TEST(KRBlitRect, FormatsWithoutLayoutCopyNothing) {
    uint8_t in[4] = {1, 2, 3, 4}, out[4] = {};
    // Each code is tried as target and as source, because either side alone must be enough to
    // refuse.
    for (uint32_t other : {1u, 2u, 3u, 0u, 10u}) {
        EXPECT_FALSE(KRBlitRect(out, 4, other, in, 4, 5, 1, 1, nullptr)) << other;
        EXPECT_FALSE(KRBlitRect(out, 4, 5, in, 4, other, 1, 1, nullptr)) << other;
    }
    EXPECT_EQ(out[0], 0);
    EXPECT_TRUE(KRBlitRect(out, 4, 5, in, 4, 5, 0, 1, nullptr)) << "an empty rectangle copies nothing";
}

TEST(KRBlitRect, KeyedCellsSkipKeyColoursWhateverTheirAlpha) {
    // Key 0x7c00 in format 6: 0x7c00 and 0xfc00 are both skipped; other pixels convert.
    const uint16_t in[4] = {0x7c00, 0xfc00, 0x7c01, 0x0000};
    for (uint32_t dest = 4; dest <= 9; ++dest) {
        const uint32_t bytes = cTovBufferBytesPerPixel(dest);
        // The 0xab filling makes a skipped pixel recognisable, and plain holds what an unkeyed
        // copy gives for the others.
        std::vector<uint8_t> out(4 * bytes, 0xab), plain(4 * bytes);
        const uint32_t key = 0x7c00;
        // The key is matched before conversion. 0x7c01 differs from it only in the lowest blue
        // bit, which is lost in format 7, yet the pixel is still copied.
        ASSERT_TRUE(KRBlitRect(out.data(), 4 * bytes, dest, in, 8, 6, 4, 1, &key));
        ASSERT_TRUE(KRBlitRect(plain.data(), 4 * bytes, dest, in, 8, 6, 4, 1, nullptr));
        const uint32_t untouched = bytes == 2 ? 0xababu : 0xababababu;
        for (uint32_t i = 0; i < 2; ++i) EXPECT_EQ(Read(out, i, bytes), untouched) << "dest " << dest;
        for (uint32_t i = 2; i < 4; ++i) EXPECT_EQ(Read(out, i, bytes), Read(plain, i, bytes)) << "dest " << dest;
    }
    // The key is compared under the source's colour mask: key 0xff000000 in format 9
    // matches every black pixel, and 4-4-4-4 keys ignore alpha.
    const uint32_t black[2] = {0x00000000, 0x01000000};
    uint32_t out32[2] = {7, 7};
    const uint32_t key9 = 0xff000000;
    ASSERT_TRUE(KRBlitRect(out32, 8, 9, black, 8, 9, 2, 1, &key9));
    EXPECT_EQ(out32[0], 7u);
    EXPECT_EQ(out32[1], 7u);
}

}  // namespace
