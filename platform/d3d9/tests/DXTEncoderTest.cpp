/*
 * Judges the DXT encoder by its error beside libsquish's on one picture and by what small blocks
 * decode to. For the comparison, TestPicture goes through EncodeOurs and, as ToRGBA bytes, through
 * libsquish's own compressor; DecodeWithSquish unpacks both and Rmse scores them against the same
 * original. The block tests use our own decoder and ask for exact or nearly exact texels.
 */
#include "platform/d3d9/DXTEncoder.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr uint32_t kSide = 64;

// A picture with smooth gradients, hard edges, noise and an alpha ramp with holes: the
// kinds of block a texture holds.
std::vector<uint32_t> TestPicture() {
    // The fixed seed and the row-by-row order of the draws give the same picture on each run;
    // moving a draw changes all the pixels after it.
    std::mt19937 random(4);
    std::vector<uint32_t> argb(kSide * kSide);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x) {
            const int noise = int(random() % 24) - 12;
            int r = int(x * 4) + noise, g = int(128 + 100 * std::sin(double(x + y) / 9.0)), b = (x / 16 + y / 16) % 2 ? 220 : 30;
            if (y >= 48) r = g = b = int(random() % 256);  // pure noise rows
            uint32_t a = y * 4;
            // Holes are 8 x 8 squares and alpha reaches 128 at row 32, both on block borders. No
            // block here mixes opaque and transparent texels as DXT1 sees them; a later test
            // covers that mix.
            if ((x / 8 + y / 8) % 5 == 0) a = 0;
            // Noise takes red out of range at both ends: -12 at x = 0 and up to 252 + 11 = 263 at
            // x = 63.
            auto clamp = [](int v) { return uint32_t(std::clamp(v, 0, 255)); };
            argb[y * kSide + x] = a << 24 | clamp(r) << 16 | clamp(g) << 8 | clamp(b);
        }
    return argb;
}

std::vector<uint8_t> ToRGBA(const std::vector<uint32_t>& argb) {
    std::vector<uint8_t> rgba(argb.size() * 4);
    for (size_t i = 0; i < argb.size(); ++i) {
        rgba[4 * i] = uint8_t(argb[i] >> 16), rgba[4 * i + 1] = uint8_t(argb[i] >> 8);
        rgba[4 * i + 2] = uint8_t(argb[i]), rgba[4 * i + 3] = uint8_t(argb[i] >> 24);
    }
    return rgba;
}

// Root-mean-square error over the channels that count: colour of opaque texels for
// DXT1 (with transparency agreement counted in alpha), all four channels otherwise.
double Rmse(const std::vector<uint8_t>& original, const std::vector<uint8_t>& decoded, bool dxt1) {
    double sum = 0;
    const size_t pixels = original.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        const bool opaque = original[4 * i + 3] >= 128;
        for (int c = 0; c < 4; ++c) {
            double d = double(original[4 * i + c]) - double(decoded[4 * i + c]);
            // Agreement on which side of 128 the alpha falls costs nothing and disagreement costs
            // 255. Colour under a transparent original is skipped, since DXT1 cannot keep it.
            if (dxt1 && c == 3) d = opaque == (decoded[4 * i + 3] >= 128) ? 0 : 255;
            else if (dxt1 && !opaque) d = 0;
            sum += d * d;
        }
    }
    // Skipped channels still count in the divisor; it is the same for both encoders, so their
    // ratio is unaffected.
    return std::sqrt(sum / double(pixels * 4));
}

std::vector<uint8_t> EncodeOurs(D3DFORMAT format, const std::vector<uint32_t>& argb) {
    // The count of blocks is exact only while kSide is a multiple of 4.
    const uint32_t blockBytes = KRD3DDXTBlockBytes(format), blocks = kSide / 4;
    std::vector<uint8_t> encoded(size_t(blocks) * blocks * blockBytes);
    for (uint32_t by = 0; by < blocks; ++by)
        for (uint32_t bx = 0; bx < blocks; ++bx) {
            uint32_t texels[kKRD3DBlockTexels];
            for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t)
                texels[t] = argb[(by * 4 + t / 4) * kSide + bx * 4 + t % 4];
            // Blocks are stored row by row: in DXT1, block (1, 1) starts at (1 * 16 + 1) * 8 =
            // 136.
            KRD3DEncodeDXTBlock(format, texels, &encoded[(size_t(by) * blocks + bx) * blockBytes]);
        }
    return encoded;
}

// Decoded with libsquish, so the error is not measured by our own decoder.
std::vector<uint8_t> DecodeWithSquish(const std::vector<uint8_t>& encoded, int flags) {
    std::vector<uint8_t> rgba(size_t(kSide) * kSide * 4);
    squish::DecompressImage(rgba.data(), kSide, kSide, encoded.data(), flags);
    return rgba;
}

struct sEncodeCase {
    D3DFORMAT format;
    int squishFormat;
};

TEST(DXTEncoderTest, ErrorIsWithinATenthOfLibsquish) {
    const sEncodeCase cases[] = {{D3DFMT_DXT1, squish::kDxt1}, {D3DFMT_DXT3, squish::kDxt3}, {D3DFMT_DXT5, squish::kDxt5}};
    const std::vector<uint32_t> picture = TestPicture();
    const std::vector<uint8_t> rgba = ToRGBA(picture);
    for (const sEncodeCase& c : cases) {
        const bool dxt1 = c.format == D3DFMT_DXT1;
        const int flags = c.squishFormat;
        std::vector<uint8_t> theirs(size_t(squish::GetStorageRequirements(kSide, kSide, flags)));
        squish::CompressImage(rgba.data(), kSide, kSide, theirs.data(), flags);
        const double reference = Rmse(rgba, DecodeWithSquish(theirs, flags), dxt1);
        const double ours = Rmse(rgba, DecodeWithSquish(EncodeOurs(c.format, picture), flags), dxt1);
        // Only a larger error fails; beating libsquish by any margin passes.
        EXPECT_LE(ours, reference * 1.1) << "format " << c.format << ": ours " << ours << ", libsquish " << reference;
    }
}

TEST(DXTEncoderTest, BlocksOfTwoRepresentableColoursRoundTripExactly) {
    // Colours whose channels 5-6-5 widening reproduces, alpha values an alpha form holds.
    const uint32_t a = 0xFFFF0000u, b = 0xFF0000FFu;
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        uint32_t texels[kKRD3DBlockTexels];
        // 7 leaves 1 when divided by 3, so b falls on texels 0, 3, 6 and so on, and every row of
        // the block holds both colours.
        for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) texels[t] = (t * 7) % 3 ? a : b;
        uint8_t block[16];
        KRD3DEncodeDXTBlock(format, texels, block);
        uint32_t decoded[kKRD3DBlockTexels];
        KRD3DDecodeDXTBlock(format, block, decoded);
        for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) ASSERT_EQ(decoded[t], texels[t]) << format << " " << t;
    }
}

TEST(DXTEncoderTest, TransparentDXT1TexelsDecodeTransparentAndOpaqueOnesStayOpaque) {
    uint32_t texels[kKRD3DBlockTexels];
    // The transparent texels are white, so the grey check below would notice their colour leaking
    // into the opaque ones.
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) texels[t] = t % 2 ? 0x10FFFFFFu : 0xFF808080u;
    uint8_t block[8];
    KRD3DEncodeDXTBlock(D3DFMT_DXT1, texels, block);
    uint32_t decoded[kKRD3DBlockTexels];
    KRD3DDecodeDXTBlock(D3DFMT_DXT1, block, decoded);
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
        if (t % 2) {
            EXPECT_EQ(decoded[t], 0u) << t;
        } else {
            EXPECT_EQ(decoded[t] >> 24, 0xFFu) << t;
            // 0x80 has no exact 5-bit form: the nearest value, 16, widens to 132, which is the 4
            // allowed here.
            for (int shift = 0; shift < 24; shift += 8) EXPECT_NEAR(int(decoded[t] >> shift & 0xFF), 0x80, 4) << t;
        }
    }
}

TEST(DXTEncoderTest, DXT5KeepsExactZeroAndFullAlphaBesideMidValues) {
    uint32_t texels[kKRD3DBlockTexels];
    // Mixes between 255 and 0 (219, 182, 146, 109, 73, 36) miss both 100 and 110. Keeping all four
    // values exact takes the form with fixed 0 and 255, for example with 100 and 110 as its ends.
    const uint32_t alphas[4] = {0, 255, 100, 110};
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) texels[t] = alphas[t % 4] << 24 | 0x404040u;
    uint8_t block[16];
    KRD3DEncodeDXTBlock(D3DFMT_DXT5, texels, block);
    uint32_t decoded[kKRD3DBlockTexels];
    KRD3DDecodeDXTBlock(D3DFMT_DXT5, block, decoded);
    for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) EXPECT_EQ(decoded[t] >> 24, alphas[t % 4]) << t;
}

}  // namespace
