// A picture costs what its bytes can yield: a header declaring more than the file's data
// can give is refused by the codec's description, before any loader sizes a buffer by it,
// on every decode path and through both image loaders.
#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferCOMDirector.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "imagecodecs/KRTovImageLoader.h"
#include "imagecodecs/tests/HostileImages.h"
#include "imagecodecs/tests/ImageTestSupport.h"
#include "resdb/tests/MemoryTestRecord.h"

#include <gtest/gtest.h>

namespace {

int32_t RowOf(const std::string& name) {
    if (name.rfind("bmp", 0) == 0) return kCodecRowBMP;
    if (name.rfind("tga", 0) == 0) return kCodecRowTarga;
    return kCodecRowJPEG;
}

class DataBoundTest : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetTovBufferCOMDirector(), GetKRImageCOMDirector()});
        ASSERT_TRUE(KRCreateInstance(cIKRImageFactory::kCLSID, mFactory.Receive()));
    }
    void TearDown() override {
        mFactory.Reset();
        FrameWorkFixture::TearDown();
    }

    TempFolder mDir;
    cKRAutoRef<cIKRImageFactory> mFactory;
};

}  // namespace

// The codec's description: no info (so no caller allocates) for a picture its bytes
// cannot hold; the info and every row for the files next to them that can.
TEST_F(DataBoundTest, CodecsDescribeOnlyPicturesTheirBytesHold) {
    for (const hostile::Case& c : hostile::Cases()) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.empty());
        const CodecDecoded d = DecodeBytesWithRow(RowOf(c.name), c.bytes);
        EXPECT_TRUE(d.opened);
        EXPECT_EQ(d.haveInfo, c.holdsItsPicture);
        EXPECT_EQ(d.read, c.holdsItsPicture);
    }
}

// The image resources' loader (BMP, else Targa): a refused picture leaves its row scratch
// unsized and the holder empty.
TEST_F(DataBoundTest, ImageResourceLoaderSizesNothingForARefusedPicture) {
    const sKRImageLoadRules rules{true, true, true, false};
    for (const hostile::Case& c : hostile::Cases()) {
        if (RowOf(c.name) == kCodecRowJPEG) continue;  // this loader reads BMP and Targa only
        SCOPED_TRACE(c.name);
        cKRFile* file = OpenBytes(mDir, c.name, c.bytes);
        cKRAutoRef<cIKRImageReader> reader;
        ASSERT_TRUE(KRCreateInstance(cIKRImageReader::kCLSID, reader.Receive()));
        ASSERT_TRUE(reader->SetStream(file));
        cKRAutoRef<cITovBuffer> holder;
        std::vector<uint8_t> scratch;
        const cTovBufferFormat format(kTovFormatA8R8G8B8, 32);
        EXPECT_EQ(KRLoadTovImage(reader.Get(), rules, format, holder.Receive(), scratch), c.holdsItsPicture);
        EXPECT_EQ(holder.Get() != nullptr, c.holdsItsPicture);
        if (!c.holdsItsPicture) {
            EXPECT_EQ(scratch.capacity(), 0u);
        }
        reader.Reset();
        file->Release();
    }
}

// The image factory: a refused picture leaves the target buffer without storage.
TEST_F(DataBoundTest, ImageFactoryMakesNoBufferForARefusedPicture) {
    for (const hostile::Case& c : hostile::Cases()) {
        SCOPED_TRACE(c.name);
        cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, c.bytes));
        record->Release();
        cKRAutoRef<cITovBuffer> buffer;
        ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
        EXPECT_EQ(mFactory->LoadFromRecord(record.Get(), kCodecChooseByContent, buffer.Get(), kTovFormatA8R8G8B8),
                  c.holdsItsPicture);
        EXPECT_EQ(buffer->IsInitialized(), c.holdsItsPicture);
    }
}
