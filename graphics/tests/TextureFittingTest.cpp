/*
 * Checks how texture sizes, level counts and sampling states are reduced to what a device
 * supports, and how a cube face texel maps to a direction. The tests write capability bits into
 * the fake device, pass a request to a fitting function that changes it in place, and compare the
 * outcome. The cases mostly come as tables whose rows set the capabilities they depend on, so
 * nothing needs resetting in between. The direction test is plain arithmetic and needs no device.
 */
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/state/KRGraphic4StateValue.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/resources/KRGraphic4TextureFitting.h"
#include "graphics/tests/SurfaceTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

constexpr uint32_t kPow2 = D3DPTEXTURECAPS_POW2;
// Both bits together mean that sizes other than powers of two are allowed under conditions; here
// that costs the mip chain, as 100x60 with 5 levels keeps its size but gets 1.
constexpr uint32_t kConditional = D3DPTEXTURECAPS_POW2 | D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
// Covers ordinary textures; cube textures have a mipmap bit of their own.
constexpr uint32_t kMip = D3DPTEXTURECAPS_MIPMAP;

class TextureFittingTest : public SurfaceFixture {
protected:
    // Returns a reference into the fake device, so an assignment through it holds for the next
    // fitting call.
    D3DCAPS9& Caps() { return device->caps->currentCaps; }
};

TEST_F(TextureFittingTest, SizesAndLevelCountsFitTheScriptedCapabilities) {
    cIPixelFormat* argb = PixelFormatOfCode(D3DFMT_A8R8G8B8);
    cIPixelFormat* dxt1 = PixelFormatOfCode(D3DFMT_DXT1);
    cIPixelFormat* yuy2 = GetPixelFormatRegistry()->FindFourCCPixelFormat('Y', 'U', 'Y', '2');
    ASSERT_NE(yuy2, nullptr);
    struct Case {
        const char* name;
        // The maximum side is used for width and height alike. An aspect of 0 sets no limit; with
        // 8, a width of 1024 needs a height of at least 1024 / 8 = 128, so 16 is raised to 128.
        uint32_t textureCaps, maxSide, aspect;
        cIPixelFormat* format;
        // DXT1 is stored in blocks of 4x4, so 6x10 becomes 8x12, or 8x16 when powers of two are
        // needed as well. YUY2 shares data between two neighbouring pixels, so width 7 becomes 8
        // while height 3 stays.
        uint32_t width, height;
        // Zero asks for the full chain, and a negative count is turned into zero.
        int32_t levels;
        // Turns 100x60 into 64x32 instead of 128x64. With 100x20, rounding up gives 128x32, and a
        // side that is already 32 keeps both sides from being reduced.
        bool preferSmaller;
        uint32_t fittedWidth, fittedHeight;
        // A 64x16 texture has the levels 64, 32, 16, 8, 4, 2 and 1 along its longer side, so a
        // request for 10 is cut to 7. Without mipmap support even a full chain becomes 1.
        int32_t fittedLevels;
    } cases[] = {
        {"pow2 rounds up", kPow2 | kMip, 4096, 0, argb, 100, 60, 0, false, 128, 64, 0},
        {"prefer smaller rounds down", kPow2 | kMip, 4096, 0, argb, 100, 60, 0, true, 64, 32, 0},
        {"a side of 32 rounds up", kPow2 | kMip, 4096, 0, argb, 100, 20, 0, true, 128, 32, 0},
        {"conditional keeps the size, one level", kConditional | kMip, 4096, 0, argb, 100, 60, 5, true, 100, 60, 1},
        {"conditional without prefer smaller", kConditional | kMip, 4096, 0, argb, 100, 60, 0, false, 128, 64, 0},
        {"DXT1 with pow2", kPow2 | kMip, 4096, 0, dxt1, 6, 10, 0, false, 8, 16, 0},
        {"DXT1 without pow2", kMip, 4096, 0, dxt1, 6, 10, 0, false, 8, 12, 0},
        {"DXT1 never conditional", kConditional | kMip, 4096, 0, dxt1, 6, 10, 0, true, 8, 16, 0},
        {"four-character code even width", kMip, 4096, 0, yuy2, 7, 3, 0, false, 8, 3, 0},
        {"aspect limit raises the height", kMip, 4096, 8, argb, 1024, 16, 0, false, 1024, 128, 0},
        {"square only", D3DPTEXTURECAPS_SQUAREONLY | kMip, 4096, 0, argb, 16, 64, 0, false, 64, 64, 0},
        {"cut to the maximum", kMip, 2048, 0, argb, 4000, 100, 0, false, 2048, 100, 0},
        {"zero becomes one", kPow2 | kMip, 4096, 0, argb, 0, 0, 0, false, 1, 1, 0},
        {"chain cut", kPow2 | kMip, 4096, 0, argb, 64, 16, 10, false, 64, 16, 7},
        {"negative to full chain", kPow2 | kMip, 4096, 0, argb, 64, 16, -1, false, 64, 16, 0},
        {"no mipmaps, one level", kPow2, 4096, 0, argb, 64, 16, 0, false, 64, 16, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caps().TextureCaps = c.textureCaps;
        Caps().MaxTextureWidth = Caps().MaxTextureHeight = c.maxSide;
        Caps().MaxTextureAspectRatio = c.aspect;
        // Local copies, because the fitting function overwrites its arguments.
        uint32_t width = c.width, height = c.height;
        int32_t levels = c.levels;
        FitTextureSizeToCaps(device, c.format, &width, &height, &levels, c.preferSmaller);
        EXPECT_EQ(width, c.fittedWidth);
        EXPECT_EQ(height, c.fittedHeight);
        EXPECT_EQ(levels, c.fittedLevels);
    }
}

TEST_F(TextureFittingTest, CubeEdgesFitTheirOwnCapabilities) {
    // The power of two bit for cubes is set but not the one for cube mipmaps, so edge 100 grows to
    // 128 and 4 levels fall to 1.
    Caps().TextureCaps = D3DPTEXTURECAPS_CUBEMAP_POW2;
    // The two limits differ on purpose of the check: a cube face is square, so the smaller one,
    // 256, bounds the edge.
    Caps().MaxTextureWidth = 512;
    Caps().MaxTextureHeight = 256;
    uint32_t edge = 100;
    int32_t levels = 4;
    FitCubeTextureSizeToCaps(device, PixelFormatOfCode(D3DFMT_A8R8G8B8), &edge, &levels);
    EXPECT_EQ(edge, 128u);
    EXPECT_EQ(levels, 1);  // no cube mipmaps
    Caps().TextureCaps = D3DPTEXTURECAPS_MIPCUBEMAP;
    edge = 1000;
    levels = 20;
    FitCubeTextureSizeToCaps(device, PixelFormatOfCode(D3DFMT_DXT1), &edge, &levels);
    EXPECT_EQ(edge, 256u);
    // An edge of 256 halves down to 1 in 9 levels, so the request for 20 is cut to 9.
    EXPECT_EQ(levels, 9);
}

TEST_F(TextureFittingTest, SamplingStepsDownToWhatTheDeviceFilters) {
    cKRAutoRef<cTexture> square = new cTexture, oblong = new cTexture;
    ASSERT_TRUE(square->Create(device, 64, 64, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 1.0f, kTextureManaged));
    // 24 is not a power of two, which the last row of the table needs; the square texture suits
    // the other rows.
    ASSERT_TRUE(oblong->Create(device, 24, 16, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1, 1.0f, kTextureManaged));
    // Leaves out anisotropic filtering and linear filtering between mip levels, so requests for
    // those have to step down.
    const uint32_t pointAndLinear = D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MAGFLINEAR |
                                    D3DPTFILTERCAPS_MINFPOINT | D3DPTFILTERCAPS_MINFLINEAR |
                                    D3DPTFILTERCAPS_MIPFPOINT;
    struct Case {
        const char* name;
        uint32_t textureCaps, filterCaps, rasterCaps, maxAnisotropy;
        cTexture* texture;
        // In these rows 0 is point, 1 linear and 2 anisotropic for magnification and minification.
        // For the mip filter 0 is none, 1 point and 2 linear.
        uint8_t mag, min;
        // Kept between 1 and the device's maximum: with a maximum of 4, a request for 16 becomes 4
        // and 0 becomes 1.
        uint32_t anisotropy;
        uint8_t mip;
        // Survives only with the raster capability for it. The oblong texture on a power of two
        // device loses its bias, mip filter and anisotropy even though that capability is set.
        float bias;
        uint8_t fittedMag, fittedMin;
        uint32_t fittedAnisotropy;
        uint8_t fittedMip;
        float fittedBias;
    } cases[] = {
        {"anisotropic to linear", kMip, pointAndLinear, 0, 16, square.Get(), 2, 2, 8, 1, 0, 1, 1, 8, 1, 0},
        {"linear to point", kMip, D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MINFPOINT, 0, 16, square.Get(), 1, 1,
         1, 0, 0, 0, 0, 1, 0, 0},
        {"point up to linear", kMip, D3DPTFILTERCAPS_MAGFLINEAR | D3DPTFILTERCAPS_MINFLINEAR, 0, 16, square.Get(),
         0, 0, 1, 0, 0, 1, 1, 1, 0, 0},
        {"anisotropy limited, at least 1", kMip, pointAndLinear, 0, 4, square.Get(), 0, 0, 16, 0, 0, 0, 0, 4, 0, 0},
        {"anisotropy 0 to 1", kMip, pointAndLinear, 0, 4, square.Get(), 0, 0, 0, 0, 0, 0, 0, 1, 0, 0},
        {"bias needs its cap", kMip, pointAndLinear, 0, 1, square.Get(), 0, 0, 1, 1, 0.5f, 0, 0, 1, 1, 0},
        {"bias kept", kMip, pointAndLinear, D3DPRASTERCAPS_MIPMAPLODBIAS, 1, square.Get(), 0, 0, 1, 1, 0.5f, 0, 0,
         1, 1, 0.5f},
        {"no mipmaps", 0, pointAndLinear, 0, 1, square.Get(), 0, 0, 1, 2, 0, 0, 0, 1, 0, 0},
        {"linear mip to point", kMip, pointAndLinear, 0, 1, square.Get(), 0, 0, 1, 2, 0, 0, 0, 1, 1, 0},
        {"pow2 device, oblong texture", kPow2 | kMip, pointAndLinear, D3DPRASTERCAPS_MIPMAPLODBIAS, 8, oblong.Get(),
         1, 1, 8, 1, 0.5f, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Caps().TextureCaps = c.textureCaps;
        Caps().TextureFilterCaps = c.filterCaps;
        Caps().RasterCaps = c.rasterCaps;
        Caps().MaxAnisotropy = c.maxAnisotropy;
        cTextureFilterState filter;
        filter.magnification = c.mag;
        filter.minification = c.min;
        filter.maxAnisotropy = c.anisotropy;
        cTextureMipFilterState mip;
        mip.filter = c.mip;
        mip.lodBias = c.bias;
        FitTextureSamplingToCaps(device, filter, mip, c.texture);
        EXPECT_EQ(filter.magnification, c.fittedMag);
        EXPECT_EQ(filter.minification, c.fittedMin);
        EXPECT_EQ(filter.maxAnisotropy, c.fittedAnisotropy);
        EXPECT_EQ(mip.filter, c.fittedMip);
        // Exact comparison is fine, as the bias is either kept or set to zero and 0.5 has an exact
        // float value.
        EXPECT_EQ(mip.lodBias, c.fittedBias);
    }
}

TEST_F(TextureFittingTest, CubeSamplingUsesTheCubeFilterCapabilities) {
    cKRAutoRef<cCubeTexture> cube = new cCubeTexture;
    ASSERT_TRUE(cube->Create(device, 16, PixelFormatOfCode(D3DFMT_A8R8G8B8), 0, 1.0f, kTextureManaged));
    EXPECT_TRUE(IsCubeTextureFormatFilterable(cube->GetD3DTexture()));
    Caps().TextureCaps = D3DPTEXTURECAPS_MIPMAP;  // not the cube one
    // Every ordinary filter is allowed, so a function that looked at these capabilities instead of
    // the cube ones would leave linear filtering in place and fail the test.
    Caps().TextureFilterCaps = ~0u;
    Caps().CubeTextureFilterCaps = D3DPTFILTERCAPS_MAGFPOINT | D3DPTFILTERCAPS_MINFPOINT;
    cTextureFilterState filter;
    filter.magnification = filter.minification = 1;
    cTextureMipFilterState mip;
    mip.filter = 1;
    FitCubeTextureSamplingToCaps(device, filter, mip, cube.Get());
    EXPECT_EQ(filter.magnification, 0);
    EXPECT_EQ(filter.minification, 0);
    // The mip filter drops to none: neither the cube mipmap bit nor a mip filter bit for cubes is
    // set.
    EXPECT_EQ(mip.filter, 0);
}

TEST(CubeFaceTexelDirection, PointsThroughTheTexelAndTheCentreForTinyEdges) {
    struct Case {
        // Faces 0 to 5 point along +x, -x, +y, -y, +z and -z. Face 6 does not exist and gives a
        // zero vector.
        uint32_t face;
        // A position from 0 to edge maps to -1 to 1 as 2 * u / edge - 1. On face 4 with edge 4, u
        // 3 gives 0.5 and v 1 gives -0.5.
        int32_t u, v, edge;
        sTexelDirection expected;
    } cases[] = {
        {0, 0, 4, 4, {1, 1, -1}}, {1, 2, 2, 4, {-1, 0, 0}}, {2, 0, 4, 4, {-1, 1, 1}}, {3, 4, 0, 4, {1, -1, -1}},
        {4, 3, 1, 4, {0.5f, -0.5f, 1}}, {5, 2, 3, 4, {0, 0.5f, -1}}, {6, 1, 1, 4, {0, 0, 0}},
        // Edges below 2: the face's centre, not a division by zero.
        {0, 0, 0, 1, {1, 0, 0}}, {5, 0, 0, 0, {0, 0, -1}},
    };
    for (const Case& c : cases) {
        // Starts from values that no row expects, so a component the function leaves unwritten is
        // noticed.
        sTexelDirection direction{9, 9, 9};
        GetCubeFaceTexelDirection(&direction, c.face, c.u, c.v, c.edge);
        EXPECT_EQ(direction, c.expected) << "face " << c.face << " edge " << c.edge;
    }
}

}  // namespace
