// Images in the 2D drawer's texture pages, on the stand-in device: placement in tiles
// with duplicated borders, release and repack, buffers bound for the canvas, and drawing.
#include "buffers2d/TovBuffer.h"
#include "graphics/draw2d/KRGraphic4ImageBinding.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/tests/Draw2DTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// The images' own buffers are made by class id.
class ImageBufferClasses final : public cKRCOMDirector {
public:
    // MakeBuffer creates its buffers by this class id, so the director must be known before a test
    // calls it.
    ImageBufferClasses() : cKRCOMDirector(0x7e5d2d02) { AddClass(cTovBuffer::kCLSID, &cTovBuffer::Create); }
};

constexpr int32_t kSet32 = cDraw2DImages::kSet32;

// A pixel per position that tells the column and row apart (columns up to 65535).
uint32_t Pattern(int32_t x, int32_t y) { return 0xFF000000u | uint32_t(x & 0xFF) << 16 | uint32_t(y) << 8 | uint32_t(x >> 8); }

class Draw2DImagesTest : public Draw2DFixture {
protected:
    void SetUp() override {
        Draw2DFixture::SetUp();
        // SetUp runs for each test, but the static initialiser runs once per process, so the
        // director is added a single time. It is never deleted and stays registered for the later
        // tests.
        static ImageBufferClasses* const sClasses = [] {
            auto* classes = new ImageBufferClasses;
            KRGetCOMDirector()->AddDirector(classes);
            return classes;
        }();
        ASSERT_NE(sClasses, nullptr);
        argb = GetPixelFormatRegistry()->FindRGBPixelFormat(32, 8, 8, 8, 8);
        ASSERT_NE(argb, nullptr);
    }

    cDraw2DImages& Images() { return draw2D->GetImages(); }

    // An A8R8G8B8 image holding the pattern.
    int32_t PatternImage(int32_t width, int32_t height) {
        const int32_t image = draw2D->CreateImage(width, height, 32, 8);
        // A negative index means the image could not be made; it is handed back unfilled for the
        // caller to check.
        if (image < 0) return image;
        std::vector<uint32_t> pixels(size_t(width) * height);
        // Column 300 (0x12C) in row 5 becomes 0xFF2C0501: low column byte, row, high column byte.
        // Columns 256 apart therefore still differ, which images wider than a page need.
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) pixels[size_t(y) * width + x] = Pattern(x, y);
        EXPECT_TRUE(draw2D->UpdateImage(image, pixels.data(), argb, width, height, width * 4, 0));
        // A new image starts with a count of 0; this takes it to 1, so a single ReleaseImage in a
        // test frees it.
        draw2D->AddRefImage(image);
        return image;
    }

    // A texel of a 32-bit page.
    uint32_t PageTexel(int32_t set, int32_t page, int32_t x, int32_t y) {
        cITexture* texture = Images().GetPageTexture(set, page);
        // The marker's top byte is 0xDE while each Pattern value has 0xFF there, so a missing page
        // or a failed lock cannot pass for a pattern texel.
        if (!texture) return 0xDEADBEEF;
        cTextureLock lock;
        if (!texture->GetLockableLevelSurface(0)->Lock(&lock, true)) return 0xDEADBEEF;
        uint32_t value = 0;
        // Rows are stepped by the pitch the lock reports, which need not equal the page width
        // times four.
        std::memcpy(&value, lock.bits + int64_t(y) * lock.pitch + int64_t(x) * 4, 4);
        return value;
    }

    cKRAutoRef<cITovBuffer> MakeBuffer(int32_t width, int32_t height) {
        cKRAutoRef<cITovBuffer> buffer;
        EXPECT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()));
        EXPECT_TRUE(buffer->Init(width, height, 9, 32));
        return buffer;
    }

    cIRGBPixelFormat* argb = nullptr;
};

// At 256 by 256 the image fills the page by itself, leaving no room for a border: it starts at
// column 0, counts as one used entry and leaves a free area of 0.
TEST_F(Draw2DImagesTest, AWholePageImageTakesOnePageWithoutBorders) {
    const int32_t image = PatternImage(256, 256);
    ASSERT_GE(image, 0);
    const std::vector<sDraw2DImageTile>& tiles = *Images().GetTiles(image);
    ASSERT_EQ(tiles.size(), 1u);
    EXPECT_EQ(Images().GetImagePageSet(image), kSet32);
    EXPECT_EQ(tiles[0].onPage.left, 0);
    EXPECT_EQ(tiles[0].onPage.right, 256);
    EXPECT_EQ(tiles[0].onPage.bottom, 256);
    const cTexturePagePacker* packer = Images().GetPacker(kSet32, tiles[0].page);
    ASSERT_NE(packer, nullptr);
    EXPECT_EQ(packer->GetUsedCount(), 1u);
    EXPECT_EQ(packer->GetFreeArea(), 0);
    EXPECT_EQ(PageTexel(kSet32, tiles[0].page, 255, 200), Pattern(255, 200));
}

// Wider than a page, less high: tiles of 254 interior columns and the rest, each with a
// one-texel border all round, inner borders from the neighbour, outer ones duplicated.
TEST_F(Draw2DImagesTest, AWideImageIsCutIntoBorderedTiles) {
    const int32_t width = 600, height = 100;
    const int32_t image = PatternImage(width, height);
    ASSERT_GE(image, 0);
    const std::vector<sDraw2DImageTile>& tiles = *Images().GetTiles(image);
    ASSERT_EQ(tiles.size(), 3u);
    // A bordered page has 256 - 2 = 254 columns for the image, so 600 splits into 254, 254 and 92,
    // with tiles starting at columns 0, 254 and 508.
    const int32_t interiors[3] = {254, 254, 92};
    int32_t x = 0;
    for (size_t i = 0; i < 3; ++i) {
        const sDraw2DImageTile& tile = tiles[i];
        SCOPED_TRACE(i);
        EXPECT_EQ(tile.image.left, x);
        EXPECT_EQ(tile.image.right - tile.image.left, interiors[i]);
        EXPECT_EQ(tile.onPage.right - tile.onPage.left, interiors[i]);
        EXPECT_EQ(tile.onPage.bottom - tile.onPage.top, height);
        // onPage covers the interior only. Its left and top are the first interior texels, so the
        // border is one before them; right and bottom are exclusive and already name the border.
        const int32_t l = tile.onPage.left - 1, t = tile.onPage.top - 1;
        const int32_t r = tile.onPage.right, b = tile.onPage.bottom;
        // Left border: the image's first column at the image edge, else the neighbour's.
        const int32_t leftSource = i == 0 ? 0 : x - 1;
        // For the middle tile x is 254: its left border shows column 253 and its right border
        // column 508, the first of the next tile. The last tile ends at the image edge and repeats
        // column 599.
        const int32_t rightSource = i == 2 ? width - 1 : x + interiors[i];
        for (int32_t y : {0, 50, height - 1}) {
            EXPECT_EQ(PageTexel(kSet32, tile.page, l, tile.onPage.top + y), Pattern(leftSource, y)) << y;
            EXPECT_EQ(PageTexel(kSet32, tile.page, r, tile.onPage.top + y), Pattern(rightSource, y)) << y;
            EXPECT_EQ(PageTexel(kSet32, tile.page, tile.onPage.left + 7, tile.onPage.top + y), Pattern(x + 7, y));
        }
        // Top and bottom borders repeat the first and last rows.
        EXPECT_EQ(PageTexel(kSet32, tile.page, tile.onPage.left + 3, t), Pattern(x + 3, 0));
        EXPECT_EQ(PageTexel(kSet32, tile.page, tile.onPage.left + 3, b), Pattern(x + 3, height - 1));
        x += interiors[i];
    }
}

TEST_F(Draw2DImagesTest, ReleasingAPagesOnlyImageReleasesItsTextureAndAsksForARepack) {
    const int32_t image = PatternImage(300, 200);
    ASSERT_GE(image, 0);
    // The 300 columns split into 254 and 46, and the last tile's page is watched. The test makes
    // no other image, so nothing else keeps that page in use.
    const int32_t page = (*Images().GetTiles(image)).back().page;
    ASSERT_NE(Images().GetPageTexture(kSet32, page), nullptr);
    EXPECT_FALSE(Images().IsRepackNeeded());
    // The count falls from 1 to 0, which frees the image at once: its texture and tiles go now,
    // while the repack only waits as a flag until Update.
    draw2D->ReleaseImage(image);
    EXPECT_EQ(Images().GetPageTexture(kSet32, page), nullptr);
    EXPECT_TRUE(Images().IsRepackNeeded());
    EXPECT_EQ(Images().GetTiles(image), nullptr);
    draw2D->Update();
    EXPECT_FALSE(Images().IsRepackNeeded());
}

TEST_F(Draw2DImagesTest, RepackPlacesLargestFirstThenTheHigherIndex) {
    const int32_t a = PatternImage(10, 10);
    const int32_t b = PatternImage(20, 5);
    const int32_t c = PatternImage(30, 30);
    const int32_t d = PatternImage(4, 4);
    draw2D->RepackImages();
    // Areas are 900 for c, 100 for both a and b, and 16 for d. The tie goes to b, created after a.
    EXPECT_EQ(Images().GetLastRepackOrder(), (std::vector<int32_t>{c, b, a, d}));
    // Placed and uploaded again.
    const sDraw2DImageTile& tile = (*Images().GetTiles(a))[0];
    // PatternImage's pixel vector is gone by now, so the repack must refill the page from pixels
    // the drawer kept. Texel (9, 9) is the image's last corner.
    EXPECT_EQ(PageTexel(kSet32, tile.page, tile.onPage.left + 9, tile.onPage.top + 9), Pattern(9, 9));
}

// Indices that are not in use, and a release below zero, change nothing.
TEST_F(Draw2DImagesTest, CallersIndicesAreChecked) {
    const int32_t image = PatternImage(8, 8);
    ASSERT_GE(image, 0);
    // Below the range, just past the only image in use, and far beyond it.
    for (int32_t bad : {-1, image + 1, 1000000}) {
        draw2D->AddRefImage(bad);
        draw2D->ReleaseImage(bad);
        draw2D->DrawImageAt(0, 0, bad);
        int32_t w = 0;
        EXPECT_FALSE(draw2D->GetImageInfo(bad, &w, nullptr, nullptr, nullptr)) << bad;
    }
    draw2D->ReleaseImage(image);
    // -1 marks an index not in use; a live image without references reports 0, as the reused index
    // shows further down.
    EXPECT_EQ(Images().GetImageCount(image), -1);
    draw2D->ReleaseImage(image);  // freed already
    const int32_t fresh = draw2D->CreateImage(4, 4, 32, 8);
    ASSERT_EQ(fresh, image);  // the index is reused
    draw2D->ReleaseImage(fresh);  // count 0: below zero is ignored
    EXPECT_EQ(Images().GetImageCount(fresh), 0);
    int32_t w = 0, h = 0;
    uint32_t bits = 0, alpha = 0;
    EXPECT_TRUE(draw2D->GetImageInfo(fresh, &w, &h, &bits, &alpha));
    EXPECT_EQ(w, 4);
    EXPECT_EQ(bits, 32u);
}

TEST_F(Draw2DImagesTest, BoundBuffersUploadAgainOnlyWhenTheirStampMoves) {
    cKRAutoRef<cITovBuffer> buffer = MakeBuffer(8, 8);
    buffer->SetPixel(2, 3, 0xFF112233);
    // The second argument is the tick of use, which the binding reports at the end. The first
    // select also places the buffer and uploads it.
    ASSERT_TRUE(Images().SelectSourceBuffer(buffer, 1));
    std::vector<TovTexturePage> pages;
    std::vector<TovTexturePiece> pieces;
    Images().GetSourceTiles(pages, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    // A piece's page rectangle says where the buffer landed, so pixel (2, 3) lies two columns and
    // three rows from its corner.
    const int32_t page = pages[0].id, px = pieces[0].page.left + 2, py = pieces[0].page.top + 3;
    EXPECT_EQ(PageTexel(kSet32, page, px, py), 0xFF112233u);
    // Written behind the buffer's back: the stamp stays, nothing is uploaded.
    buffer->SetPixel(2, 3, 0xFF445566);
    ASSERT_TRUE(Images().SelectSourceBuffer(buffer, 2));
    EXPECT_EQ(PageTexel(kSet32, page, px, py), 0xFF112233u);
    // A write lock moves the stamp.
    ASSERT_TRUE(buffer->Lock(kTovLockWrite));
    buffer->Unlock(kTovLockWrite);
    ASSERT_TRUE(Images().SelectSourceBuffer(buffer, 3));
    EXPECT_EQ(PageTexel(kSet32, page, px, py), 0xFF445566u);
    cKRAutoRef<cIImageBinding> binding;
    // Selecting left a binding as the buffer's attachment; its last-use tick is that of the third
    // select.
    ASSERT_TRUE(buffer->GetAttachment()->QueryInterface(cIImageBinding::kIID, binding.ReceiveVoid()));
    EXPECT_EQ(binding->GetLastUseTick(), 3u);
}

TEST_F(Draw2DImagesTest, ABoundBufferMadeAgainAtAnotherSizeIsPlacedAgain) {
    cKRAutoRef<cITovBuffer> buffer = MakeBuffer(8, 8);
    ASSERT_TRUE(Images().SelectSourceBuffer(buffer, 1));
    ASSERT_TRUE(buffer->Shutdown());
    ASSERT_TRUE(buffer->Init(40, 4, 9, 32));
    // Pixel (39, 3) lies outside the former 8 by 8 area, so it is found on the page only if the
    // select noticed the new size and placed the buffer again.
    buffer->SetPixel(39, 3, 0xFF0A0B0C);
    ASSERT_TRUE(Images().SelectSourceBuffer(buffer, 2));
    std::vector<TovTexturePage> pages;
    std::vector<TovTexturePiece> pieces;
    Images().GetSourceTiles(pages, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    EXPECT_EQ(pieces[0].source.right, 40);
    EXPECT_EQ(pieces[0].source.bottom, 4);
    EXPECT_EQ(PageTexel(kSet32, pages[0].id, pieces[0].page.left + 39, pieces[0].page.top + 3), 0xFF0A0B0Cu);
}

TEST_F(Draw2DImagesTest, AColourKeyedCopyWritesZeroForKeyPixels) {
    cKRAutoRef<cITovBuffer> buffer = MakeBuffer(4, 4);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) buffer->SetPixel(x, y, 0xFF0000FF);
    buffer->SetPixel(1, 1, 0xFFFF00FF);
    buffer->SetPixel(2, 1, 0x80FF00FF);  // the key's colour with another alpha is keyed too
    // The key is set before the first select, so the upload already applies it.
    buffer->SetColorKey(0xFFFF00FF);
    ASSERT_TRUE(Images().SelectSourceBuffer(buffer, 1));
    std::vector<TovTexturePage> pages;
    std::vector<TovTexturePiece> pieces;
    Images().GetSourceTiles(pages, pieces);
    ASSERT_EQ(pieces.size(), 1u);
    const cKRRect& at = pieces[0].page;
    // Keyed texels become 0 in all four channels, alpha included, while the unkeyed neighbour
    // keeps its full value.
    EXPECT_EQ(PageTexel(kSet32, pages[0].id, at.left + 1, at.top + 1), 0u);
    EXPECT_EQ(PageTexel(kSet32, pages[0].id, at.left + 2, at.top + 1), 0u);
    EXPECT_EQ(PageTexel(kSet32, pages[0].id, at.left + 0, at.top + 1), 0xFF0000FFu);
}

// A buffer whose attachment is something else is not drawn from pages.
TEST_F(Draw2DImagesTest, ABufferWithAnotherAttachmentIsRefused) {
    struct Other final : cITovBufferAttachment {
        // Refusing each interface means SelectSourceBuffer cannot get an image binding from this
        // attachment and has to turn the buffer down.
        bool QueryInterface(uint32_t, void**) override { return false; }
        uint32_t AddRef() override { return ++count; }
        // The object lives on the stack, so reaching 0 must not delete it.
        uint32_t Release() override { return --count; }
        bool AcceptBuffer(cITovBuffer*) override { return true; }
        void OnColorKeyChanged() override {}
        uint32_t count = 1;
    } other;
    cKRAutoRef<cITovBuffer> buffer = MakeBuffer(4, 4);
    ASSERT_TRUE(buffer->SetAttachment(&other));
    EXPECT_FALSE(Images().SelectSourceBuffer(buffer, 1));
    EXPECT_EQ(Images().GetSelectedSource(), -1);
    // Detached while other still exists, so the buffer keeps no pointer to a dead stack object.
    buffer->SetAttachment(nullptr);
}

TEST_F(Draw2DImagesTest, DrawsAnImageOntoTheBackBuffer) {
    Clear(0xFF000000);
    const int32_t image = PatternImage(16, 8);
    ASSERT_GE(image, 0);
    draw2D->SetBlendMode(0, 1.0f);
    draw2D->DrawImageAt(4, 2, image);
    // An image that could not be made draws nothing.
    draw2D->DrawImageAt(30, 20, draw2D->CreateImage(0, 4, 32, 8));
    const std::vector<uint32_t> back = BackBuffer();
    for (int32_t y = 0; y < int32_t(kHeight); ++y)
        for (int32_t x = 0; x < int32_t(kWidth); ++x) {
            // The 16 by 8 image at (4, 2) covers columns 4 to 19 and rows 2 to 9; the right and
            // bottom limits are exclusive.
            const bool inside = x >= 4 && x < 20 && y >= 2 && y < 10;
            // Compared without the top byte: position (5, 3) expects Pattern(1, 1) as 0x010100,
            // and pixels outside expect the black from Clear.
            const uint32_t expected = inside ? Pattern(x - 4, y - 2) & 0xFFFFFF : 0;
            ASSERT_EQ(back[size_t(y) * kWidth + x], expected) << x << ", " << y;
        }
}

}  // namespace
