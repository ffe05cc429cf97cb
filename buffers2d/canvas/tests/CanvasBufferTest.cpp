/*
 * Exercises a canvas buffer, which shows the face of an ordinary buffer while an inner buffer
 * holds the pixels and a shape renderer draws into them. The tests act on the outer buffer and
 * look at the inner one to see what really arrived. Locking links the three: the first write lock
 * resumes the renderer, which holds the inner buffer, and the last unlock suspends it and lets the
 * buffer go. The rest covers packing, blits, lines, fills, colour keys and single pixels.
 */
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/TovCanvasBuffer.h"
#include "buffers2d/canvas/tests/CanvasTestSupport.h"
#include "framework/com/KRAggregate.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class CanvasBufferTest : public ManagerFixture {
protected:
    // A canvas buffer made by the manager, its canvas face and the inner buffer.
    void MakeCanvasBuffer(int32_t width, int32_t height, uint32_t format) {
        // A failed ASSERT here leaves only this helper, not the test that called it.
        ASSERT_TRUE(manager->CreateCanvasBuffer(buffer.Receive(), width, height, format));
        ASSERT_TRUE(KRQueryInterface(buffer, canvas.Receive()));
        renderer = canvas->GetRenderer();
        // Some tests call this once for each case, so the inner buffer of the previous one is let
        // go first.
        inner.Reset();
        void* out = nullptr;
        // The inner buffer answers the aggregate face the canvas buffer does not have.
        ASSERT_TRUE(buffer->QueryInterface(cIKRAggregate::kIID, &out));
        cKRAutoRef<cIKRAggregate> aggregate;
        // The query has already handed over a reference. Adopt takes it as it is, where a plain
        // assignment would add a second one and leak the object.
        aggregate.Adopt(static_cast<cIKRAggregate*>(out));
        ASSERT_TRUE(aggregate->QueryInterface(cITovBuffer::kIID, inner.ReceiveVoid()));
        // The two must differ, or the checks on the inner buffer would only look at the outer one
        // again.
        ASSERT_NE(inner.Get(), buffer.Get());
    }

    cKRAutoRef<cITovBuffer> buffer;
    cKRAutoRef<cITovBufferCanvas> canvas;
    // Borrowed from the canvas, so it is valid only as long as the canvas is.
    cITovShapeRenderer* renderer = nullptr;
    cKRAutoRef<cITovBuffer> inner;
};

TEST_F(CanvasBufferTest, IsABufferOverTheInnerOne) {
    MakeCanvasBuffer(20, 10, kTovFormatR5G6B5);
    EXPECT_EQ(buffer->GetWidth(), 20);
    EXPECT_EQ(buffer->GetHeight(), 10);
    cTovBufferFormat format;
    EXPECT_EQ(*buffer->GetFormat(&format), cTovBufferFormat(kTovFormatR5G6B5, 16));
    EXPECT_EQ(buffer->GetBytesPerPixel(), 2u);
    // The buffer already has its pixels, so a second Init is refused and leaves it initialized.
    EXPECT_FALSE(buffer->Init(4, 4, kTovFormatR5G6B5, 16));
    EXPECT_TRUE(buffer->IsInitialized());
    EXPECT_EQ(canvas->GetBuffer(), buffer.Get());
    void* none = nullptr;
    EXPECT_FALSE(buffer->QueryInterface(0x12345678, &none));
}

TEST_F(CanvasBufferTest, PackRGBFollowsTheInnerFormat) {
    struct Case {
        uint32_t format;
        uint32_t white;
        uint32_t red;
    };
    // The bits beside the colour come out set, also the unused one of X1R5G5B5: red is 0x7c00
    // there and 0xfc00 with the top bit. In A4R4G4B4 it is 0x0f00 with 0xf000 added. The 8-bit
    // format packs every colour to 0.
    for (const Case c : {Case{kTovFormatX1R5G5B5, 0xffff, 0xfc00}, Case{kTovFormatA1R5G5B5, 0xffff, 0xfc00},
                         Case{kTovFormatR5G6B5, 0xffff, 0xf800}, Case{kTovFormatA4R4G4B4, 0xffff, 0xff00},
                         Case{kTovFormatA8R8G8B8, 0xffffffff, 0xffff0000}, Case{kTovFormat8, 0, 0}}) {
        SCOPED_TRACE(c.format);
        MakeCanvasBuffer(4, 4, c.format);
        EXPECT_EQ(buffer->PackRGB(255, 255, 255), c.white);
        EXPECT_EQ(buffer->PackRGB(255, 0, 0), c.red);
        // Packing with an alpha gives 0 whatever the format.
        EXPECT_EQ(buffer->PackRGBA(1, 2, 3, 4), 0u);
        uint8_t r = 0, g = 0, b = 0;
        ASSERT_TRUE(buffer->UnpackRGB(c.red, &r, &g, &b));
        EXPECT_EQ(r, c.format == kTovFormat8 ? 0 : 255);
        EXPECT_EQ(g, 0);
    }
}

TEST_F(CanvasBufferTest, NestedWriteLocksResumeOnceAndSuspendAtTheLastUnlock) {
    MakeCanvasBuffer(8, 8, kTovFormatA8R8G8B8);
    EXPECT_TRUE(renderer->IsSuspended());  // at rest the inner buffer is free
    EXPECT_FALSE(inner->IsLocked());
    ASSERT_TRUE(buffer->Lock(kTovLockWrite | 1));
    EXPECT_FALSE(renderer->IsSuspended());
    EXPECT_TRUE(inner->IsLocked());
    EXPECT_NE(buffer->GetData(), nullptr);
    // A nested lock under another low code. Its unlock must not suspend the renderer while the
    // first lock is still on.
    ASSERT_TRUE(buffer->Lock(kTovLockWrite | 2));
    EXPECT_TRUE(buffer->Unlock(kTovLockWrite | 2));
    EXPECT_FALSE(renderer->IsSuspended());
    EXPECT_TRUE(inner->IsLocked());
    EXPECT_TRUE(buffer->Unlock(kTovLockWrite | 1));
    EXPECT_TRUE(renderer->IsSuspended());
    EXPECT_FALSE(inner->IsLocked());
    EXPECT_FALSE(buffer->IsLocked());

    // A read lock makes the pixels readable without the drawing hold.
    ASSERT_TRUE(buffer->Lock(0x20));
    EXPECT_TRUE(renderer->IsSuspended());
    // Both faces give the same address: the outer buffer keeps no copy of the pixels.
    EXPECT_EQ(buffer->GetData(), inner->GetData());
    buffer->Unlock(0x20);
    EXPECT_FALSE(inner->IsLocked());
}

// The copied area has the destination's size, taken from the source rectangle's corner.
TEST_F(CanvasBufferTest, BlitCopiesTheDestinationSizeFromTheSourceCorner) {
    MakeCanvasBuffer(40, 24, kTovFormatX8R8G8B8);
    cKRAutoRef<cITovBuffer> source = Make(64, 48, kTovFormatX8R8G8B8);
    // Each pixel holds its own position, x in the second byte and y in the lowest, so a wrong
    // offset can be read from the value. The pixel at 10, 20 is 0x0a14, and the blit should bring
    // it to 0, 0.
    for (int32_t y = 0; y < 48; ++y)
        for (int32_t x = 0; x < 64; ++x) source->SetPixel(x, y, uint32_t(x << 8 | y));
    ASSERT_TRUE(buffer->Lock(kTovLockWrite));
    buffer->Clear(0x00ff0000, nullptr);
    // The source rectangle is empty on purpose, since only its corner counts. An empty destination
    // is no error either: that blit succeeds and changes nothing.
    const cKRRect from{10, 20, 0, 0}, to{0, 0, 32, 16}, none{5, 5, 5, 5};
    EXPECT_TRUE(buffer->Blit(source, &from, &to, nullptr));
    EXPECT_TRUE(buffer->Blit(source, &from, &none, nullptr));
    buffer->Unlock(kTovLockWrite);
    for (int32_t y = 0; y < 24; ++y)
        for (int32_t x = 0; x < 40; ++x) {
            const uint32_t expected = x < 32 && y < 16 ? uint32_t((x + 10) << 8 | (y + 20)) : 0xff0000u;
            ASSERT_EQ(inner->GetPixel(x, y) & 0xffffff, expected) << x << "," << y;
        }
}

TEST_F(CanvasBufferTest, ThickAxisLinesAreRectangles) {
    struct Case {
        int32_t x0, y0, x1, y1;
        cKRRect filled;
    };
    // The thickness goes right of a vertical line and below a horizontal one, and the last pixel
    // of the length is left out. From 5, 2 to 5, 9 this gives columns 5 to 7 and rows 2 to 8, and
    // drawing it backwards gives the same.
    for (const Case c : {Case{5, 2, 5, 9, {5, 2, 8, 9}}, Case{5, 9, 5, 2, {5, 2, 8, 9}}, Case{2, 4, 9, 4, {2, 4, 9, 7}}}) {
        MakeCanvasBuffer(16, 16, kTovFormatR5G6B5);
        ASSERT_TRUE(buffer->Lock(kTovLockWrite));
        buffer->Clear(0, nullptr);
        EXPECT_TRUE(buffer->DrawLine(c.x0, c.y0, c.x1, c.y1, 0xffff, 3));
        buffer->Unlock(kTovLockWrite);
        for (int32_t y = 0; y < 16; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const bool in = x >= c.filled.left && x < c.filled.right && y >= c.filled.top && y < c.filled.bottom;
                ASSERT_EQ(inner->GetPixel(x, y), in ? 0xffffu : 0u) << c.x0 << "," << c.y0 << " at " << x << "," << y;
            }
    }
}

// The buffer's own fills are in buffer coordinates: the origin and clip that the last window
// drawn through the canvas left behind must not move or cut them (a window's erase would
// otherwise miss most of its buffer and leave its old picture there).
TEST_F(CanvasBufferTest, FillsIgnoreTheViewLeftByCanvasDrawing) {
    MakeCanvasBuffer(16, 8, kTovFormatX8R8G8B8);
    // If these still applied, the fill of columns 0 to 3 would start at column 12 and be cut down
    // to the 2 x 2 clip.
    renderer->SetOrigin(12, 0);
    const cKRRect cut{0, 0, 2, 2};
    renderer->SetClip(&cut);
    const cKRRect left{0, 0, 4, 8};
    struct Case {
        const char* name;
        bool (*fill)(cITovBuffer*, const cKRRect*);
        cKRRect filled;
    };
    for (const Case c : {Case{"clear", [](cITovBuffer* b, const cKRRect*) { return b->Clear(0x123456, nullptr); },
                               {0, 0, 16, 8}},
                         Case{"fill", [](cITovBuffer* b, const cKRRect* r) { return b->FillRect(0x123456, r, nullptr); },
                              left}}) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(buffer->Lock(kTovLockWrite));
        // Cleared through the inner buffer, so that resetting the picture does not depend on the
        // fill under test.
        inner->Clear(0, nullptr);
        EXPECT_TRUE(c.fill(buffer, &left));
        buffer->Unlock(kTovLockWrite);
        for (int32_t y = 0; y < 8; ++y)
            for (int32_t x = 0; x < 16; ++x) {
                const bool in = x >= c.filled.left && x < c.filled.right && y >= c.filled.top && y < c.filled.bottom;
                ASSERT_EQ(inner->GetPixel(x, y) & 0xffffff, in ? 0x123456u : 0u) << x << "," << y;
            }
    }
}

TEST_F(CanvasBufferTest, PixelsAndKeysGoThroughTheInnerBuffer) {
    MakeCanvasBuffer(8, 8, kTovFormatA4R4G4B4);
    ASSERT_TRUE(buffer->Lock(kTovLockWrite));
    buffer->Clear(0xf000, nullptr);
    buffer->SetPixel(2, 3, 0x0f84);  // drawn opaque: the value's own alpha does not count
    EXPECT_EQ(buffer->GetPixel(2, 3), 0xff84u);
    EXPECT_EQ(inner->GetPixel(2, 3), 0xff84u);
    buffer->SetColorKey(0xff84);
    EXPECT_TRUE(buffer->HasColorKey());
    EXPECT_TRUE(inner->HasColorKey());
    EXPECT_TRUE(buffer->IsColorKeyPixel(2, 3));
    EXPECT_FALSE(buffer->IsColorKeyPixel(1, 3));
    // A position outside the buffer is answered with false.
    EXPECT_FALSE(buffer->IsColorKeyPixel(-1, 3));
    buffer->Unlock(kTovLockWrite);
    EXPECT_TRUE(buffer->IsColorKeyPixel(2, 3));  // outside a lock too
    EXPECT_FALSE(buffer->IsColorKeyPixel(1, 3));
    // Written to the inner buffer directly, because SetPixel on the outer one would make the value
    // opaque.
    inner->SetPixel(4, 3, 0x0f84);  // the key's colour with another alpha
    EXPECT_TRUE(buffer->IsColorKeyPixel(4, 3));
    buffer->ClearColorKey();
    EXPECT_FALSE(inner->HasColorKey());
    EXPECT_EQ(buffer->GetPixel(2, 3), 0xff84u);  // readable outside a lock
    EXPECT_FALSE(inner->IsLocked());

    cKRAutoRef<cITovBufferColorKey> keys;
    ASSERT_TRUE(KRQueryInterface(buffer, keys.Receive()));
    uint8_t r = 0, g = 0, b = 0, fourth = 0;
    // The key was cleared above, so there is no colour to return.
    EXPECT_FALSE(keys->GetKeyColor(&r, &g, &b, &fourth));
    EXPECT_TRUE(keys->SetKeyColor(255, 255, 255, 1));
    ASSERT_TRUE(keys->GetKeyColor(&r, &g, &b, &fourth));
    // The fourth value comes back as it was given.
    EXPECT_EQ(fourth, 1);
}

}  // namespace
