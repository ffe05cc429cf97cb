// The text bubble on screen on each side of its anchor against a reference composed with
// pixman (the frame's cells, magenta see-through) and FreeType (the title and the text).
#include "app/ui/NQWinTextBubble.h"
#include "app/ui/tests/BubbleTestSupport.h"
#include "buffers2d/ITovBuffer.h"
#include "controls/tests/DrawingControlFixture.h"
#include "controls/tests/PictureReference.h"

#include <pixman.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using ctrltest::FreeTypeFace;
using ctrltest::FreeTypeInk;
using ctrltest::PixelSet;

namespace {

constexpr int32_t kCell = 8;  // the frame's cells are 8 x 8: a 40 x 40 image
constexpr uint32_t kMagenta = 0xffff00ff, kEdge = 0xff1a206b, kTitleFill = 0xffffffe1, kLowerFill = 0xffdaddff;
// Ink is recognised by being exactly black, so no frame or background colour here may be black.
constexpr uint32_t kTailColour = 0xff40a040, kBackground = 0xff305070, kInk = 0xff000000;
constexpr int32_t kBorderX = 8, kBorderY = 6;
// Largest difference allowed in a channel of a pixel outside the text: the window system
// copies the bubble through a white modulation, which may round a channel down by one.
constexpr int kChannelBound = 1;

// Compares blue, green and red at shifts 0, 8 and 16 and leaves alpha out. A channel of 0x30
// against 0x2f passes, against 0x2e it fails.
bool Near(uint32_t a, uint32_t b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff)) > kChannelBound) return false;
    return true;
}

// The frame image's pixel (x, y): corners with a see-through outer tip, edges, the two
// sections' interiors and striped tails; unused cells are all magenta.
uint32_t FramePixel(int32_t x, int32_t y) {
    const int32_t column = x / kCell, row = y / kCell, fx = x % kCell, fy = y % kCell;
    // Row 4 holds two tails of two cells side by side, column 4 two tails of two cells on top of
    // each other. This must be tested before the unused cells, or column 4 would come out all
    // magenta. Pixel (35, 3) has fx 3 and fy 3, and 6 divides by 3, so it is see-through.
    const bool tail = (row == 4 && column < 4) || (column == 4 && row < 4);
    if (tail) return (fx + fy) % 3 == 0 ? kMagenta : kTailColour;
    // Column 2 is unused in rows 0 to 3; in row 4 it was already taken as a tail. Of column 4 just
    // the cell in row 4 gets this far.
    if (column == 4 || column == 2) return kMagenta;
    const bool corner = (column == 0 || column == 3) && (row == 0 || row == 3);
    // Cuts six pixels at the top left of the cell, in the same place in all four corner cells.
    if (corner) return fx + fy < 3 ? kMagenta : kEdge;
    if (column == 1 && row == 1) return kTitleFill;
    if (column == 1 && row == 2) return kLowerFill;
    return kEdge;
}

// One cell block of the frame as a pixman image, magenta made transparent.
class CellImage {
public:
    // The initialiser list sizes the pixels from width and height, which works because the members
    // are declared in that order.
    CellImage(int32_t column, int32_t row, int32_t columns, int32_t rows, bool repeat)
        : width(columns * kCell), height(rows * kCell), pixels(size_t(width) * size_t(height)) {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width; ++x) {
                const uint32_t p = FramePixel(column * kCell + x, row * kCell + y);
                // Zero is fully transparent. The other colours are opaque, so they need no
                // premultiplying for pixman.
                pixels[size_t(y) * size_t(width) + size_t(x)] = p == kMagenta ? 0 : p;
            }
        // The image borrows the vector's memory, so the vector must not be resized while the image
        // lives.
        image = pixman_image_create_bits(PIXMAN_a8r8g8b8, width, height, pixels.data(), width * 4);
        if (repeat) pixman_image_set_repeat(image, PIXMAN_REPEAT_NORMAL);
    }
    // Runs before the members are destroyed, so the image is released while its pixels still
    // exist.
    ~CellImage() { pixman_image_unref(image); }
    // A copy would release the same image a second time and point at the other object's pixels.
    CellImage(const CellImage&) = delete;
    CellImage& operator=(const CellImage&) = delete;

    int32_t width, height;
    std::vector<uint32_t> pixels;
    pixman_image_t* image;
};

// Copies (or tiles from the rectangle's corner) a cell block over the picture.
void Put(pixman_image_t* picture, int32_t column, int32_t row, int32_t columns, int32_t rows, const cKRRect& to) {
    if (to.IsEmpty()) return;
    // A target of the block's own size is a plain copy; with another size the block repeats. An
    // edge 100 pixels long takes the 8-pixel cell twelve times and then its first four columns.
    const bool tiled = to.right - to.left != columns * kCell || to.bottom - to.top != rows * kCell;
    CellImage cell(column, row, columns, rows, tiled);
    // The source starts at (0, 0), so the pattern's phase follows the rectangle's corner and not
    // the window's.
    pixman_image_composite32(PIXMAN_OP_OVER, cell.image, nullptr, picture, 0, 0, 0, 0, to.left, to.top,
                             to.right - to.left, to.bottom - to.top);
}

class TextBubblePicture : public bubbletest::BubbleFixture {
protected:
    void TearDown() override {
        // A failed ASSERT leaves the test before its own DeleteChild, so a bubble still in the
        // tree is taken out here, before the base fixture is torn down.
        if (bubble && root->IsChild(bubble)) root->DeleteChild(bubble);
        bubble = nullptr;
        bubbletest::BubbleFixture::TearDown();
    }

    cKRAutoRef<cITovBuffer> FrameImage() {
        cKRAutoRef<cITovBuffer> image;
        image.Adopt(static_cast<cITovBuffer*>(cTovBuffer::Create()));
        image->AddRef();
        EXPECT_TRUE(image->Init(5 * kCell, 5 * kCell, kTovFormatA8R8G8B8, 32));
        EXPECT_TRUE(image->Lock(kTovLockWrite | 1));
        // The bubble's image and the reference's cells come from the same FramePixel, so a
        // difference on screen comes from the composing and not from the artwork.
        for (int32_t y = 0; y < 5 * kCell; ++y)
            for (int32_t x = 0; x < 5 * kCell; ++x) image->SetPixel(x, y, FramePixel(x, y));
        image->Unlock(kTovLockWrite | 1);
        return image;
    }

    cNQWinTextBubble* bubble = nullptr;
};

TEST_F(TextBubblePicture, ABubbleOnEachSideMatchesTheReference) {
    const std::string title = "Sphinx", text = "of black quartz";
    const struct {
        const char* name;
        cNQPoint anchor;
        uint8_t side;
    } cases[] = {
        {"above", {400, 300}, kNQBubbleAbove},
        {"below", {300, 40}, kNQBubbleBelow},
        {"right", {20, 280}, kNQBubbleRight},
        {"left", {772, 200}, kNQBubbleLeft},
    };
    FreeTypeFace ft(ctrltest::kDejaVuSans, kFontSize);
    ASSERT_NE(ft.face, nullptr);
    const int32_t lineHeight = font->GetLineHeight(), baseline = font->GetBaseline();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cKRAutoRef<cINQWinTextBubble> made;
        made.Adopt(static_cast<cINQWinTextBubble*>(cNQWinTextBubble::Create()));
        ASSERT_TRUE(made);
        made->AddRef();
        bubble = static_cast<cNQWinTextBubble*>(made.Get());
        bubble->SetFrameImage(FrameImage(), kBorderX, kBorderY);
        bubble->SetTitle(cKRString(title));
        bubble->SetText(cKRString(text));
        bubble->SetAnchor(c.anchor);
        ASSERT_TRUE(root->AddChild(bubble));
        bubble->Show();
        ASSERT_EQ(bubble->GetSide(), c.side);

        // The bubble's own picture, composed from the frame's cells in drawing order.
        const cKRRect window = *bubble->Area();
        const int32_t w = window.right - window.left, h = window.bottom - window.top;
        // Moves screen rectangles into the picture's coordinates, where the window's corner is (0,
        // 0). The box need not start there: with the bubble on the right, the tail lies to its
        // left.
        const auto local = [&](cKRRect r) {
            return cKRRect{r.left - window.left, r.top - window.top, r.right - window.left, r.bottom - window.top};
        };
        const cKRRect box = local(bubble->GetBoxRect()), tail = local(bubble->GetTailRect());
        std::vector<uint32_t> own(size_t(w) * size_t(h), 0);
        pixman_image_t* picture = pixman_image_create_bits(PIXMAN_a8r8g8b8, w, h, own.data(), w * 4);
        const int32_t a = kCell, b = kCell, boxHeight = box.bottom - box.top;
        const int32_t titleHeight = lineHeight + kBorderY + 3;
        // The two sections fill the height between the top and bottom cells. With a line height of
        // 16, titleHeight is 25 and upper 17; a box 60 high then gives lower 27, and 17 + 27 is 60
        // less two cells.
        int32_t upper = titleHeight - b, lower = boxHeight - titleHeight - b;
        // A box too short for a second section gives the whole inside to the first: at a height of
        // 30, lower would be -3, so it becomes 0 and upper 14.
        if (lower < 0) lower = 0, upper = boxHeight - 2 * b;
        const auto section = [&](int32_t row, int32_t top, int32_t bottom) {
            Put(picture, 0, row, 1, 1, {box.left, top, box.left + a, bottom});
            Put(picture, 3, row, 1, 1, {box.right - a, top, box.right, bottom});
            Put(picture, 1, row, 1, 1, {box.left + a, top, box.right - a, bottom});
        };
        if (upper > 0) section(1, box.top + b, box.top + b + upper);
        if (lower > 0) section(2, box.bottom - b - lower, box.bottom - b);
        Put(picture, 0, 0, 1, 1, {box.left, box.top, box.left + a, box.top + b});
        Put(picture, 3, 0, 1, 1, {box.right - a, box.top, box.right, box.top + b});
        Put(picture, 0, 3, 1, 1, {box.left, box.bottom - b, box.left + a, box.bottom});
        Put(picture, 3, 3, 1, 1, {box.right - a, box.bottom - b, box.right, box.bottom});
        Put(picture, 1, 0, 1, 1, {box.left + a, box.top, box.right - a, box.top + b});
        Put(picture, 1, 3, 1, 1, {box.left + a, box.bottom - b, box.right - a, box.bottom});
        const struct {
            int32_t column, row, columns, rows;
        } tails[] = {{2, 4, 2, 1}, {4, 2, 1, 2}, {0, 4, 2, 1}, {4, 0, 1, 2}};
        // The table is indexed by the side's number, in the order left, above, right, below;
        // changing the constants' values means reordering it.
        const auto& t = tails[c.side];
        // Put would quietly tile or crop a tail of another size, so the size is checked first.
        ASSERT_EQ(tail.right - tail.left, t.columns * a);
        ASSERT_EQ(tail.bottom - tail.top, t.rows * b);
        // Drawn last, so that it covers the box where they overlap, while its see-through stripes
        // leave the box visible.
        Put(picture, t.column, t.row, t.columns, t.rows, tail);
        // The composed pixels stay in own, which the image had only borrowed.
        pixman_image_unref(picture);

        // The screen: the background, the bubble over it, FreeType's ink in black.
        controltest::PixmanPicture reference(kScreenWidth, kScreenHeight);
        reference.Fill(kBackground, {0, 0, kScreenWidth, kScreenHeight});
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const uint32_t p = own[size_t(y) * size_t(w) + size_t(x)];
                // Pixels with zero alpha are skipped so that the background stays. The rest are
                // opaque and simply replace it.
                if (p >> 24) reference.Fill(p, {window.left + x, window.top + y, window.left + x + 1, window.top + y + 1});
            }
        // The title counts four pixels wider than its text, and the wider of the two lines sets
        // the width for both.
        const int32_t contentWidth = std::max(ft.Width(title) + 4, ft.Width(text));
        const int32_t contentHeight = lineHeight + 4 + lineHeight + 2;
        int32_t x0 = kBorderX + box.left;
        // Centres the content when there is more room than the border needs. For a box from 0 to
        // 120 and content 80 wide, x0 starts at 8 and moves by (120 - 8 - 8 - 80) / 2 = 12 to 20,
        // leaving 20 on the right as well. Both lines start at this same x0.
        if (box.right - x0 - contentWidth > kBorderX) x0 += (box.right - x0 - kBorderX - contentWidth) / 2;
        const int32_t y0 = (boxHeight - contentHeight) / 2 + box.top + 1;
        int32_t bound = 0;
        PixelSet ink = FreeTypeInk(ft, title, window.left + x0, window.top + y0 + baseline, &bound);
        for (const auto& p : FreeTypeInk(ft, text, window.left + x0, window.top + y0 + lineHeight + 4 + baseline, &bound))
            ink.insert(p);

        const std::vector<uint32_t> ours = PaintScreen(kBackground);
        PixelSet ourInk;
        int32_t wrongFill = 0;
        for (int32_t y = 0; y < kScreenHeight; ++y)
            for (int32_t x = 0; x < kScreenWidth; ++x) {
                // Alpha is forced to opaque on both sides, so the comparison is about colour
                // alone.
                const uint32_t pixel = ours[size_t(y) * kScreenWidth + x] | 0xff000000u;
                const uint32_t expected = reference.At(x, y) | 0xff000000u;
                // The reference holds no text, so exact black where it expects another colour is
                // taken as ink and judged later. A half-blended text pixel would not match here
                // and would count as a wrong fill, so the text must be drawn without smoothing.
                if (pixel == kInk && expected != kInk)
                    ourInk.insert({x, y});
                else if (!Near(pixel, expected) && ++wrongFill == 1)
                    ADD_FAILURE() << "first wrong pixel at " << x << "," << y << "; pictures in "
                                  << SaveDiffPNG(std::string("TextBubble-") + c.name, ours, reference.pixels,
                                                 kScreenWidth, kScreenHeight);
            }
        EXPECT_EQ(wrongFill, 0);
        int32_t differing = 0;
        // The two loops count pixels found in just one of the sets, so a stroke shifted by one
        // pixel is counted on both its sides.
        for (const auto& p : ink) differing += !ourInk.count(p);
        for (const auto& p : ourInk) differing += !ink.count(p);
        // Without this, a reference with no ink would agree with a bubble that draws no text.
        ASSERT_GT(ink.size(), 100u);
        EXPECT_LE(differing, bound) << "pictures in "
                                    << SaveDiffPNG(std::string("TextBubbleInk-") + c.name, ours, reference.pixels,
                                                   kScreenWidth, kScreenHeight);
        std::printf("%s: %d of %zu ink pixels differ from FreeType (bound %d)\n", c.name, differing, ink.size(), bound);
        root->DeleteChild(bubble);
        // Cleared so that TearDown does not look at a bubble already removed.
        bubble = nullptr;
    }
}

}  // namespace
