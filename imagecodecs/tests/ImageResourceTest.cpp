/*
 * Checks the two picture factories and the cursor factory, alone and behind a resource manager.
 * Pictures come from the fixture script and are compared with Pillow's decode of the same file;
 * blocks, dithering and cursors are compared with what the helpers here compute from the same
 * input. The fixture links the test cursor's director next to the buffer and image ones, as cursor
 * resources need a cursor class. cTestCursor::sSystemDrawn is static and outlives a test, so each
 * test that reads a cursor sets it first.
 */
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRByteOrder.h"
#include "framework/files/KRLZ.h"
#include "imagecodecs/KRCursorResource.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRModuleBitmapRecord.h"
#include "imagecodecs/KRTovImageFactory.h"
#include "imagecodecs/KRTovImageFactory2.h"
#include "imagecodecs/KRTovImageLoader.h"
#include "imagecodecs/KRTovImageResource.h"
#include "imagecodecs/KRTovImageResource2.h"
#include "imagecodecs/tests/ImageTestSupport.h"
#include "imagecodecs/tests/TestCursor.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/tests/MemorySegment.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// Holds one factory of each family: mFirst works with cIKRTovImageResource, mSecond with
// cIKRTovImageResource2. Both are created anew for every test, so a write mode pushed on mSecond
// cannot reach the next one.
class ImageResourceTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetTovBufferCOMDirector(), GetKRImageCOMDirector(), GetTestCursorDirector()});
        ASSERT_TRUE(KRCreateInstance(cIKRTovImageFactory::kCLSID, mFirst.Receive()));
        ASSERT_TRUE(KRCreateInstance(cIKRTovImageFactory2::kCLSID, mSecond.Receive()));
    }
    void TearDown() override {
        mFirst.Reset();
        mSecond.Reset();
        FrameWorkFixture::TearDown();
    }

    // A fixture made by the fixture script; empty when the tool failed.
    std::vector<uint8_t> Fixture(const std::string& kind) {
        // The kind is also the file's name in mDir. Tests rely on that when they later load the
        // file or have it decoded by kind, so Fixture has to run before either.
        const std::string path = mDir.HostPath(kind);
        if (RunFixtureScript({"make", kind, path}).status != 0) return {};
        return ReadHostFile(path);
    }

    static cKRAutoRef<cMemoryTestRecord> Record(const std::vector<uint8_t>& bytes) {
        cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, bytes));
        // The record is born with a count of one and the auto ref adds its own; dropping the first
        // leaves the returned auto ref as sole owner.
        record->Release();
        return record;
    }

    // Every pixel of buffer against Pillow's decode of the fixture, as buffer colours.
    void ExpectPillowColours(const std::string& kind, cITovBuffer* buffer) {
        // Decodes the file that Fixture(kind) left in mDir.
        const ToolPicture pil = DecodeWithTool("pil", mDir.HostPath(kind));
        ASSERT_TRUE(pil.ok) << kind;
        ASSERT_EQ(buffer->GetWidth(), pil.width);
        ASSERT_EQ(buffer->GetHeight(), pil.height);
        int wrong = 0;
        for (int32_t y = 0; y < pil.height; ++y)
            for (int32_t x = 0; x < pil.width; ++x) {
                const uint8_t* p = &pil.rgba[(size_t(y) * pil.width + x) * 4];
                // Pillow's colours go through the buffer's own PackRGB, so a 5-6-5 buffer is
                // compared at the precision it can hold. Alpha takes no part. Mismatches are
                // counted, which gives one message for a picture instead of one for each pixel.
                if (buffer->GetPixel(x, y) != buffer->PackRGB(p[0], p[1], p[2])) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << kind;
    }

    TempFolder mDir;
    cKRAutoRef<cIKRTovImageFactory> mFirst;
    cKRAutoRef<cIKRTovImageFactory2> mSecond;
};

// Low byte first: 40 is stored as 28 00 in hex.
void WriteLE16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

// The 32 x 32 two-colour cursor: palette black and a blue, planes from a pattern.
std::vector<uint8_t> CursorFile(uint16_t hotX, uint16_t hotY, uint32_t byteCount = 40 + 8 + 256) {
    // File header 6, directory entry 16, bitmap header 40, palette 8, and two planes of 128 bytes:
    // 326 in all. The vector has this size whatever byteCount says, so a caller can declare a
    // wrong size without changing the data.
    std::vector<uint8_t> f(6 + 16 + 40 + 8 + 256, 0);
    WriteLE16(f.data() + 2, 2);
    WriteLE16(f.data() + 4, 1);
    uint8_t* e = f.data() + 6;
    e[0] = 32;
    e[1] = 32;
    e[2] = 2;
    WriteLE16(e + 4, hotX);
    WriteLE16(e + 6, hotY);
    KRWriteLE32(e + 8, byteCount);
    // The image starts right behind the file header and the entry: 6 + 16 = 22.
    KRWriteLE32(e + 12, 22);
    uint8_t* image = f.data() + 22;
    // Just the header's own size is filled in. Its width, height and depth stay zero, so loading
    // this file relies on the 32 x 32 of the directory entry.
    KRWriteLE32(image, 40);
    const uint8_t palette[8] = {0, 0, 0, 0, 200, 10, 20, 0};  // black; blue 200, green 10, red 20
    std::memcpy(image + 40, palette, 8);
    // A plane has 32 rows of 32 bits, so 4 bytes a row and 128 bytes together. The two patterns
    // differ, so swapped planes would show up in the pixels.
    for (int i = 0; i < 128; ++i) {
        image[48 + i] = uint8_t(i * 37 + 5);        // XOR plane
        image[48 + 128 + i] = uint8_t(i * 11 + 3);  // AND plane
    }
    return f;
}

// Reads one bit of the XOR plane (0) or the AND plane (1). Rows are stored bottom up and the
// leftmost pixel is the top bit of its row's word: for x = 0, y = 0 in plane 0 that is bit 31 of
// the four bytes at 22 + 48 + 124 = 194.
uint32_t PlaneBit(const std::vector<uint8_t>& file, int plane, int32_t x, int32_t y) {
    const uint8_t* word = file.data() + 22 + 48 + plane * 128 + (31 - y) * 4;
    return (KRReadBigEndian(word, 4) >> (31 - x)) & 1u;
}

// Floyd-Steinberg as plainly written: float errors per channel, no shortcuts.
std::vector<uint16_t> ReferenceDither(const std::vector<uint8_t>& bgra, int w, int h, bool alpha) {
    std::vector<uint16_t> out(size_t(w) * h);
    // One extra row below and one extra column on each side catch the shares that fall outside the
    // picture, so the loop needs no edge tests. Hence the x + 1 in the indices.
    std::vector<std::vector<int>> err(size_t(h + 1), std::vector<int>(size_t(w + 2) * 4, 0));
    const int channels = alpha ? 4 : 3;
    for (int y = 0; y < h; ++y) {
        // Even rows run left to right and odd rows right to left. With a width of 23, row 1 starts
        // at x = 22, and "ahead" turns round with it.
        const bool ltr = y % 2 == 0;
        for (int n = 0; n < w; ++n) {
            const int x = ltr ? n : w - 1 - n;
            const int ahead = ltr ? 1 : -1;
            // Blue, green, red, alpha. Without alpha the last channel is not dithered and stays at
            // 0xF0, which is opaque.
            int kept[4] = {0, 0, 0, 0xF0};
            for (int c = 0; c < channels; ++c) {
                // Errors are whole numbers and not below zero, since each comes from v & 15, so
                // only the upper end needs a limit.
                const int v = std::min(255, bgra[(size_t(y) * w + x) * 4 + c] + err[y][(x + 1) * 4 + c]);
                kept[c] = v & 0xF0;
                const int e = v & 15;
                // Every share is rounded down by itself. An error of 15 gives 6 ahead, then 2, 4
                // and 0 in the row below; the remaining 3 are dropped. Adding them back to a
                // neighbour would no longer match KRDitherTo4444.
                err[y][(x + 1 + ahead) * 4 + c] += e * 7 / 16;
                err[y + 1][(x + 1 - ahead) * 4 + c] += e * 3 / 16;
                err[y + 1][(x + 1) * 4 + c] += e * 5 / 16;
                err[y + 1][(x + 1 + ahead) * 4 + c] += e * 1 / 16;
            }
            // Each kept value has its four bits in the high half of a byte. Alpha F0, red C0,
            // green 50 and blue 30 pack to 0xFC53.
            out[size_t(y) * w + x] = uint16_t(kept[3] << 8 | kept[2] << 4 | kept[1] | kept[0] >> 4);
        }
    }
    return out;
}

}  // namespace

// The fixtures' names have no extension, so the factory has just the bytes to recognise a BMP by.
// The 8-bit picture is loaded into two formats, as its palette has to be converted for each.
TEST_F(ImageResourceTest, PaletteBmpsLoadAsPillowDecodesThem) {
    struct Case {
        const char* kind;
        uint32_t format;
    };
    for (const Case& c : {Case{"bmp-40-4bit", kTovFormatR5G6B5}, Case{"bmp-pil-8bit", kTovFormatR5G6B5},
                          Case{"bmp-pil-8bit", kTovFormatA8R8G8B8}, Case{"bmp-rle8", kTovFormatR5G6B5}}) {
        ASSERT_FALSE(Fixture(c.kind).empty()) << c.kind;
        cKRAutoRef<cITovBuffer> buffer;
        ASSERT_TRUE(mFirst->LoadFile(mDir.Program(c.kind).c_str(), buffer.Receive(), cTovBufferFormat(c.format)))
            << c.kind;
        ExpectPillowColours(c.kind, buffer.Get());
    }
}

// In an 8-bit buffer GetPixel yields a palette index. The buffer's colours are not consulted; the
// index is looked up in the file's own palette and the entry compared with Pillow's pixel.
TEST_F(ImageResourceTest, EightBitBmpIntoEightBitBufferKeepsIndices) {
    const std::vector<uint8_t> file = Fixture("bmp-pil-8bit");
    ASSERT_FALSE(file.empty());
    cKRAutoRef<cITovBuffer> buffer;
    ASSERT_TRUE(mFirst->LoadFile(mDir.Program("bmp-pil-8bit").c_str(), buffer.Receive(), cTovBufferFormat(kTovFormat8)));
    const ToolPicture pil = DecodeWithTool("pil", mDir.HostPath("bmp-pil-8bit"));
    ASSERT_TRUE(pil.ok);
    // The palette follows the 14-byte file header and the info header, whose size is its first
    // field. A 40-byte header puts the palette at byte 54.
    const uint8_t* palette = file.data() + 14 + KRReadLE32(file.data() + 14);
    for (int32_t y = 0; y < pil.height; ++y)
        for (int32_t x = 0; x < pil.width; ++x) {
            const uint8_t* entry = palette + buffer->GetPixel(x, y) * 4;
            const uint8_t* p = &pil.rgba[(size_t(y) * pil.width + x) * 4];
            // Palette entries are stored blue, green, red and a fourth byte, Pillow's pixels red
            // first.
            ASSERT_TRUE(entry[2] == p[0] && entry[1] == p[1] && entry[0] == p[2]) << x << "," << y;
        }
}

TEST_F(ImageResourceTest, TargaRowOrdersMatchPillow) {
    for (const char* kind : {"tga-rgba-top-down", "tga-rgba-rle", "tga-rgb-plain"}) {
        ASSERT_FALSE(Fixture(kind).empty()) << kind;
        cKRAutoRef<cITovBuffer> buffer;
        ASSERT_TRUE(mFirst->LoadFile(mDir.Program(kind).c_str(), buffer.Receive(), cTovBufferFormat(kTovFormatA8R8G8B8)))
            << kind;
        const ToolPicture pil = DecodeWithTool("pil", mDir.HostPath(kind));
        ASSERT_TRUE(pil.ok);
        ASSERT_EQ(buffer->GetWidth(), pil.width);
        int wrong = 0;
        for (int32_t y = 0; y < pil.height; ++y)
            for (int32_t x = 0; x < pil.width; ++x) {
                const uint8_t* p = &pil.rgba[(size_t(y) * pil.width + x) * 4];
                // Unlike ExpectPillowColours this compares alpha too, in the 0xAARRGGBB form of
                // the target.
                const uint32_t expected = uint32_t(p[3]) << 24 | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
                if (buffer->GetPixel(x, y) != expected) ++wrong;
            }
        EXPECT_EQ(wrong, 0) << kind;
    }
}

TEST_F(ImageResourceTest, DitherMatchesAPlainFloydSteinberg) {
    // The odd width of 23 and the 17 rows give both scan directions several rows, each with an
    // error running over both edges.
    const int w = 23, h = 17;
    std::vector<uint8_t> bgra(size_t(w) * h * 4);
    // The i / 7 term keeps the pattern from being a plain ramp: byte 100 is (9700 + 14) & 255 =
    // 242.
    for (size_t i = 0; i < bgra.size(); ++i) bgra[i] = uint8_t((i * 97 + i / 7) & 255);
    for (bool alpha : {false, true}) {
        std::vector<uint16_t> ours(size_t(w) * h);
        // The last argument is the output's row size in bytes, 46 for 23 pixels of two bytes.
        KRDitherTo4444(bgra.data(), w, h, alpha, reinterpret_cast<uint8_t*>(ours.data()), w * 2);
        EXPECT_EQ(ours, ReferenceDither(bgra, w, h, alpha)) << "alpha " << alpha;
    }
}

TEST_F(ImageResourceTest, FactoryReadsBmpOrTargaRecordsIntoTheResourceBuffer) {
    for (const char* kind : {"bmp-40", "tga-rgb-plain"}) {
        const std::vector<uint8_t> bytes = Fixture(kind);
        ASSERT_FALSE(bytes.empty());
        cKRAutoRef<cIKRPersistResourceFactory> factory;
        ASSERT_TRUE(mFirst->QueryInterface(cIKRPersistResourceFactory::kIID, factory.ReceiveVoid()));
        cKRAutoRef<cMemoryTestRecord> record = Record(bytes);
        record->SetKey(cKRResKey{kKRImageResourceType, 0, 1});
        cKRAutoRef<cIKRTovImageResource> resource;
        ASSERT_TRUE(factory->CreateFromRecord(record.Get(), cIKRTovImageResource::kIID, resource.ReceiveVoid(),
                                              kTovFormatR5G6B5, 0))
            << kind;
        cKRAutoRef<cITovBuffer> buffer(resource->GetBuffer());
        // Gives back the count GetBuffer added; the auto ref keeps its own.
        buffer->Release();
        ExpectPillowColours(kind, buffer.Get());
        // A null resource is refused with a result of false and needs no record of its own.
        EXPECT_FALSE(factory->WriteResource(static_cast<cIKRPersistResource*>(nullptr), record.Get()));
    }
    cKRString description;
    cKRTovImageResource* plain = cKRTovImageResource::Create(cTovBufferFormat());
    // Create is followed by AddRef here, and the Release below ends that one reference, so the
    // resource must not be used after it.
    plain->AddRef();
    plain->GetDescription(description);
    EXPECT_STREQ(description.CStr(), "cTovBuffer : ");
    plain->Release();
}

// Both families write into one record, one block behind the other, and read back in the same
// order. Each reader has to consume exactly the bytes its writer produced, or the second read
// would start at the wrong place.
TEST_F(ImageResourceTest, BlocksRoundTripThroughBothFamilies) {
    cKRAutoRef<cITovBuffer> buffer;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
    ASSERT_TRUE(buffer->Init(5, 3, kTovFormatR5G6B5, 16));
    // Every pixel has its own value: (4, 2) holds 4014, so swapped rows or columns would be
    // noticed.
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) buffer->SetPixel(x, y, uint32_t(x * 1000 + y * 7));
    cKRAutoRef<cMemoryTestRecord> written = Record({});
    ASSERT_TRUE(mFirst->WriteBlock(buffer.Get(), written.Get(), true));
    ASSERT_TRUE(mSecond->WriteToStream(buffer.Get(), written.Get()));  // mode 2: compressed
    written->SeekAbsolute(0);
    cKRAutoRef<cITovBuffer> first, second;
    ASSERT_TRUE(mFirst->ReadBlock(first.Receive(), written.Get()));
    ASSERT_TRUE(mSecond->ReadFromStream(second.Receive(), written.Get()));
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 5; ++x) {
            EXPECT_EQ(first->GetPixel(x, y), buffer->GetPixel(x, y));
            EXPECT_EQ(second->GetPixel(x, y), buffer->GetPixel(x, y));
        }
}

TEST_F(ImageResourceTest, SecondFamilyReadsBmRecordsAndWritesBmpFiles) {
    const std::vector<uint8_t> bmp = Fixture("bmp-40");
    ASSERT_FALSE(bmp.empty());
    cKRAutoRef<cITovBuffer> buffer;
    // The record is a temporary that lives until the end of the whole statement, so it outlasts
    // the read.
    ASSERT_TRUE(mSecond->ReadFromStream(buffer.Receive(), Record(bmp).Get()));
    ExpectPillowColours("bmp-40", buffer.Get());

    // The write modes form a stack whose lowest level is the block mode. With nothing pushed there
    // is nothing to pop, and the mode stays.
    EXPECT_FALSE(mSecond->PopWriteMode());
    EXPECT_EQ(mSecond->GetWriteMode(), kKRImageWriteBlock);
    mSecond->PushWriteMode(kKRImageWriteBmp);
    EXPECT_EQ(mSecond->GetWriteMode(), kKRImageWriteBmp);
    ASSERT_TRUE(mSecond->SaveFile(mDir.Program("saved.bmp").c_str(), buffer.Get()));
    EXPECT_FALSE(mSecond->SaveFile(mDir.Program("saved.bmp").c_str(), buffer.Get()));  // exists
    const std::vector<uint8_t> saved = ReadHostFile(mDir.HostPath("saved.bmp"));
    ASSERT_GE(saved.size(), 54u);
    // Pixels start at 14 + 40 = 54, directly behind the headers, so the saved file has no palette.
    // The next check finds 24 bits a pixel.
    EXPECT_EQ(KRReadLE32(saved.data() + 10), 54u);
    EXPECT_EQ(KRReadLE16(saved.data() + 28), 24u);
    const ToolPicture pil = DecodeWithTool("pil", mDir.HostPath("saved.bmp"));
    ASSERT_TRUE(pil.ok);
    int wrong = 0;
    for (int32_t y = 0; y < pil.height; ++y)
        for (int32_t x = 0; x < pil.width; ++x) {
            const uint8_t* p = &pil.rgba[(size_t(y) * pil.width + x) * 4];
            // The saved file widens 5-6-5 to 8 bits a channel; packing Pillow's colours again has
            // to give the very pixels that were saved.
            if (buffer->PackRGB(p[0], p[1], p[2]) != buffer->GetPixel(x, y)) ++wrong;
        }
    EXPECT_EQ(wrong, 0);

    cKRAutoRef<cITovBuffer> narrow, wide;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, narrow.Receive()));
    ASSERT_TRUE(narrow->Init(3, 2, kTovFormatR5G6B5, 16));
    cKRAutoRef<cMemoryTestRecord> out = Record({});
    ASSERT_TRUE(mSecond->WriteToStream(narrow.Get(), out.Get()));
    EXPECT_EQ(out->Bytes().size(), 54u + 2 * 12);  // 9 pixel bytes and 3 of padding a row
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, wide.Receive()));
    ASSERT_TRUE(wide->Init(3, 2, kTovFormatA8R8G8B8, 32));
    // In BMP mode a 32-bit buffer is refused, while the 5-6-5 one above was written.
    EXPECT_FALSE(mSecond->WriteToStream(wide.Get(), Record({}).Get()));
    // This pop succeeds because it removes the mode pushed above.
    EXPECT_TRUE(mSecond->PopWriteMode());

    cKRAutoRef<cITovBuffer> missing;
    EXPECT_FALSE(mSecond->LoadFile(mDir.Program("missing.bmp").c_str(), missing.Receive(), cTovBufferFormat()));
    cKRAutoRef<cITovBuffer> loaded;
    ASSERT_TRUE(mSecond->LoadFile(mDir.Program("saved.bmp").c_str(), loaded.Receive(), cTovBufferFormat()));
    EXPECT_EQ(loaded->GetWidth(), buffer->GetWidth());
}

TEST_F(ImageResourceTest, ModuleBitmapsOfEightBitsLoadOnlyThroughTheSecondFamily) {
    std::vector<uint8_t> eight = Fixture("bmp-pil-8bit");
    std::vector<uint8_t> twentyFour = Fixture("bmp-40");
    ASSERT_FALSE(eight.empty());
    ASSERT_FALSE(twentyFour.empty());
    // A module bitmap is held without the 14-byte file header, so the stored bytes begin with the
    // info header.
    KRAddModuleBitmap(kKRProgramModule, 101, std::vector<uint8_t>(eight.begin() + 14, eight.end()));
    KRAddModuleBitmap(kKRProgramModule, 102, std::vector<uint8_t>(twentyFour.begin() + 14, twentyFour.end()));
    const cTovBufferFormat sixteen(kTovFormatR5G6B5);
    cKRAutoRef<cITovBuffer> buffer;
    // Number 101 exists but has 8 bits, and 999 does not exist; the first family answers false for
    // both.
    EXPECT_FALSE(mFirst->LoadModuleBitmap(101, buffer.Receive(), sixteen));
    EXPECT_FALSE(mFirst->LoadModuleBitmap(999, buffer.Receive(), sixteen));
    ASSERT_TRUE(mFirst->LoadModuleBitmap(102, buffer.Receive(), sixteen));
    ExpectPillowColours("bmp-40", buffer.Get());
    ASSERT_TRUE(mSecond->LoadModuleBitmap(101, buffer.Receive(), sixteen));
    ExpectPillowColours("bmp-pil-8bit", buffer.Get());
    // The bitmaps were added for the whole program, not for this fixture, so they are removed
    // again to keep later tests from finding them.
    KRRemoveModuleBitmap(kKRProgramModule, 101);
    KRRemoveModuleBitmap(kKRProgramModule, 102);
}

TEST_F(ImageResourceTest, CursorPicturePixelsKeyAndHotSpot) {
    cTestCursor::sSystemDrawn = false;
    cKRAutoRef<cIKRPersistResourceFactory> factory;
    ASSERT_TRUE(KRCreateInstance(cIKRCursorResourceFactory::kCLSID, factory.Receive()));
    // A hot spot of 40 lies outside the 32 pixels of the width and is read back as 0; the 5 lies
    // inside and is kept.
    const std::vector<uint8_t> file = CursorFile(40, 5);
    cKRAutoRef<cMemoryTestRecord> record = Record(file);
    record->SetKey(cKRResKey{kKRCursorResourceType, 0, 7});
    cKRAutoRef<cIKRCursorResource> resource;
    ASSERT_TRUE(factory->CreateFromRecord(record.Get(), cIKRCursorResource::kIID, resource.ReceiveVoid(), 0, 0));
    // The cursor and its picture are borrowed: nothing is released here, and the resource has to
    // stay alive while they are used.
    cIBQCursor* cursor = resource->GetCursor();
    int32_t x = -1, y = -1;
    cursor->GetHotSpot(&x, &y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 5);
    cITovBuffer* picture = cursor->GetImage();
    ASSERT_NE(picture, nullptr);
    uint32_t key = 0;
    ASSERT_TRUE(picture->GetColorKey(&key));
    EXPECT_EQ(key, picture->PackRGB(255, 0, 255));
    // The palette stores 200, 10, 20 as blue, green, red, hence the reversed order in PackRGB.
    const uint32_t colours[2] = {picture->PackRGB(0, 0, 0), picture->PackRGB(20, 10, 200)};
    for (int32_t py = 0; py < 32; ++py)
        for (int32_t px = 0; px < 32; ++px) {
            // A set AND bit makes the pixel transparent, so it gets the key colour whatever the
            // XOR bit is. Otherwise the XOR bit picks one of the two palette colours.
            const uint32_t expected = PlaneBit(file, 1, px, py) ? key : colours[PlaneBit(file, 0, px, py)];
            ASSERT_EQ(picture->GetPixel(px, py), expected) << px << "," << py;
        }
}

TEST_F(ImageResourceTest, SystemCursorsAndDamagedCursorRecords) {
    // With this flag set the record becomes a platform cursor handle instead of a picture.
    cTestCursor::sSystemDrawn = true;
    cKRAutoRef<cIBQCursor> cursor(static_cast<cIBQCursor*>(cTestCursor::Create()));
    ASSERT_TRUE(KRReadCursorRecord(cursor.Get(), Record(CursorFile(3, 4)).Get()));
    const platform::CursorHandle handle = static_cast<cTestCursor*>(cursor.Get())->Handle();
    EXPECT_TRUE(platform::IsCursorHandle(handle));
    // The handle is a platform object, which the test destroys itself once it has been checked.
    platform::DestroyCursor(handle);

    cTestCursor::sSystemDrawn = false;
    std::vector<uint8_t> pastEnd = CursorFile(0, 0);
    // The entry's image offset is its last field, at 6 + 12 = 18. It is set to 327 in a file of
    // 326 bytes, so the image would begin beyond the end.
    KRWriteLE32(pastEnd.data() + 6 + 12, uint32_t(pastEnd.size() + 1));
    std::vector<uint8_t> badReserved = CursorFile(0, 0);
    badReserved[0] = 1;
    // Three kinds of damage: a declared size of 263 where header, palette and planes take 304, an
    // image beyond the end, and a first word that is not zero.
    for (const std::vector<uint8_t>& bytes : {CursorFile(0, 0, 263), pastEnd, badReserved}) {
        // Each damaged record gets a new cursor, so that nothing from the one before can affect
        // the result.
        cKRAutoRef<cIBQCursor> fresh(static_cast<cIBQCursor*>(cTestCursor::Create()));
        EXPECT_FALSE(KRReadCursorRecord(fresh.Get(), Record(bytes).Get()));
    }
}

// Puts all three factories behind one resource manager. The type in a key selects the factory, and
// the segment supplies the bytes.
TEST_F(ImageResourceTest, ResourceManagerLoadsPicturesBlocksAndCursorsThroughTheFactories) {
    const std::vector<uint8_t> bmp = Fixture("bmp-40");
    const std::vector<uint8_t> tga = Fixture("tga-rgb-plain");
    ASSERT_FALSE(bmp.empty());
    ASSERT_FALSE(tga.empty());
    cKRAutoRef<cITovBuffer> picture;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, picture.Receive()));
    ASSERT_TRUE(picture->Init(4, 2, kTovFormatR5G6B5, 16));
    // Fills row 1 with 0xF800, 0x7C00, 0x3E00 and 0x1F00, so the four pixels differ from one
    // another.
    for (int32_t x = 0; x < 4; ++x) picture->SetPixel(x, 1, uint32_t(0xF800 >> x));
    cKRAutoRef<cMemoryTestRecord> block = Record({});
    // No mode has been pushed, so this writes a block and not a BMP.
    ASSERT_TRUE(mSecond->WriteToStream(picture.Get(), block.Get()));

    cKRAutoRef<cKRPersistResourceManager> manager(new cKRPersistResourceManager);
    cKRAutoRef<cIKRPersistResourceFactory> first, second, cursors;
    ASSERT_TRUE(mFirst->QueryInterface(cIKRPersistResourceFactory::kIID, first.ReceiveVoid()));
    ASSERT_TRUE(mSecond->QueryInterface(cIKRPersistResourceFactory::kIID, second.ReceiveVoid()));
    ASSERT_TRUE(KRCreateInstance(cIKRCursorResourceFactory::kCLSID, cursors.Receive()));
    ASSERT_TRUE(manager->RegisterFactory(cIKRTovImageFactory::kCLSID, kKRImageResourceType, first.Get()));
    ASSERT_TRUE(manager->RegisterFactory(cIKRTovImageFactory2::kCLSID, kKRImageResource2Type, second.Get()));
    ASSERT_TRUE(manager->RegisterFactory(cIKRCursorResourceFactory::kCLSID, kKRCursorResourceType, cursors.Get()));
    cKRAutoRef<MemorySegment> segment(new MemorySegment);
    // Both pictures share one type and so reach the same factory, which has to tell BMP from Targa
    // by the bytes.
    const cKRResKey bmpKey{kKRImageResourceType, 1, 1}, tgaKey{kKRImageResourceType, 1, 2};
    const cKRResKey blockKey{kKRImageResource2Type, 1, 3}, cursorKey{kKRCursorResourceType, 1, 4};
    segment->Put(bmpKey, bmp);
    segment->Put(tgaKey, tga);
    segment->Put(blockKey, block->Bytes());
    segment->Put(cursorKey, CursorFile(40, 5));
    ASSERT_TRUE(manager->AddSegment(segment.Get()));

    cTestCursor::sSystemDrawn = false;
    for (const auto& [key, kind] : {std::pair{bmpKey, "bmp-40"}, std::pair{tgaKey, "tga-rgb-plain"}}) {
        cKRAutoRef<cIKRTovImageResource> image;
        ASSERT_TRUE(manager->GetResource(key, cIKRTovImageResource::kIID, image.ReceiveVoid(), kTovFormatR5G6B5, 0))
            << kind;
        cKRAutoRef<cITovBuffer> buffer(image->GetBuffer());
        buffer->Release();
        ExpectPillowColours(kind, buffer.Get());
    }
    cKRAutoRef<cIKRTovImageResource2> stored;
    // Format 0 is passed here, and the pixels must still match the 5-6-5 values that went into the
    // block.
    ASSERT_TRUE(manager->GetResource(blockKey, cIKRTovImageResource2::kIID, stored.ReceiveVoid(), 0, 0));
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(stored->GetBuffer()->GetPixel(x, y), picture->GetPixel(x, y));
    cKRAutoRef<cIKRCursorResource> cursor;
    ASSERT_TRUE(manager->GetResource(cursorKey, cIKRCursorResource::kIID, cursor.ReceiveVoid(), 0, 0));
    ASSERT_NE(cursor->GetCursor()->GetImage(), nullptr);
    // The manager is shut down while the segment and the factories are still held by the local
    // auto refs, which are released after it.
    manager->Shutdown();
}
