/*
 * Solid bands for frames and bevels, and cell-by-cell image blits for picture frames. The band
 * routines send their rectangles through KRCanvasFill, which drops a null canvas and empty
 * rectangles, so they hand it bands unchecked. The two image routines cut the destination into
 * three columns and three rows and draw each cell that has an area; one stretches the edge cells,
 * the other tiles them. They keep no state between calls, apart from the colour a fill leaves set
 * in the canvas.
 */
#include "controls/KRCanvasDraw.h"

#include "buffers2d/canvas/ITovShapeRenderer.h"

#include <algorithm>

namespace {

constexpr int32_t kBevelShade = 56;

// Moves the red, green and blue bytes by delta, each clamped on its own, and returns an opaque
// colour whatever the top byte was. With delta 56, 0xc0c0c0 gives 0xfff8f8f8 (192 + 56 = 248);
// with -56 it gives 0xff888888.
uint32_t Shade(uint32_t rgb, int32_t delta) {
    uint32_t out = 0xff000000u;
    for (int shift = 0; shift <= 16; shift += 8) {
        // The byte is made signed before delta is added; in unsigned arithmetic a dark channel
        // minus 56 would wrap to a huge value instead of clamping to 0.
        const int32_t channel = std::clamp(int32_t(rgb >> shift & 0xff) + delta, 0, 255);
        out |= uint32_t(channel) << shift;
    }
    return out;
}

}  // namespace

void KRCanvasFill(cITovShapeRenderer* canvas, const cKRRect& rect, uint32_t argb) {
    if (!canvas || rect.IsEmpty()) return;
    canvas->SetColor0(argb);
    canvas->FillRect(&rect);
}

void KRCanvasFrame(cITovShapeRenderer* canvas, const cKRRect& rect, uint32_t argb, int32_t thickness) {
    const int32_t t = thickness;
    KRCanvasFill(canvas, {rect.left, rect.top, rect.right, rect.top + t}, argb);
    KRCanvasFill(canvas, {rect.left, rect.bottom - t, rect.right, rect.bottom}, argb);
    // The side bands lie between the top and bottom ones, so the corners are not filled a second
    // time.
    KRCanvasFill(canvas, {rect.left, rect.top + t, rect.left + t, rect.bottom - t}, argb);
    KRCanvasFill(canvas, {rect.right - t, rect.top + t, rect.right, rect.bottom - t}, argb);
}

void KRCanvasBevel(cITovShapeRenderer* canvas, const cKRRect& rect, uint32_t light, uint32_t dark) {
    KRCanvasFill(canvas, {rect.left, rect.top, rect.right, rect.top + 1}, light);
    KRCanvasFill(canvas, {rect.left, rect.top, rect.left + 1, rect.bottom}, light);
    // The dark lines start one pixel in, which leaves the bottom-left and top-right corner pixels
    // light; the bottom-right one is dark.
    KRCanvasFill(canvas, {rect.left + 1, rect.bottom - 1, rect.right, rect.bottom}, dark);
    KRCanvasFill(canvas, {rect.right - 1, rect.top + 1, rect.right, rect.bottom}, dark);
}

void KRCanvasBevelBox(cITovShapeRenderer* canvas, const cKRRect& rect, uint32_t rgb, bool raised) {
    KRCanvasFill(canvas, rect, 0xff000000u | rgb);
    const uint32_t light = Shade(rgb, kBevelShade), dark = Shade(rgb, -kBevelShade);
    KRCanvasBevel(canvas, rect, raised ? light : dark, raised ? dark : light);
}

void KRCanvasNinePart(cITovShapeRenderer* canvas, cIKRUnknown* image, const cKRRect& cell, int32_t partWidth,
                      int32_t partHeight, const cKRRect& dest) {
    if (!canvas || !image) return;
    const int32_t cw = cell.right - cell.left, ch = cell.bottom - cell.top;
    // Column and row edges in the image part and in the destination.
    const int32_t sx[4] = {cell.left, cell.left + cw, cell.left + partWidth - cw, cell.left + partWidth};
    const int32_t sy[4] = {cell.top, cell.top + ch, cell.top + partHeight - ch, cell.top + partHeight};
    // The corners keep the source cell's size and the middle takes what is left: for dest 0 to 100
    // and a cell 8 wide the edges are 0, 8, 92, 100.
    const int32_t dx[4] = {dest.left, dest.left + cw, dest.right - cw, dest.right};
    const int32_t dy[4] = {dest.top, dest.top + ch, dest.bottom - ch, dest.bottom};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const cKRRect source{sx[column], sy[row], sx[column + 1], sy[row + 1]};
            const cKRRect target{dx[column], dy[row], dx[column + 1], dy[row + 1]};
            if (source.IsEmpty() || target.IsEmpty()) continue;  // a cell with nothing to draw
            canvas->StretchBlit(image, &source, &target);
        }
}

void KRCanvasNineGrid(cITovShapeRenderer* canvas, cIKRUnknown* image, int32_t cellWidth, int32_t cellHeight,
                      const cKRRect& dest, bool drawCentre) {
    if (!canvas || !image || cellWidth <= 0 || cellHeight <= 0) return;
    const int32_t cw = cellWidth, ch = cellHeight;
    // Column and row edges in the destination; the middle band shrinks to nothing when dest
    // is smaller than two cells.
    const int32_t dx[4] = {dest.left, dest.left + cw, std::max(dest.right - cw, dest.left + cw), dest.right};
    const int32_t dy[4] = {dest.top, dest.top + ch, std::max(dest.bottom - ch, dest.top + ch), dest.bottom};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            if (row == 1 && column == 1 && !drawCentre) continue;
            const cKRRect cell{column * cw, row * ch, (column + 1) * cw, (row + 1) * ch};
            // With cells 8 wide and dest 0 to 10, the columns become 0 to 8, an empty middle and 8
            // to 10. For a dest only 5 wide, the first column is cut to 0 to 5 and the others are
            // empty.
            const cKRRect target{dx[column], dy[row], std::min(dx[column + 1], dest.right),
                                 std::min(dy[row + 1], dest.bottom)};
            if (target.IsEmpty()) continue;
            if (row != 1 && column != 1) {
                // A corner, copied at its size (cut where dest is too small for it).
                const cKRRect source{cell.left, cell.top, cell.left + int32_t(target.Width()),
                                     cell.top + int32_t(target.Height())};
                canvas->StretchBlit(image, &source, &target);
            } else {
                // The whole cell is the tile here, whatever the target's size; cutting it as the
                // corners are cut would change the repeated pattern.
                canvas->TileBlit(image, &cell, &target, 0, 0);
            }
        }
}
