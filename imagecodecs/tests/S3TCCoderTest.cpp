#include "imagecodecs/codecs/S3TCColourRefine.h"
#include "imagecodecs/codecs/S3TCEncoder.h"
#include "imagecodecs/codecs/S3TCImage.h"
#include "imagecodecs/tests/ImageTestSupport.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstring>
#include <random>

namespace {

constexpr uint32_t kPx = 4;  // bytes per pixel

// A picture of gradients, hard edges and noise with an alpha ramp; blue, green, red, alpha.
std::vector<uint8_t> S3TCTestPicture(int32_t width, int32_t height, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> out(size_t(width) * size_t(height) * kPx);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &out[(size_t(y) * size_t(width) + size_t(x)) * kPx];
            const int noise = int(random() % 24) - 12;
            p[0] = uint8_t(((x / 8 + y / 8) % 2) ? 210 : 30);
            p[1] = uint8_t(std::clamp(int(128 + 100 * std::sin(double(x + 2 * y) / 9.0)) + noise, 0, 255));
            p[2] = uint8_t(std::clamp(x * 255 / std::max(1, width - 1) + noise, 0, 255));
            p[3] = uint8_t((x * 37 + y * 11) % 256);
        }
    return out;
}

std::vector<uint8_t> S3TCEncodeToVector(const std::vector<uint8_t>& pixels, int32_t width, int32_t height,
                                        uint32_t alphaBits, S3TCEncoderKind kind) {
    std::vector<uint8_t> out(size_t(S3TCEncodedBytes(width, height, alphaBits)));
    out.resize(S3TCEncodeImage(pixels.data(), width, height, width * int32_t(kPx), alphaBits, kind, out.data(),
                               out.size()));
    return out;
}

std::vector<uint8_t> S3TCDecodeToVector(const std::vector<uint8_t>& wrapped, int32_t width, int32_t height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * kPx, 0xCD);
    EXPECT_TRUE(S3TCDecodeWrapped(wrapped.data(), wrapped.size(), width, height, pixels.data(), width * int32_t(kPx)));
    return pixels;
}

// One 8-byte colour block as the decoder sees it.
std::vector<uint8_t> S3TCDecodeOneColourBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
    const uint8_t block[8] = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8),
                              uint8_t(indices), uint8_t(indices >> 8), uint8_t(indices >> 16), uint8_t(indices >> 24)};
    std::vector<uint8_t> pixels(kS3TCBlockPixels * kPx);
    S3TCDecodeColourBlock(block, S3TCColourForm{}, pixels.data());
    return pixels;
}

double S3TCColourRmse(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        if (i % kPx != 3) sum += std::pow(double(a[i]) - double(b[i]), 2);
    return std::sqrt(sum / double(a.size() / kPx * 3));
}

}  // namespace

TEST(S3TCCoder, ColourBlockWeightsAndModes) {
    // c0 > c1: colours 2 and 3 at 5/8 and 3/8; 0xFFFF and 0 at index 2 give 159, not 170.
    EXPECT_EQ(S3TCDecodeOneColourBlock(0xFFFF, 0x0000, 0xAAAAAAAA)[0], 159);
    EXPECT_EQ(S3TCDecodeOneColourBlock(0xFFFF, 0x0000, 0xFFFFFFFF)[2], 95);
    // c0 == c1 is the three-colour mode: colour 2 is c0, colour 3 transparent black.
    const std::vector<uint8_t> same = S3TCDecodeOneColourBlock(0xF800, 0xF800, 0x0000000E);
    EXPECT_EQ(std::vector<uint8_t>(same.begin(), same.begin() + 8), (std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 0, 0}));
}

TEST(S3TCCoder, AlphaTablesAndPremultipliedClamp) {
    struct sCase {
        uint8_t a0, a1;
        uint8_t expected[8];
    };
    const sCase cases[] = {
        {10, 200, {10, 200, 48, 86, 124, 162, 0, 255}},           // six values: a1 >= a0
        {200, 10, {200, 10, 173, 146, 119, 91, 64, 37}},          // eight values
        {7, 7, {7, 7, 7, 7, 7, 7, 0, 255}},                       // equal: six values
    };
    for (const sCase& c : cases) {
        uint8_t values[8];
        S3TCAlphaPalette(c.a0, c.a1, values);
        EXPECT_EQ(std::vector<uint8_t>(values, values + 8), std::vector<uint8_t>(c.expected, c.expected + 8))
            << int(c.a0) << "," << int(c.a1);
    }
    uint8_t pixels[kS3TCBlockPixels * kPx] = {};
    pixels[2] = 64, pixels[3] = 128;   // red 64 at alpha 128 -> 128
    pixels[6] = 200, pixels[7] = 150;  // red 200 at alpha 150 -> 340, clamped to 255, never wrapped
    S3TCUnpremultiply(pixels);
    EXPECT_EQ(pixels[2], 128);
    EXPECT_EQ(pixels[6], 255);
}

TEST(S3TCCoder, SixBySixStoresFourBlocksAndCopiesOnlyTheVisiblePixels) {
    const std::vector<uint8_t> picture = S3TCTestPicture(6, 6, 1);
    const std::vector<uint8_t> wrapped = S3TCEncodeToVector(picture, 6, 6, 0, S3TCEncoderKind::kFull);
    ASSERT_EQ(wrapped.size(), kS3TCWrapperBytes + 4 * kS3TCColourBlockBytes);
    const int32_t pitch = 8 * int32_t(kPx);
    std::vector<uint8_t> pixels(size_t(pitch) * 7, 0xCD);
    ASSERT_TRUE(S3TCDecodeWrapped(wrapped.data(), wrapped.size(), 6, 6, pixels.data(), pitch));
    for (int32_t y = 0; y < 7; ++y)
        for (int32_t x = 0; x < 8; ++x)
            if (x >= 6 || y >= 6) {
                ASSERT_EQ(pixels[size_t(y * pitch + x * 4)], 0xCD) << x << "," << y;
            }
    // The payload must hold every block: one byte short is refused.
    EXPECT_FALSE(S3TCDecodeWrapped(wrapped.data(), wrapped.size() - 1, 6, 6, pixels.data(), pitch));
}

TEST(S3TCCoder, SuperTilesWithBigEndianEndpointsAndReversedPixels) {
    // 16 x 16 as kind 0x28: 16 blocks, block n a solid colour with end points n+1 and 0
    // (big-endian) and index 0 everywhere; block 0 also puts index 1 at the last byte slot.
    std::vector<uint8_t> wrapped = {kS3TCKindSuperTiled, kS3TCWrapperMark, 0, 0, 0, 0, 0, 16};
    for (uint16_t n = 0; n < 16; ++n) {
        const uint16_t c0 = uint16_t((n + 1) << 11);
        wrapped.insert(wrapped.end(), {uint8_t(c0 >> 8), uint8_t(c0), 0, 0, uint8_t(n == 0 ? 0x01 : 0), 0, 0, 0});
    }
    const std::vector<uint8_t> pixels = S3TCDecodeToVector(wrapped, 16, 16);
    for (uint32_t by = 0; by < 4; ++by)
        for (uint32_t bx = 0; bx < 4; ++bx) {
            const uint32_t n = ((by / 2) * 2 + bx / 2) * 4 + (by % 2) * 2 + bx % 2;
            const uint8_t red = pixels[((by * 4) * 16 + bx * 4 + 1) * kPx + 2];
            EXPECT_EQ(red, ((n + 1) * 255 + 16) / 31) << bx << "," << by;
        }
    EXPECT_EQ(pixels[0 * kPx + 2], (1 * 255 + 16) / 31);
    EXPECT_EQ(pixels[3 * kPx + 2], 0);  // the low bits of the first index byte name the fourth pixel
}

TEST(S3TCCoder, EqualEndpointsBecomeThreeColourWithIndexZero) {
    struct sCase {
        uint8_t b, g, r;
        uint16_t c0, c1;
    };
    // Colours a 5-6-5 end point holds exactly; white wraps to 0 and is swapped back.
    const sCase cases[] = {{0, 0, 255, 0xF800, 0xF801}, {255, 255, 255, 0x0000, 0xFFFF}};
    for (const sCase& c : cases) {
        uint8_t pixels[kS3TCBlockPixels * kPx];
        for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) pixels[p * 4] = c.b, pixels[p * 4 + 1] = c.g, pixels[p * 4 + 2] = c.r, pixels[p * 4 + 3] = 255;
        uint8_t block[8];
        S3TCEncodeColourFull(pixels, false, block);
        EXPECT_EQ(block[0] | block[1] << 8, c.c0);
        EXPECT_EQ(block[2] | block[3] << 8, c.c1);
        const uint8_t index = c.c0 == 0 ? 0x55 : 0x00;
        EXPECT_EQ(std::vector<uint8_t>(block + 4, block + 8), std::vector<uint8_t>(4, index));
        uint8_t decoded[kS3TCBlockPixels * kPx];
        S3TCDecodeColourBlock(block, S3TCColourForm{}, decoded);
        EXPECT_EQ(std::memcmp(decoded, pixels, sizeof decoded), 0);
    }
}

TEST(S3TCCoder, TransparencyAndAlphaBlocks) {
    uint8_t pixels[kS3TCBlockPixels * kPx];
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p)
        pixels[p * 4] = uint8_t(p * 16), pixels[p * 4 + 1] = 80, pixels[p * 4 + 2] = 40, pixels[p * 4 + 3] = uint8_t(p * 17);
    for (S3TCEncoderKind kind : {S3TCEncoderKind::kFull, S3TCEncoderKind::kFast}) {
        uint8_t block[8];
        (kind == S3TCEncoderKind::kFull ? S3TCEncodeColourFull : S3TCEncodeColourFast)(pixels, true, block);
        EXPECT_LE(block[0] | block[1] << 8, block[2] | block[3] << 8);  // three-colour mode
        // Alpha 0..51 are cut by both; 68 takes part.
        EXPECT_EQ(block[4], 0xFF);
        EXPECT_NE(block[5] & 3, 3);
    }
    uint8_t dxt3[8];
    S3TCEncodeAlphaDXT3(pixels, dxt3);
    EXPECT_EQ(dxt3[0], 0x10);                                   // 0 and 17 -> 0 and 1
    EXPECT_EQ(dxt3[7], uint8_t((15 * 255 + 128) / 255) << 4 | (15 * 238 + 128) / 255);
}

TEST(S3TCCoder, WrapperFormsKeepTheirFlags) {
    uint8_t header[kS3TCWrapperBytes];
    S3TCWriteWrapper(header, S3TCVariant::kDXT3, 100, 50, 5200, kS3TCFlagDXT3);
    S3TCFinishWrapper(header, 100, 50);
    EXPECT_EQ(std::vector<uint8_t>(header, header + 8),
              (std::vector<uint8_t>{0x1A, 0xFB, 0x00, 0x27, 0x10, 0x01, 0x00, 100}));
    // 2048 x 2048: the long form; the recorded size goes into bytes 2-5 and the flags stay.
    S3TCWriteWrapper(header, S3TCVariant::kDXT5, 2048, 2048, 4u << 20, 0x30);
    S3TCFinishWrapper(header, 2048, 2048);
    EXPECT_EQ(std::vector<uint8_t>(header, header + 8),
              (std::vector<uint8_t>{0x9C, 0xFB, 0x00, 0x80, 0x00, 0x00, 0x30, 0x00}));
    S3TCWrapper parsed;
    ASSERT_TRUE(S3TCReadWrapper(header, sizeof header, &parsed));
    EXPECT_TRUE(parsed.longForm);
    EXPECT_EQ(parsed.flags, 0x30);
    EXPECT_EQ(parsed.layout.variant, S3TCVariant::kDXT5);
}

TEST(S3TCCoder, EncodersWriteTheBlocksTheirCodeNames) {
    struct sCase {
        uint32_t alphaBits;
        uint8_t kind;
        size_t blockBytes;
    };
    const sCase cases[] = {{0, 0x18, 8}, {1, 0x18, 8}, {2, 0x1C, 16}, {3, 0x1C, 16}, {4, 0x1A, 16}, {8, 0x1A, 16}};
    const std::vector<uint8_t> picture = S3TCTestPicture(8, 8, 2);
    for (const sCase& c : cases)
        for (S3TCEncoderKind kind : {S3TCEncoderKind::kFull, S3TCEncoderKind::kFast}) {
            const std::vector<uint8_t> wrapped = S3TCEncodeToVector(picture, 8, 8, c.alphaBits, kind);
            ASSERT_EQ(wrapped.size(), kS3TCWrapperBytes + 4 * c.blockBytes) << c.alphaBits;
            EXPECT_EQ(wrapped[0], c.kind) << c.alphaBits;
            EXPECT_EQ(wrapped[5], c.kind == 0x1A ? 1 : 0);
        }
}

// The model beside the tests, written apart from the decoder, reads both encoders' output
// in every variant and odd sizes exactly as the decoder does.
TEST(S3TCCoder, IndependentModelDecodesBothEncodersIdentically) {
    TempFolder dir;
    const std::string model = std::string(KR_SOURCE_DIR) + "/imagecodecs/tests/s3tc_model.py";
    const std::vector<uint8_t> picture = S3TCTestPicture(13, 9, 3);
    for (uint32_t alphaBits : {0u, 1u, 3u, 8u})
        for (S3TCEncoderKind kind : {S3TCEncoderKind::kFull, S3TCEncoderKind::kFast}) {
            std::vector<uint8_t> wrapped = S3TCEncodeToVector(picture, 13, 9, alphaBits, kind);
            if (alphaBits == 3) wrapped[5] |= kS3TCFlagPremultiplied;
            WriteHostFile(dir.HostPath("w.bin"), wrapped);
            const ProgramRun run = RunProgram({"/usr/bin/python3", model, dir.HostPath("w.bin"), "13", "9"});
            ASSERT_EQ(run.status, 0);
            std::vector<uint8_t> expected;
            for (size_t i = 0; i + 1 < run.out.size() && run.out[i] != '\n'; i += 2)
                expected.push_back(uint8_t(std::stoul(run.out.substr(i, 2), nullptr, 16)));
            EXPECT_EQ(S3TCDecodeToVector(wrapped, 13, 9), expected) << alphaBits << " " << int(kind);
        }
}

// Against libsquish: its standard decoder agrees on end point pixels within 1 (it widens
// by repeating bits, this coder by rounding: 5-bit 3 is 24 there, 25 here) and within 11 on
// the inner colours (2/3 against 5/8); the full encoder's error, both decoded here, is within 10% of libsquish's
// cluster fit.
TEST(S3TCCoder, AgreesWithLibsquish) {
    constexpr int32_t kSide = 64;
    std::vector<uint8_t> picture = S3TCTestPicture(kSide, kSide, 4);
    for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    const std::vector<uint8_t> ours = S3TCEncodeToVector(picture, kSide, kSide, 0, S3TCEncoderKind::kFull);
    std::vector<uint8_t> rgba = BgraToRgba(picture);
    std::vector<uint8_t> standard(rgba.size());
    squish::DecompressImage(standard.data(), kSide, kSide, ours.data() + kS3TCWrapperBytes, squish::kDxt1);
    const std::vector<uint8_t> decoded = S3TCDecodeToVector(ours, kSide, kSide);
    const std::vector<uint8_t> decodedRgba = BgraToRgba(decoded);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            const uint8_t* block = ours.data() + kS3TCWrapperBytes + size_t((y / 4) * (kSide / 4) + x / 4) * 8;
            const uint32_t index = (block[4 + y % 4] >> (2 * (x % 4))) & 3;
            const size_t at = size_t(y * kSide + x) * 4;
            for (int c = 0; c < 3; ++c) {
                const int d = std::abs(int(standard[at + size_t(c)]) - int(decodedRgba[at + size_t(c)]));
                ASSERT_LE(d, index < 2 ? 1 : 11) << x << "," << y << " index " << index;
            }
        }
    std::vector<uint8_t> theirs(kS3TCWrapperBytes + size_t(kSide / 4) * (kSide / 4) * 8);
    std::memcpy(theirs.data(), ours.data(), kS3TCWrapperBytes);
    squish::CompressImage(rgba.data(), kSide, kSide, theirs.data() + kS3TCWrapperBytes,
                          squish::kDxt1 | squish::kColourClusterFit);
    const double ourError = S3TCColourRmse(decoded, picture);
    const double theirError = S3TCColourRmse(S3TCDecodeToVector(theirs, kSide, kSide), picture);
    EXPECT_LE(ourError, theirError * 1.10) << ourError << " vs " << theirError;
}

// The fit's eight-lane path (taken where the processor has wide vectors) and its four-lane
// path give the same blocks: many-colour tiles, with and without transparent pixels.
TEST(S3TCCoder, FitLanesGiveTheSameBlocks) {
    constexpr int32_t kSide = 64;
    const std::vector<uint8_t> picture = S3TCTestPicture(kSide, kSide, 5);
    size_t differing = 0;
    for (bool transparency : {false, true})
        for (int32_t by = 0; by < kSide; by += 4)
            for (int32_t bx = 0; bx < kSide; bx += 4) {
                uint8_t tile[kS3TCBlockPixels * kPx];
                for (int32_t row = 0; row < 4; ++row)
                    std::memcpy(&tile[size_t(row) * 4 * kPx], &picture[(size_t(by + row) * kSide + size_t(bx)) * kPx],
                                4 * kPx);
                uint8_t detected[8], four[8];
                S3TCEncodeColourFullWith(tile, transparency, detected, S3TCFitLanes::kDetect);
                S3TCEncodeColourFullWith(tile, transparency, four, S3TCFitLanes::kFour);
                differing += std::memcmp(detected, four, sizeof four) != 0;
            }
    EXPECT_EQ(differing, 0u);
}

// Decoded with this coder's own weights, the full encoder's blocks are no worse than
// libsquish's cluster fit on a noisy gradient picture: end points taken from any split but
// the one rated best (or rated with the wrong arithmetic) fall behind it.
TEST(S3TCCoder, FullEncoderMatchesClusterFitOnItsOwnWeights) {
    constexpr int32_t kSide = 128;
    std::vector<uint8_t> picture = S3TCTestPicture(kSide, kSide, 4);
    for (size_t i = 3; i < picture.size(); i += 4) picture[i] = 255;
    for (S3TCFitLanes lanes : {S3TCFitLanes::kDetect, S3TCFitLanes::kFour}) {
        std::vector<uint8_t> ours(size_t(S3TCEncodedBytes(kSide, kSide, 0)));
        S3TCEncodeImage(picture.data(), kSide, kSide, kSide * int32_t(kPx), 0, S3TCEncoderKind::kFull, ours.data(),
                        ours.size());
        if (lanes == S3TCFitLanes::kFour)  // the same blocks once more through the four-lane fit
            for (int32_t by = 0; by < kSide; by += 4)
                for (int32_t bx = 0; bx < kSide; bx += 4) {
                    uint8_t tile[kS3TCBlockPixels * kPx];
                    for (int32_t row = 0; row < 4; ++row)
                        std::memcpy(&tile[size_t(row) * 4 * kPx],
                                    &picture[(size_t(by + row) * kSide + size_t(bx)) * kPx], 4 * kPx);
                    S3TCEncodeColourFullWith(tile, false,
                                             &ours[kS3TCWrapperBytes + size_t((by / 4) * (kSide / 4) + bx / 4) * 8],
                                             lanes);
                }
        std::vector<uint8_t> theirs(ours);
        squish::CompressImage(BgraToRgba(picture).data(), kSide, kSide, theirs.data() + kS3TCWrapperBytes,
                              squish::kDxt1 | squish::kColourClusterFit);
        const double ourError = S3TCColourRmse(S3TCDecodeToVector(ours, kSide, kSide), picture);
        const double theirError = S3TCColourRmse(S3TCDecodeToVector(theirs, kSide, kSide), picture);
        EXPECT_LE(ourError, theirError) << int(lanes);
    }
}

namespace {

// A pair's error as the decoder's palette gives it, each taking-part pixel at its nearest
// entry, with the metric's squares (0.09, 0.16, 0.09) in doubles.
double S3TCRefineTestError(const uint8_t* pixels, const bool* taking, bool threeColour, uint16_t c0, uint16_t c1) {
    uint8_t palette[4][4];
    const uint16_t high = std::max(c0, c1), low = std::min(c0, c1);
    S3TCColourPalette(threeColour ? low : high, threeColour ? high : low, false, palette);
    double total = 0;
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        if (!taking[p]) continue;
        double best = 1e30;
        for (int e = 0; e < (threeColour ? 3 : 4); ++e) {
            const double dr = double(pixels[p * 4 + 2]) - palette[e][2], dg = double(pixels[p * 4 + 1]) - palette[e][1],
                         db = double(pixels[p * 4]) - palette[e][0];
            best = std::min(best, 0.09 * dr * dr + 0.16 * dg * dg + 0.09 * db * db);
        }
        total += best;
    }
    return total;
}

}  // namespace

// Refining end points never raises a block's error as decoded, never makes them equal, and
// from a fair start stops where no one-step move of a channel helps (the full encoder's own
// blocks are such places): hard blocks (noise, two far clusters, the grid's corners,
// transparent pixels) from bad, fair and already refined starts.
TEST(S3TCCoder, EndpointRefinementNeverRaisesTheError) {
    struct sRefineBlock {
        const char* name;
        std::vector<uint8_t> bgra;
        uint32_t leftOut;  // bit p: pixel p takes no part (three colours)
    };
    std::vector<sRefineBlock> blocks;
    const std::vector<uint8_t> noisy = S3TCTestPicture(8, 4, 9);  // its left 4 x 4 tile
    std::vector<uint8_t> tile;
    for (size_t row = 0; row < 4; ++row) tile.insert(tile.end(), &noisy[row * 32], &noisy[row * 32 + 16]);
    blocks.push_back({"noise", tile, 0});
    blocks.push_back({"noise, transparent corners", tile, 0x9009});
    std::vector<uint8_t> clusters(64), corners(64), ramp(64);
    for (uint32_t p = 0; p < 16; ++p) {
        const bool far = p % 3 == 0;
        const uint8_t jitter = uint8_t(p * 7 % 5);
        clusters[p * 4] = uint8_t(far ? 250 - jitter : 10 + jitter);
        clusters[p * 4 + 1] = uint8_t(far ? 20 + jitter : 230 - jitter);
        clusters[p * 4 + 2] = uint8_t(far ? 128 : 129 + jitter);
        corners[p * 4] = corners[p * 4 + 1] = corners[p * 4 + 2] = p % 2 ? 255 : 0;
        ramp[p * 4] = uint8_t(p * 17), ramp[p * 4 + 1] = uint8_t(255 - p * 13), ramp[p * 4 + 2] = uint8_t(p * p);
    }
    blocks.push_back({"two clusters", clusters, 0});
    blocks.push_back({"black and white", corners, 0});
    blocks.push_back({"black and white, three colours", corners, 0x0002});
    blocks.push_back({"ramp", ramp, 0});
    for (const sRefineBlock& block : blocks) {
        bool taking[kS3TCBlockPixels];
        for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) taking[p] = !(block.leftOut >> p & 1);
        const bool three = block.leftOut != 0;
        std::vector<uint8_t> pixels = block.bgra;
        for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) pixels[p * 4 + 3] = taking[p] ? 255 : 0;
        uint8_t encoded[8];
        S3TCEncodeColourFull(pixels.data(), three, encoded);
        const uint16_t fullC0 = uint16_t(encoded[0] | encoded[1] << 8), fullC1 = uint16_t(encoded[2] | encoded[3] << 8);
        S3TCEncodeColourFast(pixels.data(), three, encoded);
        const uint16_t fastC0 = uint16_t(encoded[0] | encoded[1] << 8), fastC1 = uint16_t(encoded[2] | encoded[3] << 8);
        // Far starts may use up the bounded rounds; starts near a fit end at a local minimum.
        struct sRefineStart {
            uint16_t c0, c1;
            bool settles;
        };
        const sRefineStart starts[] = {{0x0000, 0xFFFF, false}, {0xFFFF, 0xFFFE, false}, {0x0001, 0x0000, false},
                                       {0x8410, 0x7BEF, false}, {fastC0, fastC1, true},   {fullC0, fullC1, true}};
        for (const auto& [startC0, startC1, settles] : starts) {
            if (startC0 == startC1) continue;
            uint16_t c0 = startC0, c1 = startC1;
            S3TCRefineEndpoints(pixels.data(), taking, three, &c0, &c1);
            const double before = S3TCRefineTestError(pixels.data(), taking, three, startC0, startC1);
            const double after = S3TCRefineTestError(pixels.data(), taking, three, c0, c1);
            const std::string what = std::string(block.name) + " from " + std::to_string(startC0) + "," +
                                     std::to_string(startC1);
            EXPECT_LE(after, before) << what;
            EXPECT_NE(c0, c1) << what;
            EXPECT_NEAR(after, S3TCColourBlockError(pixels.data(), taking, three, c0, c1) / 100.0, 1e-6 * (1 + after))
                << what;
            if (!settles) continue;
            constexpr int kShift[3] = {11, 5, 0}, kTop[3] = {31, 63, 31};
            for (uint16_t* end : {&c0, &c1})
                for (int c = 0; c < 3; ++c)
                    for (int step : {-1, 1}) {
                        const int value = (*end >> kShift[c] & kTop[c]) + step;
                        if (value < 0 || value > kTop[c]) continue;
                        const uint16_t kept = *end;
                        *end = uint16_t((kept & ~(kTop[c] << kShift[c])) | value << kShift[c]);
                        if (c0 != c1) {
                            EXPECT_GE(S3TCRefineTestError(pixels.data(), taking, three, c0, c1), after)
                                << what << " channel " << c << " step " << step;
                        }
                        *end = kept;
                    }
        }
    }
}
