/*
 * Checks how a pixel buffer is stored as a block in a record and read back. A row block has a
 * 20-byte header of little-endian kind, data size, width, height and format, then rows without
 * padding, raw or LZ compressed. Tests either write a small sample and compare bytes and pixels,
 * or build blocks by hand whose parts disagree and expect a refusal. Buffers are created by class
 * id, so the fixture links their director first. The last test covers another form, a plain list
 * of 32-bit colours.
 */
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRLZ.h"
#include "imagecodecs/KRTovBufferBlock.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

class TovBufferBlockTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetTovBufferCOMDirector()});
    }

    // The buffer has no size yet; the reading functions give it one. EXPECT is used because
    // gtest's ASSERT macros work only in functions that return void.
    static cKRAutoRef<cITovBuffer> NewBuffer() {
        cKRAutoRef<cITovBuffer> buffer;
        EXPECT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
        return buffer;
    }

    // A 3 x 2 buffer of format 5 with distinct pixels; its pitch is padded to 4 pixels.
    static cKRAutoRef<cITovBuffer> Sample() {
        cKRAutoRef<cITovBuffer> buffer = NewBuffer();
        EXPECT_TRUE(buffer->Init(3, 2, kTovFormatR5G6B5, 16));
        // The six values differ, so swapped rows or columns show up. Pixel (2, 1), for example, is
        // 0x1234 + 0x1111 + 0x0202 = 0x2547.
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x) buffer->SetPixel(x, y, uint32_t(0x1234 + y * 0x1111 + x * 0x0101));
        return buffer;
    }

    // The block's body read back after its kind and size, as the families read it.
    static bool ReadBack(cMemoryTestRecord* record, cITovBuffer* buffer) {
        // Rewinding makes this work on a record that has just been written. Kind and size are
        // consumed here, and KRReadRowBlock goes on from the width, so it must be called with the
        // record at byte 8.
        record->SeekAbsolute(0);
        uint32_t kind = 0, size = 0;
        return record->ReadUint32(kind) && record->ReadUint32(size) && KRReadRowBlock(record, kind, size, buffer);
    }

    // The size counts only the data after the header: 12 for 3 x 2 pixels of 2 bytes.
    static std::vector<uint8_t> Header(uint32_t kind, uint32_t size, uint32_t width, uint32_t height, int32_t format) {
        std::vector<uint8_t> bytes(kKRBlockHeaderSize);
        KRWriteLE32(bytes.data(), kind);
        KRWriteLE32(bytes.data() + 4, size);
        KRWriteLE32(bytes.data() + 8, width);
        KRWriteLE32(bytes.data() + 12, height);
        KRWriteLE32(bytes.data() + 16, uint32_t(format));
        return bytes;
    }
};

void ExpectSamePixels(cITovBuffer* a, cITovBuffer* b) {
    // A size mismatch returns here, before the loop could ask for a pixel that b does not have.
    ASSERT_EQ(a->GetWidth(), b->GetWidth());
    ASSERT_EQ(a->GetHeight(), b->GetHeight());
    for (int32_t y = 0; y < a->GetHeight(); ++y)
        for (int32_t x = 0; x < a->GetWidth(); ++x) EXPECT_EQ(a->GetPixel(x, y), b->GetPixel(x, y)) << x << "," << y;
}

}  // namespace

TEST_F(TovBufferBlockTest, RawBlockIsTwentyHeaderBytesAndUnpaddedRows) {
    auto buffer = Sample();
    ASSERT_EQ(buffer->GetPitch(), 8);  // padded: the block must leave the padding out
    auto* record = new cMemoryTestRecord(1);
    ASSERT_TRUE(KRWriteRowBlock(buffer.Get(), record, false, false));
    const std::vector<uint8_t>& bytes = record->Bytes();
    // Three 2-byte pixels make a 6-byte row, so the total is 20 + 2 * 6. Row 1 therefore starts at
    // 20 + 6 with 0x2345; copying by pitch would put it at 20 + 8.
    ASSERT_EQ(bytes.size(), 32u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), Header(kKRBlockRaw, 12, 3, 2, 5));
    EXPECT_EQ(KRReadLE16(bytes.data() + 20 + 6), 0x1234u + 0x1111u);  // row 1 follows row 0 at once
    auto back = NewBuffer();
    ASSERT_TRUE(ReadBack(record, back.Get()));
    EXPECT_EQ(back->GetPitch(), 8);
    ExpectSamePixels(buffer.Get(), back.Get());
    record->Release();
}

TEST_F(TovBufferBlockTest, CompressedBlockStatesItsTotalAndReadsBack) {
    auto buffer = Sample();
    auto* record = new cMemoryTestRecord(1);
    ASSERT_TRUE(KRWriteRowBlock(buffer.Get(), record, true, true));
    const std::vector<uint8_t>& bytes = record->Bytes();
    ASSERT_GT(bytes.size(), 20u);
    EXPECT_EQ(KRReadLE32(bytes.data()), uint32_t(kKRBlockCompressed));
    // The size in the header covers everything after it, including the 4-byte total that opens the
    // compressed data. The LZ stream follows that total, and its own fields are big-endian, unlike
    // the header's.
    const uint32_t size = KRReadLE32(bytes.data() + 4);
    EXPECT_EQ(size, bytes.size() - 20);
    EXPECT_EQ(KRReadLE32(bytes.data() + 20), size);                    // the block's own total
    EXPECT_EQ(KRReadBigEndian(bytes.data() + 24, 2), 0x10FBu);         // LZ magic
    EXPECT_EQ(KRReadBigEndian(bytes.data() + 26, 3), 12u);             // uncompressed size
    auto back = NewBuffer();
    ASSERT_TRUE(ReadBack(record, back.Get()));
    ExpectSamePixels(buffer.Get(), back.Get());
    record->Release();
}

TEST_F(TovBufferBlockTest, LzDataOneByteShortIsRefused) {
    const uint8_t pixels[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    std::vector<uint8_t> block(KRBlockCompressBound(12));
    uint32_t size = 0;
    // A block of 11 bytes where the header asks for 12.
    ASSERT_TRUE(KRCompressBlock(pixels, 11, block.data(), size));
    // The header is honest about the compressed size, but 3 x 2 pixels need 12 bytes and the
    // stream yields 11. Accepting it would leave the last byte of the picture unset.
    std::vector<uint8_t> record = Header(kKRBlockCompressed, size, 3, 2, 5);
    record.insert(record.end(), block.begin(), block.begin() + size);
    auto* short1 = new cMemoryTestRecord(1, record);
    auto buffer = NewBuffer();
    EXPECT_FALSE(ReadBack(short1, buffer.Get()));
    short1->Release();
    // A block whose LZ header states 12 bytes but whose commands give 11.
    ASSERT_TRUE(KRCompressBlock(pixels, 11, block.data(), size));
    // Offset 6 skips the 4-byte total and the 2-byte magic, so only the stated length changes,
    // from 11 to 12. The decoder must notice that its commands end early and report 0 bytes
    // written.
    KRWriteBigEndian(block.data() + 6, 12, 3);
    uint8_t out[12];
    uint32_t written = 0;
    EXPECT_FALSE(KRDecompressBlock(block.data(), size, out, 12, written));
    EXPECT_EQ(written, 0u);
    // The block's stated total beyond the bytes given.
    ASSERT_TRUE(KRCompressBlock(pixels, 12, block.data(), size));
    EXPECT_FALSE(KRDecompressBlock(block.data(), size - 1, out, 12, written));
    // The same block passes once its full length is given, which shows that the missing byte alone
    // caused the refusal above.
    EXPECT_TRUE(KRDecompressBlock(block.data(), size, out, 12, written));
    EXPECT_EQ(std::memcmp(out, pixels, 12), 0);
}

TEST_F(TovBufferBlockTest, HeadersThatDoNotDescribeTheirDataAreRefused) {
    struct Case {
        const char* name;
        std::vector<uint8_t> header;
        size_t dataBytes;
    };
    // Some sizes are picked to agree with a careless calculation. Zero width gives 0 bytes of
    // rows, and 0x10000 * 0x10000 is 2^32, which becomes 0 in 32 bits, so comparing sizes alone
    // would let both through. The first case supplies all 13 stated bytes, so the refusal has to
    // come from the 12 that the rows need.
    const Case cases[] = {
        {"raw size above the rows", Header(kKRBlockRaw, 13, 3, 2, 5), 13},
        {"raw size below the rows", Header(kKRBlockRaw, 11, 3, 2, 5), 12},
        {"format without a pixel size", Header(kKRBlockRaw, 6, 3, 2, 1), 6},
        {"zero width", Header(kKRBlockRaw, 0, 0, 2, 5), 0},
        {"rows overflowing 32 bits", Header(kKRBlockRaw, 0, 0x10000, 0x10000, 9), 0},
        {"compressed size past the record", Header(kKRBlockCompressed, 100, 3, 2, 5), 20},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.header;
        bytes.resize(bytes.size() + c.dataBytes, 0x55);
        auto* record = new cMemoryTestRecord(1, bytes);
        auto buffer = NewBuffer();
        EXPECT_FALSE(ReadBack(record, buffer.Get())) << c.name;
        record->Release();
    }
}

TEST_F(TovBufferBlockTest, PixelListSetsEachColour) {
    std::vector<uint8_t> bytes(4 + 8);
    KRWriteLE32(bytes.data(), 2);   // width
    KRWriteLE32(bytes.data() + 4, 1);
    KRWriteLE32(bytes.data() + 8, 0xFFFF0000);
    bytes.resize(16);
    KRWriteLE32(bytes.data() + 12, 0xFF0000FF);
    auto* record = new cMemoryTestRecord(1, bytes);
    uint32_t width = 0;
    // The width is read by the caller and passed on; the function itself continues with the height
    // and then one colour for each pixel.
    ASSERT_TRUE(record->ReadUint32(width));
    auto buffer = NewBuffer();
    ASSERT_TRUE(KRReadPixelListBlock(record, width, buffer.Get(), kTovFormatR5G6B5));
    // Full red, 0xFFFF0000, fills the top five bits of the 16-bit pixel, and full blue the lowest
    // five.
    EXPECT_EQ(buffer->GetPixel(0, 0), 0xF800u);
    EXPECT_EQ(buffer->GetPixel(1, 0), 0x001Fu);
    record->Release();
    // One colour fewer than the size states.
    bytes.resize(12);
    record = new cMemoryTestRecord(1, bytes);
    ASSERT_TRUE(record->ReadUint32(width));
    auto refused = NewBuffer();
    EXPECT_FALSE(KRReadPixelListBlock(record, width, refused.Get(), kTovFormatR5G6B5));
    record->Release();
}
