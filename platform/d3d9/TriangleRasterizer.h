#pragma once
#include "platform/d3d9/RasterVertex.h"

#include <cstdint>

// A pixel rectangle, right and bottom exclusive.
struct sKRRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
};

// What the pixel stages interpolate across a primitive. The colours and texture
// coordinates are multiplied by the reciprocal of w when the primitive is drawn with
// perspective, and divided again per pixel.
enum eKRAttribute : uint32_t {
    kKRAttrZ = 0,
    kKRAttrRhw = 1,
    kKRAttrDiffuse = 2,  // red, green, blue, alpha
    kKRAttrTex0 = 6,     // u, v
    kKRAttrTex1 = 8,
    kKRAttrCount = 10,
};

// Attribute gradients of one primitive.
struct sKRAttributePlanes {
    float ddx[kKRAttrCount] = {};
    float ddy[kKRAttrCount] = {};
    bool perspective = false;
    bool constantDiffuse = false;
};

// One row of covered pixels [x0, x1) and the attributes at its first pixel. Whoever makes
// a span writes its attributes: clearing them first would cost every rectangle a block
// fill only to be overwritten.
struct sKRSpan {
    int32_t y = 0, x0 = 0, x1 = 0;
    float at[kKRAttrCount];
    const sKRAttributePlanes* planes = nullptr;
};

// Every attribute, as bits 1 << eKRAttribute.
constexpr uint32_t kKRAllAttributes = (1u << kKRAttrCount) - 1;

class cIKRSpanSink {
public:
    // The attributes the sink reads from its spans, as bits 1 << eKRAttribute; those it
    // leaves unread may hold any value, and need not be alike on the rows sent to Rows or
    // Block. 1/w counts as read from every primitive drawn with perspective.
    virtual uint32_t AttributesRead() const { return kKRAllAttributes; }
    // Before the spans of each primitive (textures choose their level and filter here).
    virtual void Primitive(const sKRAttributePlanes& planes) = 0;
    virtual void Span(const sKRSpan& span) = 0;
    // The same span on `rows` rows from span.y down, sent when no attribute the sink reads
    // changes from one row to the next: what Span gives for each of those rows.
    virtual void Rows(const sKRSpan& span, int32_t rows) {
        sKRSpan row = span;
        for (int32_t r = 0; r < rows; ++r, ++row.y) Span(row);
    }
    // Spans of the same columns on count rows one below the other, each with its own
    // attributes (a rectangle whose texture coordinates step down its rows): what Span
    // gives for each, sent together so that the work alike for all of them is done once.
    virtual void Block(const sKRSpan* rows, int32_t count) {
        for (int32_t r = 0; r < count; ++r) Span(rows[r]);
    }

protected:
    ~cIKRSpanSink() = default;
};

// Rasterizes triangles by Direct3D 9's rules: pixel centres on integer coordinates,
// vertices snapped to 1/256 pixel, and the top-left fill rule (a pixel centre on an edge
// belongs to the triangle only when the edge is a top or a left edge), so triangles
// sharing an edge cover every pixel along it exactly once.
class cKRTriangleRasterizer {
public:
    static constexpr int32_t kSubpixelBits = 8;

    // Vertices in screen space (x, y, z, 1/w). cullMode takes the D3DCULL values;
    // flat shading takes the diffuse colour of the first vertex.
    static void Draw(const sKRRasterVertex& a, const sKRRasterVertex& b, const sKRRasterVertex& c,
                     const sKRRect& bounds, uint32_t cullMode, bool flat, cIKRSpanSink& sink);
    // Two triangles that share a diagonal of an axis-aligned rectangle (second[fourthIndex]
    // being the corner the first lacks), neither culled, with one affine mapping of their
    // attributes cover exactly the rectangle's pixel centres under the fill rule: drawn
    // as one primitive, row by row. False, with nothing drawn, when they are not such a
    // pair.
    static bool DrawRectangle(const sKRRasterVertex* const first[3], const sKRRasterVertex* const second[3],
                              uint32_t fourthIndex, const sKRRect& bounds, uint32_t cullMode, bool flat,
                              cIKRSpanSink& sink);
    // The same pair by its four corners (the first triangle's three, then the one it
    // lacks), the second triangle's being corners[second[0..2]]: what DrawRectangle
    // draws of those vertices, without finding the shared corners again.
    static bool DrawRectangleCorners(const sKRRasterVertex* const corners[4], const uint32_t second[3],
                                     const sKRRect& bounds, uint32_t cullMode, bool flat, cIKRSpanSink& sink);
    // The same with the corners' screen positions kept apart from their other members:
    // corner k is positions[k] with the colours and texture coordinates of rest[k] (whose
    // own position is not read), so that corners need not be copied whole to the screen.
    static bool DrawRectangleCorners(const tKRVec4 positions[4], const sKRRasterVertex* const rest[4],
                                     const uint32_t second[3], const sKRRect& bounds, uint32_t cullMode, bool flat,
                                     cIKRSpanSink& sink);
};

// The attributes of a screen-space vertex in interpolation order (colours and texture
// coordinates multiplied by its 1/w when perspective is set).
void KRRasterAttributes(const sKRRasterVertex& v, bool perspective, float out[kKRAttrCount]);
