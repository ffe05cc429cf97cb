/*
 * Checks that KRConvertBufferFormat changes a buffer in place, taking pixels, format and colour
 * key along together. Success is read back through the buffer's own getters. On failure the buffer
 * must keep its old format, pixels and key, which is tested once with an Init that refuses and
 * once with a format that cannot be blitted.
 */
#include "BufferTestSupport.h"

#include "buffers2d/KRConvertBufferFormat.h"

#include <cstring>
#include <vector>

namespace {

class ConvertTest : public BufferFixture {};

TEST_F(ConvertTest, ConvertsPixelsAndRepacksTheKey) {
    auto buffer = Make(3, 2, 5);
    buffer->SetPixel(0, 0, 0xf800);
    buffer->SetPixel(2, 1, 0x07e0);
    buffer->SetColorKey(0xf800);
    ASSERT_TRUE(KRConvertBufferFormat(buffer, 9));
    cTovBufferFormat format;
    EXPECT_EQ(*buffer->GetFormat(&format), cTovBufferFormat(9, 32));
    EXPECT_EQ(buffer->GetWidth(), 3);
    EXPECT_EQ(buffer->GetHeight(), 2);
    // The key must not act during the conversion: were key pixels skipped as in a keyed blit, this
    // one would not hold its colour afterwards.
    EXPECT_EQ(buffer->GetPixel(0, 0), 0xffff0000u) << "the key colour itself is converted too";
    EXPECT_EQ(buffer->GetPixel(2, 1), 0xff00ff00u);
    EXPECT_EQ(buffer->GetPixel(1, 0), 0xff000000u);
    uint32_t key = 0;
    ASSERT_TRUE(buffer->GetColorKey(&key));
    EXPECT_EQ(key, 0xffff0000u);

    // Back to 4-4-4-4 in place; the key follows, alpha bits and all.
    ASSERT_TRUE(KRConvertBufferFormat(buffer, 7));
    EXPECT_EQ(buffer->GetPixel(0, 0), 0xff00u);
    ASSERT_TRUE(buffer->GetColorKey(&key));
    EXPECT_EQ(key, 0xff00u);
    EXPECT_TRUE(buffer->IsColorKeyPixel(0, 0));
}

TEST_F(ConvertTest, TheSameFormatIsDoneAtOnce) {
    auto buffer = Make(2, 2, 5);
    // An unchanged row pointer shows that the pixels were neither moved nor allocated again.
    const uint8_t* rows = buffer->GetData();
    EXPECT_TRUE(KRConvertBufferFormat(buffer, 5));
    EXPECT_EQ(buffer->GetData(), rows);
}

// A buffer that takes only the formats it was told, as a device-backed buffer might.
class PickyBuffer final : public cTovBuffer {
public:
    bool Init(int32_t width, int32_t height, uint32_t format, uint32_t bits) override {
        // Refusal comes before the base class is called, so a refused Init changes nothing in the
        // buffer.
        if (format == refused) return false;
        return cTovBuffer::Init(width, height, format, bits);
    }
    uint32_t refused = 0;
};

TEST_F(ConvertTest, AFailedConversionKeepsPixelsFormatAndKey) {
    // The plain pointer is kept only to set the refused format later; the buffer reference keeps
    // the object alive.
    auto* picky = new PickyBuffer;
    cKRAutoRef<cITovBuffer> buffer(picky);
    ASSERT_TRUE(buffer->Init(4, 3, 6, 16));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) buffer->SetPixel(x, y, uint32_t(0x8000 | (y * 4 + x) * 0x421));
    buffer->SetPixel(1, 1, 0x7c1f);  // no alpha bit: a lossy round trip through 4-4-4-4 would change it
    buffer->SetColorKey(0x7c1f);
    std::vector<uint32_t> before;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) before.push_back(buffer->GetPixel(x, y));

    // Set only now, after the first Init has succeeded with format 6.
    picky->refused = 7;
    EXPECT_FALSE(KRConvertBufferFormat(buffer, 7));
    cTovBufferFormat format;
    EXPECT_EQ(*buffer->GetFormat(&format), cTovBufferFormat(6, 16));
    std::vector<uint32_t> after;
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 4; ++x) after.push_back(buffer->GetPixel(x, y));
    EXPECT_EQ(after, before);
    uint32_t key = 0;
    ASSERT_TRUE(buffer->GetColorKey(&key));
    EXPECT_EQ(key, 0x7c1fu);

    // A buffer whose pixels cannot be blitted (8-bit) is left as it was too.
    auto alpha = Make(2, 2, 2);
    alpha->Clear(0x80, nullptr);
    alpha->SetColorKey(0x80);
    EXPECT_FALSE(KRConvertBufferFormat(alpha, 9));
    EXPECT_EQ(*alpha->GetFormat(&format), cTovBufferFormat(2, 8));
    EXPECT_EQ(alpha->GetPixel(1, 1), 0x80u);
    EXPECT_TRUE(alpha->HasColorKey());
}

}  // namespace
