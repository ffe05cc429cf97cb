#include "buffers2d/KRPolygonFiller.h"

#include "buffers2d/TovFloatSteps.h"

#include <algorithm>
#include <cmath>

namespace {

// The lock the filler takes: it writes.
constexpr uint32_t kPolygonFillLock = kTovLockWrite | 0x0001;

constexpr double kFixedOne = 65536.0;       // 16.16 fixed point
constexpr int64_t kFixedAlmostOne = 0xffff;  // turns the truncation into a ceiling
// Fixed-point x values and steps stay below this, so a walk over the whole 16-bit row
// range cannot overflow 64 bits.
constexpr int64_t kFixedLimit = int64_t(1) << 46;
// Vertex rows beyond this are only compared, never walked.
constexpr int64_t kRowLimit = int64_t(1) << 40;

struct Vertex {
    double x, y;  // moved by half a pixel, so that pixel centres fall on integers
    int64_t row;  // the first row whose centre lies at or below the vertex
};

// One chain of the polygon walked from the top vertex, one direction round the list.
struct EdgeWalker {
    const Vertex* vertices;
    size_t count;
    bool backwards;      // walks the list in reverse order
    size_t current = 0;  // index of the vertex the edge runs to
    size_t taken = 0;
    int64_t endRow = 0;
    int64_t x = 0;  // 16.16, with kFixedAlmostOne added
    int64_t slope = 0;

    // Moves on to the next vertex below row and sets up the edge to it, entered at row.
    // False when the chain has no such vertex left.
    bool Advance(int64_t row) {
        while (taken < count) {
            const size_t from = current;
            current = backwards ? (current == 0 ? count - 1 : current - 1) : (current + 1 == count ? 0 : current + 1);
            ++taken;
            const Vertex& b = vertices[current];
            if (b.row <= row) continue;
            const Vertex& a = vertices[from];
            const double dxdy = (b.x - a.x) / (b.y - a.y);
            x = TovFloorClamped((a.x + (double(row) - a.y) * dxdy) * kFixedOne + 0.5, kFixedLimit) + kFixedAlmostOne;
            slope = TovFloorClamped(dxdy * kFixedOne + 0.5, kFixedLimit);
            endRow = b.row;
            return true;
        }
        return false;
    }
};

// Polygons of up to this many points keep their vertex list on the stack.
constexpr uint32_t kLocalVertices = 16;

int64_t RowOf(double y) { return TovCeilClamped(y, kRowLimit); }

}  // namespace

void cKRPolygonFiller::SetPolygon(const float* points, uint32_t count) {
    mSpans.clear();
    if (count < 3) return;
    for (uint64_t i = 0; i < 2 * uint64_t(count); ++i)
        if (!std::isfinite(points[i])) return;

    // The list starts at the topmost point (the first of equal ones).
    uint32_t top = 0;
    for (uint32_t i = 1; i < count; ++i)
        if (points[2 * i + 1] < points[2 * top + 1]) top = i;
    Vertex local[kLocalVertices];
    std::vector<Vertex> heap;
    if (count > kLocalVertices) heap.resize(count);
    Vertex* vertices = count > kLocalVertices ? heap.data() : local;
    double twiceArea = 0;
    for (uint32_t k = 0, i = top; k < count; ++k) {
        const uint32_t j = i + 1 == count ? 0 : i + 1;
        const double x = double(points[2 * i]) - 0.5, y = double(points[2 * i + 1]) - 0.5;
        vertices[k] = Vertex{x, y, RowOf(y)};
        twiceArea += double(points[2 * i]) * points[2 * j + 1] - double(points[2 * j]) * points[2 * i + 1];
        i = j;
    }

    // Either winding fills: the left chain follows the input order when the points run
    // counter-clockwise on a screen whose y grows downwards, else the other way round.
    const bool reversed = twiceArea > 0;
    EdgeWalker left{vertices, count, reversed};
    EdgeWalker right{vertices, count, !reversed};
    int64_t row = std::max<int64_t>(vertices[0].row, kMinCoordinate);
    if (row > kMaxCoordinate) return;
    int64_t bottom = row;
    for (uint32_t k = 0; k < count; ++k) bottom = std::max(bottom, vertices[k].row);
    mSpans.reserve(size_t(std::min<int64_t>(bottom, kMaxCoordinate + 1) - row + 1));
    left.endRow = right.endRow = row;
    for (; row <= kMaxCoordinate; ++row) {
        if (row >= left.endRow && !left.Advance(row)) break;
        if (row >= right.endRow && !right.Advance(row)) break;
        AddSpan(row, left.x >> 16, right.x >> 16);
        left.x += left.slope;
        right.x += right.slope;
    }
}

void cKRPolygonFiller::SetEllipse(float left, float top, float right, float bottom) {
    mSpans.clear();
    const float box[4] = {left, top, right, bottom};
    for (float value : box)
        if (!std::isfinite(value)) return;
    const double x0 = left, y0 = top, x1 = right, y1 = bottom;
    const int64_t first = std::max<int64_t>(RowOf(y0 - 0.5), kMinCoordinate);
    const int64_t last = std::min<int64_t>(RowOf(y1 - 0.5), kMaxCoordinate);
    const double cx = (x0 + x1) / 2 - 0.5, cy = (y0 + y1) / 2 - 0.5;
    const double h = y1 - y0;
    for (int64_t row = first; row <= last; ++row) {
        const double dy = double(row) - cy;
        const double q = h * h / 4 - dy * dy;
        if (!(q > 0)) continue;
        const double half = std::sqrt(q) * (x1 - x0) / h;
        const int64_t a = TovCeilClamped(cx - half, kRowLimit), b = TovCeilClamped(cx + half, kRowLimit);
        if (a < b) AddSpan(row, a, b);
    }
}

bool cKRPolygonFiller::DrawSpans(cITovBuffer* buffer, uint32_t value) const {
    const cKRRect bounds = *buffer->GetBounds();
    auto span = std::find_if(mSpans.begin(), mSpans.end(), [&](const KRPolygonSpan& s) { return s.row >= bounds.top; });
    if (!buffer->Lock(kPolygonFillLock)) return false;
    for (; span != mSpans.end() && span->row < bounds.bottom; ++span) {
        const int32_t first = std::max<int32_t>(span->first, bounds.left);
        const int32_t end = std::min<int32_t>(span->end, bounds.right);
        if (first < end) buffer->FillRectXY(value, first, span->row, end, span->row + 1, nullptr);
    }
    return buffer->Unlock(kPolygonFillLock);
}
