#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/resources/KRGraphic4Texture.h"
#include "graphics/tests/MemoryChain.h"
#include "graphics/tests/SurfaceTestSupport.h"

#include <gtest/gtest.h>

namespace nKRGraphic4::testing {
namespace {

void FillLevels(sMemoryChain& chain, uint32_t seed) {
    for (uint32_t level = 0; level < chain.sizes.size(); ++level)
        for (uint32_t y = 0; y < chain.Height(level); ++y)
            for (uint32_t x = 0; x < chain.Width(level); ++x)
                chain.SetPixel32(level, x, y, 0xFF000000u | (seed + level) << 16 | y << 8 | x);
}

void FillUniform(sMemoryChain& chain, uint32_t level, uint32_t colour) {
    for (uint32_t y = 0; y < chain.Height(level); ++y)
        for (uint32_t x = 0; x < chain.Width(level); ++x) chain.SetPixel32(level, x, y, colour);
}

bool Uniform(const sMemoryChain& chain, uint32_t level, uint32_t colour) {
    for (uint32_t y = 0; y < chain.Height(level); ++y)
        for (uint32_t x = 0; x < chain.Width(level); ++x)
            if (chain.Pixel32(level, x, y) != colour) return false;
    return true;
}

// Sizes that are not powers of two keep mip generation out, so these exercise the
// converter's own level matching.
TEST(SurfaceConverterTextureTest, CopyTextureMatchesLevelsBeforeItScales) {
    cISurfaceConverter* converter = GetSurfaceConverter();
    {  // equal shapes: every level copied row by row
        sMemoryChain source(D3DFMT_A8R8G8B8, 12, 12, 3), destination(D3DFMT_A8R8G8B8, 12, 12, 3);
        FillLevels(source, 1);
        ASSERT_TRUE(converter->CopyTexture(source.texture, destination.texture));
        EXPECT_EQ(destination.bytes, source.bytes);
    }
    {  // source level 1 has the destination's top size and enough levels: copied unscaled from there
        sMemoryChain source(D3DFMT_A8R8G8B8, 12, 12, 3), destination(D3DFMT_A8R8G8B8, 6, 6, 2);
        FillLevels(source, 1);
        ASSERT_TRUE(converter->CopyTexture(source.texture, destination.texture));
        EXPECT_EQ(destination.bytes[0], source.bytes[1]);
        EXPECT_EQ(destination.bytes[1], source.bytes[2]);
    }
    {  // more destination levels than the source offers: level 0 copied, the rest filtered
        sMemoryChain source(D3DFMT_A8R8G8B8, 12, 12, 1), destination(D3DFMT_A8R8G8B8, 12, 12, 3);
        FillUniform(source, 0, 0xFF336699u);
        ASSERT_TRUE(converter->CopyTexture(source.texture, destination.texture));
        EXPECT_TRUE(Uniform(destination, 0, 0xFF336699u));
        EXPECT_TRUE(Uniform(destination, 1, 0xFF336699u));
        EXPECT_TRUE(Uniform(destination, 2, 0xFF336699u));
    }
    {  // no level of the destination's size: level 0 scaled, then the rest filtered
        sMemoryChain source(D3DFMT_A8R8G8B8, 10, 10, 1), destination(D3DFMT_X8R8G8B8, 5, 3, 2);
        FillUniform(source, 0, 0xFF204060u);
        ASSERT_TRUE(converter->CopyTexture(source.texture, destination.texture));
        EXPECT_TRUE(Uniform(destination, 0, 0xFF204060u));
        EXPECT_TRUE(Uniform(destination, 1, 0xFF204060u));
    }
    {  // power-of-two shapes go through mip generation first
        sMemoryChain source(D3DFMT_A8R8G8B8, 16, 16, 1), destination(D3DFMT_A8R8G8B8, 8, 8, 4);
        FillUniform(source, 0, 0xFF0000FFu);
        ASSERT_TRUE(converter->CopyTexture(source.texture, destination.texture));
        for (uint32_t level = 0; level < 4; ++level) EXPECT_TRUE(Uniform(destination, level, 0xFF0000FFu)) << level;
    }
}

class SurfaceConverterDeviceTextureTest : public SurfaceFixture {};

TEST_F(SurfaceConverterDeviceTextureTest, CopiesNeedLockableTopLevels) {
    sMemoryChain source(D3DFMT_A8R8G8B8, 8, 8, 1);
    cKRAutoRef<cTexture> videoMemory(new cTexture);
    ASSERT_TRUE(videoMemory->Create(device, 8, 8, PixelFormatOfCode(D3DFMT_A8R8G8B8), 1, 1.0f, kTextureDefault));
    EXPECT_FALSE(GetSurfaceConverter()->CopyTexture(source.texture, videoMemory));
}

// Faces with every level copy them all; once a face lacks levels the cube's levels are
// filtered from level 0 afterwards, for every face.
TEST_F(SurfaceConverterDeviceTextureTest, CubeFacesCopyTheirLevelsOrAreFiltered) {
    for (uint32_t shortFace : {6u, 3u}) {
        cKRAutoRef<cCubeTexture> cube(new cCubeTexture);
        ASSERT_TRUE(cube->Create(device, 6, PixelFormatOfCode(D3DFMT_A8R8G8B8), 2, 1.0f, kTextureManaged));
        std::vector<std::unique_ptr<sMemoryChain>> faces;
        cITexture* sources[6];
        for (uint32_t face = 0; face < 6; ++face) {
            faces.push_back(std::make_unique<sMemoryChain>(D3DFMT_A8R8G8B8, 6, 6, face == shortFace ? 1 : 2));
            FillUniform(*faces.back(), 0, 0xFF000000u | face);
            if (face != shortFace) FillUniform(*faces.back(), 1, 0xFF100000u | face);  // unlike level 0
            sources[face] = faces.back()->texture;
        }
        ASSERT_TRUE(GetSurfaceConverter()->CopyCubeTexture(sources, cube));
        for (uint32_t face = 0; face < 6; ++face) {
            uint32_t texel = 0;
            std::memcpy(&texel, StandInSurface(cube->GetLevelSurface(face, 1))->Bits(), 4);
            EXPECT_EQ(texel, shortFace == 6 ? 0xFF100000u | face : 0xFF000000u | face) << face;
        }
    }
}

TEST(SurfaceConverterTextureTest, NormalMapsUseTheTableUnlessOcclusionIsAsked) {
    sMemoryChain heights(D3DFMT_L8, 8, 8, 1), normals(D3DFMT_A8R8G8B8, 8, 8, 1);
    std::fill(heights.bytes[0].begin(), heights.bytes[0].end(), 200);
    heights.Byte(0, 3, 3) = 0;  // a pit
    ASSERT_TRUE(GetSurfaceConverter()->MakeNormalMap(heights.texture, normals.texture, 2.0f, 0));
    EXPECT_EQ(normals.Pixel32(0, 3, 3) >> 24, 255u);
    EXPECT_EQ(normals.Pixel32(0, 0, 7), normals.Pixel32(0, 7, 0));  // far from the pit: straight up
    EXPECT_EQ(normals.Pixel32(0, 0, 7) & 0xFFFF00u, 0x808000u);
    // With occlusion the pit sees no open neighbour and its rim sees most of them.
    ASSERT_TRUE(GetSurfaceConverter()->MakeNormalMap(heights.texture, normals.texture, 2.0f, 1));
    EXPECT_EQ(normals.Pixel32(0, 3, 3) >> 24, 0u);
    EXPECT_EQ(normals.Pixel32(0, 0, 7) >> 24, 255u);
    // A height map shaped unlike the normal map is first copied into its shape.
    sMemoryChain large(D3DFMT_L8, 16, 16, 1);
    std::fill(large.bytes[0].begin(), large.bytes[0].end(), 90);
    ASSERT_TRUE(GetSurfaceConverter()->MakeNormalMap(large.texture, normals.texture, 2.0f, 0));
    EXPECT_EQ(normals.Pixel32(0, 5, 5) & 0xFFFF00u, 0x808000u);
    EXPECT_GT(normals.Pixel32(0, 5, 5) & 0xFF, 128u);
}

}  // namespace
}  // namespace nKRGraphic4::testing
