/*
 * Draws solid and bevelled frames, nine-piece frames cut from a sheet of tiles, tiled fills and
 * 16-bit rings. The frame and bevel functions issue fills on a renderer the caller supplies. A
 * tiled fill picks its path from the tile and target: one pixel becomes a plain fill, a canvas
 * target gets a single TileBlit, and another buffer gets repeated blits, through a prepared strip
 * where that saves work. The ring writes straight into pixel memory, so its buffer must already be
 * locked. Rectangles leave out their right and bottom edges.
 */
#include "buffers2d/canvas/TovControlDrawing.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRDrawRoutines.h"
#include "buffers2d/TovBuffer.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "framework/com/KRAutoRef.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Added to each channel for the lighter edges and subtracted for the darker ones; TovAdjustColor
// clamps the result.
constexpr int32_t kBevelShade = 56;
// Rings further out than this are refused: their rows would be stepped for nothing.
constexpr int64_t kRingCoordinateLimit = 4096;

// Channels are not masked, so a value above 255 would spill into its neighbour. Callers pass bytes
// or clamped values.
constexpr uint32_t OpaqueWord(uint32_t red, uint32_t green, uint32_t blue) {
    return 0xff000000u | red << 16 | green << 8 | blue;
}

// --- tiled frame -----------------------------------------------------------------------

struct FrameSheet {
    // Both pointers are borrowed without a reference, so a sheet must not outlive the drawing call
    // that made it.
    cITovShapeRenderer* renderer;
    cIKRUnknown* source;
    cKRRect tile;  // tile (0, 0)

    // With tile (10, 10, 18, 18), Tile(2, 1) is (26, 18, 34, 26): column i and row j count in
    // whole tiles from the first.
    cKRRect Tile(int32_t i, int32_t j) const {
        const int32_t w = int32_t(tile.Width()), h = int32_t(tile.Height());
        return {tile.left + i * w, tile.top + j * h, tile.left + (i + 1) * w, tile.top + (j + 1) * h};
    }
    // A corner: the tile's pixels placed on the piece unscaled.
    void Corner(const cKRRect& piece, int32_t i, int32_t j) const {
        const cKRRect from = Tile(i, j);
        // The offset places the whole sheet so that the wanted tile falls on the piece: source x
        // 26 shown at target x 100 needs 74. The piece must have the tile's size, or neighbouring
        // tiles would show.
        renderer->SetTexture(source, float(piece.left - from.left), float(piece.top - from.top), 1.0f, 1.0f);
        renderer->FillRect(&piece);
    }
    // An edge or the centre: the tile repeated from the piece's top-left.
    void Repeated(const cKRRect& piece, int32_t i, int32_t j) const {
        // Happens when the destination is no more than two tiles wide or high, leaving nothing
        // between the corners.
        if (piece.IsEmpty()) return;
        const cKRRect from = Tile(i, j);
        renderer->SetTexture(source, float(piece.left), float(piece.top), 1.0f, 1.0f);
        renderer->SetTextureTile(&from);
        renderer->FillRect(&piece);
        // Without this the next corner would still be drawn with the repeating tile.
        renderer->ClearTextureTile();
    }
};

uint32_t KeyColorOf(cIKRUnknown* source) {
    cKRAutoRef<cITovBufferColorKey> keys;
    uint8_t r = 0, g = 0, b = 0, fourth = 0;
    if (KRQueryInterface(source, keys.Receive()) && keys->GetKeyColor(&r, &g, &b, &fourth))
        return uint32_t(fourth) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    // White leaves the texture's colours as they are.
    return 0xffffffffu;
}

// --- tiled fill ------------------------------------------------------------------------

// floor(a / b) for b > 0.
int64_t FloorDiv(int64_t a, int64_t b) {
    // Division in C++ rounds towards zero, so a negative inexact quotient needs one less: -7 / 4
    // gives -1 and becomes -2, while -8 / 4 stays -2.
    const int64_t q = a / b;
    return (a % b != 0 && a < 0) ? q - 1 : q;
}

bool TileOnePixel(cITovBuffer* target, cITovBuffer* source, const cKRRect& tile, const cKRRect& dest,
                  const cKRRect* clip) {
    // The pixel is read directly below, so a tile outside the source must be refused first.
    if (tile.left < 0 || tile.top < 0 || tile.left >= source->GetWidth() || tile.top >= source->GetHeight())
        return false;
    // A keyed pixel is transparent: nothing is drawn, and that counts as success.
    if (source->IsColorKeyPixel(tile.left, tile.top)) return true;
    uint8_t r = 0, g = 0, b = 0;
    // The colour travels as 8-bit channels because source and target may have different formats.
    // The phase is not needed, as a one-pixel tile looks the same at any offset.
    source->UnpackRGB(source->GetPixel(tile.left, tile.top), &r, &g, &b);
    return target->FillRect(target->PackRGB(r, g, b), &dest, clip);
}

bool TileOnCanvas(cITovBufferCanvas* canvas, cIKRUnknown* source, const cKRRect& tile, const cKRRect& dest,
                  int32_t phaseX, int32_t phaseY, const cKRRect* clip) {
    // GetRenderer also gives the renderer its target if it had none yet.
    cITovShapeRenderer* renderer = canvas->GetRenderer();
    if (!renderer) return false;
    canvas->SetColorFromKey(source);
    // The saved view keeps the caller's clip from being changed beyond this one blit.
    renderer->SaveView();
    if (clip) renderer->SetClip(clip);
    renderer->TileBlit(source, &tile, &dest, phaseX, phaseY);
    renderer->RestoreView();
    renderer->Flush();
    return true;
}

// Largest strip of repeated tiles made to speed up a tiled fill.
constexpr uint64_t kMaxStripBytes = uint64_t(4) << 20;

// The part of the destination the tiles cover and where the grid's first tile lies.
struct TileGrid {
    cKRRect area;
    // The first tile may start before the area, but by less than one tile: firstX <= area.left <
    // firstX + w, and likewise for y. 64 bits keep the stepping past the far edge from
    // overflowing.
    int64_t firstX, firstY, w, h;
};

// Lays the tiles one by one with the target's blit.
void TileOneByOne(cITovBuffer* target, cITovBuffer* source, const cKRRect& tile, const TileGrid& g) {
    for (int64_t y = g.firstY; y < g.area.bottom; y += g.h) {
        // Tiles on the border are cut to the area, so only their visible part is copied.
        const int64_t top = std::max<int64_t>(y, g.area.top), bottom = std::min<int64_t>(y + g.h, g.area.bottom);
        for (int64_t x = g.firstX; x < g.area.right; x += g.w) {
            const int64_t left = std::max<int64_t>(x, g.area.left), right = std::min<int64_t>(x + g.w, g.area.right);
            // The source is cut by the same amount as the destination, which keeps the pattern in
            // place. A tile of width 8 starting at x = -3 in an area from 0 reads from its column
            // 3 and covers 5 pixels.
            const cKRRect from{int32_t(tile.left + (left - x)), int32_t(tile.top + (top - y)),
                               int32_t(tile.left + (right - x)), int32_t(tile.top + (bottom - y))};
            const cKRRect to{int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
            // No clip is passed because the area has already been cut to it.
            target->Blit(source, &from, &to, nullptr);
        }
    }
}

// The same pixels with one blit per row of tiles: the tile's raw pixels are repeated
// across a strip of the source's format and key, so the blit converts and skips keyed
// pixels exactly as it does from the source. False when no strip can be made.
bool TileByStrips(cITovBuffer* target, cITovBuffer* source, const cKRRect& tile, const TileGrid& g) {
    cTovBufferFormat format;
    source->GetFormat(&format);
    const uint32_t bytes = source->GetBytesPerPixel();
    // Measured from the first tile's start, not from the area's left edge, so the strip begins
    // with a whole tile: firstX = -3 and a right edge of 100 give 103.
    const int64_t stripWidth = g.area.right - g.firstX;
    // The raw copy below does no clipping, so the tile must lie wholly inside the source. A strip
    // 1000 wide and 32 high at 4 bytes takes 128000 bytes, well under the limit.
    if (bytes == 0 || tile.left < 0 || tile.top < 0 || tile.right > source->GetWidth() ||
        tile.bottom > source->GetHeight() || uint64_t(stripWidth) * uint64_t(g.h) * bytes > kMaxStripBytes)
        return false;
    cKRAutoRef<cITovBuffer> strip;
    // The strip takes the source's exact format, since pixels are copied as bytes and the raw key
    // must keep its meaning.
    if (!KRQueryInterface(cTovBuffer::Create(), strip.Receive()) ||
        !strip->Init(int32_t(stripWidth), int32_t(g.h), format.format, format.bitsPerPixel))
        return false;
    // From here on every path must reach the matching Unlock, so the test for missing data waits
    // until after it.
    if (!source->Lock(kTovLockBlitSource)) return false;
    const uint8_t* data = source->GetData();
    if (data && strip->Lock(kTovLockWrite)) {
        for (int64_t row = 0; row < g.h; ++row) {
            // The pitch is in bytes and may be wider than the row, so rows are found through it
            // and not through the width.
            const uint8_t* from = data + (tile.top + row) * int64_t(source->GetPitch()) + int64_t(tile.left) * bytes;
            uint8_t* to = strip->GetData() + row * int64_t(strip->GetPitch());
            // The last copy is cut at the strip's end: with width 103 and tiles of 8, the one at x
            // = 96 copies 7 pixels.
            for (int64_t x = 0; x < stripWidth; x += g.w)
                std::memcpy(to + x * bytes, from, size_t(std::min(g.w, stripWidth - x)) * bytes);
        }
        strip->Unlock(kTovLockWrite);
    }
    source->Unlock(kTovLockBlitSource);
    // Pixels that cannot be read directly send the caller to TileOneByOne, which needs only the
    // blit.
    if (!data) return false;
    uint32_t key = 0;
    // The key is set after the strip is filled and before the first blit, which must skip keyed
    // pixels.
    if (source->GetColorKey(&key)) strip->SetColorKey(key);
    for (int64_t y = g.firstY; y < g.area.bottom; y += g.h) {
        const int64_t top = std::max<int64_t>(y, g.area.top), bottom = std::min<int64_t>(y + g.h, g.area.bottom);
        // Starts as far into the strip as the first tile is cut: with firstX = -3 and an area from
        // 0 to 100 it reads columns 3 to 103, the same 100 pixels across. Top and bottom rows are
        // cut in the same way.
        const cKRRect from{int32_t(g.area.left - g.firstX), int32_t(top - y), int32_t(stripWidth), int32_t(bottom - y)};
        const cKRRect to{g.area.left, int32_t(top), g.area.right, int32_t(bottom)};
        target->Blit(strip, &from, &to, nullptr);
    }
    return true;
}

// Tiles laid row by row with the buffer's own blit. The grid stays anchored where the
// caller placed it, whatever part of the destination is cut away.
bool TileOnBuffer(cITovBuffer* target, cITovBuffer* source, const cKRRect& tile, const cKRRect& dest,
                  int32_t phaseX, int32_t phaseY, const cKRRect* clip) {
    // Both are above zero, because TovTileBuffer refuses empty tiles before coming here.
    const int64_t w = tile.Width(), h = tile.Height();
    // Only the phase's remainder matters, since the pattern repeats every tile. The anchor is
    // taken from the uncut destination, so clipping does not shift the pattern.
    const int64_t anchorX = int64_t(dest.left) + phaseX % w, anchorY = int64_t(dest.top) + phaseY % h;
    cKRRect area{std::max(dest.left, 0), std::max(dest.top, 0), std::min(dest.right, target->GetWidth()),
                 std::min(dest.bottom, target->GetHeight())};
    if (clip) area = {std::max(area.left, clip->left), std::max(area.top, clip->top),
                      std::min(area.right, clip->right), std::min(area.bottom, clip->bottom)};
    // Nothing visible is not a failure.
    if (area.IsEmpty()) return true;
    // Steps from the anchor by whole tiles to the one holding the area's corner. With tiles of 8,
    // anchor 20 and area 50 give 44; anchor 5 and area 0 give -3, which needs the rounding down of
    // FloorDiv.
    const TileGrid grid{area, anchorX + FloorDiv(area.left - anchorX, w) * w, anchorY + FloorDiv(area.top - anchorY, h) * h,
                        w, h};
    // With a single column the strip would save no blits, so it is not worth building.
    const bool severalAcross = grid.firstX + w < area.right;
    if (!severalAcross || !TileByStrips(target, source, tile, grid)) TileOneByOne(target, source, tile, grid);
    return true;
}

// --- ring ------------------------------------------------------------------------------

// Pixel writes into locked 16-bit rows, each checked against the buffer's size.
struct Rows16 {
    // Borrowed from the buffer and valid only while its lock lasts. The pitch is in bytes, the
    // width in pixels.
    uint8_t* data;
    int64_t pitch;
    int32_t width;
    int32_t height;
    uint16_t value;

    void Put(int64_t x, int64_t y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return;
        // The row is reached in bytes and only then indexed in 16-bit pixels, so the pixel size
        // must be 2.
        reinterpret_cast<uint16_t*>(data + y * pitch)[x] = value;
    }
    // Both ends are included, and a run whose start lies past its end writes nothing.
    void Run(int64_t x0, int64_t x1, int64_t y) const {
        for (int64_t x = x0; x <= x1; ++x) Put(x, y);
    }
};

// Visits the points of one octant of the midpoint circle of radius r, from (0, r) on.
template <typename Visit>
void MidpointOctant(int32_t r, Visit visit) {
    // The sign of d tells on which side of the circle the midpoint between the two candidate
    // pixels lies; the deltas are updated by additions, so no squares are needed.
    int32_t x = 0, y = r;
    int32_t d = 1 - r, deltaE = 3, deltaSE = 5 - 2 * r;
    visit(x, y);
    // Radius 5 visits (0, 5), (1, 5), (2, 5), (3, 4) and (4, 3): the last point may step just over
    // the diagonal.
    while (x < y) {
        // Inside the circle y stays; otherwise the step is diagonal and y drops by one.
        if (d < 0) {
            d += deltaE;
            deltaE += 2;
            deltaSE += 2;
        } else {
            d += deltaSE;
            deltaE += 2;
            deltaSE += 4;
            --y;
        }
        ++x;
        visit(x, y);
    }
}

// The half width of the midpoint circle of radius r on each row 0..r from its centre.
std::vector<int32_t> HalfWidths(int32_t r) {
    // The radius must not be negative. Rows start at -1 so that any visited point replaces the
    // value.
    std::vector<int32_t> widths(size_t(r) + 1, -1);
    MidpointOctant(r, [&](int32_t x, int32_t y) {
        // Each octant point also gives its mirror across the diagonal, which fills the remaining
        // rows. A row may be visited several times and keeps its widest point: radius 5 yields 5,
        // 5, 5, 4, 3, 2.
        widths[size_t(y)] = std::max(widths[size_t(y)], x);
        widths[size_t(x)] = std::max(widths[size_t(x)], y);
    });
    return widths;
}

}  // namespace

void TovDrawFrame(cITovShapeRenderer* renderer, const cKRRect* rect, uint32_t color, int32_t thickness) {
    const int32_t l = rect->left, t0 = rect->top, r = rect->right, b = rect->bottom, t = thickness;
    renderer->SaveState();
    renderer->SetColor0(color);
    // The side bands lie between the top and bottom ones, so in a rectangle at least two
    // thicknesses high and wide no pixel is painted twice, which matters for a translucent colour.
    // For (0, 0, 20, 10) and thickness 2 the left band is (0, 2, 2, 8).
    const cKRRect bands[4] = {{l, t0, r, t0 + t}, {l, t0 + t, l + t, b - t}, {r - t, t0 + t, r, b - t}, {l, b - t, r, b}};
    for (const cKRRect& band : bands) renderer->FillRect(&band);
    renderer->RestoreState();
}

// No state is saved here, so the renderer is left with the dark colour set.
void TovDrawBevelEdges(cITovShapeRenderer* renderer, const cKRRect* rect, uint32_t light, uint32_t dark) {
    const int32_t l = rect->left, top = rect->top, r = rect->right, b = rect->bottom;
    renderer->SetColor0(light);
    const cKRRect lit[2] = {{l, top, r, top + 1}, {l, top, l + 1, b}};
    for (const cKRRect& edge : lit) renderer->FillRect(&edge);
    renderer->SetColor0(dark);
    // Starting one pixel in leaves the top-right and bottom-left corners to the light edges; the
    // bottom-right corner is dark.
    const cKRRect shaded[2] = {{l + 1, b - 1, r, b}, {r - 1, top + 1, r, b}};
    for (const cKRRect& edge : shaded) renderer->FillRect(&edge);
}

uint32_t TovAdjustColor(uint8_t red, uint8_t green, uint8_t blue, int32_t delta) {
    // The sum is made in 64 bits, so an extreme delta cannot overflow before the clamp: 200 + 56
    // gives 255 and 30 - 56 gives 0.
    auto shade = [delta](uint8_t channel) { return uint32_t(std::clamp<int64_t>(int64_t(channel) + delta, 0, 255)); };
    return OpaqueWord(shade(red), shade(green), shade(blue));
}

void TovFillBevelRect(cITovShapeRenderer* renderer, const cKRRect* rect, uint8_t red, uint8_t green, uint8_t blue,
                      uint8_t raised) {
    renderer->SetColor0(OpaqueWord(red, green, blue));
    renderer->FillRect(rect);
    // A sunken bevel is the raised one with its edges swapped. A channel of 100 gives 156 at the
    // top and left and 44 at the bottom and right when raised, and the reverse when not.
    const int32_t shade = raised ? kBevelShade : -kBevelShade;
    TovDrawBevelEdges(renderer, rect, TovAdjustColor(red, green, blue, shade), TovAdjustColor(red, green, blue, -shade));
}

void TovFillBevelRectRGB(cITovShapeRenderer* renderer, const cKRRect* rect, uint32_t color, uint8_t raised,
                         uint32_t /*unused*/) {
    // The top byte of the colour is dropped, as the fill is opaque: 0x00336699 passes 0x33, 0x66
    // and 0x99.
    TovFillBevelRect(renderer, rect, uint8_t(color >> 16), uint8_t(color >> 8), uint8_t(color), raised);
}

void TovDrawTiledFrame(cITovShapeRenderer* renderer, cIKRUnknown* source, const cKRRect* tile, const cKRRect* dest,
                       uint8_t drawCentre) {
    // The given tile is the top-left of a 3 by 3 sheet, and the other eight are taken next to it
    // at the same size.
    const FrameSheet sheet{renderer, source, *tile};
    const int32_t w = int32_t(tile->Width()), h = int32_t(tile->Height());
    const cKRRect& d = *dest;
    renderer->SaveState();
    renderer->SetColor0(KeyColorOf(source));
    sheet.Corner({d.left, d.top, d.left + w, d.top + h}, 0, 0);
    // Edges repeat along the gap the corners leave. With tiles of 8 and a destination of (0, 0,
    // 40, 24), this one covers x from 8 to 32.
    sheet.Repeated({d.left + w, d.top, d.right - w, d.top + h}, 1, 0);
    sheet.Corner({d.right - w, d.top, d.right, d.top + h}, 2, 0);
    sheet.Repeated({d.left, d.top + h, d.left + w, d.bottom - h}, 0, 1);
    // Leaving the centre out keeps what is already drawn inside the frame.
    if (drawCentre) sheet.Repeated({d.left + w, d.top + h, d.right - w, d.bottom - h}, 1, 1);
    sheet.Repeated({d.right - w, d.top + h, d.right, d.bottom - h}, 2, 1);
    sheet.Corner({d.left, d.bottom - h, d.left + w, d.bottom}, 0, 2);
    sheet.Repeated({d.left + w, d.bottom - h, d.right - w, d.bottom}, 1, 2);
    sheet.Corner({d.right - w, d.bottom - h, d.right, d.bottom}, 2, 2);
    // Later fills on this renderer would otherwise still be given the source as texture.
    renderer->ClearTexture();
    renderer->RestoreState();
}

bool TovTileBuffer(cIKRUnknown* target, cIKRUnknown* source, const cKRRect* tile, const cKRRect* dest, int32_t phaseX,
                   int32_t phaseY, const cKRRect* clip) {
    // An empty tile would repeat forever (and divide by zero below).
    if (tile->IsEmpty()) return false;
    cKRAutoRef<cITovBuffer> from, to;
    // Tested before the canvas query, so a one-pixel tile becomes a plain fill on canvas targets
    // as well.
    if (tile->Width() == 1 && tile->Height() == 1) {
        if (!KRQueryInterface(source, from.Receive()) || !KRQueryInterface(target, to.Receive())) return false;
        return TileOnePixel(to, from, *tile, *dest, clip);
    }
    cKRAutoRef<cITovBufferCanvas> canvas;
    // This query must come before the plain buffer one, because a canvas buffer answers both.
    if (KRQueryInterface(target, canvas.Receive())) return TileOnCanvas(canvas, source, *tile, *dest, phaseX, phaseY, clip);
    if (!KRQueryInterface(source, from.Receive()) || !KRQueryInterface(target, to.Receive())) return false;
    return TileOnBuffer(to, from, *tile, *dest, phaseX, phaseY, clip);
}

bool TovDrawCircleRing16(cITovBuffer* buffer, int32_t left, int32_t top, int32_t right, int32_t /*bottom*/,
                         uint32_t value, uint32_t thickness) {
    // The ring is round, so the width alone sets its size and the bottom edge is derived from the
    // top.
    const int64_t size = int64_t(right) - left;
    const int64_t bottom = int64_t(top) + size;
    const int32_t r = int32_t(size / 2);
    // With no room for a hole the ring is a full disc. This also guarantees an inner radius of at
    // least 1 below.
    if (thickness >= uint32_t(r)) {
        KRFillEllipse(buffer, left, top, right, int32_t(bottom), value);
        return true;
    }
    // The limit also keeps the midpoint arithmetic and the width tables small.
    auto outside = [](int64_t v) { return v < -kRingCoordinateLimit || v > kRingCoordinateLimit; };
    if (thickness == 0 || outside(left) || outside(top) || outside(right) || outside(bottom) || right < left)
        return false;
    // The rows are written in 16-bit units: any other depth would be overrun.
    if (!buffer->GetData() || buffer->GetBytesPerPixel() != 2) return false;
    // Only the low 16 bits of the value are written.
    const Rows16 rows{buffer->GetData(), buffer->GetPitch(), buffer->GetWidth(), buffer->GetHeight(), uint16_t(value)};
    // For left 10 and right 21, the radius is 5 and the centre x is 15, so the circle covers
    // columns 10 to 20.
    const int64_t cx = (int64_t(left) + right) / 2, cy = int64_t(top) + r;
    rows.Put(cx + r, cy), rows.Put(cx - r, cy), rows.Put(cx, cy + r), rows.Put(cx, cy - r);
    if (thickness == 1) {
        // One octant is mirrored into eight: (3, 4) also gives (4, 3) and each change of sign.
        MidpointOctant(r, [&](int64_t x, int64_t y) {
            rows.Put(cx + x, cy + y), rows.Put(cx - x, cy + y), rows.Put(cx + x, cy - y), rows.Put(cx - x, cy - y);
            rows.Put(cx + y, cy + x), rows.Put(cx - y, cy + x), rows.Put(cx + y, cy - x), rows.Put(cx - y, cy - x);
        });
        return true;
    }
    // Between the outer circle and the inner one (whose outline stays unwritten), row by row.
    const int32_t inner = r - int32_t(thickness);
    const std::vector<int32_t> outerWidths = HalfWidths(r), innerWidths = HalfWidths(inner);
    // Radius 5 with thickness 2 has an inner radius of 3. The centre row has outer width 5 and
    // hole 3, so it writes offsets -5 to -4 and 4 to 5; row 4 lies beyond the inner circle and is
    // written whole from -3 to 3.
    for (int32_t dy = 0; dy <= r; ++dy) {
        const int64_t outer = outerWidths[size_t(dy)];
        for (const int64_t y : {cy - dy, cy + dy}) {
            if (dy > inner) {
                rows.Run(cx - outer, cx + outer, y);
            } else {
                const int64_t hole = innerWidths[size_t(dy)];
                rows.Run(cx - outer, cx - hole - 1, y);
                rows.Run(cx + hole + 1, cx + outer, y);
            }
            // The centre row is its own mirror and need not be written twice.
            if (dy == 0) break;
        }
    }
    return true;
}
