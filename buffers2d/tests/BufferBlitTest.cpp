/*
 * Checks Blit between buffers through what can be seen afterwards: pixels, the return value, the
 * change stamp and the lock state. Each test builds small buffers with Make, writes pixels whose
 * values tell where they came from, copies a rectangle and reads the result back. A copy that
 * happens returns true and moves the stamp on by one. One that copies nothing returns false and
 * leaves stamp and pixels alone.
 */
#include "BufferTestSupport.h"

namespace {

class BufferBlitTest : public BufferFixture {};

// Fills a 16-bit buffer with distinct values: pixel (x, y) = y x 256 + x + 1.
void Number(cITovBuffer* buffer) {
    for (int32_t y = 0; y < buffer->GetHeight(); ++y)
        for (int32_t x = 0; x < buffer->GetWidth(); ++x) buffer->SetPixel(x, y, uint32_t(y * 256 + x + 1));
}

TEST_F(BufferBlitTest, OverlappingMovesInsideOneBufferCopyCorrectly) {
    struct Move {
        const char* name;
        int32_t dx, dy;
    } const moves[] = {{"one row up", 0, -1},        {"one row down", 0, 1},     {"one pixel right", 1, 0},
                       {"one pixel left", -1, 0},    {"down and right", 1, 1},  {"up and right", 3, -1},
                       {"down and left", -2, 1},     {"far right", 4, 0}};
    for (uint32_t format : {5u, 4u, 9u}) {
        for (const Move& m : moves) {
            SCOPED_TRACE(testing::Message() << m.name << ", format " << format);
            auto buffer = Make(8, 6, format);
            Number(buffer);
            // Five by four pixels, since right and bottom are exclusive. The largest moves push
            // part of the copy past the left or right edge, so clipping is tested together with
            // overlap.
            const cKRRect source{1, 1, 6, 5};
            // Only the left and top of the target count as the position; its right and bottom stay
            // 0 and the copy still takes place.
            const cKRRect to{source.left + m.dx, source.top + m.dy, 0, 0};
            ASSERT_TRUE(buffer->Blit(buffer, &source, &to, nullptr));
            for (int32_t y = 0; y < 6; ++y) {
                for (int32_t x = 0; x < 8; ++x) {
                    // Works back from a target pixel to the one it was copied from. For "one row
                    // up", pixel (1, 0) comes from (1, 1) and must hold 256 + 1 + 1 = 258. A copy
                    // that ran over its own source would show a value from another row or column.
                    const int32_t sx = x - m.dx, sy = y - m.dy;
                    const bool moved = sx >= 1 && sx < 6 && sy >= 1 && sy < 5;
                    uint32_t expected = moved ? uint32_t(sy * 256 + sx + 1) : uint32_t(y * 256 + x + 1);
                    // Format 4 has no alpha and a blit stores its unused top bit set, so moved
                    // pixels gain 0x8000 while untouched ones keep the number as written: 258
                    // becomes 0x8102.
                    if (format == 4) expected |= 0x8000 * moved;
                    ASSERT_EQ(buffer->GetPixel(x, y), expected) << "at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(BufferBlitTest, BlitClipsTheDestinationAndMovesTheSourceWithIt) {
    auto source = Make(4, 4, 9);
    // The low byte holds y in its high digit and x in its low digit, so 0xff000012 names source
    // pixel (2, 1).
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) source->SetPixel(x, y, 0xff000000u | uint32_t(y * 16 + x));
    // The probe is one target pixel and the value it must hold. With the point at (-2, 0) two
    // source columns are cut off, so target (0, 1) shows source (2, 1). With the source rectangle
    // starting at (-2, -1), source (0, 0) lands on target (2, 1).
    struct Case {
        const char* name;
        cKRRect from;
        cKRRect point;
        bool copies;
        int32_t probeX, probeY;
        uint32_t probe;
    } const cases[] = {
        {"whole", {0, 0, 4, 4}, {0, 0, 0, 0}, true, 3, 3, 0xff000033},
        {"left of the buffer", {0, 0, 4, 4}, {-2, 0, 0, 0}, true, 0, 1, 0xff000012},
        {"above the buffer", {0, 0, 4, 4}, {1, -3, 0, 0}, true, 1, 0, 0xff000030},
        {"source rectangle outside the source", {-2, -1, 9, 9}, {0, 0, 0, 0}, true, 2, 1, 0xff000000},
        {"wholly outside", {0, 0, 4, 4}, {4, 0, 0, 0}, false, 0, 0, 0},
        {"empty source", {3, 3, 3, 4}, {0, 0, 0, 0}, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dest = Make(4, 4, 9);
        const uint32_t stamp = dest->GetChangeStamp();
        EXPECT_EQ(dest->Blit(source, &c.from, &c.point, nullptr), c.copies);
        EXPECT_EQ(dest->GetChangeStamp(), stamp + (c.copies ? 1 : 0));
        EXPECT_EQ(dest->GetPixel(c.probeX, c.probeY), c.probe);
    }
    // A clip cuts the copy further.
    auto dest = Make(4, 4, 9);
    // The clip leaves the single pixel (1, 1), because its right and bottom of 2 are exclusive.
    const cKRRect all{0, 0, 4, 4}, origin{}, clip{1, 1, 2, 2};
    ASSERT_TRUE(dest->Blit(source, &all, &origin, &clip));
    EXPECT_EQ(dest->GetPixel(1, 1), 0xff000011u);
    EXPECT_EQ(dest->GetPixel(2, 1), 0u);
    EXPECT_EQ(dest->GetPixel(0, 0), 0u);
}

TEST_F(BufferBlitTest, KeyedSourceLeavesKeyPixelsOfTheDestination) {
    auto source = Make(3, 1, 5);
    source->SetPixel(0, 0, 0xf800);
    source->SetPixel(1, 0, 0x001f);
    source->SetPixel(2, 0, 0xf800);
    // Red is the key, so only the blue middle pixel is copied, widened to opaque 0xff0000ff.
    source->SetColorKey(0xf800);
    auto dest = Make(3, 1, 9);
    dest->Clear(0x12345678, nullptr);
    const cKRRect all{0, 0, 3, 1}, origin{};
    ASSERT_TRUE(dest->Blit(source, &all, &origin, nullptr));
    EXPECT_EQ(dest->GetPixel(0, 0), 0x12345678u);
    EXPECT_EQ(dest->GetPixel(1, 0), 0xff0000ffu);
    EXPECT_EQ(dest->GetPixel(2, 0), 0x12345678u);
}

// A buffer whose pixels cannot be locked, as a device surface.
class UnlockableBuffer final : public cTovBuffer {
public:
    bool Lock(uint32_t) override { return false; }
};

TEST_F(BufferBlitTest, BlitFromASourceThatCannotBeLockedFails) {
    cKRAutoRef<cITovBuffer> source(new UnlockableBuffer);
    ASSERT_TRUE(source->Init(2, 2, 5, 16));
    source->Clear(0xffff, nullptr);
    auto dest = Make(2, 2, 5);
    const uint32_t stamp = dest->GetChangeStamp();
    const cKRRect all{0, 0, 2, 2}, origin{};
    EXPECT_FALSE(dest->Blit(source, &all, &origin, nullptr));
    EXPECT_EQ(dest->GetPixel(0, 0), 0u);
    EXPECT_EQ(dest->GetChangeStamp(), stamp);
    EXPECT_FALSE(source->IsLocked());
}

TEST_F(BufferBlitTest, EightBitBuffersDoNotBlit) {
    // Format 2 has a depth of 8 bits but no pixel layout for blitting, so the copy is refused even
    // between equal formats.
    auto source = Make(2, 2, 2);
    auto dest = Make(2, 2, 2);
    source->Clear(0x55, nullptr);
    const cKRRect all{0, 0, 2, 2}, origin{};
    EXPECT_FALSE(dest->Blit(source, &all, &origin, nullptr));
    EXPECT_EQ(dest->GetPixel(1, 1), 0u);
    EXPECT_FALSE(source->IsLocked()) << "the source lock is given back";
}

}  // namespace
