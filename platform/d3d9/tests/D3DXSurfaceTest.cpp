/*
 * Drives format conversion, colour keys, palettes, halving, bounds checks and DXT images through
 * KRD3DXLoadImage, KRD3DXReadRect, KRD3DXWriteRect and one D3DX call on a software device. For the
 * plain formats, kLayouts feeds Decode, which turns a stored source pixel into channels in 0..1,
 * and FieldError, which scores the pixel the load stored against them. The other tests use small
 * images with texels worked out by hand, or libsquish as the second opinion for DXT. Random bytes
 * come from fixed seeds, so a failure repeats on the next run.
 */
#include "platform/d3d9/D3DXSurface.h"
#include "platform/d3d9/DXTBlock.h"
#include "platform/d3d9/SoftwareDirect3D9.h"

#include <gtest/gtest.h>
#include <squish.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// An independent description of each format for the float reference: bytes per pixel
// and the (shift, bits) of red, green, blue and alpha; luminance formats name their
// luminance field as red and leave green and blue at 0 bits.
struct sField {
    // The shift counts from the lowest bit of the pixel as Load assembles it; 0 bits marks a
    // channel the format does not store, and its shift is then ignored.
    uint32_t shift, bits;
};
struct sLayout {
    D3DFORMAT format;
    uint32_t bytes;
    sField r, g, b, a;
    bool luminance;
};

// Each row serves as source and as target, so the 11 rows make 121 pairs, and a new row is tested
// against all the others and itself.
const sLayout kLayouts[] = {
    {D3DFMT_A8R8G8B8, 4, {16, 8}, {8, 8}, {0, 8}, {24, 8}, false},
    {D3DFMT_X8R8G8B8, 4, {16, 8}, {8, 8}, {0, 8}, {0, 0}, false},
    {D3DFMT_R8G8B8, 3, {16, 8}, {8, 8}, {0, 8}, {0, 0}, false},
    {D3DFMT_A8B8G8R8, 4, {0, 8}, {8, 8}, {16, 8}, {24, 8}, false},
    {D3DFMT_R5G6B5, 2, {11, 5}, {5, 6}, {0, 5}, {0, 0}, false},
    {D3DFMT_A1R5G5B5, 2, {10, 5}, {5, 5}, {0, 5}, {15, 1}, false},
    {D3DFMT_A4R4G4B4, 2, {8, 4}, {4, 4}, {0, 4}, {12, 4}, false},
    {D3DFMT_A2R10G10B10, 4, {20, 10}, {10, 10}, {0, 10}, {30, 2}, false},
    {D3DFMT_A8, 1, {0, 0}, {0, 0}, {0, 0}, {0, 8}, false},
    {D3DFMT_L8, 1, {0, 8}, {0, 0}, {0, 0}, {0, 0}, true},
    {D3DFMT_A8L8, 2, {0, 8}, {0, 0}, {0, 0}, {8, 8}, true},
};

// Dividing by the field's largest value makes all ones exactly 1: 0x07E0 with {5, 6} gives 63 /
// 63. The early return for an absent field also avoids a division by zero.
double Field(uint32_t pixel, sField f, double absent) {
    if (f.bits == 0) return absent;
    return double(pixel >> f.shift & ((1u << f.bits) - 1)) / double((1u << f.bits) - 1);
}

// Red, green, blue and alpha in 0..1.
std::array<double, 4> Decode(const sLayout& l, uint32_t pixel) {
    // The one stored value spreads to red, green and blue, and a missing alpha reads as opaque.
    if (l.luminance) {
        const double v = Field(pixel, l.r, 0);
        return {v, v, v, Field(pixel, l.a, 1)};
    }
    // Red can decide for all three colours because the non-luminance rows store either all of them
    // or none.
    const double colourDefault = l.r.bits ? 1 : 0;  // A8 reads black
    return {Field(pixel, l.r, colourDefault), Field(pixel, l.g, colourDefault), Field(pixel, l.b, colourDefault),
            Field(pixel, l.a, 1)};
}

// Each stored field against the reference value, in units of the allowed error: half a
// step of the field for its own rounding plus half a step of the 8-bit intermediate.
double FieldError(const sLayout& l, uint32_t pixel, const std::array<double, 4>& expected) {
    double worst = 0;
    auto check = [&](sField f, double want) {
        // Bits outside the described fields, such as the top byte of X8R8G8B8, are left unchecked.
        if (f.bits == 0) return;
        const double max = double((1u << f.bits) - 1);
        // A 5-bit field may be off by 0.5 + 0.5 * 31 / 255 = 0.56 of its steps, a 10-bit one by
        // about 2.5, since a step there is finer than one of 8 bits. The 1e-9 absorbs
        // floating-point noise at the limit.
        const double allowed = 0.5 + 0.5 * max / 255.0 + 1e-9;
        worst = std::max(worst, std::abs(double(pixel >> f.shift & uint32_t(max)) - want * max) / allowed);
    };
    if (l.luminance) {
        // The weights add up to 1, so a grey source keeps its value and white reaches the full
        // field.
        check(l.r, 0.2125 * expected[0] + 0.7154 * expected[1] + 0.0721 * expected[2]);
    } else {
        check(l.r, expected[0]);
        check(l.g, expected[1]);
        check(l.b, expected[2]);
    }
    check(l.a, expected[3]);
    return worst;
}

// Builds the value lowest byte first, so the shifts of kLayouts hold for three-byte pixels too and
// do not depend on the host's byte order.
uint32_t Load(const uint8_t* p, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}

// Every pair of formats against the float reference.
TEST(D3DXSurfaceTest, FormatPairsMatchFloatReference) {
    constexpr uint32_t kWidth = 16, kHeight = 4;
    std::mt19937 random(5);
    for (const sLayout& from : kLayouts) {
        std::vector<uint8_t> source(kWidth * kHeight * from.bytes);
        // Unused bits are random as well, so a load that took the X byte of X8R8G8B8 for alpha
        // would miss the expected 1.
        for (uint8_t& b : source) b = uint8_t(random());
        const sKRD3DXImage sourceImage{from.format, source.data(), kWidth * from.bytes, kWidth, kHeight, nullptr};
        for (const sLayout& to : kLayouts) {
            std::vector<uint8_t> target(kWidth * kHeight * to.bytes);
            const sKRD3DXImage targetImage{to.format, target.data(), kWidth * to.bytes, kWidth, kHeight, nullptr};
            // Rectangles of equal size keep texels one to one, so index i names the same texel on
            // both sides below.
            ASSERT_EQ(KRD3DXLoadImage(targetImage, {0, 0, kWidth, kHeight}, sourceImage, {0, 0, kWidth, kHeight}, 0),
                      D3D_OK);
            for (uint32_t i = 0; i < kWidth * kHeight; ++i) {
                const auto expected = Decode(from, Load(&source[i * from.bytes], from.bytes));
                const uint32_t got = Load(&target[i * to.bytes], to.bytes);
                // FieldError already divides by the allowed error, so 1 is the limit for every
                // format.
                const double bound = 1.0;
                ASSERT_LE(FieldError(to, got, expected), bound) << from.format << " -> " << to.format << " at " << i;
            }
        }
    }
}

TEST(D3DXSurfaceTest, ColourKeyMakesMatchingTexelsTransparentBlack) {
    // Texels 0 and 3 equal the key in all 32 bits; texel 2 differs from it in alpha alone.
    uint32_t source[4] = {0xFFFF00FF, 0xFF123456, 0x7FFF00FF, 0xFFFF00FF};
    uint32_t target[4] = {};
    const sKRD3DXImage from{D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(source), 16, 4, 1, nullptr};
    const sKRD3DXImage to{D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(target), 16, 4, 1, nullptr};
    ASSERT_EQ(KRD3DXLoadImage(to, {0, 0, 4, 1}, from, {0, 0, 4, 1}, 0xFFFF00FF), D3D_OK);
    EXPECT_EQ(target[0], 0u);
    EXPECT_EQ(target[1], 0xFF123456u);
    EXPECT_EQ(target[2], 0x7FFF00FFu);  // the key includes alpha
    EXPECT_EQ(target[3], 0u);
}

TEST(D3DXSurfaceTest, P8ReadsThroughThePaletteWithFlagsAsAlpha) {
    PALETTEENTRY palette[256] = {};
    // The fourth member of PALETTEENTRY, peFlags, carries the alpha here, so index 128 must come
    // out as 0x80FFFFFF.
    for (int i = 0; i < 256; ++i) palette[i] = {255, 255, 255, uint8_t(i)};  // an alpha ramp
    uint8_t source[3] = {0, 128, 255};
    uint32_t target[3] = {};
    const sKRD3DXImage from{D3DFMT_P8, source, 3, 3, 1, palette};
    const sKRD3DXImage to{D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(target), 12, 3, 1, nullptr};
    ASSERT_EQ(KRD3DXLoadImage(to, {0, 0, 3, 1}, from, {0, 0, 3, 1}, 0), D3D_OK);
    EXPECT_EQ(target[0], 0x00FFFFFFu);
    EXPECT_EQ(target[1], 0x80FFFFFFu);
    EXPECT_EQ(target[2], 0xFFFFFFFFu);
    // Indices have no colour without a palette, so the same load has to fail.
    const sKRD3DXImage noPalette{D3DFMT_P8, source, 3, 3, 1, nullptr};
    EXPECT_EQ(KRD3DXLoadImage(to, {0, 0, 3, 1}, noPalette, {0, 0, 3, 1}, 0), D3DERR_INVALIDCALL);
}

// Halving weighs columns 2x - 1 .. 2x + 2 by 1, 3, 3, 1, the edge mirrored (column -1
// reads column 1).
TEST(D3DXSurfaceTest, HalvingUsesTentWeightsWithMirroredEdges) {
    const uint32_t grey[4] = {0, 80, 160, 240};
    uint32_t source[4], target[2] = {};
    // Multiplying by 0x010101 copies the grey into all three colour bytes, so one expected number
    // covers each of them.
    for (int i = 0; i < 4; ++i) source[i] = 0xFF000000u | grey[i] * 0x010101u;
    const sKRD3DXImage from{D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(source), 16, 4, 1, nullptr};
    const sKRD3DXImage to{D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(target), 8, 2, 1, nullptr};
    ASSERT_EQ(KRD3DXLoadImage(to, {0, 0, 2, 1}, from, {0, 0, 4, 1}, 0), D3D_OK);
    // The sums without the rounding 4 are 480 and 1440, which give 60 and 180. On the right,
    // column 4 lies past the edge and mirrors to column 2.
    const uint32_t first = (80 + 3 * 0 + 3 * 80 + 160 + 4) / 8;      // columns 1, 0, 1, 2
    const uint32_t second = (80 + 3 * 160 + 3 * 240 + 160 + 4) / 8;  // columns 1, 2, 3, 2
    EXPECT_EQ(target[0], 0xFF000000u | first * 0x010101u);
    EXPECT_EQ(target[1], 0xFF000000u | second * 0x010101u);
}

TEST(D3DXSurfaceTest, RectanglesOutsideTheImageAreRefused) {
    uint32_t pixels[4] = {};
    const sKRD3DXImage image{D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(pixels), 8, 2, 2, nullptr};
    // The source's right edge of 3 exceeds the width of 2; in the next call the target's bottom of
    // 3 exceeds the height.
    EXPECT_EQ(KRD3DXLoadImage(image, {0, 0, 2, 2}, image, {1, 1, 3, 2}, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(KRD3DXLoadImage(image, {0, 0, 2, 3}, image, {0, 0, 2, 2}, 0), D3DERR_INVALIDCALL);
    // A row of two 32-bit pixels needs 8 bytes, so a pitch of 4 would make rows overlap.
    const sKRD3DXImage shortPitch{D3DFMT_A8R8G8B8, reinterpret_cast<uint8_t*>(pixels), 4, 2, 2, nullptr};
    EXPECT_EQ(KRD3DXLoadImage(image, {0, 0, 2, 2}, shortPitch, {0, 0, 2, 2}, 0), D3DERR_INVALIDCALL);
}

// Fixture levels of 8 x 8 in DXT1, DXT3 and DXT5 loaded from memory into a 32-bit
// surface match libsquish within the rounding of the interpolated entries.
TEST(D3DXSurfaceTest, DXTLevelsLoadIntoA8R8G8B8LikeLibsquish) {
    auto* d3d = new cKRSoftwareDirect3D9({{640, 480, 60, D3DFMT_X8R8G8B8}});
    D3DPRESENT_PARAMETERS params{};
    params.BackBufferWidth = 8;
    params.BackBufferHeight = 8;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.SwapEffect = D3DSWAPEFFECT_DISCARD;
    params.Windowed = 1;
    IDirect3DDevice9* device = nullptr;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    IDirect3DSurface9* surface = nullptr;
    ASSERT_EQ(device->CreateOffscreenPlainSurface(8, 8, D3DFMT_A8R8G8B8, D3DPOOL_SYSTEMMEM, &surface, nullptr), D3D_OK);
    const struct {
        D3DFORMAT format;
        int flag;
        uint32_t blockBytes;
    } cases[] = {{D3DFMT_DXT1, squish::kDxt1, 8}, {D3DFMT_DXT3, squish::kDxt3, 16}, {D3DFMT_DXT5, squish::kDxt5, 16}};
    std::mt19937 random(11);
    for (const auto& c : cases) {
        // An 8 x 8 level is 2 x 2 blocks, so it holds four blocks and its pitch is two: 16 bytes
        // for DXT1, 32 for the others.
        std::vector<uint8_t> level(4 * c.blockBytes);
        for (uint8_t& b : level) b = uint8_t(random());
        const RECT whole{0, 0, 8, 8};
        ASSERT_EQ(D3DXLoadSurfaceFromMemory(surface, nullptr, nullptr, level.data(), c.format, 2 * c.blockBytes, nullptr,
                                            &whole, D3DX_FILTER_TRIANGLE | D3DX_FILTER_MIRROR, 0),
                  D3D_OK);
        std::vector<uint8_t> rgba(8 * 8 * 4);
        squish::DecompressImage(rgba.data(), 8, 8, level.data(), c.flag);
        D3DLOCKED_RECT locked{};
        ASSERT_EQ(surface->LockRect(&locked, nullptr, D3DLOCK_READONLY), D3D_OK);
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                uint32_t ours;
                // Rows are stepped by the locked pitch, which may exceed 32 bytes; memcpy reads
                // the texel without an alignment or aliasing assumption.
                std::memcpy(&ours, static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch + x * 4, 4);
                const uint8_t* theirs = &rgba[(y * 8 + x) * 4];
                // Reorders our packed ARGB into the red, green, blue, alpha byte order of
                // libsquish.
                const int channels[4] = {int(ours >> 16 & 0xFF), int(ours >> 8 & 0xFF), int(ours & 0xFF), int(ours >> 24)};
                for (int k = 0; k < 4; ++k) EXPECT_LE(std::abs(channels[k] - theirs[k]), 1) << c.format << " " << x << "," << y;
            }
        }
        // The same surface takes the next format, so it is unlocked before the next load.
        surface->UnlockRect();
    }
    // The surface goes before the device and the device before d3d, so a reference still held
    // shows up as a count other than 0.
    surface->Release();
    EXPECT_EQ(device->Release(), 0u);
    EXPECT_EQ(d3d->Release(), 0u);
}

}  // namespace

namespace {

// Writing into DXT images encodes the touched blocks only: a 6 x 6 image (blocks beyond
// the edge) takes two exactly representable colours back unchanged, and a rectangle in
// the second block column leaves the first column's bytes as they were.
TEST(D3DXSurfaceTest, WritesIntoDXTEncodeOnlyTheTouchedBlocks) {
    for (D3DFORMAT format : {D3DFMT_DXT1, D3DFMT_DXT3, D3DFMT_DXT5}) {
        const uint32_t blockBytes = KRD3DDXTBlockBytes(format);
        std::vector<uint8_t> bits(4 * blockBytes, 0);
        const sKRD3DXImage image{format, bits.data(), 2 * blockBytes, 6, 6, nullptr};
        std::vector<uint32_t> texels(36);
        // Six is a multiple of 3, so columns 0 and 3 are green and the others red in every row.
        // Both colours use only full or empty channels, which 5-6-5 holds exactly.
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = i % 3 ? 0xFFFF0000u : 0xFF00FF00u;
        ASSERT_TRUE(KRD3DXWriteRect(image, {0, 0, 6, 6}, texels.data())) << format;
        std::vector<uint32_t> back(36);
        ASSERT_TRUE(KRD3DXReadRect(image, {0, 0, 6, 6}, back.data()));
        EXPECT_EQ(back, texels) << format;
        const std::vector<uint8_t> before = bits;
        const uint32_t white[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
        // Columns 4 and 5 of rows 0 and 1 lie in the second block alone. The first comparison
        // covers the block to its left, the second the two blocks of the lower row.
        ASSERT_TRUE(KRD3DXWriteRect(image, {4, 0, 6, 2}, white));
        EXPECT_EQ(std::memcmp(bits.data(), before.data(), blockBytes), 0) << format;
        EXPECT_EQ(std::memcmp(bits.data() + 2 * blockBytes, before.data() + 2 * blockBytes, 2 * blockBytes), 0);
        ASSERT_TRUE(KRD3DXReadRect(image, {4, 0, 6, 2}, back.data()));
        for (int i = 0; i < 4; ++i) EXPECT_EQ(back[i], 0xFFFFFFFFu) << format;
        // Rows 2 and 3 share the rewritten block but lie outside the rectangle, so their old
        // texels must survive the new encoding. Texel (4, 2) has index 16, and 16 % 3 = 1 makes it
        // red.
        ASSERT_TRUE(KRD3DXReadRect(image, {4, 2, 6, 4}, back.data()));
        EXPECT_EQ(back[0], texels[2 * 6 + 4]) << format;
    }
}

}  // namespace
