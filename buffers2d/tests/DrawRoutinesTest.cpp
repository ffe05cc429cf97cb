/*
 * Draws frames, bevels, ellipses and triangles into small buffers and compares the result with a
 * rule worked out for each pixel. Picture turns a buffer into text and Expected draws the same
 * text from a predicate, so a failure shows both shapes row by row. The frame is drawn under a
 * write lock held by the caller; the other shapes are drawn on buffers the test has not locked.
 */
#include "buffers2d/KRDrawRoutines.h"
#include "buffers2d/tests/BufferTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

class DrawRoutinesTest : public BufferFixture {
protected:
    // "#" where the pixel holds value, "." elsewhere, a line a row.
    static std::string Picture(cITovBuffer* b, uint32_t value) {
        std::string out;
        for (int32_t y = 0; y < b->GetHeight(); ++y) {
            for (int32_t x = 0; x < b->GetWidth(); ++x) out += b->GetPixel(x, y) == value ? '#' : '.';
            out += '\n';
        }
        return out;
    }
    // The same picture drawn from a rule.
    static std::string Expected(int32_t width, int32_t height, const std::function<bool(int32_t, int32_t)>& set) {
        std::string out;
        for (int32_t y = 0; y < height; ++y) {
            for (int32_t x = 0; x < width; ++x) out += set(x, y) ? '#' : '.';
            out += '\n';
        }
        return out;
    }
};

// A buffer whose lock refuses some lock bits.
class cRefusingBuffer final : public cTovBuffer {
public:
    explicit cRefusingBuffer(uint32_t refused) : mRefused(refused) {}
    // Asking for any refused bit fails the whole lock; other requests go on to the real one.
    bool Lock(uint32_t bits) override { return (bits & mRefused) == 0 && cTovBuffer::Lock(bits); }

private:
    uint32_t mRefused;
};

TEST_F(DrawRoutinesTest, ShadeColorMovesEachChannelWithinItsRange) {
    auto b = Make(1, 1, kTovFormatX8R8G8B8);
    // Sums are held within 0 to 255: 250 + 56 = 306 becomes 255, and 10 - 56 = -46 becomes 0.
    EXPECT_EQ(KRShadeColor(b.Get(), 250, 10, 128, 56), b->PackRGB(255, 66, 184));
    EXPECT_EQ(KRShadeColor(b.Get(), 250, 10, 128, -56), b->PackRGB(194, 0, 72));
    EXPECT_EQ(KRShadeColor(b.Get(), 250, 10, 128, 0), b->PackRGB(250, 10, 128));
}

TEST_F(DrawRoutinesTest, RectFrameDrawsBandsOfTheThickness) {
    const cKRRect r{0, 0, 10, 10};
    auto big = Make(20, 20, kTovFormatX8R8G8B8);
    ASSERT_TRUE(big->Lock(kTovLockWrite));
    EXPECT_TRUE(KRDrawRectFrame(big.Get(), r, 7, 2));
    big->Unlock(kTovLockWrite);
    // Two pixels on each side of the 10 by 10 rectangle, so the columns are 0, 1, 8 and 9 and the
    // rows the same.
    EXPECT_EQ(Picture(big.Get(), 7), Expected(20, 20, [](int32_t x, int32_t y) {
                  return x < 10 && y < 10 && (x < 2 || x >= 8 || y < 2 || y >= 8);
              }));
    // Thick lines stay inside width - thickness: the top and bottom bands stop at column 8.
    auto small = Make(10, 10, kTovFormatX8R8G8B8);
    ASSERT_TRUE(small->Lock(kTovLockWrite));
    EXPECT_TRUE(KRDrawRectFrame(small.Get(), r, 7, 2));
    small->Unlock(kTovLockWrite);
    // Here the rectangle fills the whole buffer. Bands end at column 8 and columns at row 8, so
    // the result differs from the larger buffer's in just one pixel, the corner (9, 9), which
    // stays empty.
    EXPECT_EQ(Picture(small.Get(), 7), Expected(10, 10, [](int32_t x, int32_t y) {
                  const bool band = (y < 2 || y >= 8) && x <= 8;
                  const bool column = (x < 2 || x >= 8) && y <= 8;
                  return band || column;
              }));
}

TEST_F(DrawRoutinesTest, BevelSidesTakeTheLightAndDarkShades) {
    // Leaves a border of untouched pixels round the bevel, so drawing outside the rectangle would
    // show.
    const cKRRect r{1, 1, 7, 6};
    for (bool raised : {true, false}) {
        SCOPED_TRACE(raised ? "raised" : "sunken");
        auto b = Make(8, 7, kTovFormatX8R8G8B8);
        ASSERT_TRUE(KRDrawBevel(b.Get(), r, 100, 150, 200, raised, true));
        const uint32_t base = b->PackRGB(100, 150, 200);
        // The shades are the base colour plus and minus 56, with 200 + 56 held at 255.
        const uint32_t lighter = b->PackRGB(156, 206, 255), darker = b->PackRGB(44, 94, 144);
        const uint32_t topLeft = raised ? lighter : darker, bottomRight = raised ? darker : lighter;
        for (int32_t y = 0; y < 7; ++y) {
            for (int32_t x = 0; x < 8; ++x) {
                uint32_t expected = 0;
                if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) {
                    expected = base;
                    if (y == r.top || x == r.left) expected = topLeft;
                    // Tested last because the right and bottom sides win the shared corners:
                    // pixels (6, 1) and (1, 5) take the bottom-right shade.
                    if (x == r.right - 1 || y == r.bottom - 1) expected = bottomRight;
                }
                EXPECT_EQ(b->GetPixel(x, y), expected) << "pixel " << x << ", " << y;
            }
        }
    }
}

TEST_F(DrawRoutinesTest, BevelFailsWhenItsOutlineCannotBeLocked) {
    // Refusing bit 0x0004 stops the outline but lets the fill through, so the function fails after
    // half its work is done.
    auto* raw = new cRefusingBuffer(0x0004);
    cKRAutoRef<cITovBuffer> b(raw);
    ASSERT_TRUE(b->Init(8, 8, kTovFormatX8R8G8B8, 32));
    EXPECT_FALSE(KRDrawBevel(b.Get(), cKRRect{0, 0, 8, 8}, 10, 20, 30, true, true));
    EXPECT_EQ(b->GetPixel(3, 3), b->PackRGB(10, 20, 30)) << "the fill still happened";
    EXPECT_EQ(b->GetPixel(0, 0), b->PackRGB(10, 20, 30)) << "no outline";
}

TEST_F(DrawRoutinesTest, FillEllipseFillsTheInscribedDisc) {
    auto b = Make(12, 12, kTovFormatX8R8G8B8);
    // The last column and row are included: 0 to 9 spans ten pixels, hence a radius of 5 about (5,
    // 5).
    KRFillEllipse(b.Get(), 0, 0, 9, 9, 5);
    EXPECT_FALSE(b->IsLocked());
    // Centres strictly inside the circle of radius 5 about (5, 5) (none lies on it).
    EXPECT_EQ(Picture(b.Get(), 5), Expected(12, 12, [](int32_t x, int32_t y) {
                  const double dx = x + 0.5 - 5, dy = y + 0.5 - 5;
                  // Pixel (0, 3) gives 20.25 + 2.25 = 22.5 and is filled; (0, 2) gives 20.25 +
                  // 6.25 = 26.5 and is not.
                  return dx * dx + dy * dy < 25;
              }));
}

TEST_F(DrawRoutinesTest, FillTriangleFillsEitherWinding) {
    for (bool reversed : {false, true}) {
        auto b = Make(12, 12, kTovFormatR5G6B5);
        const bool ok = reversed ? KRFillTriangle(b.Get(), 0, 0, 10, 10, 0, 10, 0x1234)
                                 : KRFillTriangle(b.Get(), 0, 0, 0, 10, 10, 10, 0x1234);
        EXPECT_TRUE(ok);
        // Centres inside; the diagonal is every row's right edge and is excluded.
        EXPECT_EQ(Picture(b.Get(), 0x1234), Expected(12, 12, [](int32_t x, int32_t y) { return y < 10 && x < y; }))
            << (reversed ? "reversed" : "as given");
    }
}

}  // namespace
