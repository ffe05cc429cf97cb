#pragma once
#include "buffers2d/ITovBuffer.h"

#include <cstdint>
#include <vector>

// One run of a filled shape on one row: columns first to end (exclusive).
struct KRPolygonSpan {
    int32_t row;
    int16_t first;
    int16_t end;
    friend bool operator==(const KRPolygonSpan&, const KRPolygonSpan&) = default;
};
static_assert(sizeof(KRPolygonSpan) == 8);

// Scan-converts a convex polygon or an ellipse into runs of pixels, one a row in row
// order: a pixel belongs to the shape when its centre lies inside (left and top edges
// included, right and bottom excluded). Rows and columns outside the 16-bit range of the
// run fields are left out and clamped respectively.
class cKRPolygonFiller {
public:
    // The rows and columns a run can name.
    static constexpr int32_t kMinCoordinate = -32768;
    static constexpr int32_t kMaxCoordinate = 32767;

    // A polygon convex in y (one left and one right chain) from count (x, y) pairs; either
    // winding. Fewer than three points or a non-finite coordinate give no runs.
    void SetPolygon(const float* points, uint32_t count);
    // The ellipse inscribed in the rectangle; a non-finite edge gives no runs.
    void SetEllipse(float left, float top, float right, float bottom);
    // Fills the runs, cut to the buffer's bounds, with a raw pixel value under a write lock.
    // False when the buffer cannot be locked.
    bool DrawSpans(cITovBuffer* buffer, uint32_t value) const;

    const std::vector<KRPolygonSpan>& GetSpans() const { return mSpans; }

private:
    void AddSpan(int64_t row, int64_t first, int64_t end) {
        mSpans.push_back(KRPolygonSpan{int32_t(row), Column(first), Column(end)});
    }
    static int16_t Column(int64_t c) {
        return int16_t(c < kMinCoordinate ? kMinCoordinate : c > kMaxCoordinate ? kMaxCoordinate : c);
    }

    std::vector<KRPolygonSpan> mSpans;
};
