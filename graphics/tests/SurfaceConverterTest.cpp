/*
 * Checks the surface converter on pixels already in memory: clipping a copy to its destination,
 * converting format and size, applying a colour key and refusing a bad row pitch. The surfaces all
 * live in system memory, and the expected values follow from the fill pattern or from literal
 * pixels.
 */
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "graphics/tests/SurfaceTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace nKRGraphic4::testing {
namespace {

class SurfaceConverterTest : public SurfaceFixture {};

TEST_F(SurfaceConverterTest, CopyRectOutsideTheDestinationChangesNothingAndSucceeds) {
    auto source = Offscreen(8, 8, kOffscreenSystemMemory);
    auto destination = Offscreen(8, 8, kOffscreenSystemMemory);
    FillPattern(source, 1);
    // A different seed, so a pixel copied by mistake would differ from the one expected in its
    // place.
    FillPattern(destination, 2);
    EXPECT_TRUE(GetSurfaceConverter()->CopyRect(source, {0, 0, 8, 8}, destination, {20, 20, 28, 28}, nullptr));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(PixelAt(destination, x, y), Pattern(x, y, 2));
}

TEST_F(SurfaceConverterTest, CopyConvertsAndScalesBetweenSurfaces) {
    auto source = Offscreen(8, 8, kOffscreenSystemMemory);
    auto narrow = Offscreen(8, 8, kOffscreenSystemMemory, D3DFMT_R5G6B5);
    auto back = Offscreen(4, 4, kOffscreenSystemMemory);
    FillPattern(source, 0x40);
    ASSERT_TRUE(GetSurfaceConverter()->Copy(source, narrow));
    ASSERT_TRUE(GetSurfaceConverter()->Copy(narrow, back));
    // A uniform red channel survives 5 bits within one step; green and blue are scaled.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const uint32_t p = PixelAt(back, x, y);
            // R5G6B5 has no alpha, so the way back must fill in opaque.
            EXPECT_EQ(p >> 24, 0xFFu);
            // 0x40 is 64: five bits hold it as 8, which widens back to 66.
            EXPECT_NEAR(int(p >> 16 & 0xFF), 0x40, 4);
        }
}

TEST_F(SurfaceConverterTest, MemoryLoadsWithAColourKey) {
    auto destination = Offscreen(4, 1, kOffscreenSystemMemory);
    const uint32_t pixels[4] = {0xFF00FF00, 0xFF0000FF, 0xFF00FF00, 0xFF112233};
    const uint32_t key = 0xFF00FF00;
    ASSERT_TRUE(GetSurfaceConverter()->LoadFromMemoryRect(pixels, PixelFormatOfCode(D3DFMT_A8R8G8B8), 4, 1, 16,
                                                          destination, {0, 0, 4, 1}, &key));
    EXPECT_EQ(PixelAt(destination, 0, 0), 0u);
    EXPECT_EQ(PixelAt(destination, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(PixelAt(destination, 2, 0), 0u);
    EXPECT_EQ(PixelAt(destination, 3, 0), 0xFF112233u);
}

TEST_F(SurfaceConverterTest, MemoryLoadWithTooShortAPitchFails) {
    auto destination = Offscreen(4, 1, kOffscreenSystemMemory);
    const uint32_t pixels[4] = {};
    // A row of 4 pixels needs 16 bytes, so a pitch of 8 is refused even though there is just one
    // row and the buffer is long enough.
    EXPECT_FALSE(GetSurfaceConverter()->LoadFromMemory(pixels, PixelFormatOfCode(D3DFMT_A8R8G8B8), 4, 1, 8, destination));
}

}  // namespace
}  // namespace nKRGraphic4::testing
