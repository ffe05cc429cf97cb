/*
 * Exercises the pixel buffer through its interfaces: set-up and storage layout, lock counting,
 * fills, pixel access, colour keys, line drawing, attachments and aggregation. Most tests make a
 * buffer, draw in it and compare the set of changed pixels with a written-out set, so a stray
 * pixel fails as surely as a missing one. The reference tests use stack objects that only count,
 * which lets them check each transfer of ownership by number. The line clipper is also tested on
 * its own, without a buffer.
 */
#include "BufferTestSupport.h"

#include "buffers2d/TovLineClip.h"
#include "framework/com/KRAggregate.h"

#include <set>
#include <utility>

namespace {

using Points = std::set<std::pair<int32_t, int32_t>>;

// The pixels of a buffer that differ from the background value.
Points Drawn(cITovBuffer* buffer, uint32_t background = 0) {
    // Collects coordinates rather than values, so a pixel drawn in the background value goes
    // unnoticed. The set makes the order of drawing irrelevant.
    Points drawn;
    for (int32_t y = 0; y < buffer->GetHeight(); ++y)
        for (int32_t x = 0; x < buffer->GetWidth(); ++x)
            if (buffer->GetPixel(x, y) != background) drawn.insert({x, y});
    return drawn;
}

class TovBufferTest : public BufferFixture {};

TEST_F(TovBufferTest, InitRefusesBadSizesDepthsAndASecondInit) {
    cKRAutoRef<cITovBuffer> buffer;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
    EXPECT_FALSE(buffer->IsInitialized());
    cTovBufferFormat format;
    // Before Init a buffer already reports a format, though it has no size or storage.
    EXPECT_EQ(*buffer->GetFormat(&format), cTovBufferFormat(3, 16));
    EXPECT_FALSE(buffer->Lock(1)) << "no storage yet";

    EXPECT_FALSE(buffer->Init(0, 10, 5, 16));
    EXPECT_FALSE(buffer->Init(-1, 10, 5, 16));
    EXPECT_FALSE(buffer->Init(10, 0, 5, 16));
    EXPECT_FALSE(buffer->Init(10, 10, 9, 16)) << "format 9 holds 32-bit pixels";
    EXPECT_FALSE(buffer->Init(10, 10, 11, 12)) << "no 12-bit storage";
    // This size is 2^33 bytes, which would wrap to 0 in 32-bit arithmetic, so the refusal also
    // covers overflow of the size computation.
    EXPECT_FALSE(buffer->Init(65536, 32768, 9, 32)) << "8 GiB is above the storage limit";
    EXPECT_FALSE(buffer->IsInitialized());
    EXPECT_EQ(buffer->GetWidth(), 0);

    ASSERT_TRUE(buffer->Init(10, 10, 5, 16));
    // A live buffer refuses a second Init even with the same arguments. Shutdown must come first,
    // after which a different size and depth are accepted.
    EXPECT_FALSE(buffer->Init(10, 10, 5, 16));
    EXPECT_TRUE(buffer->Shutdown());
    EXPECT_FALSE(buffer->IsInitialized());
    EXPECT_EQ(buffer->GetData(), nullptr);
    EXPECT_TRUE(buffer->Init(4, 4, 9, 32));
}

TEST_F(TovBufferTest, PitchAndStorageSizeFollowTheDepth) {
    struct Case {
        int32_t width, height;
        uint32_t format, bits;
        int32_t pitch;
        uint32_t storage;
    };
    // The pitch is the row's bytes rounded up to a multiple of 4: five 16-bit pixels take 10 bytes
    // and get 12. Storage can exceed pitch times height: 5 by 3 at 32 bits has 60 bytes of rows
    // and 96 of storage.
    const Case cases[] = {{5, 3, 5, 16, 12, 48}, {5, 3, 2, 8, 8, 24}, {5, 3, 9, 32, 20, 96},
                          {3, 2, 12, 24, 12, 24}, {1, 1, 9, 32, 4, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
        cKRAutoRef<cITovBuffer> buffer;
        ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
        ASSERT_TRUE(buffer->Init(c.width, c.height, c.format, c.bits));
        EXPECT_EQ(buffer->GetPitch(), c.pitch);
        EXPECT_EQ(buffer->GetStorageSize(), c.storage);
        EXPECT_EQ(buffer->GetBytesPerPixel(), c.bits / 8);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer->GetData()) % 4, 0u);
        cKRRect rect;
        EXPECT_EQ(*buffer->GetRect(&rect), (cKRRect{0, 0, c.width, c.height}));
    }
}

TEST_F(TovBufferTest, AutomaticFormatsBecome565WithoutAGraphicsSystem) {
    for (uint32_t code : {1u, 3u}) {
        cKRAutoRef<cITovBuffer> buffer;
        ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
        // With an automatic code a depth of 0 is accepted, and both the format and the native
        // format then report the resolved pair, not the code passed in.
        ASSERT_TRUE(buffer->Init(2, 2, code, 0));
        cTovBufferFormat format;
        EXPECT_EQ(*buffer->GetFormat(&format), cTovBufferFormat(5, 16)) << "code " << code;
        EXPECT_EQ(*buffer->GetNativeFormat(&format), cTovBufferFormat(5, 16));
        EXPECT_EQ(buffer->GetPitch(), 4);
    }
}

TEST_F(TovBufferTest, LocksCountAndWriteLocksMoveTheStamp) {
    auto buffer = Make(4, 4, 5);
    const uint32_t start = buffer->GetChangeStamp();
    EXPECT_TRUE(buffer->Lock(0x40));
    EXPECT_EQ(buffer->GetChangeStamp(), start);
    // The second lock nests in the first. Only this one moves the stamp, and by one.
    EXPECT_TRUE(buffer->Lock(0x8001));
    EXPECT_EQ(buffer->GetChangeStamp(), start + 1);
    EXPECT_TRUE(buffer->Unlock(0x8001));
    EXPECT_TRUE(buffer->IsLocked()) << "the count follows Lock and Unlock, not the bits";
    EXPECT_TRUE(buffer->Unlock(0x40));
    EXPECT_FALSE(buffer->IsLocked());
    // A fill changes the stamp; a fill clipped away does not.
    EXPECT_TRUE(buffer->Clear(0, nullptr));
    // One for the write lock and one for the fill; the two unlocks in between added nothing.
    EXPECT_EQ(buffer->GetChangeStamp(), start + 2);
    EXPECT_FALSE(buffer->FillRectXY(1, 10, 10, 20, 20, nullptr));
    EXPECT_EQ(buffer->GetChangeStamp(), start + 2);
}

TEST_F(TovBufferTest, FillRectWritesOnlyInsideBoundsAndClipAtEveryDepth) {
    for (uint32_t format : {2u, 5u, 9u}) {
        SCOPED_TRACE(testing::Message() << "format " << format);
        auto buffer = Make(6, 5, format);
        // Cut to the 6 by 5 buffer, this leaves columns 0 to 2 and rows 1 to 4, because right and
        // bottom are excluded.
        const cKRRect rect{-2, 1, 3, 9};
        ASSERT_TRUE(buffer->FillRect(0x11223344, &rect, nullptr));
        // Narrower pixels keep the low bits of the fill value: 0x11223344 is stored as 0x44 in 8
        // bits and as 0x3344 in 16.
        const uint32_t value = format == 2 ? 0x44 : format == 5 ? 0x3344 : 0x11223344;
        Points expected;
        for (int32_t y = 1; y < 5; ++y)
            for (int32_t x = 0; x < 3; ++x) expected.insert({x, y});
        EXPECT_EQ(Drawn(buffer), expected);
        EXPECT_EQ(buffer->GetPixel(2, 4), value);

        // Covers just (1, 0) and (1, 1). The pixels next to it are read as well, to show that the
        // clear went no further.
        const cKRRect clip{1, 0, 2, 2};
        ASSERT_TRUE(buffer->Clear(7, &clip));
        EXPECT_EQ(buffer->GetPixel(1, 0), 7u);
        EXPECT_EQ(buffer->GetPixel(1, 1), 7u);
        EXPECT_EQ(buffer->GetPixel(0, 0), 0u);
        EXPECT_EQ(buffer->GetPixel(2, 1), value);
    }
    // 24-bit rows hold 3-byte pixels.
    cKRAutoRef<cITovBuffer> buffer;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
    ASSERT_TRUE(buffer->Init(3, 1, 12, 24));
    // The top byte 0xaa does not fit in three bytes and is dropped. Pixel 0 must stay zero
    // although it shares the row.
    ASSERT_TRUE(buffer->FillRectXY(0xaabbccdd, 1, 0, 3, 1, nullptr));
    EXPECT_EQ(buffer->GetPixel(0, 0), 0u);
    EXPECT_EQ(buffer->GetPixel(1, 0), 0xbbccddu);
    EXPECT_EQ(buffer->GetPixel(2, 0), 0xbbccddu);
}

TEST_F(TovBufferTest, PixelsRoundTripAtEveryDepth) {
    struct Case {
        uint32_t format, bits, value, stored;
    } const cases[] = {{2, 8, 0x1234, 0x34}, {5, 16, 0x123456, 0x3456}, {12, 24, 0x12345678, 0x345678},
                       {9, 32, 0x12345678, 0x12345678}};
    for (const Case& c : cases) {
        cKRAutoRef<cITovBuffer> buffer;
        ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
        ASSERT_TRUE(buffer->Init(3, 2, c.format, c.bits));
        // Writes the last pixel of the last row; comparing all drawn pixels afterwards shows
        // whether a write of the wrong width spilled into a neighbour.
        buffer->SetPixel(2, 1, c.value);
        EXPECT_EQ(buffer->GetPixel(2, 1), c.stored) << "format " << c.format;
        EXPECT_EQ(Drawn(buffer), (Points{{2, 1}}));
    }
}

TEST_F(TovBufferTest, ColourKeyComparesOnlyColourBits) {
    auto buffer = Make(4, 1, 6);
    EXPECT_FALSE(buffer->IsColorKeyPixel(0, 0)) << "no key";
    // The key differs from pixel 0 in its top bit only, which the comparison ignores in this
    // format. GetColorKey still returns the key whole, with that bit.
    buffer->SetColorKey(0x8000);
    EXPECT_TRUE(buffer->IsColorKeyPixel(0, 0)) << "pixel 0: the alpha bit is not compared";
    buffer->SetPixel(1, 0, 0x0001);
    EXPECT_FALSE(buffer->IsColorKeyPixel(1, 0));
    // Columns outside the buffer, -1 and 4 here, answer false.
    EXPECT_FALSE(buffer->IsColorKeyPixel(-1, 0));
    EXPECT_FALSE(buffer->IsColorKeyPixel(4, 0));
    uint32_t key = 0;
    EXPECT_TRUE(buffer->GetColorKey(&key));
    EXPECT_EQ(key, 0x8000u);
    buffer->ClearColorKey();
    EXPECT_FALSE(buffer->HasColorKey());
    EXPECT_FALSE(buffer->GetColorKey(&key));

    auto wide = Make(1, 1, 9);
    // The 32-bit counterpart: pixel and key differ in the top byte and still match.
    wide->SetPixel(0, 0, 0x00ffffff);
    wide->SetColorKey(0xffffffff);
    EXPECT_TRUE(wide->IsColorKeyPixel(0, 0));
}

TEST_F(TovBufferTest, KeyColourOfAllOnesMeansNone) {
    auto buffer = Make(1, 1, 5);
    cKRAutoRef<cITovBufferColorKey> keys;
    ASSERT_TRUE(KRQueryInterface(buffer.Get(), keys.Receive()));
    uint8_t r, g, b, f;
    EXPECT_FALSE(keys->GetKeyColor(&r, &g, &b, &f));
    // White with a last value of 1 is an ordinary key. Only 255 in all four values, as set further
    // down, stands for no key.
    EXPECT_TRUE(keys->SetKeyColor(255, 255, 255, 1));
    ASSERT_TRUE(keys->GetKeyColor(&r, &g, &b, &f));
    EXPECT_EQ(r, 255);
    EXPECT_EQ(f, 1);
    EXPECT_TRUE(keys->SetKeyColor(255, 255, 255, 255));
    EXPECT_FALSE(keys->GetKeyColor(&r, &g, &b, &f));
}

TEST_F(TovBufferTest, DrawLineDrawsBothEndsAndClipsToTheBuffer) {
    struct Case {
        const char* name;
        int32_t x0, y0, x1, y1, thickness;
        Points expected;
    };
    // The thick cases are unions of 2 by 2 squares. Going right, their upper left corners are (0,
    // 0), (1, 1) and (2, 1); going left from x = 3 they are (2, 0), (1, 1) and (0, 1), so the pen
    // widens in the direction of travel's opposite side only as far as these sets show.
    const Case cases[] = {
        {"horizontal", 0, 0, 9, 0, 1, {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}, {6, 0}, {7, 0}, {8, 0}, {9, 0}}},
        {"shallow", 0, 0, 3, 1, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
        {"reversed", 3, 1, 0, 0, 1, {{3, 1}, {2, 1}, {1, 0}, {0, 0}}},
        {"steep", 0, 0, 1, 3, 1, {{0, 0}, {0, 1}, {1, 2}, {1, 3}}},
        {"vertical", 2, 3, 2, 1, 1, {{2, 1}, {2, 2}, {2, 3}}},
        {"thickness 0", 0, 0, 3, 1, 0, {}},
        {"diagonal into the corner", -2, -2, 1, 1, 1, {{0, 0}, {1, 1}}},
        {"missing the buffer", -5, 0, -1, 3, 1, {}},
        {"thick", 0, 0, 2, 1, 2, {{0, 0}, {1, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {1, 2}, {2, 2}, {3, 2}}},
        {"thick leftwards", 3, 0, 1, 1, 2, {{2, 0}, {3, 0}, {0, 1}, {1, 1}, {2, 1}, {3, 1}, {0, 2}, {1, 2}, {2, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto buffer = Make(10, 4, 5);
        // Drawing nothing is not a failure: thickness 0 and a line that misses the buffer also
        // return true.
        EXPECT_TRUE(buffer->DrawLine(c.x0, c.y0, c.x1, c.y1, 0xffff, c.thickness));
        EXPECT_EQ(Drawn(buffer), c.expected);
    }
}

TEST_F(TovBufferTest, ThickLinesWriteAtTheBufferDepth) {
    // An 8-bit buffer one pixel taller than the pen: each square stays inside its rows.
    auto buffer = Make(8, 3, 2);
    EXPECT_TRUE(buffer->DrawLine(0, 0, 5, 1, 0xff, 2));
    for (const auto& [x, y] : Drawn(buffer)) EXPECT_EQ(buffer->GetPixel(x, y), 0xffu);
    // From x = 5 a pen two pixels wide reaches column 6, so column 7 must stay clear.
    EXPECT_EQ(buffer->GetPixel(7, 2), 0u);
}

TEST(TovLineClip, MovesEndPointsInOutcodeOrder) {
    struct Case {
        const char* name;
        int32_t x0, y0, x1, y1;
        bool visible;
        int32_t cx0, cy0, cx1, cy1;
    };
    // Box 0..9 x 0..9.
    const Case cases[] = {
        {"inside", 1, 2, 3, 4, true, 1, 2, 3, 4},
        {"both above", 0, -1, 5, -3, false, 0, 0, 0, 0},
        {"top first, then right", 14, -1, 2, 2, true, 9, 0, 2, 2},
        {"left, then the other end to the top", -2, 3, 3, -2, true, 0, 1, 1, 0},
        {"missing the corner", -6, 2, 2, -6, false, 0, 0, 0, 0},
        {"bottom before left", -5, 14, 5, 4, true, 0, 9, 5, 4},
        {"second end point", 1, 1, 20, 1, true, 1, 1, 9, 1},
        {"truncating", 0, 0, 20, 3, true, 0, 0, 9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        // The last two arguments are the largest coordinates inside the box, not its size. For
        // (14, -1) to (2, 2), the top edge gives x = 14 - 12 / 3 = 10 at y = 0; the right edge
        // then moves x to 9, where y = 0.25 is cut to 0.
        ASSERT_EQ(TovClipLine(&x0, &y0, &x1, &y1, 9, 9), c.visible);
        // End points of a rejected line are not compared, so their values are left open.
        if (!c.visible) continue;
        EXPECT_EQ(x0, c.cx0);
        EXPECT_EQ(y0, c.cy0);
        EXPECT_EQ(x1, c.cx1);
        EXPECT_EQ(y1, c.cy1);
    }
}

class Attachment final : public cITovBufferAttachment {
public:
    // The answer to AcceptBuffer is fixed here, so one type serves for both the accepting and the
    // refusing case.
    explicit Attachment(bool accept) : mAccept(accept) {}
    bool QueryInterface(uint32_t, void**) override { return false; }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }
    bool AcceptBuffer(cITovBuffer* buffer) override {
        offered = buffer;
        return mAccept;
    }
    void OnColorKeyChanged() override { ++keyChanges; }

    // Starts at 1 for the test's own reference. Release only counts and deletes nothing, because
    // the object lives on the stack.
    uint32_t refs = 1;
    int keyChanges = 0;
    cITovBuffer* offered = nullptr;

private:
    bool mAccept;
};

TEST_F(TovBufferTest, AttachmentIsReferencedAndToldOfKeyChanges) {
    // Declared outside the block so that both outlive the buffer, which still releases its
    // attachment as it goes.
    Attachment accepting(true), refusing(false);
    {
        auto buffer = Make(2, 2, 5);
        ASSERT_TRUE(buffer->SetAttachment(&accepting));
        EXPECT_EQ(accepting.offered, buffer.Get());
        EXPECT_EQ(accepting.refs, 2u);
        EXPECT_EQ(buffer->GetAttachment(), &accepting);
        buffer->SetColorKey(1);
        buffer->ClearColorKey();
        // Setting the key and clearing it are reported once each.
        EXPECT_EQ(accepting.keyChanges, 2);

        // A refusal leaves no attachment, and the old one is released.
        EXPECT_FALSE(buffer->SetAttachment(&refusing));
        EXPECT_EQ(buffer->GetAttachment(), nullptr);
        EXPECT_EQ(accepting.refs, 1u);
        EXPECT_EQ(refusing.refs, 1u);
        ASSERT_TRUE(buffer->SetAttachment(&accepting));
    }
    EXPECT_EQ(accepting.refs, 1u) << "the buffer's end releases its attachment";
}

// An outer object that aggregates a buffer, as image resources do.
class Outer final : public cIKRUnknown {
public:
    // Answers one id of its own and passes the others to the inner object, so a caller can reach
    // either object's interfaces from here.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == 0x5eed) return KRAnswerInterface<cIKRUnknown>(this, out);
        return inner->QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override { return --refs; }

    // A plain pointer without a reference; the test holds the inner object's reference and gives
    // it up at the end.
    cIKRAggregate* inner = nullptr;
    uint32_t refs = 1;
};

TEST_F(TovBufferTest, AggregatedBufferPassesItsIdentityToTheOuter) {
    Outer outer;
    cIKRAggregate* aggregate = nullptr;
    ASSERT_TRUE(KRGetCOM()->CreateInstance(cTovBuffer::kCLSID, cIKRAggregate::kIID, reinterpret_cast<void**>(&aggregate)));
    outer.inner = aggregate;
    // Adds no reference to the outer: its count goes from 1 to 2 only with the query below.
    aggregate->SetOuter(&outer);
    EXPECT_EQ(aggregate->GetOuter(), &outer);

    cITovBuffer* buffer = nullptr;
    ASSERT_TRUE(aggregate->QueryInterface(cITovBuffer::kIID, reinterpret_cast<void**>(&buffer)));
    EXPECT_EQ(outer.refs, 2u) << "a query through the inner identity references the outer";
    void* seen = nullptr;
    EXPECT_TRUE(buffer->QueryInterface(0x5eed, &seen)) << "the buffer's query reaches the outer";
    EXPECT_EQ(seen, &outer);
    // The count falls from 3 to 2, since the two successful queries each added one to the outer.
    EXPECT_EQ(buffer->Release(), 2u);
    EXPECT_EQ(outer.Release(), 1u);
    ASSERT_TRUE(buffer->Init(2, 2, 5, 16));
    // Reaching 0 here shows that the earlier releases were counted on the outer, not on the buffer
    // itself.
    EXPECT_EQ(aggregate->Release(), 0u) << "the inner identity holds the buffer's own count";
}

TEST_F(TovBufferTest, BuffersMadeByClassIdShareFewPoolPages) {
    // Many small buffers live packed on 8 KiB pages rather than one heap block each.
    constexpr size_t kCount = 300;
    std::vector<cKRAutoRef<cITovBuffer>> buffers;
    std::set<uintptr_t> pages;
    for (size_t i = 0; i < kCount; ++i) {
        // The buffers are kept alive in the vector, so no slot can be reused and the addresses
        // stay distinct.
        buffers.push_back(Make(1, 1, 5));
        // Shifting by 13 divides the address by 8192 and leaves the number of its page.
        pages.insert(reinterpret_cast<uintptr_t>(buffers.back().Get()) >> 13);
    }
    const size_t perPage = (8192 - 32) / sizeof(cTovBuffer);
    // The division rounds down, so one extra page holds the remainder and one more allows for a
    // first page already partly in use. With 40 to a page, 300 buffers would be allowed 7 + 2
    // pages.
    EXPECT_LE(pages.size(), kCount / perPage + 2);
}

}  // namespace
