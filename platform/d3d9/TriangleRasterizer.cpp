#include "platform/d3d9/TriangleRasterizer.h"

#include "platform/d3d9/D3D9PipelineConstants.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

int64_t CeilDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }
int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

struct sEdge {
    int64_t a;      // step of the edge function per pixel in x
    int64_t b;      // its value at x = 0 on the current row
    int64_t bStep;  // change of b per row
    int64_t bias;   // 0 for top and left edges, 1 otherwise
};

sEdge MakeEdge(int64_t x0, int64_t y0, int64_t x1, int64_t y1, int32_t firstRow) {
    const int64_t dx = x1 - x0, dy = y1 - y0;
    const int64_t one = int64_t(1) << cKRTriangleRasterizer::kSubpixelBits;
    const bool topLeft = dy < 0 || (dy == 0 && dx > 0);
    return {-dy * one, dx * (int64_t(firstRow) * one - y0) + dy * x0, dx * one, topLeft ? 0 : 1};
}

}  // namespace

void KRRasterAttributes(const sKRRasterVertex& v, bool perspective, float out[kKRAttrCount]) {
    const float q = perspective ? v.position[3] : 1.0f;
    out[kKRAttrZ] = v.position[2];
    out[kKRAttrRhw] = v.position[3];
    for (int c = 0; c < 4; ++c) out[kKRAttrDiffuse + c] = v.diffuse[c] * q;
    out[kKRAttrTex0] = v.tex[0][0] * q;
    out[kKRAttrTex0 + 1] = v.tex[0][1] * q;
    out[kKRAttrTex1] = v.tex[1][0] * q;
    out[kKRAttrTex1 + 1] = v.tex[1][1] * q;
}

void cKRTriangleRasterizer::Draw(const sKRRasterVertex& a, const sKRRasterVertex& b, const sKRRasterVertex& c,
                                 const sKRRect& bounds, uint32_t cullMode, bool flat, cIKRSpanSink& sink) {
    if (bounds.Empty()) return;
    const sKRRasterVertex* v[3] = {&a, &b, &c};
    const float scale = float(1 << kSubpixelBits);
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i) {
        const float x = v[i]->position[0], y = v[i]->position[1];
        if (!(std::fabs(x) < 1e6f && std::fabs(y) < 1e6f)) return;  // not finite or beyond any guard band
        X[i] = std::lround(x * scale);
        Y[i] = std::lround(y * scale);
    }
    const int64_t area = (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]);
    if (area == 0) return;
    // Positive area is clockwise on the screen (y grows downwards).
    if ((cullMode == D3DCULL_CW && area > 0) || (cullMode == D3DCULL_CCW && area < 0)) return;

    // Attribute planes from the snapped positions.
    sKRAttributePlanes planes;
    planes.perspective = !(a.position[3] == b.position[3] && a.position[3] == c.position[3]);
    float values[3][kKRAttrCount];
    for (int i = 0; i < 3; ++i) KRRasterAttributes(*v[i], planes.perspective, values[i]);
    if (flat) {
        for (int i = 1; i < 3; ++i)
            for (int k = 0; k < 4; ++k)
                values[i][kKRAttrDiffuse + k] = a.diffuse[k] * (planes.perspective ? v[i]->position[3] : 1.0f);
    }
    planes.constantDiffuse = flat || (a.diffuse == b.diffuse && a.diffuse == c.diffuse);
    const double x0 = double(X[0]) / scale, y0 = double(Y[0]) / scale;
    const double e1x = double(X[1] - X[0]) / scale, e1y = double(Y[1] - Y[0]) / scale;
    const double e2x = double(X[2] - X[0]) / scale, e2y = double(Y[2] - Y[0]) / scale;
    const double inverseArea = 1.0 / (e1x * e2y - e2x * e1y);
    double ddx[kKRAttrCount], ddy[kKRAttrCount];
    for (uint32_t k = 0; k < kKRAttrCount; ++k) {
        const double d1 = double(values[1][k]) - values[0][k], d2 = double(values[2][k]) - values[0][k];
        ddx[k] = (d1 * e2y - d2 * e1y) * inverseArea;
        ddy[k] = (d2 * e1x - d1 * e2x) * inverseArea;
        planes.ddx[k] = float(ddx[k]);
        planes.ddy[k] = float(ddy[k]);
    }

    // Edge functions positive inside: wind the edges clockwise.
    int order[3] = {0, 1, 2};
    if (area < 0) std::swap(order[1], order[2]);
    const int64_t minY = std::min({Y[0], Y[1], Y[2]}), maxY = std::max({Y[0], Y[1], Y[2]});
    const int64_t one = int64_t(1) << kSubpixelBits;
    const int32_t firstRow = int32_t(std::max<int64_t>(bounds.top, CeilDiv(minY, one)));
    const int32_t lastRow = int32_t(std::min<int64_t>(bounds.bottom - 1, FloorDiv(maxY, one)));
    if (firstRow > lastRow) return;
    sEdge edges[3];
    for (int i = 0; i < 3; ++i) {
        const int p = order[i], q = order[(i + 1) % 3];
        edges[i] = MakeEdge(X[p], Y[p], X[q], Y[q], firstRow);
    }

    sKRSpan span;
    span.planes = &planes;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        int64_t lo = bounds.left, hi = int64_t(bounds.right) - 1;
        for (sEdge& e : edges) {
            if (e.a > 0) lo = std::max(lo, CeilDiv(e.bias - e.b, e.a));
            else if (e.a < 0) hi = std::min(hi, FloorDiv(e.b - e.bias, -e.a));
            else if (e.b < e.bias) hi = lo - 1;
            e.b += e.bStep;
        }
        if (lo > hi) continue;
        span.y = row;
        span.x0 = int32_t(lo);
        span.x1 = int32_t(hi + 1);
        const double dx = double(lo) - x0, dy = double(row) - y0;
        for (uint32_t k = 0; k < kKRAttrCount; ++k) span.at[k] = float(values[0][k] + ddx[k] * dx + ddy[k] * dy);
        sink.Span(span);
    }
}
