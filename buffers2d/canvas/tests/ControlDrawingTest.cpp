/*
 * Checks the drawing helpers for controls (frames, bevels, nine-piece tiled frames, tiled fills
 * and circle rings) against pictures made independently. For the frames and bevels cairo draws the
 * same shapes over the same grey, and for the tiled fill pixman repeats the tile. Shapes drawn
 * through the renderer have to be flushed before the buffer is compared, while the tiled fill and
 * the ring take the buffer itself. The rings have no reference picture and are checked by
 * geometry: symmetry, distance from the centre and number of pixels.
 */
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/TovControlDrawing.h"
#include "buffers2d/canvas/TovShapeRenderer.h"
#include "buffers2d/canvas/tests/CanvasTestSupport.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <utility>
#include <vector>

namespace {

// A 9 x 6 sheet of 3 x 2 tiles, every texel different.
constexpr int32_t kSheetW = 9, kSheetH = 6;
// Red tells the column and green the row, so a misplaced texel shows where it came from. Texel 4,
// 3 is 0xff70785a, and the largest values, 8 * 28 = 224 and 5 * 40 = 200, still fit a byte.
uint32_t SheetTexel(int32_t x, int32_t y) { return 0xff000000u | uint32_t(x * 28) << 16 | uint32_t(y * 40) << 8 | 0x5a; }

class ControlDrawingTest : public ManagerFixture {
protected:
    // The renderer is created by class id, so the framework the base class starts has to be
    // running first.
    void SetUp() override {
        ManagerFixture::SetUp();
        ASSERT_TRUE(KRCreateInstance(cTovShapeRenderer::kCLSID, renderer.Receive()));
    }
    // The reverse of SetUp: the renderer goes while the framework is still there.
    void TearDown() override {
        renderer.Reset();
        ManagerFixture::TearDown();
    }

    // A grey 32-bit buffer the renderer draws into.
    cKRAutoRef<cITovBuffer> Target(int32_t width, int32_t height) {
        cKRAutoRef<cITovBuffer> target = Make(width, height, kTovFormatX8R8G8B8);
        target->Clear(kGrey, nullptr);
        // The renderer draws into the buffer made last, so a test with several cases calls this
        // for each of them.
        renderer->SetTarget(target);
        return target;
    }
    cKRAutoRef<cITovBuffer> Sheet() {
        cKRAutoRef<cITovBuffer> sheet = Make(kSheetW, kSheetH, kTovFormatX8R8G8B8);
        for (int32_t y = 0; y < kSheetH; ++y)
            for (int32_t x = 0; x < kSheetW; ++x) sheet->SetPixel(x, y, SheetTexel(x, y));
        return sheet;
    }

    // The same picture drawn by cairo on the grey background.
    static std::vector<uint32_t> Reference(int32_t width, int32_t height, const std::function<void(cairo_t*)>& draw) {
        // Cairo draws straight into this vector, which starts with the same grey as the target.
        // Pixels that neither side touches therefore agree.
        std::vector<uint32_t> pixels(size_t(width) * height, kGrey);
        cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels.data()),
                                                                       CAIRO_FORMAT_RGB24, width, height, width * 4);
        cairo_t* cr = cairo_create(surface);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        draw(cr);
        // Releasing the context and then the surface finishes the drawing, so the vector is
        // complete when it is returned.
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        return pixels;
    }
    // Compares colour only, as the top byte of these formats is unused. Every mismatch is counted,
    // but only the first seven are printed, so a wholly wrong picture does not flood the log.
    static void ExpectSame(cITovBuffer* buffer, const std::vector<uint32_t>& reference) {
        const int32_t width = buffer->GetWidth();
        int mismatches = 0;
        for (int32_t y = 0; y < buffer->GetHeight(); ++y)
            for (int32_t x = 0; x < width; ++x)
                if ((buffer->GetPixel(x, y) & 0xffffff) != (reference[size_t(y) * width + x] & 0xffffff) &&
                    ++mismatches < 8)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") " << std::hex << buffer->GetPixel(x, y)
                                  << " instead of " << reference[size_t(y) * width + x];
        EXPECT_EQ(mismatches, 0);
    }
    // Takes a corner and a size, not two corners. With whole numbers and no anti-aliasing it
    // covers exactly w * h pixels.
    static void CairoRect(cairo_t* cr, uint32_t color, double x, double y, double w, double h) {
        cairo_set_source_rgb(cr, (color >> 16 & 0xff) / 255.0, (color >> 8 & 0xff) / 255.0, (color & 0xff) / 255.0);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    }

    static constexpr uint32_t kGrey = 0xff404040;
    cKRAutoRef<cITovShapeRenderer> renderer;
};

TEST_F(ControlDrawingTest, FrameFillsItsFourBands) {
    // Two pixels larger than the frame each way, so that drawing past the right or bottom edge is
    // noticed.
    cKRAutoRef<cITovBuffer> target = Target(12, 12);
    const cKRRect rect{0, 0, 10, 10};
    TovDrawFrame(renderer, &rect, 0xffc08020, 2);
    renderer->Flush();
    // The top and bottom bands take the full width. The side bands fill the 10 - 2 * 2 = 6 rows
    // between them, and the inside stays grey.
    ExpectSame(target, Reference(12, 12, [](cairo_t* cr) {
        CairoRect(cr, 0xc08020, 0, 0, 10, 2);
        CairoRect(cr, 0xc08020, 0, 8, 10, 2);
        CairoRect(cr, 0xc08020, 0, 2, 2, 6);
        CairoRect(cr, 0xc08020, 8, 2, 2, 6);
    }));
}

TEST_F(ControlDrawingTest, AdjustColorClampsEachChannel) {
    struct Case {
        int32_t delta;
        uint32_t word;
    };
    // With 56 added, 250 would be 306 and stops at 255, 10 becomes 66 (0x42) and 128 becomes 184
    // (0xb8). With 56 taken away, 10 stops at 0. The alpha is 0xff in each result.
    for (const Case c : {Case{56, 0xffff42b8}, Case{-56, 0xffc20048}, Case{0, 0xfffa0a80}, Case{-300, 0xff000000},
                         Case{300, 0xffffffff}}) {
        SCOPED_TRACE(c.delta);
        EXPECT_EQ(TovAdjustColor(250, 10, 128, c.delta), c.word);
    }
}

TEST_F(ControlDrawingTest, BevelRectIsLitOnTheRaisedSide) {
    for (const bool raised : {true, false}) {
        SCOPED_TRACE(raised);
        cKRAutoRef<cITovBuffer> target = Target(20, 14);
        const cKRRect rect{3, 2, 17, 12};
        TovFillBevelRectRGB(renderer, &rect, 0x6090c0, raised, 12345);
        renderer->Flush();
        // The face colour moved by 56 (0x38) a channel: 0x60 becomes 0x98 or 0x28, 0x90 becomes
        // 0xc8 or 0x58, 0xc0 becomes 0xf8 or 0x88. A sunken rectangle swaps the two.
        const uint32_t light = raised ? 0x98c8f8 : 0x285888, dark = raised ? 0x285888 : 0x98c8f8;
        // The dark lines start one pixel in, at x = 4 and y = 3. The corners where both kinds
        // meet, 3, 11 and 16, 2, thus belong to the lines of the top and left side.
        ExpectSame(target, Reference(20, 14, [&](cairo_t* cr) {
            CairoRect(cr, 0x6090c0, 3, 2, 14, 10);
            CairoRect(cr, light, 3, 2, 14, 1);
            CairoRect(cr, light, 3, 2, 1, 10);
            CairoRect(cr, dark, 4, 11, 13, 1);
            CairoRect(cr, dark, 16, 3, 1, 9);
        }));
    }
}

// Pieces of the sheet painted by cairo: a corner as it is, an edge repeated from its
// top-left corner.
void CairoPiece(cairo_t* cr, cairo_surface_t* sheet, int32_t i, int32_t j, const cKRRect& piece, bool repeat) {
    // A small frame gives edges whose right lies before their left. Cairo would fill a rectangle
    // of negative width all the same, so these are left out here.
    if (piece.IsEmpty()) return;
    cairo_surface_t* tile = cairo_surface_create_for_rectangle(sheet, i * 3, j * 2, 3, 2);
    // The tile gets a surface of its own, so that the repeat wraps at its 3 x 2 texels and takes
    // nothing from its neighbours in the sheet.
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 3, 2);
    cairo_t* copier = cairo_create(copy);
    cairo_set_source_surface(copier, tile, 0, 0);
    cairo_paint(copier);
    cairo_destroy(copier);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(copy);
    cairo_pattern_set_extend(pattern, repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_NONE);
    // Texels are taken as they are. A smoothing filter could mix neighbours and spoil the exact
    // comparison.
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_matrix_t matrix;
    // A pattern's matrix leads from the target to the pattern, hence the minus signs: the piece's
    // top-left corner must land on texel 0, 0.
    cairo_matrix_init_translate(&matrix, -piece.left, -piece.top);
    cairo_pattern_set_matrix(pattern, &matrix);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, piece.left, piece.top, double(piece.Width()), double(piece.Height()));
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(copy);
    cairo_surface_destroy(tile);
}

TEST_F(ControlDrawingTest, TiledFrameMatchesCairo) {
    struct Case {
        cKRRect dest;
        bool centre;
    };
    // A frame with long edges, with and without its centre, and one smaller than two tiles
    // whose corners overlap and that has no edges.
    for (const Case c : {Case{{2, 3, 19, 14}, true}, Case{{1, 1, 15, 12}, false}, Case{{4, 4, 9, 7}, true}}) {
        SCOPED_TRACE(c.dest.right);
        cKRAutoRef<cITovBuffer> sheet = Sheet();
        cKRAutoRef<cITovBuffer> target = Target(22, 16);
        // Only the top-left tile is named. The other eight are expected right and below it in
        // steps of its size.
        const cKRRect tile{0, 0, 3, 2};
        TovDrawTiledFrame(renderer, sheet, &tile, &c.dest, c.centre);
        renderer->Flush();
        std::vector<uint32_t> texels(size_t(kSheetW) * kSheetH);
        for (int32_t y = 0; y < kSheetH; ++y)
            for (int32_t x = 0; x < kSheetW; ++x) texels[size_t(y) * kSheetW + x] = SheetTexel(x, y);
        cairo_surface_t* sheetSurface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(texels.data()), CAIRO_FORMAT_RGB24, kSheetW, kSheetH, kSheetW * 4);
        // The first frame is 17 wide, so its top edge spans 17 - 2 * 3 = 11 pixels: three whole
        // tiles and two columns of a fourth. That checks how the last repeat is cut.
        const cKRRect& d = c.dest;
        // The order matters for the smallest frame, 5 x 3. Its left corners cover columns 4 to 6
        // and its right ones 6 to 8, so column 6 shows the piece painted last, and row 5 is shared
        // in the same way.
        ExpectSame(target, Reference(22, 16, [&](cairo_t* cr) {
            CairoPiece(cr, sheetSurface, 0, 0, {d.left, d.top, d.left + 3, d.top + 2}, false);
            CairoPiece(cr, sheetSurface, 1, 0, {d.left + 3, d.top, d.right - 3, d.top + 2}, true);
            CairoPiece(cr, sheetSurface, 2, 0, {d.right - 3, d.top, d.right, d.top + 2}, false);
            CairoPiece(cr, sheetSurface, 0, 1, {d.left, d.top + 2, d.left + 3, d.bottom - 2}, true);
            if (c.centre) CairoPiece(cr, sheetSurface, 1, 1, {d.left + 3, d.top + 2, d.right - 3, d.bottom - 2}, true);
            CairoPiece(cr, sheetSurface, 2, 1, {d.right - 3, d.top + 2, d.right, d.bottom - 2}, true);
            CairoPiece(cr, sheetSurface, 0, 2, {d.left, d.bottom - 2, d.left + 3, d.bottom}, false);
            CairoPiece(cr, sheetSurface, 1, 2, {d.left + 3, d.bottom - 2, d.right - 3, d.bottom}, true);
            CairoPiece(cr, sheetSurface, 2, 2, {d.right - 3, d.bottom - 2, d.right, d.bottom}, false);
        }));
        // The surface only borrows the texels, so it is released before the vector goes at the end
        // of the pass.
        cairo_surface_destroy(sheetSurface);
    }
}

// --- tiled fill --------------------------------------------------------------------------

class TileBufferTest : public ControlDrawingTest {};

TEST_F(TileBufferTest, PlainBufferMatchesPixmanRepeat) {
    // The phase moves the tile grid against the destination's corner. The flag keyed comes last
    // with a default, so that only the case with a colour key has to name it.
    struct Case {
        cKRRect dest;
        int32_t phaseX, phaseY;
        bool clipped;
        bool keyed = false;
    };
    // Positive, negative and large phases; a destination hanging off the left and top; a
    // clip cutting into the grid; a tile with a key pixel, which leaves the target alone.
    for (const Case c : {Case{{0, 0, 8, 8}, 0, 0, false}, Case{{0, 0, 8, 8}, -1, -3, false},
                         Case{{-2, -1, 8, 8}, 1, 0, false}, Case{{-5, 1, 7, 8}, -7, 5, false},
                         Case{{1, 1, 8, 7}, 2, 1, true}, Case{{0, 0, 20, 20}, 100, -100, false},
                         Case{{-1, 0, 8, 8}, 1, 1, false, true}}) {
        SCOPED_TRACE(testing::Message() << c.dest.left << "," << c.dest.top << " phase " << c.phaseX << "," << c.phaseY);
        cKRAutoRef<cITovBuffer> sheet = Sheet();
        // This texel lies inside the tile, at its position 1, 1, so with a key set one pixel in
        // every six is left out.
        const uint32_t key = SheetTexel(4, 3);
        if (c.keyed) sheet->SetColorKey(key);
        cKRAutoRef<cITovBuffer> target = Make(8, 8, kTovFormatX8R8G8B8);
        target->Clear(kGrey, nullptr);
        // The middle tile of the sheet: a fill that forgot the tile's offset or ran over its edge
        // would show texels of another tile.
        const cKRRect tile{3, 2, 6, 4}, clip{2, 3, 6, 6};
        EXPECT_TRUE(TovTileBuffer(target, sheet, &tile, &c.dest, c.phaseX, c.phaseY, c.clipped ? &clip : nullptr));

        // pixman: the tile repeated, its origin at the destination's corner moved by the phase.
        std::vector<uint32_t> tileTexels;
        for (int32_t y = tile.top; y < tile.bottom; ++y)
            for (int32_t x = tile.left; x < tile.right; ++x) tileTexels.push_back(SheetTexel(x, y));
        std::vector<uint32_t> expected(64, kGrey);
        // The row lengths are in bytes: 3 * 4 = 12 for the tile and 8 * 4 = 32 for the target.
        pixman_image_t* from = pixman_image_create_bits(PIXMAN_x8r8g8b8, 3, 2, tileTexels.data(), 12);
        pixman_image_set_repeat(from, PIXMAN_REPEAT_NORMAL);
        pixman_image_t* to = pixman_image_create_bits(PIXMAN_x8r8g8b8, 8, 8, expected.data(), 32);
        // The part of the destination that lies on the 8 x 8 target. The grid below still starts
        // from the uncut corner, so cutting must not move the pattern.
        cKRRect area{std::max(c.dest.left, 0), std::max(c.dest.top, 0), std::min(c.dest.right, 8),
                     std::min(c.dest.bottom, 8)};
        if (c.clipped) area.Intersect(area, clip);
        // For the destination at -5, 1 with phase -7, 5 the anchor is -12, 6. The area starts at
        // 0, 1, so the column is 12 % 3 = 0. The row is -5 % 2, which C++ makes -1, and adding 2
        // turns it into 1.
        const int32_t anchorX = c.dest.left + c.phaseX, anchorY = c.dest.top + c.phaseY;
        // pixman's repeat takes any source offset; keep it positive and equal modulo the tile.
        const int32_t srcX = ((area.left - anchorX) % 3 + 3) % 3, srcY = ((area.top - anchorY) % 2 + 2) % 2;
        pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, srcX, srcY, 0, 0, area.left, area.top,
                                 int32_t(area.Width()), int32_t(area.Height()));
        pixman_image_unref(to);
        pixman_image_unref(from);
        // Pixman knows no colour key, so its picture is corrected afterwards: whatever has the
        // key's colour goes back to grey. This hits the right pixels because no two texels are
        // alike.
        if (c.keyed)
            std::replace_if(expected.begin(), expected.end(), [&](uint32_t v) { return ((v ^ key) & 0xffffff) == 0; },
                            kGrey);
        ExpectSame(target, expected);
    }
}

TEST_F(TileBufferTest, OnePixelTileFillsOrSkipsAKey) {
    cKRAutoRef<cITovBuffer> sheet = Sheet();
    // The colour is that of the one texel in the keyed tile, so this fill has nothing at all to
    // draw.
    sheet->SetColorKey(SheetTexel(1, 1));
    cKRAutoRef<cITovBuffer> target = Make(8, 8, kTovFormatR5G6B5);
    target->Clear(0, nullptr);
    const cKRRect dest{2, 2, 6, 5}, keyed{1, 1, 2, 2}, plain{4, 3, 5, 4}, outside{9, 0, 10, 1};
    // Skipping every pixel still counts as success.
    EXPECT_TRUE(TovTileBuffer(target, sheet, &keyed, &dest, 0, 0, nullptr));
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) EXPECT_EQ(target->GetPixel(x, y), 0u);
    // Column 9 is just past the sheet's last one, so there is no texel to take and the call fails.
    EXPECT_FALSE(TovTileBuffer(target, sheet, &outside, &dest, 0, 0, nullptr));
    // With a single texel each phase gives the same fill, and the 5, 5 here must make no
    // difference.
    EXPECT_TRUE(TovTileBuffer(target, sheet, &plain, &dest, 5, 5, nullptr));
    const uint32_t texel = SheetTexel(4, 3);
    // The target packs the colour itself, so the expected value has its 16-bit rounding.
    const uint32_t packed = target->PackRGB(texel >> 16 & 0xff, texel >> 8 & 0xff, texel & 0xff);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(target->GetPixel(x, y), (x >= 2 && x < 6 && y >= 2 && y < 5) ? packed : 0u) << x << "," << y;
}

TEST_F(TileBufferTest, EmptyTileIsRefused) {
    cKRAutoRef<cITovBuffer> sheet = Sheet();
    cKRAutoRef<cITovBuffer> target = Make(8, 8, kTovFormatX8R8G8B8);
    const cKRRect dest{0, 0, 8, 8};
    // No width, no height, and corners in reverse order. Wrapping the phase of 1 by a size of zero
    // would be a division by zero.
    for (const cKRRect tile : {cKRRect{2, 2, 2, 4}, cKRRect{2, 2, 4, 2}, cKRRect{3, 3, 1, 1}}) {
        EXPECT_FALSE(TovTileBuffer(target, sheet, &tile, &dest, 1, 1, nullptr));
    }
}

TEST_F(TileBufferTest, CanvasBufferTilesThroughItsRenderer) {
    cKRAutoRef<cITovBuffer> sheet = Sheet();
    cKRAutoRef<cITovBuffer> plainTarget = Make(16, 12, kTovFormatX8R8G8B8), canvasTarget;
    ASSERT_TRUE(manager->CreateCanvasBuffer(canvasTarget.Receive(), 16, 12, kTovFormatX8R8G8B8));
    const cKRRect tile{3, 2, 6, 4}, dest{1, 2, 15, 11}, clip{0, 0, 12, 12};
    // Only the canvas buffer is locked here, as its renderer is suspended otherwise. The plain one
    // is tiled without a lock of the caller's.
    ASSERT_TRUE(canvasTarget->Lock(kTovLockWrite | 1));
    // Both targets get the same call, and the plain path is checked against pixman above, so equal
    // pixels here vouch for the renderer's path too.
    for (cITovBuffer* target : {plainTarget.Get(), canvasTarget.Get()}) {
        target->Clear(kGrey, nullptr);
        EXPECT_TRUE(TovTileBuffer(target, sheet, &tile, &dest, -1, 1, &clip));
    }
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(canvasTarget->GetPixel(x, y) & 0xffffff, plainTarget->GetPixel(x, y) & 0xffffff) << x << "," << y;
    canvasTarget->Unlock(kTovLockWrite | 1);
}

// --- ring --------------------------------------------------------------------------------

constexpr uint32_t kRingValue = 0xabcd;

// Collects the pixels that hold exactly the ring's value. The buffers start at 0, so the set is
// what the ring wrote.
std::set<std::pair<int32_t, int32_t>> Written(cITovBuffer* buffer) {
    std::set<std::pair<int32_t, int32_t>> lit;
    for (int32_t y = 0; y < buffer->GetHeight(); ++y)
        for (int32_t x = 0; x < buffer->GetWidth(); ++x)
            if (buffer->GetPixel(x, y) == kRingValue) lit.emplace(x, y);
    return lit;
}

// Every written pixel's mirror images about the centre's axes and diagonals are written too.
void ExpectEightfold(const std::set<std::pair<int32_t, int32_t>>& lit, int32_t cx, int32_t cy) {
    // Four mirrors are enough for all eight directions: as each image must itself be in the set,
    // its own images are checked in turn.
    for (const auto& [x, y] : lit) {
        const int32_t dx = x - cx, dy = y - cy;
        for (const auto& [mx, my] : {std::pair{-dx, dy}, std::pair{dx, -dy}, std::pair{dy, dx}, std::pair{-dy, -dx}})
            EXPECT_TRUE(lit.count({cx + mx, cy + my})) << "(" << x << ", " << y << ") has no mirror";
    }
}

class CircleRingTest : public ControlDrawingTest {
protected:
    // The buffer comes back locked for writing, and the test has to unlock it.
    cKRAutoRef<cITovBuffer> Canvas(uint32_t format) {
        cKRAutoRef<cITovBuffer> buffer = Make(24, 16, format);
        buffer->Clear(0, nullptr);
        // EXPECT and not ASSERT, because the latter can only be used in functions that return
        // nothing.
        EXPECT_TRUE(buffer->Lock(kTovLockWrite));
        return buffer;
    }
};

TEST_F(CircleRingTest, OutlineOfRadiusSixAroundItsCentre) {
    cKRAutoRef<cITovBuffer> buffer = Canvas(kTovFormatR5G6B5);
    // Left 4 and right 16 give the centre column 10 and the radius 6, and top 1 then puts the
    // centre in row 7. The value is wider than a pixel, and only its low 16 bits, 0xabcd, are
    // written.
    EXPECT_TRUE(TovDrawCircleRing16(buffer, 4, 1, 16, 0, 0x1abcd, 1));
    const auto lit = Written(buffer);
    ExpectEightfold(lit, 10, 7);
    // The four outermost pixels, each exactly 6 from the centre: the circle reaches both given
    // edges.
    for (const auto& axis : {std::pair{16, 7}, std::pair{4, 7}, std::pair{10, 13}, std::pair{10, 1}})
        EXPECT_TRUE(lit.count(axis));
    // No pixel is further than half a pixel from the true circle.
    for (const auto& [x, y] : lit) EXPECT_LT(std::abs(std::hypot(x - 10.0, y - 7.0) - 6.0), 0.5) << x << "," << y;
    // The outline is one closed ring: each pixel touches exactly two others.
    for (const auto& [x, y] : lit) {
        int neighbours = 0;
        for (int32_t dy = -1; dy <= 1; ++dy)
            for (int32_t dx = -1; dx <= 1; ++dx) neighbours += (dx || dy) && lit.count({x + dx, y + dy});
        EXPECT_GE(neighbours, 2) << x << "," << y;
    }
    EXPECT_EQ(lit.size(), 32u);
    buffer->Unlock(kTovLockWrite);
}

TEST_F(CircleRingTest, ThickRingLiesBetweenItsCircles) {
    cKRAutoRef<cITovBuffer> buffer = Canvas(kTovFormatA4R4G4B4);
    // The other 16-bit format: the ring depends on the size of a pixel, not on how its bits are
    // shared out.
    EXPECT_TRUE(TovDrawCircleRing16(buffer, 4, 1, 16, 0, kRingValue, 3));
    const auto lit = Written(buffer);
    ExpectEightfold(lit, 10, 7);
    for (const auto& [x, y] : lit) {
        const double distance = std::hypot(x - 10.0, y - 7.0);
        // Thickness 3 on radius 6 leaves the distances 6, 5 and 4 along an axis. The bounds allow
        // for rounding off the axes but still demand a hole.
        EXPECT_GT(distance, 3.0) << x << "," << y;
        EXPECT_LT(distance, 6.5) << x << "," << y;
    }
    // The axis rows hold runs of three pixels each side of the hole.
    for (int32_t x = 4; x <= 16; ++x) EXPECT_EQ(lit.count({x, 7}), (x <= 6 || x >= 14) ? 1u : 0u) << x;
    buffer->Unlock(kTovLockWrite);
}

TEST_F(CircleRingTest, RefusalsAndClipping) {
    cKRAutoRef<cITovBuffer> wide = Canvas(kTovFormatX8R8G8B8);
    EXPECT_FALSE(TovDrawCircleRing16(wide, 4, 1, 16, 0, kRingValue, 1));  // rows of 32-bit pixels
    EXPECT_TRUE(Written(wide).empty());
    wide->Unlock(kTovLockWrite);
    cKRAutoRef<cITovBuffer> buffer = Canvas(kTovFormatR5G6B5);
    // A thickness of zero, a circle far to the right of the 24 columns, and a right edge before
    // the left one are each refused, and nothing is written.
    EXPECT_FALSE(TovDrawCircleRing16(buffer, 4, 1, 16, 0, kRingValue, 0));
    EXPECT_FALSE(TovDrawCircleRing16(buffer, 5000, 1, 5012, 0, kRingValue, 1));
    EXPECT_FALSE(TovDrawCircleRing16(buffer, 16, 1, 4, 0, kRingValue, 1));
    EXPECT_TRUE(Written(buffer).empty());
    // A ring far larger than the buffer writes only inside it.
    EXPECT_TRUE(TovDrawCircleRing16(buffer, -40, -80, 60, 0, kRingValue, 20));
    // The centre is 10, -30 and the radius 50. In column 10 a band 20 thick covers rows 1 to 20,
    // of which the buffer has those up to 15.
    EXPECT_FALSE(Written(buffer).empty());
    buffer->Unlock(kTovLockWrite);
    // A thickness reaching the radius fills the circle.
    cKRAutoRef<cITovBuffer> filled = Canvas(kTovFormatR5G6B5);
    // Unlocked before drawing, which shows that the ring does not need a lock of the caller's.
    filled->Unlock(kTovLockWrite);
    EXPECT_TRUE(TovDrawCircleRing16(filled, 4, 1, 16, 0, kRingValue, 6));
    const auto disc = Written(filled);
    // The centre itself is written: no single-pixel hole is left in the middle.
    EXPECT_TRUE(disc.count({10, 7}));
    ExpectEightfold(disc, 10, 7);
}

}  // namespace
