#include "characters/skin/NQDXTBlockTracker.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

using tBlock = cNQDXTBlockTracker::sBlock;

// A level over a byte vector laid out as the format's rows of blocks or texels.
sNQTrackerLevel LevelOver(std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, uint32_t format) {
    const sSGLevelSize size = SGLevelSize(width, height, format);
    if (bytes.empty()) bytes.assign(size.byteSize, 0);
    return {bytes.data(), bytes.size(), width, height, uint32_t(size.pitch), format};
}

void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// A DXT1 block of the given end points and index word.
void PutColourBlock(uint8_t* p, uint32_t c0, uint32_t c1, uint32_t indices) {
    Put16(p, c0);
    Put16(p + 2, c1);
    Put32(p + 4, indices);
}

// Texels 0xAARRGGBB of a block as libsquish decodes it (RGBA bytes), the independent model.
std::vector<uint32_t> SquishTexels(const uint8_t* block, int flags) {
    uint8_t rgba[64];
    squish::Decompress(rgba, block, flags);
    std::vector<uint32_t> texels(16);
    for (int t = 0; t < 16; ++t)
        texels[t] = uint32_t(rgba[4 * t + 3]) << 24 | uint32_t(rgba[4 * t]) << 16 | uint32_t(rgba[4 * t + 1]) << 8 |
                    rgba[4 * t + 2];
    return texels;
}

// Every channel of a and b within tolerance.
bool Near(uint32_t a, uint32_t b, int tolerance) {
    for (int shift = 0; shift < 32; shift += 8)
        if (std::abs(int((a >> shift) & 0xff) - int((b >> shift) & 0xff)) > tolerance) return false;
    return true;
}

// The blend rule one channel at a time, in floating point, rounded half up.
uint32_t ModelBlend(uint32_t base, uint32_t layer, uint32_t weight) {
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        const int b = int((base >> shift) & 0xff), l = int((layer >> shift) & 0xff);
        const int v = b + int(std::floor((double(l - b) * weight + 128.0) / 256.0));
        out |= uint32_t(v) << shift;
    }
    return out;
}

// A 32-bit base of one colour, 4 x 4.
std::vector<uint8_t> SolidTexels(uint32_t width, uint32_t height, uint32_t argb) {
    std::vector<uint8_t> bytes(size_t(width) * height * 4);
    for (size_t i = 0; i < bytes.size(); i += 4) Put32(&bytes[i], argb);
    return bytes;
}

}  // namespace

TEST(DXTBlockTracker, SixBySixGivesTwoByTwoBlocksAndWritesOnlyEightByEightDXT1) {
    std::vector<uint8_t> base = SolidTexels(6, 6, 0xff102030);
    cNQDXTBlockTracker tracker;
    ASSERT_TRUE(tracker.Init(sNQTrackerLevel{base.data(), base.size(), 6, 6, 24, kSGImageARGB32}));
    EXPECT_EQ(tracker.GetBlocksAcross(), 2u);
    EXPECT_EQ(tracker.GetBlocksDown(), 2u);
    EXPECT_EQ(tracker.GetDirtyCount(), 4u);
    // Edge texels are replicated into the blocks' missing columns and rows.
    EXPECT_EQ(tracker.GetDecodedBlock(3)[15], 0xff102030u);

    struct sCase {
        uint32_t width, height, format;
        bool written;
    } cases[] = {{8, 8, kSGImageDXT1, true}, {6, 6, kSGImageDXT1, false}, {8, 8, kSGImageDXT5, false},
                 {16, 8, kSGImageDXT1, false}};
    for (const sCase& c : cases) {
        std::vector<uint8_t> out;
        EXPECT_EQ(tracker.Write(LevelOver(out, c.width, c.height, c.format)), c.written) << c.width << " " << c.format;
    }
    EXPECT_EQ(tracker.GetDirtyCount(), 0u);
}

TEST(DXTBlockTracker, AFourColourDXT1LayerLeavesEveryBlockCleanWithItsBytes) {
    std::vector<uint8_t> base = SolidTexels(8, 8, 0xff808080);
    std::vector<uint8_t> layer;
    sNQTrackerLevel layerLevel = LevelOver(layer, 8, 8, kSGImageDXT1);
    for (uint32_t i = 0; i < 4; ++i) PutColourBlock(&layer[8 * i], 0xf800 + i, 0x001f, 0x1b1b1b1bu * (i + 1));
    cNQDXTBlockTracker tracker;
    ASSERT_TRUE(tracker.Init(sNQTrackerLevel{base.data(), base.size(), 8, 8, 32, kSGImageARGB32}));
    tracker.Overlay(layerLevel);
    EXPECT_EQ(tracker.GetDirtyCount(), 0u);
    std::vector<uint8_t> out;
    ASSERT_TRUE(tracker.Write(LevelOver(out, 8, 8, kSGImageDXT1)));
    EXPECT_EQ(out, layer);
}

// Rows of three blocks (a pair, then one alone): a row of four-colour blocks is taken
// whole and clean; a three-colour block anywhere in its row, the lone last one included,
// keeps the row block by block, so only that block stays dirty.
TEST(DXTBlockTracker, ARowIsTakenWholeOnlyWhenEveryBlockIsFourColour) {
    for (uint32_t threeColour : {0u, 1u, 2u, 6u}) {  // 6: none
        SCOPED_TRACE(threeColour);
        std::vector<uint8_t> base = SolidTexels(12, 8, 0xff808080);
        std::vector<uint8_t> layer;
        sNQTrackerLevel layerLevel = LevelOver(layer, 12, 8, kSGImageDXT1);
        for (uint32_t i = 0; i < 6; ++i) {
            const bool three = i == threeColour;
            PutColourBlock(&layer[8 * i], three ? 0x001f : 0xf800, three ? 0xf800 : 0x001f, 0);
        }
        cNQDXTBlockTracker tracker;
        ASSERT_TRUE(tracker.Init(sNQTrackerLevel{base.data(), base.size(), 12, 8, 48, kSGImageARGB32}));
        tracker.Overlay(layerLevel);
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(tracker.IsDirty(i), i == threeColour) << i;
        for (uint32_t i = 3; i < 6; ++i) EXPECT_EQ(tracker.GetCompressedBlock(i).colour0, 0xf800) << i;
    }
}

// Layers over a fully dirty base, their widths around the copy's group sizes and the
// 32-block words of dirty bits, rows packed (one run across rows) or padded: wherever the
// three-colour blocks stand, every four-colour block ends clean with the layer's bytes, an
// opaque three-colour one dirty, a fully transparent one as the base left it, and the
// dirty count agrees with the bits.
TEST(DXTBlockTracker, FourColourRunsAroundThreeColourBlocksEndCleanWithTheirBytes) {
    struct sCase {
        uint32_t across, down, padding;
        std::vector<uint32_t> threeColour;
        uint32_t threeColourIndices;  // 0xffffffff: every texel transparent
    };
    const sCase cases[] = {
        {1, 3, 0, {}, 0},
        {7, 2, 0, {}, 0},
        {9, 5, 0, {0, 17, 44}, 0},
        {37, 3, 8, {15, 16, 36, 37, 110}, 0},
        {40, 2, 0, {7, 8, 31, 32, 79}, 0xffffffffu},
        {64, 2, 4, {63, 64, 65, 66, 67, 68, 69, 70, 71, 72}, 0},
        {33, 1, 0, {32}, 0xffffffffu},
    };
    for (const sCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.across << "x" << c.down << " padding " << c.padding);
        const uint32_t width = c.across * 4, height = c.down * 4, pitch = c.across * 8 + c.padding;
        std::vector<uint8_t> base = SolidTexels(width, height, 0xff336699);
        std::vector<uint8_t> layer(size_t(pitch) * c.down, 0xee);
        auto isThree = [&](uint32_t i) {
            return std::find(c.threeColour.begin(), c.threeColour.end(), i) != c.threeColour.end();
        };
        for (uint32_t i = 0; i < c.across * c.down; ++i) {
            uint8_t* block = &layer[size_t(i / c.across) * pitch + (i % c.across) * 8];
            if (isThree(i))
                PutColourBlock(block, 0x001f, 0xf800, c.threeColourIndices);
            else
                PutColourBlock(block, 0x8000 | (i & 0x7fff), i & 0x7fff, i * 0x9e3779b9u);
        }
        cNQDXTBlockTracker tracker;
        ASSERT_TRUE(tracker.Init(sNQTrackerLevel{base.data(), base.size(), width, height, width * 4, kSGImageARGB32}));
        tracker.Overlay(sNQTrackerLevel{layer.data(), layer.size(), width, height, pitch, kSGImageDXT1});
        uint32_t dirty = 0;
        for (uint32_t i = 0; i < c.across * c.down; ++i) {
            dirty += tracker.IsDirty(i);
            if (isThree(i)) {
                EXPECT_TRUE(tracker.IsDirty(i)) << i;
                const uint32_t expected = c.threeColourIndices == 0 ? 0xff0000ffu : 0xff336699u;
                EXPECT_EQ(tracker.GetDecodedBlock(i)[5], expected) << i;
                continue;
            }
            EXPECT_FALSE(tracker.IsDirty(i)) << i;
            const tBlock& kept = tracker.GetCompressedBlock(i);
            EXPECT_EQ(kept.colour0, 0x8000 | (i & 0x7fff)) << i;
            EXPECT_EQ(kept.colour1, i & 0x7fff) << i;
            EXPECT_EQ(kept.indices, i * 0x9e3779b9u) << i;
        }
        EXPECT_EQ(tracker.GetDirtyCount(), dirty);
        EXPECT_EQ(dirty, uint32_t(c.threeColour.size()));
    }
}

TEST(DXTBlockTracker, DecodesColourHalvesAsTheIndependentModelDoes) {
    // Four-colour, three-colour (index 3 transparent) and equal end points.
    const uint32_t ends[][2] = {{0xf81f, 0x07e0}, {0x07e0, 0xf81f}, {0x1234, 0x1234}};
    for (const auto& end : ends) {
        uint8_t block[8];
        PutColourBlock(block, end[0], end[1], 0xe4e4e4e4u);
        uint32_t ours[16];
        cNQDXTBlockTracker::DecodeColourHalf(block, true, ours);
        const std::vector<uint32_t> model = SquishTexels(block, squish::kDxt1);
        for (int t = 0; t < 16; ++t) EXPECT_TRUE(Near(ours[t], model[t], 1)) << std::hex << ours[t] << " " << model[t];
    }
}

TEST(DXTBlockTracker, LayerWeightsFollowTheirTables) {
    // DXT3 alpha 8 weighs 137; a 32-bit alpha of 0x80 weighs 129.
    const uint32_t baseColour = 0xff000000, layerColour = 0xffffffff;
    std::vector<uint8_t> base = SolidTexels(4, 4, baseColour);
    {
        uint8_t layer[16];
        std::memset(layer, 0x88, 8);
        PutColourBlock(layer + 8, 0xffff, 0x0000, 0);
        cNQDXTBlockTracker tracker;
        tracker.Init(sNQTrackerLevel{base.data(), base.size(), 4, 4, 16, kSGImageARGB32});
        tracker.Overlay(sNQTrackerLevel{layer, 16, 4, 4, 16, kSGImageDXT3});
        EXPECT_EQ(tracker.GetDecodedBlock(0)[5], ModelBlend(baseColour, layerColour, 137));
    }
    {
        std::vector<uint8_t> layer = SolidTexels(4, 4, 0x80ffffff);
        cNQDXTBlockTracker tracker;
        tracker.Init(sNQTrackerLevel{base.data(), base.size(), 4, 4, 16, kSGImageARGB32});
        tracker.Overlay(sNQTrackerLevel{layer.data(), layer.size(), 4, 4, 16, kSGImageARGB32});
        EXPECT_EQ(cNQDXTBlockTracker::AlphaWeight(0x80), 129u);
        EXPECT_EQ(tracker.GetDecodedBlock(0)[0], ModelBlend(baseColour, 0x80ffffff, 129));
    }
    // DXT5: sevenths from a0 down to a1, or fifths up with 0 and 256 at the end; the model
    // is the end points' weights interpolated in floating point.
    const uint8_t pairs[][2] = {{255, 0}, {200, 17}, {0, 255}, {40, 90}};
    for (const auto& pair : pairs) {
        uint32_t weights[8];
        cNQDXTBlockTracker::DXT5Weights(pair[0], pair[1], weights);
        const double w0 = std::floor(pair[0] * 65793.0 / 65536.0 + 0.5);
        const double w1 = std::floor(pair[1] * 65793.0 / 65536.0 + 0.5);
        const int steps = pair[0] > pair[1] ? 7 : 5;
        for (int k = 1; k < steps; ++k) {
            const double model = w0 + (w1 - w0) * k / steps;
            EXPECT_NEAR(double(weights[k + 1]), model, 1.0) << int(pair[0]) << " " << int(pair[1]) << " " << k;
        }
        if (steps == 5) {
            EXPECT_EQ(weights[6], 0u);
            EXPECT_EQ(weights[7], 256u);
        }
    }
}

TEST(DXTBlockTracker, DXT5LayersOfNoAlphaChangeNothingAndOfFullAlphaCopyTheirColours) {
    std::vector<uint8_t> base;
    sNQTrackerLevel baseLevel = LevelOver(base, 4, 4, kSGImageDXT1);
    PutColourBlock(base.data(), 0xf800, 0x001f, 0x12345678);
    uint8_t layer[16] = {};
    // a0 = a1 = 0: every weight 0.
    PutColourBlock(layer + 8, 0x07e0, 0xffe0, 0x9abcdef0);
    cNQDXTBlockTracker tracker;
    ASSERT_TRUE(tracker.Init(baseLevel));
    tracker.Overlay(sNQTrackerLevel{layer, 16, 4, 4, 16, kSGImageDXT5});
    EXPECT_EQ(tracker.GetDirtyCount(), 0u);
    EXPECT_EQ(tracker.GetCompressedBlock(0).indices, 0x12345678u);

    layer[0] = layer[1] = 255;
    tracker.Overlay(sNQTrackerLevel{layer, 16, 4, 4, 16, kSGImageDXT5});
    EXPECT_EQ(tracker.GetDirtyCount(), 0u);
    // The colour half (colour0 <= colour1) is stored four-colour and still decodes to the
    // layer's colours.
    const tBlock& stored = tracker.GetCompressedBlock(0);
    EXPECT_GT(stored.colour0, stored.colour1);
    uint8_t storedBytes[8];
    PutColourBlock(storedBytes, stored.colour0, stored.colour1, stored.indices);
    uint32_t ours[16], layerTexels[16];
    cNQDXTBlockTracker::DecodeColourHalf(storedBytes, true, ours);
    cNQDXTBlockTracker::DecodeColourHalf(layer + 8, false, layerTexels);
    for (int t = 0; t < 16; ++t) EXPECT_EQ(ours[t], layerTexels[t]) << t;
}

TEST(DXTBlockTracker, ThreeColourDXT1LayersKeepTexelsUnderTransparentIndices) {
    std::vector<uint8_t> base = SolidTexels(4, 4, 0xff112233);
    uint8_t layer[8];
    // colour0 == colour1: three-colour; texels 0-7 index 0, 8-15 index 3.
    PutColourBlock(layer, 0xffff, 0xffff, 0xffff0000u);
    cNQDXTBlockTracker tracker;
    tracker.Init(sNQTrackerLevel{base.data(), base.size(), 4, 4, 16, kSGImageARGB32});
    tracker.Overlay(sNQTrackerLevel{layer, 8, 4, 4, 8, kSGImageDXT1});
    EXPECT_EQ(tracker.GetDecodedBlock(0)[0], 0xffffffffu);
    EXPECT_EQ(tracker.GetDecodedBlock(0)[15], 0xff112233u);
    // A layer of other block dimensions is ignored.
    std::vector<uint8_t> wide = SolidTexels(8, 4, 0xffffffff);
    tracker.Overlay(sNQTrackerLevel{wide.data(), wide.size(), 8, 4, 32, kSGImageARGB32});
    EXPECT_EQ(tracker.GetDecodedBlock(0)[15], 0xff112233u);
}

TEST(DXTBlockTracker, HostileLevelsAreNotReadPastTheirBytes) {
    struct sCase {
        uint32_t width, height, pitch, format;
        size_t bytes;
        bool taken;
    } cases[] = {
        {5, 5, 20, kSGImageARGB32, 100, true},   // odd sides, exact bytes
        {5, 5, 20, kSGImageARGB32, 99, false},   // one byte short
        {7, 3, 21, kSGImageRGB24, 63, true},
        {8, 8, 16, kSGImageDXT1, 32, true},
        {8, 8, 16, kSGImageDXT1, 31, false},
        {8, 8, 8, kSGImageDXT1, 64, false},      // pitch shorter than a row of blocks
        {9, 9, 48, kSGImageDXT5, 144, true},
        {1u << 30, 1u << 30, 0, kSGImageDXT1, 64, false},
        {0, 4, 16, kSGImageARGB32, 64, false},
        {4, 4, 16, 6, 64, false},                // a format the tracker does not take
    };
    for (const sCase& c : cases) {
        std::vector<uint8_t> bytes(c.bytes, 0xff);
        cNQDXTBlockTracker tracker;
        EXPECT_EQ(tracker.Init(sNQTrackerLevel{bytes.data(), bytes.size(), c.width, c.height, c.pitch, c.format}),
                  c.taken)
            << c.width << "x" << c.height << " format " << c.format << " bytes " << c.bytes;
        tracker.Overlay(sNQTrackerLevel{bytes.data(), bytes.size(), c.width, c.height, c.pitch, c.format});
    }
}

TEST(DXTBlockTracker, ImagesAreReadAndWrittenThroughTheirLevels) {
    cKRAutoRef<cImageData> base(new cImageData), out(new cImageData);
    ASSERT_TRUE(base->Init(8, 8, 1, kSGImageARGB32, 1.0f, 1));
    ASSERT_TRUE(out->Init(8, 8, 1, kSGImageDXT1, 1.0f, 1));
    std::memset(base->GetLevelPixels(0), 0xff, 8 * 8 * 4);
    cNQDXTBlockTracker tracker;
    ASSERT_TRUE(tracker.Init(base.Get(), 0));
    ASSERT_TRUE(tracker.Write(out.Get(), 0));
    // Re-encoded white blocks decode to white (alpha ignored, opaque).
    const std::vector<uint32_t> texels = SquishTexels(out->GetLevelPixels(0), squish::kDxt1);
    for (uint32_t texel : texels) EXPECT_EQ(texel, 0xffffffffu);
    EXPECT_FALSE(tracker.Init(base.Get(), 3));
}

// Three layers over a DXT1 base, each covering some blocks not at all: those keep the
// base's bytes, and blended texels are within 1 of the blends computed in floating point
// from independently decoded texels.
TEST(DXTBlockTracker, ThreeLayersKeepCleanBlocksAndBlendLikeAFloatReference) {
    constexpr uint32_t kSide = 16, kBlocks = 16;
    std::vector<uint8_t> base;
    sNQTrackerLevel baseLevel = LevelOver(base, kSide, kSide, kSGImageDXT1);
    for (uint32_t i = 0; i < kBlocks; ++i) PutColourBlock(&base[8 * i], 0xc000 + 97 * i, 0x0400 + 13 * i, 0x9c6b2d17u * (i + 1));
    // Layer 1, DXT1: blocks 0-3 three-colour with index 3 (transparent) in the lower half.
    std::vector<uint8_t> dxt1;
    sNQTrackerLevel dxt1Level = LevelOver(dxt1, kSide, kSide, kSGImageDXT1);
    for (uint32_t i = 0; i < kBlocks; ++i) PutColourBlock(&dxt1[8 * i], 0x0010, 0x8410, i < 4 ? 0xffff1144u : 0xffffffffu);
    // Layer 2, 32-bit: blocks 4-7 half transparent, the rest fully transparent.
    std::vector<uint8_t> argb(size_t(kSide) * kSide * 4, 0);
    for (uint32_t y = 0; y < kSide; ++y)
        for (uint32_t x = 0; x < kSide; ++x)
            if (y / 4 == 1) Put32(&argb[(y * kSide + x) * 4], (0x40u + x * 8) << 24 | 0x00c08040u);
    // Layer 3, DXT5: blocks 8-11 of alphas 200 / 17 (sevenths), the rest alpha 0.
    std::vector<uint8_t> dxt5;
    sNQTrackerLevel dxt5Level = LevelOver(dxt5, kSide, kSide, kSGImageDXT5);
    for (uint32_t i = 0; i < kBlocks; ++i) {
        uint8_t* block = &dxt5[16 * i];
        if (i >= 8 && i < 12) {
            block[0] = 200, block[1] = 17;
            for (int b = 2; b < 8; ++b) block[b] = uint8_t(0x53 * b + i);
        }
        PutColourBlock(block + 8, 0x1234, 0xfedc, 0x6b6b6b6bu);
    }

    // The reference: texels decoded by libsquish, blended in floating point.
    std::vector<uint32_t> reference(size_t(kBlocks) * 16);
    for (uint32_t i = 0; i < kBlocks; ++i) {
        const std::vector<uint32_t> texels = SquishTexels(&base[8 * i], squish::kDxt1);
        std::copy(texels.begin(), texels.end(), reference.begin() + 16 * i);
    }
    auto blendFloat = [](uint32_t b, uint32_t l, double w) {
        uint32_t out = 0;
        for (int s = 0; s < 32; s += 8) {
            const double v = double((b >> s) & 0xff) + (double((l >> s) & 0xff) - double((b >> s) & 0xff)) * w;
            out |= uint32_t(std::lround(v)) << s;
        }
        return out;
    };
    for (uint32_t i = 0; i < 4; ++i) {
        const std::vector<uint32_t> layer = SquishTexels(&dxt1[8 * i], squish::kDxt1);
        for (int t = 0; t < 16; ++t)
            if (layer[t] >> 24) reference[16 * i + t] = layer[t];
    }
    for (uint32_t i = 4; i < 8; ++i)
        for (int t = 0; t < 16; ++t) {
            const uint32_t x = (i % 4) * 4 + t % 4;
            const uint32_t texel = (0x40u + x * 8) << 24 | 0x00c08040u;
            reference[16 * i + t] = blendFloat(reference[16 * i + t], texel, double(texel >> 24) / 255.0);
        }
    for (uint32_t i = 8; i < 12; ++i) {
        const std::vector<uint32_t> layer = SquishTexels(&dxt5[16 * i], squish::kDxt5);
        for (int t = 0; t < 16; ++t)
            reference[16 * i + t] = blendFloat(reference[16 * i + t], layer[t] | 0xff000000u, double(layer[t] >> 24) / 255.0);
    }

    cNQDXTBlockTracker tracker;
    ASSERT_TRUE(tracker.Init(baseLevel));
    tracker.Overlay(dxt1Level);
    tracker.Overlay(sNQTrackerLevel{argb.data(), argb.size(), kSide, kSide, kSide * 4, kSGImageARGB32});
    tracker.Overlay(dxt5Level);
    EXPECT_EQ(tracker.GetDirtyCount(), 12u);
    for (uint32_t i = 0; i < kBlocks; ++i) {
        if (!tracker.IsDirty(i)) {
            const tBlock& block = tracker.GetCompressedBlock(i);
            uint8_t bytes[8];
            PutColourBlock(bytes, block.colour0, block.colour1, block.indices);
            EXPECT_EQ(std::memcmp(bytes, &base[8 * i], 8), 0) << "block " << i;
            continue;
        }
        for (int t = 0; t < 16; ++t)
            EXPECT_TRUE(Near(tracker.GetDecodedBlock(i)[t] | 0xff000000u, reference[16 * i + t] | 0xff000000u, 1))
                << "block " << i << " texel " << t << std::hex << " " << tracker.GetDecodedBlock(i)[t] << " "
                << reference[16 * i + t];
    }
}
