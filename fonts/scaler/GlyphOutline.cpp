/*
 * Builds and edits a glyph's outline record. A caller creates an empty outline, appends points,
 * closes each contour after its last point and sets the phantom points last, because an appended
 * point takes the slot of the first of them. Point data lives in one block that begins at scaledX;
 * contour ranges live inside the record or in one block that begins at contourStarts. Growing or
 * merging replaces these blocks, so array pointers taken earlier go stale.
 */
#include "fonts/scaler/GlyphOutline.h"

#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace nKRScaler {

namespace {

constexpr int32_t kInitialComponentWords = 1024;
constexpr int32_t kMinFreeComponentWords = 10;

// One point block for capacity + 4 points: scaled x, scaled y, x, y, flags.
struct PointArrays {
    void* block;
    int32_t* scaledX;
    int32_t* scaledY;
    int16_t* x;
    int16_t* y;
    uint8_t* onCurve;
};

PointArrays NewPointBlock(MemoryHandler* handler, int32_t capacity) {
    if (capacity < 0 || capacity > kMaxOutlinePoints)
        RaiseScalerError(handler, kErrBadFontData, "outline point count %d is outside 0..%d", capacity,
                         kMaxOutlinePoints);
    const int64_t slots = int64_t(capacity) + kPhantomPointCount;
    PointArrays p{};
    p.block = TakeCachedBuffer(handler, slots * kPointBlockBytesPerPoint, kCachedOutlinePoints);
    auto* bytes = static_cast<uint8_t*>(p.block);
    // The arrays run from the widest type to the narrowest, which keeps each of them aligned.
    // Capacity 6 gives 10 slots with the phantom points: the arrays start at bytes 0, 40, 80, 100
    // and 120 and end at 130.
    p.scaledX = reinterpret_cast<int32_t*>(bytes);
    p.scaledY = reinterpret_cast<int32_t*>(bytes + 4 * slots);
    p.x = reinterpret_cast<int16_t*>(bytes + 8 * slots);
    p.y = reinterpret_cast<int16_t*>(bytes + 10 * slots);
    p.onCurve = bytes + 12 * slots;
    std::memset(p.block, 0, size_t(slots * kPointBlockBytesPerPoint));
    return p;
}

void CopyPoint(const GlyphOutline* from, int32_t i, const PointArrays& to, int32_t j) {
    to.scaledX[j] = from->scaledX[i];
    to.scaledY[j] = from->scaledY[i];
    to.x[j] = from->x[i];
    to.y[j] = from->y[i];
    to.onCurve[j] = from->onCurve[i];
}

// scaledX is the start of the block and stands for all five arrays. Only it is cleared, so the
// other four pointers dangle until TakePointBlock sets them.
void FreePointBlock(GlyphOutline* outline) {
    ReleaseBufferOrBlock(outline->handler, outline->scaledX, kCachedOutlinePoints);
    outline->scaledX = nullptr;
}

// Releases the old block first, so whatever must survive has to be copied beforehand. pointCount
// is left to the caller.
void TakePointBlock(GlyphOutline* outline, const PointArrays& p, int32_t capacity) {
    FreePointBlock(outline);
    outline->scaledX = p.scaledX;
    outline->scaledY = p.scaledY;
    outline->x = p.x;
    outline->y = p.y;
    outline->onCurve = p.onCurve;
    outline->pointCapacity = capacity;
}

bool ContoursInline(const GlyphOutline* outline) { return outline->contourStarts == outline->inlineContours; }

void FreeContourBlock(GlyphOutline* outline) {
    if (outline->contourStarts && !ContoursInline(outline)) ScalerFree(outline->handler, outline->contourStarts);
    outline->contourStarts = outline->contourEnds = nullptr;
}

// Contour arrays for capacity contours: the inline store up to 8, else one block.
void NewContourArrays(GlyphOutline* outline, int32_t capacity, int16_t** starts, int16_t** ends) {
    if (capacity > kMaxOutlineContours)
        RaiseScalerError(outline->handler, kErrBadFontData, "contour count %d is above %d", capacity,
                         kMaxOutlineContours);
    // The inline store serves only when it is not in use already, since the caller still has to
    // copy out of the old arrays.
    if (capacity <= kInlineContours && !ContoursInline(outline)) {
        *starts = outline->inlineContours;
        *ends = outline->inlineContours + kInlineContours;
        return;
    }
    auto* block = static_cast<int16_t*>(ScalerAlloc(outline->handler, int64_t(capacity) * 4));
    *starts = block;
    *ends = block + capacity;
}

void CheckPointIndex(const GlyphOutline* outline, int32_t index, const char* which) {
    if (index < 0 || index >= outline->pointCount)
        RaiseScalerError(outline->handler, kErrBadFontData, "%s point number %d is outside 0..%d", which, index,
                         outline->pointCount - 1);
}

// Nearest whole pixel in 26.6, halves going up: 31 gives 0, 32 gives 64, -32 gives 0 and -33 gives
// -64.
int32_t RoundToPixel(int32_t v) { return (v + 32) & ~63; }

}  // namespace

// With no points yet, slots 0 to 3 are the phantom points. Advance width 1000, top bearing 120 and
// advance height 1000 give (0, 0), (1000, 0), (0, 120) and (0, -880).
GlyphOutline* CreateEmptyOutline(MemoryHandler* handler, int32_t advanceWidth, int32_t topSideBearing,
                                 int32_t advanceHeight) {
    auto* outline = static_cast<GlyphOutline*>(TakeCachedBuffer(handler, sizeof(GlyphOutline), kCachedOutline));
    *outline = {};
    outline->handler = handler;
    outline->curveOrder = kCurveQuadratic;
    // These pointers lead into the record itself, so a GlyphOutline must not be copied by value or
    // moved in memory.
    outline->contourStarts = outline->inlineContours;
    outline->contourEnds = outline->inlineContours + kInlineContours;
    outline->contourCapacity = kInlineContours;
    ReservePoints(outline, 0);
    outline->x[1] = int16_t(advanceWidth);
    outline->y[2] = int16_t(topSideBearing);
    outline->y[3] = int16_t(topSideBearing - advanceHeight);
    return outline;
}

void ReleaseOutline(GlyphOutline* outline) {
    if (!outline) return;
    MemoryHandler* handler = outline->handler;
    FreePointBlock(outline);
    FreeContourBlock(outline);
    ScalerFree(handler, outline->componentWords);
    ReleaseBufferOrBlock(handler, outline->instructions, kCachedInstructions);
    ReleaseBufferOrBlock(handler, outline, kCachedOutline);
}

// When capacity is at least pointCount, the points and the phantom points behind them survive.
// pointCount does not change.
void ReservePoints(GlyphOutline* outline, int32_t capacity) {
    MemoryHandler* handler = outline->handler;
    // A fresh outline's block is usually the cached one: give it back first, so that the
    // new block reuses it instead of allocating per glyph.
    if (outline->scaledX && outline->pointCount == 0 &&
        outline->scaledX == handler->cachedBuffers[kCachedOutlinePoints]) {
        // NewPointBlock zeroes the block it gets, which may be this same one, so the phantom x and
        // y wait on the stack. Their scaled values and flags become zero.
        int16_t x[kPhantomPointCount], y[kPhantomPointCount];
        for (int i = 0; i < kPhantomPointCount; ++i) {
            x[i] = outline->x[i];
            y[i] = outline->y[i];
        }
        // This also clears scaledX; otherwise TakePointBlock would release the block that was just
        // taken.
        FreePointBlock(outline);
        const PointArrays p = NewPointBlock(handler, capacity);
        TakePointBlock(outline, p, capacity);
        for (int i = 0; i < kPhantomPointCount; ++i) {
            outline->x[i] = x[i];
            outline->y[i] = y[i];
        }
        return;
    }
    const PointArrays p = NewPointBlock(handler, capacity);
    if (outline->scaledX) {
        const int32_t keep = std::min<int32_t>(outline->pointCount, capacity) + kPhantomPointCount;
        for (int32_t i = 0; i < keep; ++i) CopyPoint(outline, i, p, i);
    }
    TakePointBlock(outline, p, capacity);
}

void AddPoint(GlyphOutline* outline, int32_t x, int32_t y, uint8_t onCurve) {
    const int32_t n = outline->pointCount;
    if (n >= outline->pointCapacity) {
        // Grows by half plus 32: from 0 to 32, 80, 152 and 260 points. At the limit the capacity
        // stops growing, and the next test raises the error.
        const int32_t capacity = std::min(outline->pointCapacity + outline->pointCapacity / 2 + 32, kMaxOutlinePoints);
        if (n >= capacity)
            RaiseScalerError(outline->handler, kErrBadFontData, "outline has more than %d points", kMaxOutlinePoints);
        const PointArrays p = NewPointBlock(outline->handler, capacity);
        for (int32_t i = 0; i < n + kPhantomPointCount; ++i) CopyPoint(outline, i, p, i);
        TakePointBlock(outline, p, capacity);
    }
    // Slot n held the first phantom point, which is overwritten and not moved up. Coordinates are
    // cut to 16 bits, and the scaled arrays are not written.
    outline->x[n] = int16_t(x);
    outline->y[n] = int16_t(y);
    outline->onCurve[n] = onCurve;
    outline->pointCount = int16_t(n + 1);
}

void AddOnCurvePointUnlessRepeated(GlyphOutline* outline, int32_t x, int32_t y) {
    const int32_t n = outline->pointCount;
    // Compared as 16-bit values, as AddPoint stores them. The earlier point's flag plays no part,
    // so an off-curve point also counts.
    if (n > 0 && outline->x[n - 1] == int16_t(x) && outline->y[n - 1] == int16_t(y)) return;
    AddPoint(outline, x, y, 1);
}

void GrowContourArrays(GlyphOutline* outline, int32_t capacity) {
    if (capacity <= outline->contourCapacity) return;
    int16_t* starts;
    int16_t* ends;
    NewContourArrays(outline, capacity, &starts, &ends);
    const int32_t count = std::max<int32_t>(outline->contourCount, 0);
    std::memmove(starts, outline->contourStarts, size_t(count) * 2);
    std::memmove(ends, outline->contourEnds, size_t(count) * 2);
    // The old block must go before the new pointers are set, since FreeContourBlock frees what
    // contourStarts points to.
    FreeContourBlock(outline);
    outline->contourStarts = starts;
    outline->contourEnds = ends;
    outline->contourCapacity = int16_t(capacity);
}

// Ends the current contour at the last point. An empty outline, or a call with no new point since
// the last close, changes nothing.
void CloseContour(GlyphOutline* outline) {
    const int32_t n = outline->pointCount;
    if (n == 0) return;
    const int32_t count = outline->contourCount;
    if (count > 0 && outline->contourEnds[count - 1] == n - 1) return;
    // Asks for one entry more than needed, so the eighth contour (count 7, request 9) already
    // leaves the inline store.
    GrowContourArrays(outline, count + 2);
    outline->contourEnds[count] = int16_t(n - 1);
    outline->contourCount = int16_t(count + 1);
    for (int32_t i = 0; i <= count; ++i)
        outline->contourStarts[i] = int16_t(i == 0 ? 0 : outline->contourEnds[i - 1] + 1);
    // A contour that ends on a copy of its first point is already closed by that point.
    const int32_t first = outline->contourStarts[count];
    const int32_t last = n - 1;
    // A contour of one point is kept. For points 4 to 8 with 8 equal to 4, the end becomes 7 and
    // pointCount 8, so the next contour begins at slot 8.
    if (last > first && outline->x[first] == outline->x[last] && outline->y[first] == outline->y[last] &&
        outline->onCurve[first] == outline->onCurve[last]) {
        outline->pointCount = int16_t(n - 1);
        outline->contourEnds[count] = int16_t(n - 2);
    }
}

void SetPhantomPoints(GlyphOutline* outline, int32_t xMin, int32_t yMax, int32_t leftSideBearing,
                      int32_t advanceWidth, int32_t topSideBearing, int32_t advanceHeight) {
    const int32_t n = outline->pointCount;
    // With xMin 50, bearing 40 and advance 600, the origin falls at 10, the advance point at 610
    // and the vertical pair at their midpoint, 310.
    const int32_t x0 = xMin - leftSideBearing;
    const int32_t x1 = x0 + advanceWidth;
    const int32_t x2 = (x0 + x1) >> 1;
    const int32_t y2 = yMax + topSideBearing;
    const int32_t xs[4] = {x0, x1, x2, x2};
    const int32_t ys[4] = {0, 0, y2, y2 - advanceHeight};
    for (int i = 0; i < kPhantomPointCount; ++i) {
        outline->x[n + i] = int16_t(xs[i]);
        outline->y[n + i] = int16_t(ys[i]);
        outline->onCurve[n + i] = 0;
    }
}

// The first component becomes the accumulated outline itself, so the caller must not release it
// separately. Later components are copied and stay with the caller. Offsets act on the scaled
// coordinates alone; x and y keep the component's own font units.
void MergeComponent(GlyphOutline** accumulated, GlyphOutline* component, uint16_t flags, int32_t argument1,
                    int32_t argument2) {
    GlyphOutline* base = *accumulated;
    int32_t dx, dy;
    if (flags & kComponentArgsAreXY) {
        dx = argument1;
        dy = argument2;
        if (flags & kComponentRoundToGrid) {
            dx = RoundToPixel(dx);
            dy = RoundToPixel(dy);
        }
    } else if (base) {
        CheckPointIndex(base, argument1, "composite");
        CheckPointIndex(component, argument2, "component");
        // Moves the component so that the two named points coincide: 640 in the base and 128 in
        // the component give 512.
        dx = base->scaledX[argument1] - component->scaledX[argument2];
        dy = base->scaledY[argument1] - component->scaledY[argument2];
    } else {
        dx = dy = 0;
    }
    if (!base) {
        if ((flags & kComponentArgsAreXY) && (dx || dy)) {
            for (int32_t i = 0; i < component->pointCount; ++i) {
                component->scaledX[i] += dx;
                component->scaledY[i] += dy;
            }
        }
        *accumulated = component;
        return;
    }
    MemoryHandler* handler = base->handler;
    const int32_t nb = base->pointCount, nc = component->pointCount;
    const int32_t cb = std::max<int32_t>(base->contourCount, 0), cc = std::max<int32_t>(component->contourCount, 0);
    if (nb + nc > kMaxOutlinePoints)
        RaiseScalerError(handler, kErrBadFontData, "composite point count %d is above %d", nb + nc, kMaxOutlinePoints);
    const PointArrays p = NewPointBlock(handler, nb + nc);
    for (int32_t i = 0; i < nb; ++i) CopyPoint(base, i, p, i);
    for (int32_t i = 0; i < nc; ++i) {
        CopyPoint(component, i, p, nb + i);
        p.scaledX[nb + i] += dx;
        p.scaledY[nb + i] += dy;
    }
    // The horizontal pair comes from the component when it claims the metrics; the vertical pair
    // comes from the base in either case. hn is where the chosen outline's phantom points begin,
    // and they are copied without the offset.
    const GlyphOutline* horizontal = (flags & kComponentUseMyMetrics) ? component : base;
    const int32_t hn = horizontal == base ? nb : nc;
    CopyPoint(horizontal, hn, p, nb + nc);
    CopyPoint(horizontal, hn + 1, p, nb + nc + 1);
    CopyPoint(base, nb + 2, p, nb + nc + 2);
    CopyPoint(base, nb + 3, p, nb + nc + 3);

    if (cb + cc > kMaxOutlineContours)
        RaiseScalerError(handler, kErrBadFontData, "composite contour count %d is above %d", cb + cc, kMaxOutlineContours);
    // A fresh block, so that the accumulated arrays can be copied before they are freed.
    auto* starts = static_cast<int16_t*>(ScalerAlloc(handler, int64_t(std::max(cb + cc, 1)) * 4));
    int16_t* ends = starts + std::max(cb + cc, 1);
    for (int32_t i = 0; i < cb; ++i) {
        starts[i] = base->contourStarts[i];
        ends[i] = base->contourEnds[i];
    }
    for (int32_t i = 0; i < cc; ++i) {
        // Component indices move up by the base's points: with nb 10, a contour from 0 to 3
        // becomes 10 to 13.
        starts[cb + i] = int16_t(component->contourStarts[i] + nb);
        ends[cb + i] = int16_t(component->contourEnds[i] + nb);
    }
    FreeContourBlock(base);
    base->contourStarts = starts;
    base->contourEnds = ends;
    base->contourCapacity = int16_t(std::max(cb + cc, 1));
    base->contourCount = int16_t(cb + cc);
    // Releases the base's old arrays, so it has to follow the last CopyPoint from them.
    TakePointBlock(base, p, nb + nc);
    base->pointCount = int16_t(nb + nc);
    base->curveOrder = component->curveOrder;
}

void ReverseContours(GlyphOutline* outline, OutlineArrays arrays) {
    for (int32_t c = 0; c < outline->contourCount; ++c) {
        int32_t i = outline->contourStarts[c] + 1;
        int32_t j = outline->contourEnds[c];
        for (; i < j; ++i, --j) {
            if (arrays == OutlineArrays::kFontUnits) {
                std::swap(outline->x[i], outline->x[j]);
                std::swap(outline->y[i], outline->y[j]);
            } else {
                std::swap(outline->scaledX[i], outline->scaledX[j]);
                std::swap(outline->scaledY[i], outline->scaledY[j]);
            }
            // The flags are shared by both coordinate sets, so reversing one set and then the
            // other would put the flags back in their old order.
            std::swap(outline->onCurve[i], outline->onCurve[j]);
        }
    }
}

void AddComponentWord(GlyphOutline* outline, uint16_t word) {
    // The test runs before each word is stored. With 1024 entries the array first grows at 1015
    // words in use, to 1536, and later to 2304.
    if (outline->componentWordCapacity - outline->componentWordCount < kMinFreeComponentWords) {
        const int32_t capacity = outline->componentWordCapacity ? outline->componentWordCapacity +
                                                                      outline->componentWordCapacity / 2
                                                                : kInitialComponentWords;
        outline->componentWords = static_cast<uint16_t*>(
            outline->componentWords ? ScalerRealloc(outline->handler, outline->componentWords, int64_t(capacity) * 2)
                                    : ScalerAlloc(outline->handler, int64_t(capacity) * 2));
        outline->componentWordCapacity = capacity;
    }
    outline->componentWords[outline->componentWordCount++] = word;
}

}  // namespace nKRScaler
