/*
 * Turns closed outline contours in 26.6 coordinates into a one-bit or grey bitmap.
 * CreateScanConverter flattens curves into lines and records where they cross the centre line of
 * each pixel row, and of each column when columns are wanted, as ascending linked lists.
 * FillScanConverter derives the bitmap bounds from those lists, obtains a buffer and fills the
 * non-zero winding spans; grey output then blends in the column crossings, and one-bit output can
 * use them to restore thin features. Lists, crossing pool and bounds all live in the ScanConverter
 * record, so the calls run create, fill, release. The outline arrays are read only during
 * creation.
 */
#include "fonts/scaler/ScanConverter.h"

#include "fonts/scaler/ScalerFixed.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>

namespace nKRScaler {

namespace {

// Flatness is in 26.6 units, so 4 allows a sixteenth of a pixel between curve and chord, and 2 a
// thirty-second.
constexpr int32_t kGreyFlatness = 4;
constexpr int32_t kMonoFlatness = 2;
constexpr int32_t kMaxFlatness = 16;
constexpr int32_t kExtraCrossings = 256;
// Bounds the fixed stacks in AddConic and AddCubic. A deviation held in 32 bits shifts down to
// zero within 16 steps, so the cap leaves room to spare.
constexpr int kMaxSplitLevels = 24;

struct Point {
    int32_t x, y;
};

// Halves round upward, also below zero: -3 and 0 give -1. The arithmetic shift is what keeps the
// rounding uniform across the origin.
Point Midpoint(Point a, Point b) { return {(a.x + b.x + 1) >> 1, (a.y + b.y + 1) >> 1}; }

// --- Crossing pool and lists ---

void AddCrossingBlock(ScanConverter* sc) {
    // The list of blocks doubles when full. The first list is an array inside the record, so it
    // must not be handed to ScalerFree; later ones came from ScalerAlloc and are freed once
    // copied.
    if (sc->blockCount == sc->blockCapacity) {
        const int32_t capacity = sc->blockCapacity * 2;
        auto* list = static_cast<Crossing**>(ScalerAlloc(sc->handler, int64_t(capacity) * sizeof(Crossing*)));
        std::memcpy(list, sc->blocks, size_t(sc->blockCount) * sizeof(Crossing*));
        if (sc->blocks != sc->inlineBlockList) ScalerFree(sc->handler, sc->blocks);
        sc->blocks = list;
        sc->blockCapacity = capacity;
    }
    // extraBlockSize has to be set before the first crossing that outgrows the inline block. The
    // pool pointers then describe the newest block alone, which loses nothing because the previous
    // one is full at this point.
    auto* block = static_cast<Crossing*>(ScalerAlloc(sc->handler, int64_t(sc->extraBlockSize) * sizeof(Crossing)));
    sc->blocks[sc->blockCount++] = block;
    sc->poolNext = block;
    sc->poolEnd = block + sc->extraBlockSize;
}

[[noreturn, gnu::noinline]] void RaiseTooManyCrossings(ScanConverter* sc) {
    RaiseScalerError(sc->handler, kErrBadFontData, "outline needs more than %lld crossings",
                     static_cast<long long>(kMaxScanCrossings));
}

// Inserts after every crossing of equal or lower value, keeping the list ascending.
inline void InsertCrossing(ScanConverter* sc, Crossing** head, int32_t value) {
    // The count covers rows and columns together and is raised before the test, so exactly
    // kMaxScanCrossings crossings are accepted and the next one raises the error.
    if (++sc->crossingCount > kMaxScanCrossings) RaiseTooManyCrossings(sc);
    if (sc->poolNext == sc->poolEnd) AddCrossingBlock(sc);
    Crossing* c = sc->poolNext++;
    c->value = value;
    // Walking the address of each link makes an empty list, a new head and a new tail the same
    // case. The value is twice the coordinate plus a direction bit, so at equal coordinates
    // direction 0 sorts before direction 1.
    Crossing** at = head;
    while (*at && (*at)->value <= value) at = &(*at)->next;
    c->next = *at;
    *at = c;
}

// Clears the record but not its inline crossing block and head arrays: the pool hands
// out crossings only as it fills them, and NewHeads clears the heads it uses.
void ClearRecord(ScanConverter* sc) {
    // The two memsets skip everything from inlineColumnHeads up to blocks. A field placed in that
    // stretch keeps whatever the reused buffer held unless it is reset by hand here.
    static_assert(offsetof(ScanConverter, inlineColumnHeads) < offsetof(ScanConverter, inlineBlock));
    std::memset(static_cast<void*>(sc), 0, offsetof(ScanConverter, inlineColumnHeads));
    sc->rowHeads = sc->columnHeads = nullptr;
    sc->firstRow = sc->lastRow = sc->firstColumn = sc->lastColumn = 0;
    sc->poolNext = sc->poolEnd = nullptr;
    const size_t tail = offsetof(ScanConverter, blocks);
    std::memset(reinterpret_cast<char*>(sc) + tail, 0, sizeof(ScanConverter) - tail);
}

// Uses the array inside the record while count fits and the heap otherwise. ReleaseScanConverter
// tells the two apart by comparing pointers, so the result must be stored unchanged.
Crossing** NewHeads(ScanConverter* sc, int32_t count, Crossing** inlineHeads) {
    Crossing** heads = inlineHeads;
    if (count > kInlineHeads) heads = static_cast<Crossing**>(ScalerAlloc(sc->handler, int64_t(count) * sizeof(Crossing*)));
    std::memset(heads, 0, size_t(count) * sizeof(Crossing*));
    return heads;
}

// --- Segments ---

// Below this span the crossing products of the plain formula fit in 32 bits: endpoints
// lie inside the point bounds (moved by at most one unit off a centre line), so both
// (centre - a0) and |db| are at most the span plus one.
constexpr int32_t kPlainSpanLimit = 46340;
// 46340 is the largest integer whose square fits: 46340 squared is 2147395600, while 46341 squared
// is 2147488281 and exceeds INT32_MAX.
static_assert(int64_t(kPlainSpanLimit) * kPlainSpanLimit <= INT32_MAX);

// Crossings of one segment with the centre lines of one axis: a runs along the lines'
// normal (y for rows), b along the lines. Each crossing lies at
// b0 + (centre - a0) * db / da, the quotient truncated toward zero.
void AddAxisCrossings(ScanConverter* sc, Crossing** heads, int32_t first, int32_t last, int32_t a0, int32_t b0,
                      int32_t a1, int32_t b1) {
    // A segment parallel to the lines crosses none of them, since AddLine has already moved its
    // ends off the centres. This also keeps da from being zero below.
    if (a0 == a1) return;
    int32_t dir = 1;
    // Working from the lower end makes the rounding independent of drawing direction, so an edge
    // shared by two opposite contours gives the same coordinates both times. The original
    // direction survives only in dir.
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
        dir = 0;
    }
    // Centres 64r + 32 inside [a0, a1].
    const int32_t r0 = std::max((a0 + 31) >> 6, first);
    const int32_t r1 = std::min((a1 - 32) >> 6, last);
    // With a0 = 10 and a1 = 100, r0 is 41 >> 6 = 0 and r1 is 68 >> 6 = 1, the rows centred on 32
    // and 96. A short segment between two centres gives r0 > r1 and adds nothing.
    if (r0 > r1) return;
    const int64_t da = int64_t(a1) - a0, db = int64_t(b1) - b0;
    // The flag for the whole outline is tested first, then the segment itself, so short segments
    // of a large outline still take the exact integer path. After the swap da is positive, but db
    // has either sign and needs both limits.
    if (sc->overflow && (da >= kPlainSpanLimit || db >= kPlainSpanLimit || db < -kScanOverflowSpan)) {
        for (int32_t r = r0; r <= r1; ++r) {
            const int32_t centre = r * 64 + 32;
            const int64_t b = b0 + FixedMul(int32_t(db), FixedDiv(centre - a0, int32_t(da)));
            InsertCrossing(sc, &heads[r - first], int32_t(b * 2 + dir));
        }
        return;
    }
    // The same quotients stepped from line to line: (centre - a0) * |db| grows by
    // 64 |db| per line, its quotient and remainder by those of 64 |db| / da. Truncation
    // toward zero of a negative product is the negated quotient of its magnitude.
    const int32_t span = int32_t(da);
    const int32_t magnitude = int32_t(db < 0 ? -db : db);
    const int32_t sign = db < 0 ? -1 : 1;
    // For a0 = 10, b0 = 0, a1 = 138, b1 = -51, the first centre is 32: 22 * 51 = 1122 over 128
    // gives quotient 8, remainder 98, so the crossing is at -8. The step is 3264 / 128 = 25
    // remainder 64. At centre 96 that makes 33 remainder 162, carried to 34 remainder 34, the same
    // as 86 * 51 / 128.
    const int32_t product = (r0 * 64 + 32 - a0) * magnitude;
    int32_t quotient = product / span, remainder = product % span;
    InsertCrossing(sc, &heads[r0 - first], (b0 + sign * quotient) * 2 + dir);
    if (r0 == r1) return;  // most flattened segments cross one line: no step to work out
    const int32_t stepQuotient = 64 * magnitude / span, stepRemainder = 64 * magnitude % span;
    for (int32_t r = r0 + 1; r <= r1; ++r) {
        quotient += stepQuotient;
        remainder += stepRemainder;
        // Both remainders are below span, so their sum is below twice span and a single carry is
        // enough.
        if (remainder >= span) {
            ++quotient;
            remainder -= span;
        }
        InsertCrossing(sc, &heads[r - first], (b0 + sign * quotient) * 2 + dir);
    }
}

// Moves a coordinate lying exactly on a centre line one unit down, so every vertex is strictly on
// one side and a line through it is neither counted twice nor missed. The result depends on the
// coordinate alone, so adjoining segments still meet. The mask works for negatives too: -32 & 63
// is 32.
int32_t OffCentre(int32_t v) { return (v & 63) == 32 ? v - 1 : v; }

void AddLine(ScanConverter* sc, Point p0, Point p1) {
    const int32_t x0 = OffCentre(p0.x), y0 = OffCentre(p0.y), x1 = OffCentre(p1.x), y1 = OffCentre(p1.y);
    AddAxisCrossings(sc, sc->rowHeads, sc->firstRow, sc->lastRow, y0, x0, y1, x1);
    // Swapping the axes reuses the same routine for columns. Direction then means rising x instead
    // of rising y, which the non-zero rule does not mind as long as one list uses one meaning.
    if (sc->columnsWanted) AddAxisCrossings(sc, sc->columnHeads, sc->firstColumn, sc->lastColumn, x0, y0, x1, y1);
}

// Each halving of a curve divides its distance from the chord by about four. A deviation of 100
// with flatness 4 goes 100, 25, 6, 1, which is three levels and therefore eight lines.
int32_t LevelsFor(int32_t deviation, int32_t flatness) {
    int levels = 0;
    while (deviation > flatness && levels < kMaxSplitLevels) {
        deviation >>= 2;
        ++levels;
    }
    return levels;
}

void AddConic(ScanConverter* sc, Point p0, Point p1, Point p2) {
    // A quarter of |p0 - 2 p1 + p2| is the distance between the middle of the curve and the middle
    // of its chord, taken here on the worse axis.
    const int32_t deviation = std::max(std::abs(p0.x + p2.x - 2 * p1.x), std::abs(p0.y + p2.y - 2 * p1.y)) >> 2;
    struct Piece {
        Point a, b, c;
        int32_t level;
    };
    // Depth first, left halves first: the left half goes on at once (a value, not a push
    // and an immediate pop through memory), the right half waits on the stack.
    Piece stack[kMaxSplitLevels + 2];
    // Each push carries a lower level than the entries beneath it, so the stack never holds more
    // pieces than the starting level, which LevelsFor caps at kMaxSplitLevels.
    int top = 0;
    Piece piece{p0, p1, p2, LevelsFor(deviation, sc->flatness)};
    for (;;) {
        if (piece.level == 0) {
            AddLine(sc, piece.a, piece.c);
            if (top == 0) return;
            piece = stack[--top];
            continue;
        }
        const Point ab = Midpoint(piece.a, piece.b), bc = Midpoint(piece.b, piece.c);
        // The split point comes from the three control points with one rounding instead of from
        // the rounded ab and bc. Both halves take this same value, so the chords join without a
        // gap.
        const Point mid{(piece.a.x + 2 * piece.b.x + piece.c.x + 2) >> 2, (piece.a.y + 2 * piece.b.y + piece.c.y + 2) >> 2};
        stack[top++] = {mid, bc, piece.c, piece.level - 1};
        piece = {piece.a, ab, mid, piece.level - 1};
    }
}

// Three eighths of p1 + p2 - p0 - p3 is the offset from the chord's middle to the curve's middle.
// A symmetric S-shaped curve measures close to zero, although it bends on both sides.
int32_t CubicDeviation(Point p0, Point p1, Point p2, Point p3) {
    return std::max(std::abs(3 * (p1.x + p2.x - p0.x - p3.x) + 4) >> 3, std::abs(3 * (p1.y + p2.y - p0.y - p3.y) + 4) >> 3);
}

struct Cubic {
    Point a, b, c, d;
};

// Both outputs must be distinct from q: q.d is read for the right half after the left half has
// been written.
void SplitCubic(const Cubic& q, Cubic* left, Cubic* right) {
    const Point ab = Midpoint(q.a, q.b), bc = Midpoint(q.b, q.c), cd = Midpoint(q.c, q.d);
    const Point abc = Midpoint(ab, bc), bcd = Midpoint(bc, cd);
    const Point mid{(q.a.x + 3 * q.b.x + 3 * q.c.x + q.d.x + 4) >> 3, (q.a.y + 3 * q.b.y + 3 * q.c.y + q.d.y + 4) >> 3};
    *left = {q.a, ab, abc, mid};
    *right = {mid, bcd, cd, q.d};
}

void AddCubic(ScanConverter* sc, Point p0, Point p1, Point p2, Point p3) {
    // A quarter of the whole curve's deviation, which is what one halving should leave. It acts as
    // a lower bound for both halves, while measuring each half separately catches the S shapes
    // whose whole deviation cancels out. Because the split always happens, a cubic yields at least
    // two lines.
    const int32_t estimate =
        (std::max(std::abs(3 * (p0.x + p3.x - p1.x - p2.x) + 4) >> 3, std::abs(3 * (p0.y + p3.y - p1.y - p2.y) + 4) >> 3) + 2) >> 2;
    Cubic halves[2];
    SplitCubic({p0, p1, p2, p3}, &halves[0], &halves[1]);
    for (const Cubic& half : halves) {
        struct Piece {
            Cubic q;
            int32_t level;
        };
        Piece stack[kMaxSplitLevels + 2];
        int top = 0;
        const int32_t deviation = std::max(estimate, CubicDeviation(half.a, half.b, half.c, half.d));
        Piece piece{half, LevelsFor(deviation, sc->flatness)};
        for (;;) {  // as in AddConic: left halves at once, right halves stacked
            if (piece.level == 0) {
                AddLine(sc, piece.q.a, piece.q.d);
                if (top == 0) break;
                piece = stack[--top];
                continue;
            }
            Cubic l, r;
            SplitCubic(piece.q, &l, &r);
            stack[top++] = {r, piece.level - 1};
            piece = {l, piece.level - 1};
        }
    }
}

// --- Contour walks ---

void WalkQuadraticContour(ScanConverter* sc, int32_t s, int32_t e) {
    auto at = [&](int32_t i) { return Point{sc->x[i], sc->y[i]}; };
    Point start;
    int32_t first = s, count = e - s + 1;  // points walked after the start, in order
    // The walk needs a point on the curve to start from: the first point, else the last, else the
    // midpoint of the two, which two neighbouring control points imply. Whichever real point
    // serves as start is left out of the count, so it is not walked again.
    if (sc->onCurve[s]) {
        start = at(s);
        first = s + 1;
        count = e - s;
    } else if (sc->onCurve[e]) {
        start = at(e);
        count = e - s;
    } else {
        start = Midpoint(at(e), at(s));
    }
    Point current = start;
    for (int32_t k = 0; k < count; ++k) {
        const int32_t i = first + k;
        if (sc->onCurve[i]) {
            AddLine(sc, current, at(i));
            current = at(i);
            continue;
        }
        const Point control = at(i);
        // The last control point curves back to the start. Testing this first also keeps the i + 1
        // reads below inside the contour.
        if (k + 1 == count) {
            AddConic(sc, current, control, start);
            current = start;
        } else if (sc->onCurve[i + 1]) {
            // The on-curve end point is consumed together with its control point, hence the extra
            // step of k.
            AddConic(sc, current, control, at(i + 1));
            current = at(i + 1);
            ++k;
        } else {
            const Point end = Midpoint(control, at(i + 1));
            AddConic(sc, current, control, end);
            current = end;
        }
    }
    // Closes a contour that ended on an on-curve point. Without the closing line the windings
    // would not return to zero and ForEachSpan would drop the unfinished span.
    if (current.x != start.x || current.y != start.y) AddLine(sc, current, start);
}

void WalkCubicContour(ScanConverter* sc, int32_t s, int32_t e) {
    const int32_t n = e - s + 1;
    int32_t startIndex = 0;
    while (startIndex < n && !sc->onCurve[s + startIndex]) ++startIndex;
    if (startIndex == n) return;  // no on-curve point: nothing to draw
    auto at = [&](int32_t k) {
        const int32_t i = s + (startIndex + k) % n;
        return Point{sc->x[i], sc->y[i]};
    };
    auto on = [&](int32_t k) { return sc->onCurve[s + (startIndex + k) % n] != 0; };
    Point current = at(0);
    // Running k up to n brings the walk back to the start through the modulo, so the closing
    // segment needs no separate step. Control points are expected in pairs: an off-curve point
    // takes the next one as second control and the one after as end point.
    for (int32_t k = 1; k <= n;) {
        if (on(k)) {
            AddLine(sc, current, at(k));
            current = at(k);
            ++k;
        } else {
            AddCubic(sc, current, at(k), at(k + 1), at(k + 2));
            current = at(k + 2);
            k += 3;
        }
    }
}

// --- Bounds and fill ---

const Crossing* LastOf(const Crossing* c) {
    while (c->next) c = c->next;
    return c;
}

// The extreme crossings of the rows, and the centres of the first and last rows holding
// any; the columns (when kept) widen x by their centres and y by their crossings.
void ComputeBounds(ScanConverter* sc) {
    // The crossings do not change after creation, so a measuring call followed by a filling call
    // shares one computation.
    if (sc->boundsComputed) return;
    sc->boundsComputed = true;
    // Zero is a valid coordinate, so the first sample has to seed the extremes; starting from the
    // zeros above would stretch the box to the origin.
    bool any = false;
    int32_t xMin = 0, xMax = 0, yMin = 0, yMax = 0;
    auto take = [&](int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
        if (!any) {
            xMin = x0;
            xMax = x1;
            yMin = y0;
            yMax = y1;
            any = true;
        }
        xMin = std::min(xMin, x0);
        xMax = std::max(xMax, x1);
        yMin = std::min(yMin, y0);
        yMax = std::max(yMax, y1);
    };
    // The lists ascend, so only head and tail matter. Shifting right by one drops the direction
    // bit, also for negatives: -15 stands for -8 with direction 1.
    for (int32_t r = sc->firstRow; r <= sc->lastRow; ++r)
        if (const Crossing* c = sc->rowHeads[r - sc->firstRow])
            take(c->value >> 1, LastOf(c)->value >> 1, r * 64 + 32, r * 64 + 32);
    if (sc->columnsWanted)
        for (int32_t c = sc->firstColumn; c <= sc->lastColumn; ++c)
            if (const Crossing* k = sc->columnHeads[c - sc->firstColumn])
                take(c * 64 + 32, c * 64 + 32, k->value >> 1, LastOf(k)->value >> 1);
    sc->xMin = xMin;
    sc->xMax = xMax;
    sc->yMin = yMin;
    sc->yMax = yMax;
    sc->hasCrossings = any;
}

// Walks a line's crossings as non-zero winding spans [a, b] (crossing values).
template <typename Visit>
void ForEachSpan(const Crossing* c, Visit&& visit) {
    // A span opens at the first crossing and closes when the winding returns to zero, so
    // overlapping contours of the same direction merge: +1, +1, -1, -1 gives one span from first
    // to fourth. An empty list visits nothing.
    while (c) {
        const Crossing* q = c;
        int32_t winding = 0;
        for (; c; c = c->next) {
            winding += (c->value & 1) ? 1 : -1;
            if (winding == 0) break;
        }
        if (!c) return;  // unbalanced list: the outline was not closed
        visit(q->value, c->value);
        c = c->next;
    }
}

// Rows are stored from the top down, with the highest bit leftmost and top one past the highest
// row. With left = -2, column 7 is bit index 9: byte 1, mask 0x40. Nothing is range-checked, so
// callers must clamp first.
struct MonoBitmap {
    uint8_t* bits;
    int32_t bytesPerRow, left, top, width, height;
    bool Get(int32_t column, int32_t row) const {
        const int32_t i = column - left, j = top - 1 - row;
        return bits[size_t(j) * size_t(bytesPerRow) + size_t(i >> 3)] & (0x80 >> (i & 7));
    }
    void Set(int32_t column, int32_t row) const {
        const int32_t i = column - left, j = top - 1 - row;
        bits[size_t(j) * size_t(bytesPerRow) + size_t(i >> 3)] |= uint8_t(0x80 >> (i & 7));
    }
};

void FillMono(ScanConverter* sc, const MonoBitmap& bm) {
    for (int32_t r = std::max(sc->firstRow, sc->bottomRow); r <= std::min(sc->lastRow, sc->topRow - 1); ++r) {
        ForEachSpan(sc->rowHeads[r - sc->firstRow], [&](int32_t a, int32_t b) {
            // Sets the pixels whose centre lies in the span, both ends included; the direction bit
            // is too small to alter either result. A span from 32 to 96 gives 126 >> 7 = 0 and 256
            // >> 7 = 2, so pixels 0 and 1 are set. Starting at 33 instead gives from = 1.
            const int32_t from = std::max((a + 62) >> 7, bm.left);
            const int32_t to = std::min((b + 64) >> 7, bm.left + bm.width);
            for (int32_t c = from; c < to; ++c) bm.Set(c, r);
        });
    }
}

// Adds one pixel to spans narrower than a pixel that set neither of their two nearest
// pixels. Lines are rows (horizontal) or columns; the extreme lines get none.
bool AddDropouts(ScanConverter* sc, const MonoBitmap& bm, bool rows) {
    bool added = false;
    Crossing** heads = rows ? sc->rowHeads : sc->columnHeads;
    const int32_t base = rows ? sc->firstRow : sc->firstColumn;
    int32_t first = INT32_MAX, last = INT32_MIN;
    const int32_t end = rows ? sc->lastRow : sc->lastColumn;
    for (int32_t l = base; l <= end; ++l)
        if (heads[l - base]) {
            first = std::min(first, l);
            last = l;
        }
    if (first == INT32_MAX) return false;
    const int32_t lowLimit = rows ? bm.left : sc->bottomRow;
    const int32_t highLimit = rows ? bm.left + bm.width - 1 : sc->topRow - 1;
    const int32_t middle = rows ? (sc->leftEdge + sc->xMax) / 2 : (sc->yMin + sc->yMax) / 2;
    for (int32_t l = first + 1; l < last; ++l) {
        // Lists also exist for margin lines outside the bitmap, and bm.Get and bm.Set would index
        // out of bounds for those.
        if (rows ? (l < sc->bottomRow || l >= sc->topRow) : (l < bm.left || l >= bm.left + bm.width)) continue;
        ForEachSpan(heads[l - base], [&](int32_t a, int32_t b) {
            const int32_t xa = a >> 1, xb = b >> 1;
            if (xb - xa >= 64) return;
            // k is the pixel whose centre is at or just below the middle of the span, and k1 the
            // next one. For a span from 40 to 50, k is 26 >> 7 = 0, and neither centre 32 nor 96
            // lies inside it.
            const int32_t k = std::clamp((xa + xb - 64) >> 7, lowLimit, highLimit);
            const int32_t k1 = std::min(k + 1, highLimit);
            auto get = [&](int32_t p) { return rows ? bm.Get(p, l) : bm.Get(l, p); };
            if (get(k) || get(k1)) return;
            // The pixel containing the span's middle is chosen, with ties on a pixel boundary
            // going toward the middle of the glyph. For a span from 60 to 68, the upper side
            // computes 63 >> 6 = 0 and the lower side 64 >> 6 = 1.
            const int32_t p = std::clamp(xa > middle ? ((xa + xb - 2) >> 1) >> 6 : ((xa + xb + 1) >> 1) >> 6, lowLimit, highLimit);
            rows ? bm.Set(p, l) : bm.Set(l, p);
            added = true;
        });
    }
    return added;
}

// Over 0 to 126 the weight is 1 at both ends and 3970 at 63, so partial coverage outweighs empty
// or full.
int32_t CoverageWeight(int32_t x) { return 3970 - (63 - x) * (63 - x); }

uint8_t CombineCoverage(int32_t t, int32_t v) {
    // Clamping comes first because the weight turns negative outside its range. For example, 63
    // combined with 0 gives 63 * 3970 / 3971, which is 62.
    t = std::clamp(t, 0, kMaxGreyCoverage);
    v = std::clamp(v, 0, kMaxGreyCoverage);
    const int32_t wt = CoverageWeight(t), wv = CoverageWeight(v);
    return uint8_t((t * wt + v * wv) / (wt + wv));
}

void FillGrey(ScanConverter* sc, uint8_t* bits) {
    const int32_t width = sc->rightColumn - sc->leftColumn;
    auto pixel = [&](int32_t column, int32_t row) -> uint8_t* {
        if (column < sc->leftColumn || column >= sc->rightColumn || row < sc->bottomRow || row >= sc->topRow)
            return nullptr;
        return bits + size_t(sc->topRow - 1 - row) * size_t(width) + size_t(column - sc->leftColumn);
    };
    auto gain = [&](uint8_t* p, int32_t amount) {
        // Several spans may touch one pixel, so their coverage adds up and saturates at the
        // maximum.
        if (p) *p = uint8_t(std::min(*p + amount, kMaxGreyCoverage));
    };
    for (int32_t r = std::max(sc->firstRow, sc->bottomRow); r <= std::min(sc->lastRow, sc->topRow - 1); ++r) {
        // Rows in this range lie inside the bitmap; only columns need their check.
        uint8_t* const row = bits + size_t(sc->topRow - 1 - r) * size_t(width);
        auto inRow = [&](int32_t column) -> uint8_t* {
            return column < sc->leftColumn || column >= sc->rightColumn ? nullptr : row + (column - sc->leftColumn);
        };
        ForEachSpan(sc->rowHeads[r - sc->firstRow], [&](int32_t a, int32_t b) {
            const int32_t xa = a >> 1, xb = b >> 1;
            const int32_t ca = xa >> 6, cb = xb >> 6;
            if (ca == cb) {
                // Coverage is twice the width in 26.6 units: a span from 10 to 40 inside one pixel
                // adds 60.
                gain(inRow(ca), 2 * ((xb & 63) - (xa & 63)));
                return;
            }
            gain(inRow(ca), 2 * (63 - (xa & 63)));
            const int32_t from = std::max(ca + 1, sc->leftColumn), to = std::min(cb, sc->rightColumn);
            if (from < to) std::memset(row + (from - sc->leftColumn), kMaxGreyCoverage, size_t(to - from));
            // Plain assignment is enough, since spans arrive left to right and none before this
            // one reached pixel cb. A later span starting in the same pixel adds to it through
            // gain.
            if (uint8_t* p = inRow(cb)) *p = uint8_t(2 * (xb & 63));
        });
    }
    for (int32_t c = sc->firstColumn; c <= sc->lastColumn; ++c) {
        // Holds the pixel where the latest span ended and its column coverage so far. Blending
        // waits until the walk leaves that pixel, so several spans in it count as one sum instead
        // of being averaged in one after another.
        int32_t pendingRow = INT32_MIN, b = 0;
        auto flush = [&] {
            if (uint8_t* p = pendingRow == INT32_MIN ? nullptr : pixel(c, pendingRow)) *p = CombineCoverage(*p, b);
        };
        ForEachSpan(sc->columnHeads[c - sc->firstColumn], [&](int32_t a, int32_t bv) {
            const int32_t ya = a >> 1, yb = bv >> 1;
            const int32_t ra = ya >> 6, rb = yb >> 6;
            if (ra != pendingRow) {
                flush();
                b = 0;
                pendingRow = ra;
            }
            if (ra == rb) {
                b += 2 * ((yb & 63) - (ya & 63));
                return;
            }
            // The span leaves its first pixel upward, so that pixel gets the collected coverage
            // plus the rest above ya. Pixels strictly between ra and rb keep the value from the
            // row pass.
            if (uint8_t* p = pixel(c, ra)) *p = CombineCoverage(*p, (b + kMaxGreyCoverage - 2 * (ya & 63)) & 0xFF);
            pendingRow = rb;
            b = 2 * (yb & 63);
        });
        flush();
    }
}

// 2v + v / 32 of each byte of a word, modulo 256 per byte as the byte form computes it.
uint64_t ExpandGreyWord(uint64_t v) {
    // The masks stop bits shifted across byte borders. Leaving out the top bit limits each byte
    // sum to 0x7E + 7, which cannot carry, and the exclusive-or then adds that bit back. A byte of
    // 126 becomes 252 + 3 = 255.
    constexpr uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full, kHigh = 0x8080808080808080ull;
    const uint64_t doubled = (v << 1) & ~0x0101010101010101ull;
    const uint64_t thirtySecond = (v >> 5) & 0x0707070707070707ull;
    // Bytewise sum without carries between bytes.
    return ((doubled & kLow7) + thirtySecond) ^ (doubled & kHigh);
}

void MapGrey(uint8_t* bits, int64_t size, bool expandGrey, const uint8_t* greyTable) {
    // Expansion takes precedence over the table; with neither, the raw coverage values stay. The
    // bytes of a word are independent, so byte order does not matter, and memcpy allows any
    // alignment of bits.
    if (expandGrey) {
        int64_t i = 0;
        for (; i + 8 <= size; i += 8) {
            uint64_t word;
            std::memcpy(&word, bits + i, 8);
            word = ExpandGreyWord(word);
            std::memcpy(bits + i, &word, 8);
        }
        for (; i < size; ++i) bits[i] = uint8_t(2 * bits[i] + bits[i] / 32);
    } else if (greyTable) {
        for (int64_t i = 0; i < size; ++i) bits[i] = greyTable[bits[i]];
    }
}

}  // namespace

ScanConverter* CreateScanConverter(MemoryHandler* handler, int32_t contourCount, const int16_t* contourStarts,
                                   const int16_t* contourEnds, const int32_t* x, const int32_t* y,
                                   const uint8_t* onCurve, bool grey, int16_t curveOrder, bool horizontalDropout,
                                   bool verticalDropout, int32_t flatness) {
    auto* sc = static_cast<ScanConverter*>(TakeCachedBuffer(handler, sizeof(ScanConverter), kCachedScanConverter));
    ClearRecord(sc);
    sc->handler = handler;
    sc->contourCount = contourCount;
    sc->contourStarts = contourStarts;
    sc->contourEnds = contourEnds;
    sc->x = x;
    sc->y = y;
    sc->onCurve = onCurve;
    sc->grey = grey;
    sc->horizontalDropout = horizontalDropout;
    sc->verticalDropout = verticalDropout;
    sc->columnsWanted = verticalDropout || grey;
    // The caller can only coarsen the default, up to the cap: for grey output a flatness of 0
    // becomes 4 and 40 becomes 16.
    sc->flatness = std::min(std::max(grey ? kGreyFlatness : kMonoFlatness, flatness), kMaxFlatness);
    sc->blocks = sc->inlineBlockList;
    sc->blockCapacity = kInlineCrossingBlocks;
    // Block 0 is the storage inside the record, which is why the release loop starts at 1.
    sc->blocks[sc->blockCount++] = sc->inlineBlock;
    sc->poolNext = sc->inlineBlock;
    sc->poolEnd = sc->inlineBlock + kInlineCrossings;

    int32_t lastPoint = -1;
    for (int32_t c = 0; c < contourCount; ++c) lastPoint = std::max<int32_t>(lastPoint, contourEnds[c]);
    for (int32_t i = 0; i <= lastPoint; ++i) {
        // Limiting the coordinates before any geometry keeps the sums and products in the curve
        // and bounds code small. It covers each index up to the highest contour end, whether or
        // not a contour uses it.
        if (std::abs(x[i]) > kMaxScanCoordinate || std::abs(y[i]) > kMaxScanCoordinate)
            RaiseScalerError(handler, kErrBadSize, "outline point %d at (%d, %d) lies beyond the scan limit %d (26.6)", i,
                             x[i], y[i], kMaxScanCoordinate);
        if (i == 0) {
            sc->pointXMin = sc->pointXMax = x[0];
            sc->pointYMin = sc->pointYMax = y[0];
        }
        sc->pointXMin = std::min(sc->pointXMin, x[i]);
        sc->pointXMax = std::max(sc->pointXMax, x[i]);
        sc->pointYMin = std::min(sc->pointYMin, y[i]);
        sc->pointYMax = std::max(sc->pointYMax, y[i]);
    }
    sc->overflow = sc->pointXMax - sc->pointXMin > kScanOverflowSpan || sc->pointYMax - sc->pointYMin > kScanOverflowSpan;
    // One extra line on each side. Points from y = 0 to 100 give rows -1 to 2.
    sc->firstRow = (sc->pointYMin - 64) >> 6;
    sc->lastRow = (sc->pointYMax + 64) >> 6;
    sc->rowHeads = NewHeads(sc, sc->lastRow - sc->firstRow + 1, sc->inlineRowHeads);
    sc->firstColumn = (sc->pointXMin - 64) >> 6;
    sc->lastColumn = (sc->pointXMax + 64) >> 6;
    if (sc->columnsWanted) sc->columnHeads = NewHeads(sc, sc->lastColumn - sc->firstColumn + 1, sc->inlineColumnHeads);
    // Must precede the contour walks, which may already need another block. Larger outlines get
    // larger blocks.
    sc->extraBlockSize = (sc->lastColumn - sc->firstColumn) + (sc->lastRow - sc->firstRow) + kExtraCrossings;

    for (int32_t c = 0; c < contourCount; ++c) {
        const int32_t s = contourStarts[c], e = contourEnds[c];
        if (s < 0 || e < s || e > lastPoint)
            RaiseScalerError(handler, kErrBadFontData, "contour %d runs from point %d to %d", c, s, e);
        if (curveOrder == 3)
            WalkCubicContour(sc, s, e);
        else
            WalkQuadraticContour(sc, s, e);
    }
    return sc;
}

int32_t FillScanConverter(ScanConverter* sc, bool measureOnly, RowBufferProvider provider, void* user,
                          bool expandGrey, const uint8_t* greyTable, bool widenLeft) {
    ComputeBounds(sc);
    if (!sc->hasCrossings) {
        // An outline without crossings, such as an empty glyph, reports an empty box and zero
        // bytes per row, and no buffer is requested.
        sc->leftColumn = sc->rightColumn = sc->bottomRow = sc->topRow = 0;
        sc->topEdge = sc->leftEdge = sc->bytesPerRow = 0;
        return 0;
    }
    // Left and bottom round down, while right and top are exclusive: xMin = 10 and xMax = 100 give
    // columns 0 up to 2. Widening adds one column on the left.
    sc->leftColumn = (sc->xMin - (widenLeft ? 64 : 0)) >> 6;
    sc->rightColumn = (sc->xMax + 64) >> 6;
    sc->bottomRow = sc->yMin >> 6;
    sc->topRow = (sc->yMax + 64) >> 6;
    sc->leftEdge = sc->leftColumn * 64;
    sc->topEdge = sc->topRow * 64;
    const int32_t width = sc->rightColumn - sc->leftColumn;
    const int32_t height = sc->topRow - sc->bottomRow;
    sc->bytesPerRow = sc->grey ? width : (width + 7) / 8;
    if (measureOnly) return sc->bytesPerRow;

    const int64_t size = int64_t(sc->bytesPerRow) * height;
    // The fill adds to or sets bits in what the buffer already holds, so a provider has to hand
    // out zeroed memory. If it returns null, the handler's cached buffer is used and cleared here.
    uint8_t* bits = provider ? static_cast<uint8_t*>(provider(user, size)) : nullptr;
    if (!bits) {
        bits = static_cast<uint8_t*>(TakeCachedBuffer(sc->handler, std::max<int64_t>(size, 1), kCachedBitmap));
        std::memset(bits, 0, size_t(size));
        // Marks the bitmap for release with the record; a buffer from the provider is left to its
        // owner.
        sc->bitmapIsCached = true;
    }
    sc->bitmap = bits;
    if (sc->grey) {
        FillGrey(sc, bits);
        MapGrey(bits, size, expandGrey, greyTable);
        return sc->bytesPerRow;
    }
    const MonoBitmap bm{bits, sc->bytesPerRow, sc->leftColumn, sc->topRow, width, height};
    FillMono(sc, bm);
    // Dropout control reads the filled pixels, so it must follow FillMono. The column pass also
    // sees the pixels added by the row pass and does not double them.
    if (sc->horizontalDropout) sc->rowDropoutAdded = AddDropouts(sc, bm, true);
    if (sc->verticalDropout) sc->columnDropoutAdded = AddDropouts(sc, bm, false);
    return sc->bytesPerRow;
}

void ReleaseScanConverter(ScanConverter* sc) {
    if (!sc) return;
    MemoryHandler* handler = sc->handler;
    if (sc->bitmapIsCached) ReleaseBufferOrBlock(handler, sc->bitmap, kCachedBitmap);
    for (int32_t i = 1; i < sc->blockCount; ++i) ScalerFree(handler, sc->blocks[i]);
    if (sc->blocks != sc->inlineBlockList) ScalerFree(handler, sc->blocks);
    if (sc->rowHeads && sc->rowHeads != sc->inlineRowHeads) ScalerFree(handler, sc->rowHeads);
    if (sc->columnHeads && sc->columnHeads != sc->inlineColumnHeads) ScalerFree(handler, sc->columnHeads);
    // The record goes last, because the block list, the head pointers and possibly the inline
    // arrays are read from it until then.
    ReleaseBufferOrBlock(handler, sc, kCachedScanConverter);
}

}  // namespace nKRScaler
