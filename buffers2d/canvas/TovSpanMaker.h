#pragma once
#include "buffers2d/KRPolygonFiller.h"
#include "buffers2d/spans/TovSpan.h"
#include "framework/types/KRRect.h"

#include <cstdint>
#include <vector>

// Turns primitives into runs of pixels inside a clip (left and top inclusive, right and
// bottom exclusive), for canvases that ask for runs. Points are pairs of floats in target
// pixels; the centre of pixel (x, y) is (x + 0.5, y + 0.5). Every maker appends to the
// span list; the owner clears it and sends it.
class cTovSpanMaker {
public:
    // Lines and curves are walked in 24.8 fixed point; farther points are clipped (lines)
    // or the primitive is left out (curves), so no step overflows.
    static constexpr double kMaxCoordinate = 4194304.0;  // 2^22 pixels
    // Polygons are scan-converted in bands the polygon filler's 16-bit fields can name.
    static constexpr int32_t kBandPixels = cKRPolygonFiller::kMaxCoordinate;

    // The clip is cut to the run fields' range [0, 65535].
    void SetClip(const cKRRect& clip);
    const cKRRect& GetClip() const { return mClip; }

    void Clear() { mSpans.clear(); }
    const std::vector<TovSpan>& GetSpans() const { return mSpans; }

    // Pairs of corners (top-left, bottom-right); corners in the wrong order give nothing.
    void Rectangles(const float* points, uint32_t count);
    // Pairs of corners of the bounding box, in either order.
    void FilledEllipses(const float* points, uint32_t count);
    // All points as one polygon; triangles and quads are groups of three and four.
    void Polygon(const float* points, uint32_t count);
    void Triangles(const float* points, uint32_t count);
    void Quads(const float* points, uint32_t count);
    // Pairs of end points; width is the whole-pixel line width (at least 1).
    void Lines(const float* points, uint32_t count, int32_t width);
    // Groups of four control points of cubic Bezier curves.
    void Curves(const float* points, uint32_t count, int32_t width);

    // One line between 24.8 end points (each within kMaxCoordinate pixels).
    void LineFixed(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t width);

private:
    void Line(double x0, double y0, double x1, double y1, int32_t width);
    void PolygonBand(const float* points, uint32_t count, int32_t left, int32_t top);

    cKRRect mClip;
    std::vector<TovSpan> mSpans;
    std::vector<float> mMoved;
    cKRPolygonFiller mFiller;
};

// The 24.8 fixed-point value of a coordinate: floor(v x 256 + 0.5).
int64_t TovToFixed248(double v);
