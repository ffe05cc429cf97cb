// Texture initializers: the format and size chosen for the device, uploads equal to the
// surface converter's conversion, cube faces, and images that cannot be uploaded.
#include "materials/tests/TextureTestSupport.h"

#include "materials/textures/KRImageTextureInit.h"
#include "materials/textures/KRResourceTextureInit.h"
#include "materials/textures/KRTextureDescription.h"
#include "scenegraph/imagesources/SGWhiteTextureInit.h"

#include <cstring>
#include <vector>

using namespace texturetest;

namespace {

// The 16-bit format with 8 alpha bits, which the stand-in headers do not name.
constexpr D3DFORMAT kA8R3G3B2 = D3DFORMAT(29);

// Looks the format up in the shared registry, so tests can name formats by code and compare the
// codes of what was chosen.
cIPixelFormat* Format(D3DFORMAT code) { return GetPixelFormatRegistry()->GetPixelFormat(uint32_t(code)); }

class TextureInitTest : public TextureFixture {};

// Fills every byte of level 0 with the number of fills so far; counts the Done calls.
class CountingSource final : public cKRUnknownOf<cIKRImageSource> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Answers for the base interface alone. A null out pointer gives false before anything is
        // written through it.
        return out && iid == cIKRUnknown::kIID && KRAnswerInterface<cIKRUnknown>(this, out);
    }
    // Returning false with the arguments untouched leaves the requested size as it was.
    bool AdjustSize(uint32_t*, uint32_t*, uint32_t*, float*) override { return false; }
    void Initialize(cITexture* texture) override {
        // The count rises before the lock is tried, so the first fill writes 1 and a fill that
        // cannot lock still uses up a number.
        ++fills;
        cTextureLock lock;
        cILockableSurface* level = texture->GetLockableLevelSurface(0);
        if (!level || !level->Lock(&lock, false)) return;
        // Rows are addressed by pitch but written by rowBytes, so padding between rows is left
        // alone. The 64-bit product keeps the offset from overflowing.
        for (int32_t row = 0; row < lock.rowCount; ++row)
            std::memset(lock.bits + int64_t(row) * lock.pitch, fills, size_t(lock.rowBytes));
        lock.End();
    }
    void Done() override { ++dones; }

    // One byte wide because it is also the value written; it would wrap to 0 at the 256th fill,
    // far beyond the twelve used here.
    uint8_t fills = 0;
    int dones = 0;
};

// Level 0 of one cube face, row by row.
std::vector<uint8_t> ReadFace(cICubeTexture* cube, uint32_t face) {
    std::vector<uint8_t> bytes;
    cTextureLock lock;
    // A failed lock returns no bytes, which then differs from the expected face and fails the
    // comparison.
    if (!cube->GetLockableLevelSurface(face, 0)->Lock(&lock, true)) return bytes;
    for (int32_t row = 0; row < lock.rowCount; ++row)
        bytes.insert(bytes.end(), lock.bits + int64_t(row) * lock.pitch,
                     lock.bits + int64_t(row) * lock.pitch + lock.rowBytes);
    return bytes;
}

TEST_F(TextureInitTest, TheFormatIsKeptWhenAllowedElseTheSmallestWithTheWantedBits) {
    struct Case {
        const char* what;
        uint32_t flags;
        D3DFORMAT wanted;
        std::vector<D3DFORMAT> offered;  // what the device lists for the search
        D3DFORMAT chosen;                // D3DFMT_UNKNOWN: none
    };
    const std::vector<D3DFORMAT> usual = {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4, kA8R3G3B2, D3DFMT_A8R8G8B8,
                                          D3DFMT_X8R8G8B8};
    // The flags act as two bits: 1 allows deep formats and 2 allows compressed ones. With flags 0,
    // A8R8G8B8 goes to A8R3G3B2, the one 16-bit format offered that has all eight alpha bits. If
    // that is not offered, A4R4G4B4 serves with four, half of those wanted. DXT1 needs a single
    // alpha bit, so A4R4G4B4 is enough and R5G6B5, having none, is passed over.
    const Case cases[] = {
        {"flags 3 keep a deep format", 3, D3DFMT_A8R8G8B8, usual, D3DFMT_A8R8G8B8},
        {"flags 0 keep 16 bits of colour", 0, D3DFMT_A8R8G8B8, usual, kA8R3G3B2},
        {"flags 0, no alpha", 0, D3DFMT_X8R8G8B8, usual, D3DFMT_R5G6B5},
        {"compressed not allowed, deep", 1, D3DFMT_DXT5, usual, D3DFMT_A8R8G8B8},
        {"compressed not allowed, shallow", 0, D3DFMT_DXT5, usual, kA8R3G3B2},
        {"1-bit alpha compressed", 0, D3DFMT_DXT1, usual, D3DFMT_A4R4G4B4},
        {"compressed allowed", 2, D3DFMT_DXT1, usual, D3DFMT_DXT1},
        {"half the bits", 0, D3DFMT_A8R8G8B8, {D3DFMT_R5G6B5, D3DFMT_A4R4G4B4}, D3DFMT_A4R4G4B4},
        {"none", 0, D3DFMT_A8R8G8B8, {}, D3DFMT_UNKNOWN},
    };
    for (const Case& c : cases) {
        // The list is rebuilt for each case, since formats left from the case before would widen
        // the search.
        device->caps->currentFormats.clear();
        for (D3DFORMAT code : c.offered) device->caps->currentFormats.push_back(Format(code));
        sKRTextureDescription description;
        const bool chosen = KRChooseTextureDescription(&description, device, c.flags, 16, 16, 1, Format(c.wanted),
                                                       false, cIKRTextureInit::kKind2D);
        // A failed choice is an expected result for the empty list, so the two outcomes are
        // compared first and the description is read on success alone.
        ASSERT_EQ(chosen, c.chosen != D3DFMT_UNKNOWN) << c.what;
        if (chosen) {
            EXPECT_EQ(description.format->GetFormatCode(), uint32_t(c.chosen)) << c.what;
        }
    }
}

TEST_F(TextureInitTest, ACubeIsMadeSquareOfTheMeanSide) {
    sKRTextureDescription description;
    // The sides 16 and 8 have the mean (16 + 8) / 2 = 12, which is not a power of two and shows
    // that no rounding took place.
    ASSERT_TRUE(KRChooseTextureDescription(&description, device, 3, 16, 8, 1, Format(D3DFMT_A8R8G8B8), false,
                                           cIKRTextureInit::kKindCube));
    // The fake device has no current capabilities, so fitting keeps the size.
    EXPECT_EQ(description.width, 12u);
    EXPECT_EQ(description.height, 12u);
}

TEST_F(TextureInitTest, EveryLevelUploadedReadsBackAsTheConvertersConversion) {
    struct Case {
        uint32_t image;
        D3DFORMAT device;
    };
    for (const Case& c : {Case{kSGImageARGB32, D3DFMT_A8R8G8B8}, Case{kSGImageRGB24, D3DFMT_R5G6B5},
                          Case{kSGImageARGB32, D3DFMT_A4R4G4B4}}) {
        // With a single format listed, the search has no other to fall back on, so each case fixes
        // the format the image is converted to.
        device->caps->currentFormats = {Format(c.device)};
        cKRAutoRef<cIImageData> image = MakeImage(16, 8, 1, c.image);
        cKRAutoRef<cKRResourceTextureInit> init(new cKRResourceTextureInit(cIKRTextureInit::kKind2D));
        // Flags 0 force the search, which finds the one listed format.
        cKRAutoRef<cIKRTextureInit> keep(static_cast<cIKRTextureInit*>(init.Get()));
        sKRTextureDescription description;
        // The description is not handed to the initializer. The call shows that a format can be
        // found for this image, so a failure further down points to the upload.
        ASSERT_TRUE(KRChooseTextureDescription(&description, device, 0, 16, 8, 1, image->GetPixelFormat(), false,
                                               cIKRTextureInit::kKind2D));
        init->SetImageData(image, 1);
        ASSERT_TRUE(init->HasDeviceResources()) << c.image;
        auto* texture = static_cast<cITexture*>(init->GetDeviceTexture(0));
        // The expected bytes are converted to the texture's own format, not to the one named in
        // the case, so this compares the conversion and leaves the choice of format to the test
        // above.
        EXPECT_EQ(ReadLevel0(texture), ConvertLevel0(image, texture->GetPixelFormat())) << c.image;
    }
}

TEST_F(TextureInitTest, ACubeOfFewerFacesRepeatsItsLastFace) {
    // The last argument gives the image two faces, so cube faces 2 to 5 have no image data of
    // their own and must equal face 1.
    cKRAutoRef<cIImageData> image = MakeImage(8, 8, 1, kSGImageARGB32, 2);
    cKRAutoRef<cKRResourceTextureInit> init(new cKRResourceTextureInit(cIKRTextureInit::kKindCube));
    init->SetImageData(image, 1);
    ASSERT_TRUE(init->HasDeviceResources());
    auto* cube = static_cast<cICubeTexture*>(init->GetDeviceTexture(0));
    std::vector<std::vector<uint8_t>> faces;
    for (uint32_t face = 0; face < 6; ++face) {
        cTextureLock lock;
        ASSERT_TRUE(cube->GetLockableLevelSurface(face, 0)->Lock(&lock, true));
        faces.emplace_back();
        for (int32_t row = 0; row < lock.rowCount; ++row)
            faces.back().insert(faces.back().end(), lock.bits + row * lock.pitch,
                                lock.bits + row * lock.pitch + lock.rowBytes);
    }
    // The two source faces have to differ; if they were alike, repeating face 0 by mistake would
    // go unnoticed.
    EXPECT_NE(faces[0], faces[1]);
    for (uint32_t face = 2; face < 6; ++face) EXPECT_EQ(faces[face], faces[1]) << face;
}

TEST_F(TextureInitTest, AnImageWithoutLevelsOrDeviceUploadsNothing) {
    cKRAutoRef<cIImageData> empty;
    ASSERT_TRUE(cImageData::Create()->QueryInterface(cIImageData::kIID, empty.ReceiveVoid()));
    cKRAutoRef<cKRResourceTextureInit> cube(new cKRResourceTextureInit(cIKRTextureInit::kKindCube));
    // The device is present here, so the missing levels alone are what keeps the cube from being
    // made.
    cube->SetImageData(empty, 0);
    EXPECT_FALSE(cube->HasDeviceResources());

    UseDevice(false);
    cKRAutoRef<cKRResourceTextureInit> plain(new cKRResourceTextureInit(cIKRTextureInit::kKind2D));
    plain->SetImageData(MakeImage(4, 4, 1, kSGImageARGB32), 0);
    EXPECT_FALSE(plain->HasDeviceResources());
    UseDevice(true);
    // The image was set while no device was there. It is not set again, so this call has to work
    // from the image the initializer kept.
    plain->InitDeviceResources();
    EXPECT_TRUE(plain->HasDeviceResources());
}

TEST_F(TextureInitTest, TheWhiteImageTextureIsOneOpaqueWhitePixel) {
    cKRAutoRef<cKRImageTextureInit> init(new cKRImageTextureInit);
    EXPECT_EQ(init->GetKind(), cIKRTextureInit::kKindNotSetUp);
    // The 16 and 4 ask for colour and alpha bits, which leads to A4R4G4B4.
    ASSERT_TRUE(init->Setup2DByBits(new cSGWhiteTextureInit, 1, 1, 1, 16, 4, 1.0f));
    EXPECT_EQ(init->GetKind(), cIKRTextureInit::kKind2D);
    // Setting up records the kind but makes no device texture; that takes the separate call below.
    EXPECT_FALSE(init->HasDeviceResources());
    init->InitDeviceResources();
    ASSERT_TRUE(init->HasDeviceResources());
    auto* texture = static_cast<cITexture*>(init->GetDeviceTexture(0));
    EXPECT_EQ(texture->GetPixelFormat()->GetFormatCode(), uint32_t(D3DFMT_A4R4G4B4));
    // White at full alpha sets all four 4-bit channels to 15, giving 0xFFFF, or two bytes of 0xFF.
    EXPECT_EQ(ReadLevel0(texture), std::vector<uint8_t>({0xFF, 0xFF}));
}

TEST_F(TextureInitTest, AnImageCubeIsFilledFaceByFaceFromItsSource) {
    cKRAutoRef<CountingSource> source(new CountingSource);
    cKRAutoRef<cKRImageTextureInit> init(new cKRImageTextureInit);
    EXPECT_FALSE(init->SetupCube(source, 4, 1, 200, 200, 1.0f));  // no format has so many bits
    // A refused setup leaves the initializer as it was, and the same object is then set up with
    // usable bits.
    EXPECT_EQ(init->GetKind(), cIKRTextureInit::kKindNotSetUp);
    ASSERT_TRUE(init->SetupCube(source, 4, 1, 16, 4, 1.0f));
    EXPECT_EQ(init->GetKind(), cIKRTextureInit::kKindCube);
    EXPECT_FALSE(init->HasDeviceResources());
    init->InitDeviceResources();
    ASSERT_TRUE(init->HasDeviceResources());
    auto* cube = static_cast<cICubeTexture*>(static_cast<cIBaseTexture*>(init->GetDeviceTexture(0)));
    EXPECT_EQ(cube->GetPixelFormat()->GetFormatCode(), uint32_t(D3DFMT_A4R4G4B4));
    EXPECT_EQ(cube->GetLevelWidth(0), 4u);
    // Done comes once for the whole cube, not once per face.
    EXPECT_EQ(source->dones, 1);
    // A face holds 4 * 4 pixels of 2 bytes, 32 bytes in all. Faces are filled in order, so face 0
    // holds 1 and face 5 holds 6.
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(ReadFace(cube, face), std::vector<uint8_t>(4 * 4 * 2, uint8_t(face + 1))) << face;
    // The source keeps counting over the second round: face 0 gets the seventh fill and holds 7,
    // face 5 holds 12. The cube pointer from before is read again, so the refill must reach the
    // same texture.
    init->FillFromSource();
    for (uint32_t face = 0; face < 6; ++face)
        EXPECT_EQ(ReadFace(cube, face), std::vector<uint8_t>(4 * 4 * 2, uint8_t(face + 7))) << face;
}

}  // namespace
