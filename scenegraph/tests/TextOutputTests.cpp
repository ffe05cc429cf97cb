/*
 * Checks a texture initializer that keeps the latest text lines in a ring of slots and draws them
 * into an ARGB32 texture. The number of slots follows from the texture height and the font's line
 * height. The expected picture is made by drawing the same lines with the same font into a second
 * texture, and the two pixel arrays are compared whole.
 */
#include "fonts/IKRFont.h"
#include "graphics/resources/KRGraphic4MemoryTexture.h"
#include "graphics/resources/KRGraphic4TexturePixelBuffer.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/tests/ImageTestSupport.h"
#include "scenegraph/imagesources/SGTextOutputTextureInit.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

// A named namespace: the check build compiles test files together in batches.
namespace textoutputtest {

using namespace imagetest;

constexpr uint32_t kWidth = 96;
constexpr uint32_t kFontSize = 12;

class TextOutputTest : public ImageFixture {
protected:
    // A cleared ARGB32 texture of the width and height over pixels.
    cKRAutoRef<nKRGraphic4::cMemoryTexture> Texture(std::vector<uint32_t>& pixels, uint32_t height) {
        // The non-zero fill makes any pixel that Initialize leaves unwritten stand out. The
        // texture works directly on this vector's memory, so the vector must outlive it and must
        // not be resized meanwhile.
        pixels.assign(size_t(kWidth) * height, 0x12345678);
        cKRAutoRef<nKRGraphic4::cMemoryTexture> texture(new nKRGraphic4::cMemoryTexture);
        texture->Attach(reinterpret_cast<uint8_t*>(pixels.data()), SGImagePixelFormat(kSGImageARGB32), kWidth,
                        height, int32_t(kWidth * 4));
        return texture;
    }
};

TEST_F(TextOutputTest, AFourSlotRingShowsTheLastFourLinesOldestFirst) {
    cKRAutoRef<cSGTextOutputTextureInit> probe(new cSGTextOutputTextureInit(1, kFontSize));
    ASSERT_NE(probe->GetFont(), nullptr);
    EXPECT_EQ(probe->GetSlotCount(), 1u);  // shorter than one line
    const uint32_t lineHeight = uint32_t(probe->GetFont()->GetLineHeight());
    const uint32_t cell = uint32_t(probe->GetFont()->GetCellHeight());
    // Four and a half line heights: the half line must not yield a fifth slot.
    const uint32_t height = 4 * lineHeight + lineHeight / 2;

    cKRAutoRef<cSGTextOutputTextureInit> ring(new cSGTextOutputTextureInit(height, kFontSize));
    ASSERT_EQ(ring->GetSlotCount(), 4u);
    const char* lines[] = {"one", "two", "three", "four", "five", "six"};
    // Six lines into four slots push out "one" and "two", so the reference drawing starts at
    // lines[2].
    for (const char* line : lines) ring->AddLine(0x00FF0000, line);
    std::vector<uint32_t> shown;
    cKRAutoRef<nKRGraphic4::cMemoryTexture> texture = Texture(shown, height);
    ring->Initialize(texture);

    // The same lines drawn by the font object straight into a plain buffer.
    std::vector<uint32_t> expected;
    cKRAutoRef<nKRGraphic4::cMemoryTexture> reference = Texture(expected, height);
    std::fill(expected.begin(), expected.end(), 0u);
    {
        // The inner block lets go of the pixel buffer before the arrays are compared.
        cKRAutoRef<nKRGraphic4::cTexturePixelBuffer> buffer(
            new nKRGraphic4::cTexturePixelBuffer(reference->GetLockableLevelSurface(0)));
        const uint32_t red = buffer->PackRGB(0xFF, 0, 0);
        // Rows are spaced by the cell height, although the slots were counted by the line height.
        for (uint32_t i = 0; i < 4; ++i)
            probe->GetFont()->DrawText(buffer.Get(), 0, int32_t(i * cell), lines[2 + i], uint32_t(std::strlen(lines[2 + i])),
                                       red, kKRFontOwnColor, nullptr, nullptr);
    }
    EXPECT_TRUE(shown == expected);
    // The colour's alpha byte is forced opaque.
    EXPECT_NE(std::find(shown.begin(), shown.end(), 0xFFFF0000u), shown.end());
    EXPECT_EQ(std::find(shown.begin(), shown.end(), 0x00FF0000u), shown.end());

    // Clearing drops the lines but not the slots, and the next Initialize must overwrite the old
    // text with zeros.
    ring->ClearLines();
    ring->Initialize(texture);
    EXPECT_TRUE(std::all_of(shown.begin(), shown.end(), [](uint32_t p) { return p == 0; }));
    EXPECT_EQ(ring->GetSlotCount(), 4u);
}

// Even a request for cIKRUnknown is refused. The closing Initialize with a null texture has to
// return without touching anything.
TEST_F(TextOutputTest, AnswersOnlyItsOwnInterface) {
    cKRAutoRef<cSGTextOutputTextureInit> ring(new cSGTextOutputTextureInit(40, kFontSize));
    cKRAutoRef<cISGTextOutputTextureInit> own;
    EXPECT_TRUE(ring->QueryInterface(cISGTextOutputTextureInit::kIID, own.ReceiveVoid()));
    cKRAutoRef<cIKRUnknown> other;
    EXPECT_FALSE(ring->QueryInterface(cIKRUnknown::kIID, other.ReceiveVoid()));
    ring->Initialize(nullptr);
}

}  // namespace textoutputtest
