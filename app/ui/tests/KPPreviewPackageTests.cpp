// The preview's package: its texture key list, reading textures through the record
// stream, the key list emptied whenever the package closes, texture levels of every
// stored format turned into ARGB buffers as libsquish decodes the block formats, and
// see-through pictures blended over the window's fill.
#include "app/ui/KPImageDataToBuffer.h"
#include "app/ui/KPPictureBackdrop.h"
#include "app/ui/KPPreviewPackage.h"
#include "app/ui/KPRecordIStream.h"

#include "app/ui/tests/PreviewTestSupport.h"
#include "buffers2d/ITovBuffer.h"
#include "framework/files/KRDBRecord.h"
#include "resdb/segments/KRDBSegmentPackedFile.h"
#include "scenegraph/resources/SGImageFormats.h"

#include <squish.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <set>

using namespace imagetest;

namespace {

constexpr uint32_t kOtherType = 0x12345678;

using PreviewPackageTest = previewtest::PreviewFixture;
using previewtest::Texture;
using previewtest::UniformRecord;

// The order of the key list is not part of what is tested, so keys are compared as a set.
std::set<cKRResKey> AsSet(const cKRResKeyList& keys) { return {keys.begin(), keys.end()}; }

TEST_F(PreviewPackageTest, ListsTheTexturesThatHoldBytes) {
    // The two textures differ in size, 8 x 4 and 16 x 16, so the sizes read back tell which record
    // an index led to.
    const EncodedImage small = EncodeImage({"w=8", "h=4", "levels=1"});
    const EncodedImage blocks = EncodeImage({"w=16", "h=16", "format=4", "levels=1"});
    // Of the four records two must drop out: the second for its type, though it holds 40 bytes,
    // and Texture(3) because it is empty.
    const std::string path = WritePackage("item.package", {{Texture(1), small.record},
                                                           {cKRResKey(kOtherType, 7, 2), Bytes(40, 1)},
                                                           {Texture(3), Bytes{}},
                                                           {Texture(4), blocks.record}});
    cKPPreviewPackage preview;
    ASSERT_TRUE(preview.Open(path));
    EXPECT_EQ(preview.GetPath(), path);
    ASSERT_TRUE(preview.BuildTextureKeyList());
    ASSERT_EQ(AsSet(preview.GetTextureKeys()), (std::set<cKRResKey>{Texture(1), Texture(4)}));

    // Keyed by instance rather than by index, since the position of a key is left open. The sizes
    // match only if ReadTexture and GetTextureKeys agree on what an index means.
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> sides;
    for (uint32_t i = 0; i < preview.GetTextureCount(); ++i) {
        cKRAutoRef<cIImageData> image;
        ASSERT_TRUE(preview.ReadTexture(i, image));
        sides[preview.GetTextureKeys()[i].mInstance] = {image->GetLevelWidth(0), image->GetLevelHeight(0)};
    }
    EXPECT_EQ(sides, (std::map<uint32_t, std::pair<uint32_t, uint32_t>>{{1, {8, 4}}, {4, {16, 16}}}));
    cKRAutoRef<cIImageData> image;
    EXPECT_FALSE(preview.ReadTexture(2, image)) << "beyond the list";
    EXPECT_FALSE(image);
}

// The game resource manager holds the user's packages open for writing while the program
// runs: the preview reads them all the same.
TEST_F(PreviewPackageTest, OpensAPackageHeldOpenForWriting) {
    const std::string path = WritePackage("held.package", {{Texture(1), EncodeImage({"levels=1"}).record}});
    cKRAutoRef<cKRDBSegmentPackedFile> holder(new cKRDBSegmentPackedFile);
    holder->Init();
    holder->SetPath(cKRString(std::string_view(path)));
    // Opened before the preview and closed after it, so the preview does all its work while the
    // holder has the file.
    ASSERT_TRUE(holder->Open(true, true));
    cKPPreviewPackage preview;
    ASSERT_TRUE(preview.Open(path));
    ASSERT_TRUE(preview.BuildTextureKeyList());
    EXPECT_EQ(preview.GetTextureCount(), 1u);
    preview.Close();
    holder->Close();
    holder->Shutdown();
}

// Whatever closes the package empties the key list, so no step reads through it.
TEST_F(PreviewPackageTest, KeysGoWithThePackage) {
    const std::string good = WritePackage("good.package", {{Texture(1), EncodeImage({"levels=1"}).record}});
    std::ofstream(mFolder.HostPath("damaged.package"), std::ios::binary) << "not a package at all";
    cKRAutoRef<cIImageData> image;
    struct Case {
        const char* what;
        std::string reopen;  // empty: Close
    };
    for (const Case& c : {Case{"closed", ""}, Case{"a missing file", mFolder.Program("gone.package")},
                          Case{"a damaged file", mFolder.Program("damaged.package")}}) {
        SCOPED_TRACE(c.what);
        cKPPreviewPackage preview;
        ASSERT_TRUE(preview.Open(good));
        preview.BuildTextureKeyList();
        ASSERT_EQ(preview.GetTextureCount(), 1u);
        // A failed Open does not fall back to the package that was open before: the good one is
        // gone as well, with its path and keys, just as after Close.
        if (c.reopen.empty())
            preview.Close();
        else
            EXPECT_FALSE(preview.Open(c.reopen));
        EXPECT_FALSE(preview.IsOpen());
        EXPECT_EQ(preview.GetTextureCount(), 0u);
        EXPECT_EQ(preview.GetPath(), "");
        EXPECT_FALSE(preview.ReadTexture(0, image));
        // Building the list with no package open succeeds and gives an empty one, so a true result
        // does not mean that a package is open.
        EXPECT_TRUE(preview.BuildTextureKeyList());
        EXPECT_EQ(preview.GetTextureCount(), 0u);
    }
}

TEST_F(PreviewPackageTest, RecordStreamReadsTheRecordAndAnswersItsInterface) {
    mPackage->Put(Texture(9), Bytes{1, 2, 3, 4, 5, 6, 7, 8, 9});
    cKRAutoRef<cIKRDBRecord> record;
    ASSERT_TRUE(mPackage->OpenRecord(Texture(9), record.Receive(), kKRDBAccessRead));
    cKRAutoRef<cIKRDBRecordStream> typed;
    ASSERT_TRUE(record->QueryInterface(cIKRDBRecordStream::kIID, typed.ReceiveVoid()));
    cKRAutoRef<cKRBinaryIStream> stream(new cKPRecordIStream(typed));
    uint32_t word = 0;
    EXPECT_TRUE(stream->ReadUint32(word));
    EXPECT_EQ(word, 0x04030201u) << "little-endian";
    EXPECT_TRUE(stream->Skip(2));
    // Nine bytes less the four of the word and the two skipped leave three, so the read of four
    // that follows is one too many and must fail.
    EXPECT_EQ(stream->GetBytesRemaining(), 3u);
    uint8_t rest[4] = {};
    EXPECT_FALSE(stream->ReadBytes(rest, 4)) << "beyond the record";
    cKRAutoRef<cIKRDBRecordStream> answered;
    ASSERT_TRUE(stream->QueryInterface(cIKRDBRecordStream::kIID, answered.ReceiveVoid()));
    EXPECT_EQ(answered->GetRecord(), typed->GetRecord());
    // The stream gives up its reference before the record is closed.
    stream.Reset();
    mPackage->CloseRecord(record);
}

// A backdrop whose channels all differ, so a blend toward the wrong one shows.
constexpr uint32_t kFill = 0x3060c0;
const sKPPictureBackdrop kBackdrop{kFill, false, 0};

// One channel of colour over the fill's, by alpha, in floating point.
uint32_t Over(uint32_t colour, uint32_t fill, uint32_t alpha) {
    // 255.0 turns the sum to floating point and lround takes the nearest whole number. Colour 255
    // over fill 48 at alpha 128 gives (32640 + 6096) / 255 = 151.9, so 152.
    return uint32_t(std::lround((colour * alpha + fill * (255.0 - alpha)) / 255.0));
}

// 0xAARRGGBB of libsquish's RGBA bytes, or of the stored BGRA bytes, over kFill: opaque.
uint32_t Expected(const uint8_t* p, bool rgba) {
    // Alpha is the fourth byte and green the second in both orders; red and blue swap places.
    const uint32_t a = p[3], r = rgba ? p[0] : p[2], g = p[1], b = rgba ? p[2] : p[0];
    // kFill has no bits above red, so its red needs no mask, unlike green and blue. The alpha byte
    // becomes 255 whatever p[3] was.
    return 0xff000000u | Over(r, kFill >> 16, a) << 16 | Over(g, (kFill >> 8) & 0xff, a) << 8 | Over(b, kFill & 0xff, a);
}


TEST_F(PreviewPackageTest, LevelsOfEveryFormatBecomeARGBAsLibsquishDecodesThem) {
    constexpr int32_t kTolerance = 1;  // libsquish rounds its 1/3 and 2/3 colours its own way
    // The same size as the encoded level, so the picture is not resized and each pixel can be
    // compared with the one at its own place.
    constexpr uint32_t kWidth = 16, kHeight = 8;
    struct Case {
        uint32_t format;
        int squishFlag;  // 0: the stored bytes are ARGB already
    };
    for (const Case& c : {Case{kSGImageARGB32, 0}, Case{kSGImageDXT1, squish::kDxt1}, Case{kSGImageDXT3, squish::kDxt3},
                          Case{kSGImageDXT5, squish::kDxt5}}) {
        SCOPED_TRACE(c.format);
        const EncodedImage encoded = EncodeImage({"w=16", "h=8", "levels=1", "format=" + std::to_string(c.format)});
        const std::string path = WritePackage("t" + std::to_string(c.format) + ".package", {{Texture(1), encoded.record}});
        cKPPreviewPackage preview;
        ASSERT_TRUE(preview.Open(path));
        preview.BuildTextureKeyList();
        cKRAutoRef<cIImageData> image;
        ASSERT_TRUE(preview.ReadTexture(0, image));
        cKRAutoRef<cITovBuffer> buffer;
        ASSERT_TRUE(KPImageDataToBuffer(image, buffer.Receive(), kWidth, kHeight, kBackdrop));
        ASSERT_EQ(buffer->GetWidth(), int32_t(kWidth));
        ASSERT_EQ(buffer->GetHeight(), int32_t(kHeight));

        const Bytes& stored = encoded.levels.at({0, 0});
        Bytes decoded(kWidth * kHeight * 4);
        if (c.squishFlag) squish::DecompressImage(decoded.data(), kWidth, kHeight, stored.data(), c.squishFlag);
        // For ARGB32 the stored bytes are the reference themselves, in the order B, G, R, A, which
        // the false passed to Expected selects.
        const Bytes& reference = c.squishFlag ? decoded : stored;
        ASSERT_TRUE(buffer->Lock(0));
        int32_t worst = 0;
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x) {
                uint32_t ours = 0;
                // Buffer rows start a pitch apart, which may be more than 64 bytes, while the
                // reference is packed without gaps. memcpy reads the four bytes as one word
                // without asking for alignment.
                std::memcpy(&ours, buffer->GetData() + y * buffer->GetPitch() + 4 * x, 4);
                const uint32_t theirs = Expected(&reference[(y * kWidth + x) * 4], c.squishFlag != 0);
                // Channels are compared one at a time, alpha too, because a difference of one in
                // red would count as 65536 in the whole word. The largest difference in the
                // picture is kept.
                for (const int shift : {0, 8, 16, 24})
                    worst = std::max(worst, std::abs(int32_t((ours >> shift) & 0xff) - int32_t((theirs >> shift) & 0xff)));
            }
        buffer->Unlock(0);
        EXPECT_LE(worst, kTolerance);
    }
}

TEST_F(PreviewPackageTest, ResizesToTheWindowAndRefusesImagesWithoutPixels) {
    const EncodedImage encoded = EncodeImage({"w=64", "h=32", "levels=1", "format=8"});
    cKRAutoRef<cImageData> image;
    ASSERT_TRUE(ReadFromPackage(encoded.record, image));
    cKRAutoRef<cITovBuffer> buffer;
    ASSERT_TRUE(KPImageDataToBuffer(image, buffer.Receive(), 100, 100, kBackdrop)) << "not square: stretched";
    EXPECT_EQ(buffer->GetWidth(), 100);
    EXPECT_EQ(buffer->GetHeight(), 100);

    // Nothing has been read into this image, so it has no level to convert; the call fails and
    // leaves the out pointer null.
    cKRAutoRef<cImageData> empty(new cImageData);
    cKRAutoRef<cITovBuffer> none;
    EXPECT_FALSE(KPImageDataToBuffer(empty, none.Receive(), 100, 100, kBackdrop));
    EXPECT_FALSE(none);
}

// Every pixel is blended over the fill by its alpha, so the picture is opaque whatever was
// under it; a colour that is exactly the buffer's key moves one level off it. Uniform
// pictures stay uniform through the resize, so each pixel is known exactly.
TEST_F(PreviewPackageTest, SeeThroughPixelsAreBlendedOverTheFill) {
    constexpr uint32_t kMagenta = 0xff00ff;
    struct Case {
        const char* what;
        uint32_t argb;
        bool keyed;
        uint32_t shown;
    };
    // Halfway works out as 0xff983060: red 152 from 255 over 48, green 48 from 0 over 96, blue 96
    // from 0 over 192. The key moves in green, from 0xff00ff to 0xff01ff, and only when the
    // backdrop has a key; 0x123456 differs from the key, so it stays although one is set.
    const Case cases[] = {
        {"alpha 0 shows the fill, not its colour", 0x0000ff00, false, 0xff000000u | kFill},
        {"alpha 128 halfway", 0x80ff0000, false, 0xff000000u | Over(255, 0x30, 128) << 16 | Over(0, 0x60, 128) << 8 |
                                                          Over(0, 0xc0, 128)},
        {"opaque as it is", 0xff123456, true, 0xff123456},
        {"the key moved off", 0xff000000u | kMagenta, true, 0xffff01ff},
        {"no key, nothing moved", 0xff000000u | kMagenta, false, 0xffff00ff},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        cKRAutoRef<cImageData> image;
        ASSERT_TRUE(ReadFromPackage(UniformRecord(c.argb), image));
        cKRAutoRef<cITovBuffer> buffer;
        ASSERT_TRUE(KPImageDataToBuffer(image, buffer.Receive(), 100, 50, sKPPictureBackdrop{kFill, c.keyed, kMagenta}));
        ASSERT_TRUE(buffer->Lock(0));
        // Collects the different colours found. A single member equal to the expected one means
        // that every pixel matches, while an edge that the resize blended differently would add a
        // second.
        std::set<uint32_t> seen;
        for (int32_t y = 0; y < buffer->GetHeight(); ++y)
            for (int32_t x = 0; x < buffer->GetWidth(); ++x) seen.insert(buffer->GetPixel(x, y));
        buffer->Unlock(0);
        EXPECT_EQ(seen, std::set<uint32_t>{c.shown});
    }
}

}  // namespace
