/*
 * Drives the image factory from files, streams and records into pixel buffers and back. The
 * fixture brings up COM, links the buffer and image directors and creates the factory; tests then
 * write small pictures into a temporary folder, load them, and compare pixels with known values,
 * with a decoding tool or with an independent model. The same factory is also asked for its
 * resource interface, through which whole image resources are created, written and read. Failed
 * loads and saves are checked for what they leave behind as well as for their result.
 */
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRImageFactory.h"
#include "imagecodecs/KRTovImageResource.h"
#include "imagecodecs/tests/ImageTestSupport.h"
#include "resdb/persist/KRPersistResourceFactory.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <filesystem>

namespace {

// Gives each test a fresh factory and an empty folder. mDir.HostPath names a file for direct
// access by the test, and mDir.Program names the same file for the factory.
class ImageFactoryTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        // Linking has to come before KRCreateInstance, which finds its classes through the linked
        // directors.
        LinkDirectors({GetTovBufferCOMDirector(), GetKRImageCOMDirector()});
        ASSERT_TRUE(KRCreateInstance(cIKRImageFactory::kCLSID, mFactory.Receive()));
    }
    void TearDown() override {
        // The factory is let go while the framework it was created under is still up; the base
        // TearDown comes last.
        mFactory.Reset();
        FrameWorkFixture::TearDown();
    }

    // A width of 0 skips Init and gives a buffer without size or format, so a following load has
    // to supply both.
    cKRAutoRef<cITovBuffer> Buffer(int32_t width, int32_t height, uint32_t format) {
        cKRAutoRef<cITovBuffer> buffer;
        EXPECT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
        if (width) {
            EXPECT_TRUE(buffer->Init(width, height, format, cTovBufferFormat::GetBitsPerPixel(format)));
        }
        return buffer;
    }

    static std::vector<uint8_t> SmallRgba() {
        PngFixture f;
        f.width = 2;
        // One row of two pixels in RGBA order: opaque red, then blue with alpha 128. In A8R8G8B8
        // they read 0xFFFF0000 and 0x800000FF.
        f.rows = {{255, 0, 0, 255, 0, 0, 255, 128}};
        return MakePng(f);
    }

    TempFolder mDir;
    cKRAutoRef<cIKRImageFactory> mFactory;
};

}  // namespace

// The third class is the factory, which SetUp has already created. The resource factory is a
// second interface of that same object, not a class of its own.
TEST_F(ImageFactoryTest, DirectorRegistersThreeClasses) {
    EXPECT_EQ(GetKRImageCOMDirector()->GetDirectorID(), 0x43CAC0B9u);
    cKRAutoRef<cIKRImageReader> reader;
    cKRAutoRef<cIKRImageWriter> writer;
    EXPECT_TRUE(KRCreateInstance(cIKRImageReader::kCLSID, reader.Receive()));
    EXPECT_TRUE(KRCreateInstance(cIKRImageWriter::kCLSID, writer.Receive()));
    cKRAutoRef<cIKRPersistResourceFactory> asResourceFactory;
    EXPECT_TRUE(mFactory->QueryInterface(cIKRPersistResourceFactory::kIID, asResourceFactory.ReceiveVoid()));
}

TEST_F(ImageFactoryTest, FilesChooseTheirCodecByExtensionThenContent) {
    WriteHostFile(mDir.HostPath("picture.dat"), SmallRgba());
    // The bytes are a good PNG under a Targa name. The load below must fail, which shows that the
    // extension settled the codec before the content could.
    WriteHostFile(mDir.HostPath("picture.TGA"), SmallRgba());
    // The reverse case: the name selects PNG, but the bytes carry no PNG signature, so the chosen
    // codec refuses them and no other is tried.
    WriteHostFile(mDir.HostPath("x.png"), {'j', 'u', 'n', 'k', 0, 1, 2, 3});
    auto buffer = Buffer(0, 0, 0);
    ASSERT_TRUE(mFactory->LoadFromFile(mDir.Program("picture.dat").c_str(), buffer.Get(), kTovFormatA8R8G8B8));
    EXPECT_EQ(buffer->GetWidth(), 2);
    EXPECT_EQ(buffer->GetPixel(0, 0), 0xFFFF0000u);
    EXPECT_EQ(buffer->GetPixel(1, 0), 0x800000FFu);
    // The automatic code resolves to a real format when the pixels are made.
    ASSERT_TRUE(mFactory->LoadFromFile(mDir.Program("picture.dat").c_str(), buffer.Get(), kTovFormatAuto));
    cTovBufferFormat resolved;
    buffer->GetFormat(&resolved);
    EXPECT_NE(resolved.format, kTovFormatAuto);
    EXPECT_EQ(buffer->GetHeight(), 1);
    // A matching extension decides; the content is not consulted.
    EXPECT_FALSE(mFactory->LoadFromFile(mDir.Program("picture.TGA").c_str(), buffer.Get(), kTovFormatA8R8G8B8));
    EXPECT_FALSE(mFactory->LoadFromFile(mDir.Program("x.png").c_str(), buffer.Get(), kTovFormatA8R8G8B8));
    EXPECT_FALSE(mFactory->LoadFromFile(mDir.Program("missing.png").c_str(), buffer.Get(), kTovFormatA8R8G8B8));
}

// A load that fails part way must not show in the target: its size, its pixels and its change
// stamp stay as they were.
TEST_F(ImageFactoryTest, FailedLoadsLeaveTargetsAndHoldersAlone) {
    auto buffer = Buffer(3, 3, kTovFormatR5G6B5);
    buffer->Clear(0x1234, nullptr);
    const uint32_t stamp = buffer->GetChangeStamp();
    const std::vector<uint8_t> good = SmallRgba();
    // The closing IEND chunk takes 12 bytes, so cutting 25 also removes the last 13 bytes before
    // it. The header is still whole, and the failure comes only after the picture has been
    // described.
    WriteHostFile(mDir.HostPath("bad.png"), std::vector<uint8_t>(good.begin(), good.end() - 25));
    EXPECT_FALSE(mFactory->LoadFromFile(mDir.Program("bad.png").c_str(), buffer.Get(), kTovFormatR5G6B5));
    EXPECT_EQ(buffer->GetWidth(), 3);
    EXPECT_EQ(buffer->GetPixel(2, 2), 0x1234u);
    EXPECT_EQ(buffer->GetChangeStamp(), stamp);

    // The holder starts as a non-null pointer that is not dereferenced, so finding null afterwards
    // proves that the failing call cleared it.
    cITovBuffer* holder = reinterpret_cast<cITovBuffer*>(0x1);
    EXPECT_FALSE(mFactory->LoadFileIntoHolder(mDir.Program("bad.png").c_str(), &holder, kTovFormatR5G6B5));
    EXPECT_EQ(holder, nullptr);
    WriteHostFile(mDir.HostPath("good.png"), SmallRgba());
    ASSERT_TRUE(mFactory->LoadFileIntoHolder(mDir.Program("good.png").c_str(), &holder, kTovFormatR5G6B5));
    // Full red in 5-6-5 is 31 << 11, which is 0xF800.
    EXPECT_EQ(holder->GetPixel(0, 0), 0xF800u);
    // The holder is a plain pointer that received a counted reference, so the test gives it back
    // by hand.
    holder->Release();
}

TEST_F(ImageFactoryTest, HugeHeaderFailsWithoutAllocating) {
    PngFixture f;
    f.rows = {{1, 2, 3, 4}};
    std::vector<uint8_t> bytes = MakePng(f);
    // Width and height as big-endian 32-bit values: 0x000186A0 is 100,000 each. That makes
    // 10,000,000,000 pixels, or 40,000,000,000 bytes at four bytes a pixel.
    const uint8_t size[8] = {0, 1, 0x86, 0xA0, 0, 1, 0x86, 0xA0};
    // The width starts at byte 16, after the 8-byte signature and the length and type of the
    // header chunk, 4 bytes each. The height follows at byte 20.
    std::memcpy(&bytes[16], size, 8);
    // A PNG chunk's CRC covers its type and data, here 4 + 13 = 17 bytes from byte 12, and is
    // stored big-endian right behind them at byte 29. Without a new CRC the file could be refused
    // for its checksum, and the size would not be tested.
    const uLong crc = crc32(crc32(0, nullptr, 0), &bytes[12], 17);
    const uint8_t crcBytes[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::memcpy(&bytes[29], crcBytes, 4);
    WriteHostFile(mDir.HostPath("huge.png"), bytes);
    auto buffer = Buffer(0, 0, 0);
    EXPECT_FALSE(mFactory->LoadFromFile(mDir.Program("huge.png").c_str(), buffer.Get(), kTovFormatA8R8G8B8));
}

TEST_F(ImageFactoryTest, SavesByThePathsExtension) {
    auto buffer = Buffer(3, 2, kTovFormatR5G6B5);
    // Pure red and pure blue are at the ends of their channels, so they survive the way from 5-6-5
    // to the PNG's channels and back unchanged.
    buffer->Clear(0xF800, nullptr);
    buffer->SetPixel(1, 1, 0x001F);
    ASSERT_TRUE(mFactory->SaveToFile(mDir.Program("out.png").c_str(), buffer.Get(), 100));
    auto back = Buffer(0, 0, 0);
    ASSERT_TRUE(mFactory->LoadFromFile(mDir.Program("out.png").c_str(), back.Get(), kTovFormatR5G6B5));
    EXPECT_EQ(back->GetPixel(0, 0), 0xF800u);
    EXPECT_EQ(back->GetPixel(1, 1), 0x001Fu);
    // Saving again replaces the picture.
    buffer->Clear(0x07E0, nullptr);
    ASSERT_TRUE(mFactory->SaveToFile(mDir.Program("out.png").c_str(), buffer.Get(), 100));
    ASSERT_TRUE(mFactory->LoadFromFile(mDir.Program("out.png").c_str(), back.Get(), kTovFormatR5G6B5));
    EXPECT_EQ(back->GetPixel(1, 1), 0x07E0u);

    // An extension no codec knows fails, and it must do so without leaving an empty file under
    // that name.
    EXPECT_FALSE(mFactory->SaveToFile(mDir.Program("out.xyz").c_str(), buffer.Get(), 100));
    EXPECT_FALSE(std::filesystem::exists(mDir.HostPath("out.xyz")));
    cKRFile* refused = CreateFileFor(mDir, "s.png");
    // A stream has no name to choose by, and a file yet to be written has no content either, so
    // saving to a stream needs an explicit codec row.
    EXPECT_FALSE(mFactory->SaveToStream(refused, kCodecChooseByContent, buffer.Get(), 100));
    EXPECT_FALSE(refused->IsOpen());  // a writer closes its stream when it goes
    // Closing the stream does not end the test's own reference to the file object, which is
    // released separately.
    refused->Release();
    cKRFile* stream = CreateFileFor(mDir, "t.png");
    EXPECT_TRUE(mFactory->SaveToStream(stream, kCodecRowPNG, buffer.Get(), 100));
    stream->Release();
}

// Loads four RGBA pixels into a 4-4-4-4 buffer and expects what DitherRowsTo4444 makes of the same
// pixels. Plain truncation of each channel to four bits would lose the error carried from pixel to
// pixel and give other values.
TEST_F(ImageFactoryTest, AutomaticFourFourFourFourTargetsAreDithered) {
    PngFixture f;
    f.width = 4;
    f.colorType = PNG_COLOR_TYPE_RGB_ALPHA;
    f.rows = {{7, 20, 33, 46, 59, 72, 85, 98, 111, 124, 137, 150, 163, 176, 189, 202}};
    WriteHostFile(mDir.HostPath("d.png"), MakePng(f));
    auto buffer = Buffer(4, 1, kTovFormatA4R4G4B4);  // already 4-4-4-4: the load keeps that format
    ASSERT_TRUE(mFactory->LoadFromFile(mDir.Program("d.png").c_str(), buffer.Get(), kTovFormatA4R4G4B4));
    std::vector<uint8_t> bgra;
    for (size_t x = 0; x < 4; ++x) {
        const uint8_t* p = &f.rows[0][x * 4];
        // The PNG row is in red, green, blue, alpha order; the ditherer takes blue, green, red,
        // alpha, so the outer two colours change places.
        bgra.insert(bgra.end(), {p[2], p[1], p[0], p[3]});
    }
    uint16_t expected[4];
    std::vector<uint32_t> errors;
    // The 8 is the size of one output row: four pixels of two bytes.
    DitherRowsTo4444(bgra.data(), 4, 1, reinterpret_cast<uint8_t*>(expected), 8, errors);
    for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(buffer->GetPixel(x, 0), expected[x]) << x;
}

// Takes each format through create, fill, write, rewind and load, and looks at the stored PNG
// between the two halves to see that it keeps an alpha channel just for formats that have one.
TEST_F(ImageFactoryTest, ImageResourcesRoundTripAsPng) {
    struct Case {
        uint32_t format;
        uint8_t colourType;  // in the stored PNG
        uint32_t pixel;
    };
    // The pixels put the top bits to the test: 0xD6B5 has the unused bit of X1R5G5B5 set, 0x56B5
    // has the alpha bit of A1R5G5B5 clear, and the X8R8G8B8 value carries FF in its unused byte
    // because that is how it has to read back.
    const Case cases[] = {
        {kTovFormatR5G6B5, PNG_COLOR_TYPE_RGB, 0xA5F3},     {kTovFormatX1R5G5B5, PNG_COLOR_TYPE_RGB, 0xD6B5},
        {kTovFormatA1R5G5B5, PNG_COLOR_TYPE_RGBA, 0x56B5}, {kTovFormatA4R4G4B4, PNG_COLOR_TYPE_RGBA, 0x7A3C},
        {kTovFormatX8R8G8B8, PNG_COLOR_TYPE_RGB, 0xFF123456}, {kTovFormatA8R8G8B8, PNG_COLOR_TYPE_RGBA, 0x80123456},
    };
    cKRAutoRef<cIKRPersistResourceFactory> resources;
    ASSERT_TRUE(mFactory->QueryInterface(cIKRPersistResourceFactory::kIID, resources.ReceiveVoid()));
    for (const Case& c : cases) {
        cKRAutoRef<cIKRTovImageResource> source;
        ASSERT_TRUE(resources->CreateResource(kKRImageResourceType, cIKRTovImageResource::kIID,
                                              source.ReceiveVoid(), c.format, 0));
        cKRAutoRef<cIKRPersistResource> persist;
        ASSERT_TRUE(source->QueryInterface(cIKRPersistResource::kIID, persist.ReceiveVoid()));
        persist->SetKey({kKRImageResourceType, 1, 2, 0});
        cKRAutoRef<cITovBuffer> pixels(source->GetBuffer());
        // GetBuffer returns a counted reference and the auto ref adds another, so one is given
        // back here. The auto ref still holds the buffer.
        pixels->Release();
        ASSERT_TRUE(pixels->Init(3, 2, c.format, cTovBufferFormat::GetBitsPerPixel(c.format)));
        pixels->Clear(c.pixel, nullptr);

        cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1));
        record->Release();  // the record starts with a count of its own
        ASSERT_TRUE(resources->WriteResource(persist.Get(), record.Get())) << c.format;
        // Byte 25 of a PNG is the colour type: 8 signature bytes, 8 of chunk length and type, 8 of
        // width and height, and 1 of bit depth come before it. The size is asserted first so that
        // the index is valid.
        ASSERT_GT(record->Bytes().size(), 26u);
        EXPECT_EQ(record->Bytes()[25], c.colourType) << c.format;

        // Writing left the position behind the PNG, and the load reads from the current position.
        record->SeekAbsolute(0);
        record->SetKey({kKRImageResourceType, 1, 2, 0});
        cKRAutoRef<cIKRTovImageResource> loaded;
        ASSERT_TRUE(resources->CreateFromRecord(record.Get(), cIKRTovImageResource::kIID, loaded.ReceiveVoid(),
                                                c.format, 0))
            << c.format;
        cKRAutoRef<cITovBuffer> back(loaded->GetBuffer());
        back->Release();
        EXPECT_EQ(back->GetWidth(), 3);
        EXPECT_EQ(back->GetHeight(), 2);
        // 4-4-4-4 targets are dithered on the way in; every other format comes back exactly.
        if (c.format != kTovFormatA4R4G4B4) {
            EXPECT_EQ(back->GetPixel(2, 1), c.pixel) << c.format;
        }
    }
}

// Targa, BMP and JPEG pictures load from records (chosen by content, as resources are)
// and from files (by extension) as their tools decode them, and save by extension into
// files the tools read as they load here.
TEST_F(ImageFactoryTest, TargaBmpAndJpegLoadFromRecordsAndFilesAndSave) {
    struct Case {
        const char* kind;
        const char* name;
        const char* tool;
        bool savedAlpha;  // a saved BMP holds plain 32-bit pixels, read back opaque
    };
    const Case cases[] = {{"tga-rgba-rle", "p.tga", "magick", true},
                          {"bmp-v5-argb", "p.bmp", "magick", false},
                          {"jpeg-cjpeg", "p.jpg", "djpeg", true}};
    for (const Case& c : cases) {
        // An ASSERT inside the lambda returns from the lambda alone: the failure is recorded, but
        // the enclosing test carries on with its next step.
        auto expect = [&](cITovBuffer* buffer, const std::string& path, bool alpha) {
            const ToolPicture reference = DecodeWithTool(c.tool, path);
            ASSERT_TRUE(reference.ok) << path;
            ASSERT_EQ(buffer->GetWidth(), reference.width) << path;
            ASSERT_EQ(buffer->GetHeight(), reference.height) << path;
            for (int32_t y = 0; y < reference.height; ++y)
                for (int32_t x = 0; x < reference.width; ++x) {
                    const uint8_t* p = &reference.rgba[(size_t(y) * reference.width + x) * 4];
                    // Packs the tool's red, green, blue, alpha bytes into 0xAARRGGBB. Without
                    // alpha the top byte is taken as 255, which is how a saved BMP's pixels read
                    // back.
                    const uint32_t expected = (uint32_t(alpha ? p[3] : 255) << 24) | (uint32_t(p[0]) << 16) |
                                              (uint32_t(p[1]) << 8) | p[2];
                    ASSERT_EQ(buffer->GetPixel(x, y), expected) << path << " " << x << "," << y;
                }
        };
        const std::string path = mDir.HostPath(c.name);
        ASSERT_EQ(RunFixtureScript({"make", c.kind, path}).status, 0) << c.kind;
        cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, ReadHostFile(path)));
        record->Release();  // the record starts with a count of its own
        auto fromRecord = Buffer(0, 0, 0);
        ASSERT_TRUE(mFactory->LoadFromRecord(record.Get(), kCodecChooseByContent, fromRecord.Get(),
                                             kTovFormatA8R8G8B8))
            << c.kind;
        expect(fromRecord.Get(), path, true);
        auto fromFile = Buffer(0, 0, 0);
        ASSERT_TRUE(mFactory->LoadFromFile(mDir.Program(c.name).c_str(), fromFile.Get(), kTovFormatA8R8G8B8))
            << c.kind;
        expect(fromFile.Get(), path, true);
        const std::string saved = std::string("saved-") + c.name;
        ASSERT_TRUE(mFactory->SaveToFile(mDir.Program(saved).c_str(), fromFile.Get(), 100)) << c.kind;
        auto again = Buffer(0, 0, 0);
        ASSERT_TRUE(mFactory->LoadFromFile(mDir.Program(saved).c_str(), again.Get(), kTovFormatA8R8G8B8)) << c.kind;
        // The reference here is the tool's decode of the saved file, not of the first picture. The
        // loss a JPEG takes on saving therefore does not count as a difference.
        expect(again.Get(), mDir.HostPath(saved), c.savedAlpha);
    }
}

TEST_F(ImageFactoryTest, OtherResourceTypesAreRefused) {
    cKRAutoRef<cIKRPersistResourceFactory> resources;
    ASSERT_TRUE(mFactory->QueryInterface(cIKRPersistResourceFactory::kIID, resources.ReceiveVoid()));
    void* out = nullptr;
    EXPECT_FALSE(resources->CreateResource(0x12345678, cIKRPersistResource::kIID, &out, 5, 0));
    EXPECT_EQ(out, nullptr);
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(resources->DoCreateResource(kKRImageResourceType, cIKRPersistResource::kIID, resource.ReceiveVoid()));
    // The one count belongs to the auto ref: creation must not leave a reference of its own
    // behind, or the resource would outlive its holder.
    EXPECT_EQ(resource->GetRefCount(), 1u);
    cKRAutoRef<cIKRTovImageResource> image;
    ASSERT_TRUE(resource->QueryInterface(cIKRTovImageResource::kIID, image.ReceiveVoid()));
    // DoCreateResource is given no format, so the new resource reports the automatic one.
    EXPECT_EQ(image->GetFormat().format, kTovFormatAuto);
    // The resource answers its buffer's interfaces.
    cKRAutoRef<cITovBuffer> asBuffer;
    EXPECT_TRUE(resource->QueryInterface(cITovBuffer::kIID, asBuffer.ReceiveVoid()));
}

// A buffer saved as ".fsh" is a shape file the independent model reads back pixel for
// pixel, and the factory reads it again by content under any name.
TEST_F(ImageFactoryTest, SavesShapeFilesTheModelReads) {
    auto buffer = Buffer(3, 2, kTovFormatA8R8G8B8);
    // The alphas run from 0 to 255. The third pixel has alpha 0 and must still keep its colour
    // 708090.
    const uint32_t colours[6] = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0, 0xFFD0E0F0, 0x7F010203};
    // Fills row by row: i = 4 goes to column 4 % 3 = 1 of row 4 / 3 = 1.
    for (int32_t i = 0; i < 6; ++i) buffer->SetPixel(i % 3, i / 3, colours[i]);
    ASSERT_TRUE(mFactory->SaveToFile(mDir.Program("out.fsh").c_str(), buffer.Get(), 100));
    const ProgramRun run = RunProgram({"/usr/bin/python3", std::string(KR_SOURCE_DIR) + "/imagecodecs/tests/shape_file_model.py",
                                       "read", mDir.HostPath("out.fsh")});
    ASSERT_EQ(run.status, 0);
    std::string expected;
    // Eight digits for one pixel and the closing zero. 0xFF102030 becomes "302010ff".
    char hex[9];
    for (uint32_t c : colours) {
        // Blue, green, red, alpha bytes: the little-endian form of 0xAARRGGBB.
        std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
        expected += hex;
    }
    // The pixels are the last word the model prints. Six pixels of eight digits make 48
    // characters, and taking just that many leaves a line end out of the comparison.
    EXPECT_EQ(run.out.substr(run.out.rfind(' ') + 1, expected.size()), expected) << run.out;

    // No codec row matches "dat", so the second load has to recognise the shape file by its bytes.
    std::rename(mDir.HostPath("out.fsh").c_str(), mDir.HostPath("out.dat").c_str());
    auto back = Buffer(0, 0, 0);
    ASSERT_TRUE(mFactory->LoadFromFile(mDir.Program("out.dat").c_str(), back.Get(), kTovFormatA8R8G8B8));
    for (int32_t i = 0; i < 6; ++i) EXPECT_EQ(back->GetPixel(i % 3, i / 3), colours[i]) << i;
}
