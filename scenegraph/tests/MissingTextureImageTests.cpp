// The missing-texture picture: white, a red X from the top corners, and the name written
// row after row, each row two characters further into it, black and blue in turn.
#include "buffers2d/IKRFontRenderer.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/resources/SGMissingTextureImage.h"
#include "scenegraph/tests/ImageTestSupport.h"

#include <set>

using namespace imagetest;

namespace {

// Keeps the text and colour of every run a font draws.
class RunRecorder final : public cIKRFontRenderer {
public:
    struct Run {
        std::string text;
        // The left edge of the run's first glyph, from which the test tells the start of a row
        // from the names that follow in it.
        int32_t left;
        uint32_t colour;
    };
    std::vector<Run> runs;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cIKRFontRenderer::kIID) return KRAnswerInterface<cIKRFontRenderer>(this, out);
        return false;
    }
    // The count is kept only to satisfy the interface. Release never deletes, because the recorder
    // is a local variable of the test; it starts at 1 for that owner.
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override { return --mRefCount; }
    // Success is reported here and in the calls below so that the font system goes on to
    // DrawGlyphs, where the recording happens.
    bool Attach(cIKRFont*) override { return true; }
    bool Detach(cIKRFont*) override { return true; }
    bool BeginDraw(cIKRFont*, cITovBuffer*, int32_t) override { return true; }
    void EndDraw(cIKRFont*, cITovBuffer*, int32_t) override {}
    bool DrawGlyphs(cIKRFont*, cITovBuffer*, const cKRGlyphPlacement* placements, uint32_t count, int32_t,
                    const uint32_t* colour, const cKRRect*) override {
        // A run without glyphs is recorded as empty text at 0. A null colour becomes 0, which is
        // neither the black nor the blue the test accepts, as both have full alpha.
        Run run{"", count ? placements[0].left : 0, colour ? *colour : 0};
        for (uint32_t i = 0; i < count; ++i) run.text += char(placements[i].character);
        runs.push_back(run);
        return true;
    }

private:
    uint32_t mRefCount = 1;
};

class MissingTextureImageTest : public ImageFixture {
protected:
    // An ARGB32 surface over the fixture's pixels.
    cKRAutoRef<nKRGraphic4::cMemorySurface> Surface(uint32_t width, uint32_t height) {
        // The filler 0x55 matches none of the expected colours, so a pixel that was never drawn
        // shows up. Assigning may move the buffer that an earlier surface points into, so only the
        // surface from the latest call may be used.
        mPixels.assign(size_t(width) * height * 4, 0x55);
        mWidth = width;
        return cKRAutoRef<nKRGraphic4::cMemorySurface>(new nKRGraphic4::cMemorySurface(
            mPixels.data(), SGImagePixelFormat(kSGImageARGB32), width, height, int32_t(width * 4)));
    }
    // The bytes lie in memory as blue, green, red, alpha and are joined to 0xAARRGGBB. Bytes 00 00
    // FF FF read as 0xFFFF0000, opaque red.
    uint32_t Pixel(uint32_t x, uint32_t y) const {
        const uint8_t* p = mPixels.data() + (size_t(y) * mWidth + x) * 4;
        return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // QueryInterface hands out a reference, which is given back at once, so callers get a borrowed
    // pointer and must not release it.
    cIKRFontSystem* Fonts() {
        void* out = nullptr;
        mFontService->QueryInterface(cIKRFontSystem::kIID, &out);
        auto* fonts = static_cast<cIKRFontSystem*>(out);
        fonts->Release();  // the framework keeps it
        return fonts;
    }

    std::vector<uint8_t> mPixels;
    uint32_t mWidth = 0;
};

TEST_F(MissingTextureImageTest, AWhiteSquareCrossedFromTheTopCorners) {
    cKRAutoRef<nKRGraphic4::cMemorySurface> surface = Surface(16, 8);
    // The surface is not refilled between the two names, so the second call must paint the white
    // background again over the first picture.
    for (const char* name : {static_cast<const char*>(nullptr), ""}) {
        ASSERT_TRUE(SGDrawMissingTextureImage(surface, name));
        std::set<std::pair<uint32_t, uint32_t>> red;
        // The lines run at 45 degrees, one pixel per row. In a picture twice as wide as high they
        // do not cross: the last row has red at x = 7 and x = 8.
        for (uint32_t i = 0; i < 8; ++i) red.insert({i, i}), red.insert({15 - i, i});
        for (uint32_t y = 0; y < 8; ++y)
            for (uint32_t x = 0; x < 16; ++x)
                EXPECT_EQ(Pixel(x, y), red.count({x, y}) ? 0xFFFF0000u : 0xFFFFFFFFu) << x << ", " << y;
    }
    EXPECT_EQ(surface->GetLockCount(), 0) << "unlocked again";
}

TEST_F(MissingTextureImageTest, RowsStartTwoCharactersFurtherInBlackAndBlueInTurn) {
    RunRecorder recorder;
    // The font system now points to a local variable, so the renderer is set back to null at the
    // end of the test.
    Fonts()->SetRenderer(&recorder);
    Fonts()->SetDefaultRenderMode(3);
    cKRAutoRef<nKRGraphic4::cMemorySurface> surface = Surface(200, 60);
    ASSERT_TRUE(SGDrawMissingTextureImage(surface, "abc_lifo"));
    ASSERT_FALSE(recorder.runs.empty()) << "the monospace face is DejaVu Sans Mono";
    const uint32_t black = 0xFF000000, blue = 0xFF0000FF;
    std::vector<std::string> rowStarts;
    for (size_t i = 0; i < recorder.runs.size(); ++i) {
        const RunRecorder::Run& run = recorder.runs[i];
        // A run starting left of pixel 8 is taken as the first of a row and may be a cut name.
        // Later runs in the row must be the whole name, each in the other colour than the run
        // before. If a row ends in blue, the next one therefore starts in blue and goes on in
        // black.
        if (run.left < 8) {
            rowStarts.push_back(run.text);
            // A row starts in the colour of the last name drawn above it.
            EXPECT_EQ(run.colour, i == 0 ? black : recorder.runs[i - 1].colour) << "run " << i;
        } else {
            EXPECT_EQ(run.text, "abc_lifo");
            EXPECT_NE(run.colour, recorder.runs[i - 1].colour) << "run " << i;
        }
        EXPECT_TRUE(run.colour == black || run.colour == blue) << std::hex << run.colour;
    }
    ASSERT_GE(rowStarts.size(), 3u);
    const std::vector<std::string> expected{"abc_lifo", "c_lifo", "lifo", "fo", "abc_lifo"};
    // The name has eight characters and each row skips two more, so the start repeats after four
    // rows: offsets 0, 2, 4, 6, then 0 again. Row 5 has 5 % 4 = 1 and must start with "c_lifo".
    for (size_t i = 0; i < rowStarts.size(); ++i) EXPECT_EQ(rowStarts[i], expected[i % 4 == 0 ? 0 : i % 4]) << i;
    Fonts()->SetRenderer(nullptr);
}

// Any bytes are valid DXT blocks: random levels through the surface converter equal
// Pillow's decoding of the same blocks in a DDS file.
TEST_F(MissingTextureImageTest, DXTLevelsConvertAsPillowDecodesThem) {
    constexpr int kBound = 1;  // per channel: the two decoders round thirds differently
    for (uint32_t format : {uint32_t(kSGImageDXT1), uint32_t(kSGImageDXT3), uint32_t(kSGImageDXT5)}) {
        for (int seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(testing::Message() << "format " << format << " seed " << seed);
            // Both sides are multiples of 4, so the level is made of 4 by 3 whole blocks with no
            // partly used ones.
            const uint32_t width = 16, height = 12;
            // The script prints two lines of hex, first the compressed blocks and then the decoded
            // pixels. The seed selects the random blocks.
            std::istringstream lines(RunTestScript("sgimage.py", {"dxt", std::to_string(format), std::to_string(width),
                                                                  std::to_string(height), std::to_string(seed)}));
            std::string blocksHex, rgbaHex;
            ASSERT_TRUE(std::getline(lines, blocksHex) && std::getline(lines, rgbaHex));
            Bytes blocks = FromHex(blocksHex);
            const Bytes rgba = FromHex(rgbaHex);
            ASSERT_EQ(rgba.size(), size_t(width) * height * 4);
            // The surface reads straight from blocks, which must stay alive until the copy is
            // done. The pitch comes from SGLevelSize because a compressed row holds blocks, so
            // width times 4 would be wrong.
            cKRAutoRef<nKRGraphic4::cMemorySurface> source(new nKRGraphic4::cMemorySurface(
                blocks.data(), SGImagePixelFormat(format), width, height, int32_t(SGLevelSize(width, height, format).pitch)));
            cKRAutoRef<nKRGraphic4::cMemorySurface> target = Surface(width, height);
            ASSERT_TRUE(nKRGraphic4::GetSurfaceConverter()->Copy(source, target));
            int worst = 0;
            for (uint32_t y = 0; y < height; ++y)
                for (uint32_t x = 0; x < width; ++x) {
                    const uint32_t ours = Pixel(x, y);
                    const uint8_t* theirs = rgba.data() + (size_t(y) * width + x) * 4;
                    // Our pixel is packed as 0xAARRGGBB while the script's bytes run red, green,
                    // blue, alpha, so the channels are paired by hand. They are widened to int
                    // because the difference can be negative.
                    const int channels[4][2] = {{int(ours >> 16 & 255), theirs[0]}, {int(ours >> 8 & 255), theirs[1]},
                                                {int(ours & 255), theirs[2]}, {int(ours >> 24), theirs[3]}};
                    for (const auto& c : channels) worst = std::max(worst, std::abs(c[0] - c[1]));
                }
            // Only the largest difference of the level is checked, giving one message instead of
            // up to 768 for its 16 * 12 * 4 channel values.
            EXPECT_LE(worst, kBound);
        }
    }
}

}  // namespace
