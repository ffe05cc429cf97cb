// Level-of-detail names, the generated textures (pictures saved as PNG and compared with
// the Python references of sgtextures.py), their texture initializers and the white
// texture initializer.
#include "framework/com/KRCOM.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4MemoryTexture.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "math/KRGradientNoise.h"
#include "math/KRMathCOMDirector.h"
#include "platform/tests/TempFolder.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/tests/ImageTestSupport.h"
#include "scenegraph/generated/SGGeneratedTextures.h"
#include "scenegraph/resources/SGLODName.h"
#include "scenegraph/imagesources/SGWhiteTextureInit.h"

#include <cstdio>
#include <functional>
#include <fstream>

using namespace imagetest;

namespace {

// Stands in for the materials library's resource texture initializer: records the image
// and level count it is given. Registered under both class ids while sRegistered is set.
class RecordingTextureInit final : public cIKRResourceTextureInit {
public:
    // The class id is kept so that a test can tell which of the two registered ids the object was
    // made for.
    explicit RecordingTextureInit(uint32_t madeAs) : classId(madeAs) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        // Refuses a null out pointer and ids other than its two interfaces.
        if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
        return KRAnswerInterface<cIKRResourceTextureInit>(this, out);
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        // The count is copied first because the object may be gone by the time the value is
        // returned.
        const uint32_t count = --mRefCount;
        if (count == 0) delete this;
        return count;
    }
    void SetImageData(cIImageData* given, uint32_t levels) override {
        // Takes a reference, so the image can still be examined after the Create function has let
        // go of its own.
        image = given;
        levelCount = levels;
    }

    // Read by both factory functions. Switching it off makes creation fail even though the class
    // ids remain registered, which is how a test plays the case of no initializer being available.
    static inline bool sRegistered = false;
    const uint32_t classId;
    cKRAutoRef<cIImageData> image;
    // Differs from 0, which is a valid level count here, so a SetImageData call that did not
    // happen shows up in the comparison.
    uint32_t levelCount = UINT32_MAX;

private:
    // Private, so that an object goes away through Release and cannot be placed on the stack or
    // deleted directly.
    ~RecordingTextureInit() override = default;
    // Starts at 0: the factories return an object without a reference, and whoever receives it has
    // to add the first.
    uint32_t mRefCount = 0;
};

// Returns null while the switch is off, which the caller sees as a failed creation.
cIKRUnknown* MakePlain() {
    return RecordingTextureInit::sRegistered ? new RecordingTextureInit(cIKRResourceTextureInit::kPlainCLSID) : nullptr;
}
cIKRUnknown* MakeCube() {
    return RecordingTextureInit::sRegistered ? new RecordingTextureInit(cIKRResourceTextureInit::kCubeCLSID) : nullptr;
}

// Ties the two initializer class ids to the recording class, so the Create functions find it
// through the ordinary class lookup.
class RecordingDirector final : public cKRCOMDirector {
public:
    static constexpr uint32_t kDirectorID = 0x7e57a103;
    RecordingDirector() : cKRCOMDirector(kDirectorID) {
        AddClass(cIKRResourceTextureInit::kPlainCLSID, &MakePlain);
        AddClass(cIKRResourceTextureInit::kCubeCLSID, &MakeCube);
    }
};

class GeneratedTextureTest : public ImageFixture {
protected:
    void SetUp() override {
        ImageFixture::SetUp();
        // The COM director is shared by the whole process, so the directors are added once and not
        // again for each test. The recorder is static because its address is handed over and it
        // has to outlive the fixture.
        static bool linked = false;
        if (!linked) {
            static RecordingDirector recorder;
            KRGetCOMDirector()->AddDirector(GetKRMathCOMDirector());
            KRGetCOMDirector()->AddDirector(&recorder);
            linked = true;
        }
        // Set for each test, since the previous TearDown cleared it and one test also switches it
        // off midway.
        RecordingTextureInit::sRegistered = true;
    }
    void TearDown() override {
        RecordingTextureInit::sRegistered = false;
        ImageFixture::TearDown();
    }

    // Saves every level of every face as <stem>_<face>_<level>.png and lists each in the
    // manifest as "<file> <kind> <arguments> [face] level".
    void Save(cIImageData* image, const std::string& stem, const std::string& kindAndArguments, bool withFace) {
        // A failed ASSERT leaves this function but not the calling test. The picture is then
        // missing from the manifest, and the final picture count no longer matches.
        ASSERT_TRUE(image) << stem;
        for (uint32_t face = 0; face < image->GetFaceCount(); ++face) {
            // The level getters below refer to the current face, so it has to be chosen before
            // they are called.
            image->SetCurrentFace(face);
            for (uint32_t level = 0; level < image->GetLevelCount(); ++level) {
                const std::string file = stem + "_" + std::to_string(face) + "_" + std::to_string(level) + ".png";
                cKRAutoRef<nKRGraphic4::cMemorySurface> surface(new nKRGraphic4::cMemorySurface);
                surface->Attach(image->GetLevelPixels(level), image->GetPixelFormat(), image->GetLevelWidth(level),
                                image->GetLevelHeight(level), int32_t(image->GetLevelPitch(level)));
                ASSERT_TRUE(nKRGraphic4::GetSurfaceConverter()->SaveToFile(mDir.Program(file).c_str(), surface.Get(),
                                                                           nKRGraphic4::kImageFilePNG))
                    << file;
                // The face column is written for cube maps alone: face 5 of the colour cube
                // becomes "colourCube_5_0.png colourCube 4 5 0", while a flat picture's line goes
                // from its arguments straight to the level.
                mManifest << file << " " << kindAndArguments << (withFace ? " " + std::to_string(face) : "") << " "
                          << level << "\n";
            }
        }
        image->SetCurrentFace(0);
    }

    TempFolder mDir;
    std::ostringstream mManifest;
};

// "LOD" and the number go before the first underscore, or at the end if there is none, so "a_b_c"
// at level 12 becomes "aLOD12_b_c". Level 0 leaves the name unchanged, and a null base counts as
// empty.
TEST(LODNameTest, LevelsGoBeforeTheFirstUnderscore) {
    struct Case {
        const char* base;
        int32_t level;
        const char* name;
    };
    const Case cases[] = {{"body_shpe", 2, "bodyLOD2_shpe"}, {"body", 1, "bodyLOD1"}, {"_x", 3, "LOD3_x"},
                          {"body_shpe", 0, "body_shpe"},     {"a_b_c", 12, "aLOD12_b_c"}, {nullptr, 1, "LOD1"}};
    for (const Case& c : cases) {
        // Starts with other text to show that the result replaces the string instead of being
        // added to it.
        cKRString name("old");
        MakeLODName(c.base, c.level, &name);
        EXPECT_STREQ(name.CStr(), c.name) << (c.base ? c.base : "(null)") << " " << c.level;
    }
}

// The Done-when check: the seven generated textures, saved as PNG, equal what the Python
// references make of the same arguments.
TEST_F(GeneratedTextureTest, TheSevenGeneratedTexturesEqualTheirPythonReferences) {
    // 300 and -3 lie outside a byte, so the clamping of channels is part of the comparison with
    // the references.
    const float a[3] = {0, 64, 300}, b[3] = {255, -3, 128};
    const float c[3] = {10, 20, 30}, d[3] = {250, 128, 0};
    const float range[2] = {16, 240}, direction[3] = {0.6f, 0.0f, 0.8f};
    // The quoted text repeats the arguments of the call, here width 16, height 4 and the two
    // colours. Python builds its reference from that text alone, so a change to one must be made
    // to the other.
    Save(SGMakeHorizontalRampImage(16, 4, a, b).Get(), "rampH", "rampH 16 4 0 64 300 255 -3 128", false);
    Save(SGMakeVerticalRampImage(3, 16, c, d).Get(), "rampV", "rampV 3 16 10 20 30 250 128 0", false);
    Save(SGMakeMipTestImage(64, 16).Get(), "mipTest", "mipTest 64 16", false);
    Save(SGMakeMipTestImage(4, 4).Get(), "mipTestSmall", "mipTest 4 4", false);
    Save(SGMakeHueStepImage(8, 8, 240.0f, 60.0f).Get(), "hueStep", "hueStep 8 8 240 60", false);
    Save(SGMakeColourCubeImage(4).Get(), "colourCube", "colourCube 4", true);
    Save(SGMakeAlphaFalloffCubeImage(8, range, direction, 3).Get(), "falloff", "falloff 8 16 240 0.6 0 0.8 3", true);
    // The noise is the math library's (tested there); the reference places its samples.
    constexpr uint32_t kWidth = 32, kHeight = 16;
    constexpr float kXPeriod = 8.0f, kYPeriod = 4.0f;
    constexpr int32_t kSeed = 7;
    // Names samples.txt before it exists; the file only has to be there when the script runs at
    // the end.
    Save(SGMakeNoiseImage(kWidth, kHeight, kSeed, kXPeriod, kYPeriod).Get(), "noise", "noise 32 16 samples.txt", false);
    cKRAutoRef<cIKRGradientNoise> noise;
    ASSERT_TRUE(KRCreateInstance(cKRGradientNoise::kCLSID, noise.Receive()));
    noise->Init(2, kSeed);
    std::ofstream samples(mDir.HostPath("samples.txt"));
    // One sample per line, row by row with x running fastest, 32 * 16 = 512 lines in all.
    // Coordinates are divided by the period, so x = 8 samples the noise at 1.
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            char text[32];
            // Nine significant digits are enough to restore a float exactly, so printing loses
            // nothing.
            std::snprintf(text, sizeof text, "%.9g\n",
                          double(noise->Fractal2(float(x) / kXPeriod, float(y) / kYPeriod, 1.0f, 0.5f, 1)));
            samples << text;
        }
    // Writes out what is still buffered before the script opens the file. The manifest's stream is
    // a temporary and closes at the end of its own statement.
    samples.close();
    std::ofstream(mDir.HostPath("manifest.txt")) << mManifest.str();
    // One picture each for the two ramps and the noise, 7 levels from 64x16, 3 from 4x4, 4 from
    // the 8x8 hue steps and 6 faces for each of the two cubes: 3 + 7 + 3 + 4 + 12 = 29.
    EXPECT_EQ(RunTestScript("sgtextures.py", {"generated", mDir.Host()}), "ok (29 pictures)\n");
}

TEST_F(GeneratedTextureTest, MipTestLevelsShowTheirOwnHues) {
    cKRAutoRef<cIImageData> image = SGMakeMipTestImage(4, 4);
    ASSERT_TRUE(image);
    // 4x4 halves to 2x2 and 1x1, so three levels share the hue circle, 120 degrees apart. The 1x1
    // image below has one level, which takes hue 0.
    ASSERT_EQ(image->GetLevelCount(), 3u);
    EXPECT_EQ(image->GetFormat(), kSGImageRGB24);
    // Hues 0, 120 and 240 (red, green, blue), stored blue, green, red.
    EXPECT_EQ(ToHex(image->GetLevelPixels(0), 3), "0000ff");
    EXPECT_EQ(ToHex(image->GetLevelPixels(1), 3), "00ff00");
    EXPECT_EQ(ToHex(image->GetLevelPixels(2), 3), "ff0000");
    cKRAutoRef<cIImageData> single = SGMakeMipTestImage(1, 1);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->GetLevelCount(), 1u);
    EXPECT_EQ(ToHex(single->GetLevelPixels(0), 3), "0000ff");
    // Hues are wrapped into 0..360 before the conversion, which indexes channels by them:
    // values that cannot be wrapped count as 0, huge ones are reduced first.
    for (float start : {NAN, INFINITY, -360.0f, 720.0f}) {
        cKRAutoRef<cIImageData> hues = SGMakeHueStepImage(1, 1, start, 0.0f);
        ASSERT_TRUE(hues);
        EXPECT_EQ(LevelBytes(hues.Get(), 0), FromHex("0000ff")) << start;
    }
    // Checks only that an image is made; the colour left after reducing such a value is not pinned
    // down.
    for (float huge : {1e30f, -1e30f}) EXPECT_TRUE(SGMakeHueStepImage(1, 1, huge, huge)) << huge;
}

TEST_F(GeneratedTextureTest, RampsRunFromOneColourToTheOther) {
    const float black[3] = {0, 0, 0}, white[3] = {255, 255, 255};
    // With 256 columns from 0 to 255 the ramp rises by one per pixel, so a column's channels equal
    // its index.
    cKRAutoRef<cIImageData> ramp = SGMakeHorizontalRampImage(256, 2, black, white);
    ASSERT_TRUE(ramp);
    for (uint32_t row = 0; row < 2; ++row)
        for (uint32_t x = 0; x < 256; ++x) {
            // Rows are reached through the pitch, which may be larger than three bytes times the
            // width.
            const uint8_t* p = ramp->GetLevelPixels(0) + row * ramp->GetLevelPitch(0) + 3 * x;
            ASSERT_EQ(Bytes(p, p + 3), Bytes(3, uint8_t(x))) << x << " row " << row;
        }
    // Channels beyond a byte are clamped; a ramp one pixel long is the first colour.
    const float wild[3] = {300, -3, 127.5f}, other[3] = {0, 0, 0};
    struct Case {
        bool horizontal;
        uint32_t width, height;
    };
    // Both shapes are a single pixel long in the direction of the ramp and three across it, so the
    // same nine bytes are expected and the second colour must not appear.
    for (const Case& c : {Case{true, 1, 3}, Case{false, 3, 1}}) {
        cKRAutoRef<cIImageData> image = c.horizontal ? SGMakeHorizontalRampImage(c.width, c.height, wild, other)
                                                     : SGMakeVerticalRampImage(c.width, c.height, wild, other);
        ASSERT_TRUE(image);
        EXPECT_EQ(ToHex(image->GetLevelPixels(0), 3), "8000ff") << c.horizontal;
        EXPECT_EQ(LevelBytes(image.Get(), 0), FromHex("8000ff8000ff8000ff")) << c.horizontal;
    }
}

TEST_F(GeneratedTextureTest, AlphaFalloffCentresFollowTheDirection) {
    // For size 8, index 4 is the texel whose direction runs exactly along the face's axis. Where a
    // face counts a column or row backwards, the same texel is at 8 - 1 - 4 = 3.
    constexpr uint32_t kSize = 8, kHalf = kSize / 2, kMirrored = kSize - 1 - kSize / 2;
    // The fall-off goes from 0 for faces at right angles to the direction to 255 along it, so with
    // direction x faces 0 and 1 are full at their centres and the other four are 0.
    const float range[2] = {0, 255}, direction[3] = {1, 0, 0};
    cKRAutoRef<cIImageData> cube = SGMakeAlphaFalloffCubeImage(kSize, range, direction, 1);
    ASSERT_TRUE(cube);
    ASSERT_EQ(cube->GetFaceCount(), 6u);
    // Each face's centre texel (direction along its axis) lies where the face's mapping
    // puts i = j = size / 2; face 1 points away, but the absolute value is taken.
    struct Centre {
        uint32_t column, row;
        uint8_t value;
    };
    const Centre centres[6] = {{kMirrored, kMirrored, 255}, {kMirrored, kMirrored, 255}, {kHalf, kMirrored, 0},
                               {kHalf, kMirrored, 0},       {kHalf, kMirrored, 0},       {kMirrored, kHalf, 0}};
    for (uint32_t face = 0; face < 6; ++face) {
        cube->SetCurrentFace(face);
        // One byte per texel, with rows kSize bytes apart.
        EXPECT_EQ(cube->GetLevelPixels(0)[centres[face].row * kSize + centres[face].column], centres[face].value) << face;
    }
}

// Sizes beyond Init's bounds, a period of 0 and a fall-off cube below 2 make nothing.
TEST_F(GeneratedTextureTest, RequestsTheImageCannotTakeMakeNothing) {
    const float colour[3] = {1, 2, 3}, range[2] = {0, 255}, direction[3] = {1, 0, 0};
    // One past the default limit, the smallest side that must be refused.
    const uint32_t tooWide = cImageData::kDefaultMaxSide + 1;
    // Sample positions are divided by the periods, so 0 has no meaning, and neither has the NaN
    // below.
    EXPECT_FALSE(SGMakeNoiseImage(8, 8, 1, 0.0f, 4.0f));
    EXPECT_FALSE(SGMakeNoiseImage(8, 8, 1, 4.0f, NAN));
    EXPECT_FALSE(SGMakeNoiseImage(tooWide, 8, 1, 4.0f, 4.0f));
    EXPECT_FALSE(SGMakeAlphaFalloffCubeImage(1, range, direction, 1));
    EXPECT_FALSE(SGMakeAlphaFalloffCubeImage(0, range, direction, 1));
    EXPECT_FALSE(SGMakeAlphaFalloffCubeImage(tooWide, range, direction, 1));
    EXPECT_FALSE(SGMakeColourCubeImage(tooWide));
    EXPECT_FALSE(SGMakeHorizontalRampImage(tooWide, 1, colour, colour));
    EXPECT_FALSE(SGMakeVerticalRampImage(1, tooWide, colour, colour));
    EXPECT_FALSE(SGMakeMipTestImage(tooWide, 4));
    // Starts as null, so the check after the failed call shows that no initializer was handed out.
    cIKRResourceTextureInit* init = nullptr;
    EXPECT_FALSE(CreateNoiseTexture(8, 8, 1, 0.0f, 1.0f, &init));
    EXPECT_EQ(init, nullptr);
}

// Each Create hands its image to a resource texture initializer made by class id: the
// cube class for six faces, with the level count only for the level-colouring textures.
TEST_F(GeneratedTextureTest, CreateWrapsTheImageInTheResourceTextureInitializer) {
    const float colour[3] = {1, 2, 3}, range[2] = {0, 255}, direction[3] = {1, 0, 0};
    // A row holds the call under test and what the recorder should have seen. The level count is 4
    // for 8x4 (8x4, 4x2, 2x1, 1x1) and 3 for 4x4; the other textures pass 0.
    struct Case {
        const char* what;
        std::function<bool(cIKRResourceTextureInit**)> create;
        uint32_t classId, format, levelCount;
    };
    const uint32_t plain = cIKRResourceTextureInit::kPlainCLSID, cube = cIKRResourceTextureInit::kCubeCLSID;
    // Some lambdas capture the local arrays and constants by reference, so the table must not
    // outlive this test.
    const Case cases[] = {
        {"noise", [](auto out) { return CreateNoiseTexture(8, 8, 1, 4, 4, out); }, plain, kSGImageAlpha8, 0},
        {"mipTest", [](auto out) { return CreateMipTestTexture(8, 4, out); }, plain, kSGImageRGB24, 4},
        {"hueStep", [](auto out) { return CreateHueStepTexture(4, 4, 240, 60, out); }, plain, kSGImageRGB24, 3},
        {"colourCube", [](auto out) { return CreateColourCubeTexture(4, out); }, cube, kSGImageARGB32, 0},
        {"rampH", [&](auto out) { return CreateHorizontalRampTexture(4, 4, colour, colour, out); }, plain,
         kSGImageRGB24, 0},
        {"rampV", [&](auto out) { return CreateVerticalRampTexture(4, 4, colour, colour, out); }, plain,
         kSGImageRGB24, 0},
        {"falloff", [&](auto out) { return CreateAlphaFalloffCubeTexture(4, range, direction, 1, out); }, cube,
         kSGImageAlpha8, 0},
    };
    for (const Case& c : cases) {
        cKRAutoRef<cIKRResourceTextureInit> init;
        ASSERT_TRUE(c.create(init.Receive())) << c.what;
        // Valid because the factories registered by the fixture make this class and no other for
        // the two ids.
        auto* recorded = static_cast<RecordingTextureInit*>(init.Get());
        EXPECT_EQ(recorded->classId, c.classId) << c.what;
        EXPECT_EQ(recorded->levelCount, c.levelCount) << c.what;
        ASSERT_TRUE(recorded->image) << c.what;
        EXPECT_EQ(recorded->image->GetFormat(), c.format) << c.what;
        EXPECT_EQ(recorded->image->GetFaceCount(), c.classId == cube ? 6u : 1u) << c.what;
    }
    // Until the materials library registers its initializers, Create fails.
    RecordingTextureInit::sRegistered = false;
    for (const Case& c : cases) {
        cIKRResourceTextureInit* init = nullptr;
        EXPECT_FALSE(c.create(&init)) << c.what;
        EXPECT_EQ(init, nullptr) << c.what;
    }
}

// The white initializer writes each row's width in bytes, pitch apart, and leaves the
// padding between rows alone.
TEST_F(GeneratedTextureTest, TheWhiteInitializerFillsRowsNotPadding) {
    constexpr uint32_t kWidth = 3, kHeight = 2, kPitch = 16;
    // The filler 0x11 differs from white, so a write into the padding would show. A row is 3
    // pixels of 4 bytes, 12 in all, followed by 4 bytes of padding up to the pitch of 16.
    Bytes pixels(kPitch * kHeight, 0x11);
    cKRAutoRef<nKRGraphic4::cMemoryTexture> texture(new nKRGraphic4::cMemoryTexture);
    texture->Attach(pixels.data(), SGImagePixelFormat(kSGImageARGB32), kWidth, kHeight, int32_t(kPitch));
    cKRAutoRef<cSGWhiteTextureInit> white(new cSGWhiteTextureInit);
    uint32_t width = kWidth, height = kHeight, levels = 1;
    float scale = 1.0f;
    EXPECT_FALSE(white->AdjustSize(&width, &height, &levels, &scale));
    white->Initialize(texture.Get());
    white->Done();
    const Bytes row = FromHex("ffffffffffffffffffffffff11111111");
    EXPECT_EQ(Bytes(pixels.begin(), pixels.begin() + kPitch), row);
    EXPECT_EQ(Bytes(pixels.begin() + kPitch, pixels.end()), row);
    // A null texture has to be accepted; the test would not get past this call otherwise.
    white->Initialize(nullptr);
    cIKRUnknown* unknown = nullptr;
    // The white initializer is not a resource texture initializer and must refuse that interface,
    // although it does answer the base one.
    EXPECT_FALSE(white->QueryInterface(cIKRResourceTextureInit::kIID, reinterpret_cast<void**>(&unknown)));
    ASSERT_TRUE(white->QueryInterface(cIKRUnknown::kIID, reinterpret_cast<void**>(&unknown)));
    // The successful query added a second reference. Releasing it by hand leaves the 1 held by the
    // automatic reference.
    EXPECT_EQ(unknown->Release(), 1u);
}

}  // namespace
