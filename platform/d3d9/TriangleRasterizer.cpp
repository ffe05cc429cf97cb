#include "platform/d3d9/TriangleRasterizer.h"

#include "platform/d3d9/D3D9PipelineConstants.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <emmintrin.h>
#include <iterator>
#include <cstring>
#include <utility>

namespace {

int64_t CeilDiv(int64_t n, int64_t d) { return n >= 0 ? (n + d - 1) / d : -((-n) / d); }
int64_t FloorDiv(int64_t n, int64_t d) { return n >= 0 ? n / d : -((-n + d - 1) / d); }

// The smallest x with a * x + b >= t (a > 0): a floating-point guess made exact.
int64_t FirstInside(int64_t a, int64_t b, int64_t t) {
    int64_t x = int64_t(std::ceil(double(t - b) / double(a)));
    while (a * x + b < t) ++x;
    while (a * (x - 1) + b >= t) --x;
    return x;
}

// The largest x with a * x + b >= t (a < 0).
int64_t LastInside(int64_t a, int64_t b, int64_t t) {
    int64_t x = int64_t(std::floor(double(b - t) / double(-a)));
    while (a * x + b < t) --x;
    while (a * (x + 1) + b >= t) ++x;
    return x;
}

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
    static_assert(kKRAttrZ == 0 && kKRAttrRhw == 1 && kKRAttrDiffuse == 2 && kKRAttrTex0 == 6 && kKRAttrTex1 == 8 &&
                      kKRAttrCount == 10,
                  "depth, 1/w and half the colour; the rest of the colour and the first pair; the second pair");
    // Written four at a time (each lane's product as one at a time): the set-up reads them
    // back by pairs at once, which single floats written one by one would hold up.
    const __m128 q = _mm_set1_ps(perspective ? v.position[3] : 1.0f);
    const __m128 colour = _mm_mul_ps(_mm_loadu_ps(v.diffuse.data()), q);
    auto pair = [](const float* f) { return _mm_loadl_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(f)); };
    const __m128 textures = _mm_mul_ps(_mm_movelh_ps(pair(v.tex[0].data()), pair(v.tex[1].data())), q);
    const __m128 depth = _mm_loadh_pi(_mm_setzero_ps(), reinterpret_cast<const __m64*>(v.position.data() + 2));
    _mm_storeu_ps(out, _mm_shuffle_ps(depth, colour, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(colour, textures, _MM_SHUFFLE(1, 0, 3, 2)));
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 8), _mm_movehl_ps(textures, textures));
}

namespace {

// Two attributes at once in two lanes: each lane computes exactly what the scalar
// expression does (the same operations in the same order), only half as many times.
using tPair = double __attribute__((vector_size(16)));
using tFloatPair = float __attribute__((vector_size(8)));
using tPairBits = int64_t __attribute__((vector_size(16)));
static_assert(kKRAttrCount % 2 == 0, "attributes go in pairs");

tPair LoadPair(const float* f) {
    tFloatPair two;
    std::memcpy(&two, f, sizeof two);
    return __builtin_convertvector(two, tPair);
}
tPair LoadPair(const double* d) {
    tPair two;
    std::memcpy(&two, d, sizeof two);
    return two;
}
void StorePair(tPair two, double* d) { std::memcpy(d, &two, sizeof two); }
void StorePair(tPair two, float* f) {
    const tFloatPair narrow = __builtin_convertvector(two, tFloatPair);
    std::memcpy(f, &narrow, sizeof narrow);
}
tPair AbsPair(tPair two) { return tPair(tPairBits(two) & tPairBits{INT64_MAX, INT64_MAX}); }
// The lanes' sign bits (of a comparison's result: the lanes where it holds), in two bits.
int LaneSigns(tPair two) { return _mm_movemask_pd(__m128d(two)); }
bool AnyLane(tPairBits mask) { return LaneSigns(tPair(mask)) != 0; }

// Attribute planes of a triangle from its snapped positions.
struct sSetup {
    sKRAttributePlanes planes;
    float values[3][kKRAttrCount];
    double x0 = 0, y0 = 0;
    double ddx[kKRAttrCount], ddy[kKRAttrCount];

    // The attributes k and k + 1 at (x, y).
    tPair AtPair(uint32_t k, double x, double y) const {
        return LoadPair(values[0] + k) + LoadPair(ddx + k) * (x - x0) + LoadPair(ddy + k) * (y - y0);
    }
};

// std::lround of a float of magnitude below 2^62, without the library call: the part
// after the point is exact, halves round away from zero.
int64_t RoundHalfAway(float f) {
    const int64_t whole = int64_t(f);
    const float rest = f - float(whole);
    return whole + int64_t(rest >= 0.5f) - int64_t(rest <= -0.5f);
}

// Snaps a vertex to the subpixel grid; false when it is not finite or beyond any guard band.
bool Snap(const sKRRasterVertex& v, int64_t* x, int64_t* y) {
    const float scale = float(1 << cKRTriangleRasterizer::kSubpixelBits);
    const float fx = v.position[0], fy = v.position[1];
    if (!(std::fabs(fx) < 1e6f && std::fabs(fy) < 1e6f)) return false;
    *x = RoundHalfAway(fx * scale);
    *y = RoundHalfAway(fy * scale);
    return true;
}

// Snap for four vertices at once in four lanes: the same float products, the same
// truncation (exact in 32 bits below the guard band: 1e6 * 256 < 2^31) and the same
// rounding of the part after the point. False when any of them is beyond the guard band.
bool SnapFour(const tKRVec4* const p[4], __m128i* x, __m128i* y) {
    const __m128 xs = _mm_setr_ps((*p[0])[0], (*p[1])[0], (*p[2])[0], (*p[3])[0]);
    const __m128 ys = _mm_setr_ps((*p[0])[1], (*p[1])[1], (*p[2])[1], (*p[3])[1]);
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(INT32_MAX)), limit = _mm_set1_ps(1e6f);
    const __m128 inside = _mm_and_ps(_mm_cmplt_ps(_mm_and_ps(xs, magnitude), limit),
                                     _mm_cmplt_ps(_mm_and_ps(ys, magnitude), limit));
    if (_mm_movemask_ps(inside) != 0xF) return false;
    const __m128 scale = _mm_set1_ps(float(1 << cKRTriangleRasterizer::kSubpixelBits));
    const __m128 half = _mm_set1_ps(0.5f), minusHalf = _mm_set1_ps(-0.5f);
    auto round = [&](__m128 f) {
        const __m128i whole = _mm_cvttps_epi32(f);
        const __m128 rest = _mm_sub_ps(f, _mm_cvtepi32_ps(whole));
        // The comparisons' all-ones lanes are -1: up one at a half or more, down one below.
        const __m128i up = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(rest, half)));
        return _mm_add_epi32(up, _mm_castps_si128(_mm_cmple_ps(rest, minusHalf)));
    };
    *x = round(_mm_mul_ps(xs, scale));
    *y = round(_mm_mul_ps(ys, scale));
    return true;
}

// Four 32-bit lanes as 64-bit integers, their signs extended.
void Widen(__m128i v, int64_t out[4]) {
    const __m128i signs = _mm_srai_epi32(v, 31);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi32(v, signs));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 2), _mm_unpackhi_epi32(v, signs));
}

// The lanes of a 32-bit comparison's result that hold, in four bits.
int Lanes(__m128i mask) { return _mm_movemask_ps(_mm_castsi128_ps(mask)); }

// Which way of pairing four lanes ({0,1}{2,3}, {0,2}{1,3} or {0,3}{1,2}) holds: the two
// lanes of each pair equal, the pairs different. -1 when none does.
int Pairing(__m128i v) {
    const int a = Lanes(_mm_cmpeq_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1))));
    const int b = Lanes(_mm_cmpeq_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2))));
    const int c = Lanes(_mm_cmpeq_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(0, 1, 2, 3))));
    if (a == 0xF && b == 0) return 0;
    if (b == 0xF && a == 0) return 1;
    if (c == 0xF && a == 0) return 2;
    return -1;
}

// The sides of four snapped corners (in lanes and in arrays) that make an axis-aligned
// rectangle: two columns and two rows, each corner in a different column and row pair,
// so every corner lies on a side and each kind (left or right, top or bottom) is there
// once. False when they do not.
bool RectangleSides(__m128i x, __m128i y, const int32_t xs[4], const int32_t ys[4], int64_t* minX, int64_t* maxX,
                    int64_t* minY, int64_t* maxY) {
    const int columns = Pairing(x), rows = Pairing(y);
    // The same pairing both ways would put two corners on one point.
    if (columns < 0 || rows < 0 || columns == rows) return false;
    // A lane not paired with lane 0 holds the other value.
    const int32_t otherX = xs[columns == 0 ? 2 : 1], otherY = ys[rows == 0 ? 2 : 1];
    *minX = std::min(xs[0], otherX), *maxX = std::max(xs[0], otherX);
    *minY = std::min(ys[0], otherY), *maxY = std::max(ys[0], otherY);
    return true;
}

// The attributes the rasterizer interpolates (depth, 1/w, the diffuse colour and both
// texture coordinate pairs) as their bits, in three vectors, depth and 1/w in the low half
// of the first (its high half zero). Each is read within one of the vertex's four-float
// members: the corners were just written member by member, and a read across two of those
// writes would wait for both to reach the cache.
struct sAttributeBits {
    __m128i depth, colour, textures;
};
// position: the vertex's screen position, which may be kept apart from its other members.
sAttributeBits AttributeBitsOf(const tKRVec4& position, const sKRRasterVertex& v) {
    return {_mm_loadl_epi64(reinterpret_cast<const __m128i*>(position.data() + 2)),
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(v.diffuse.data())),
            _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(v.tex[0].data())),
                               _mm_loadl_epi64(reinterpret_cast<const __m128i*>(v.tex[1].data())))};
}

// Whether two vertices carry bit for bit the same attributes the rasterizer interpolates.
bool SameAttributes(const sAttributeBits& a, const tKRVec4& position, const sKRRasterVertex& other) {
    const sAttributeBits b = AttributeBitsOf(position, other);
    const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(a.depth, b.depth),
                                                     _mm_cmpeq_epi32(a.colour, b.colour)),
                                       _mm_cmpeq_epi32(a.textures, b.textures));
    return _mm_movemask_epi8(same) == 0xFFFF;
}

// Whether the fourth corner lies on the planes of the first three (one affine mapping).
bool FourthOnPlanes(const sSetup& setup, const sKRRasterVertex& fourth, int64_t x, int64_t y) {
    float fourthValues[kKRAttrCount];
    KRRasterAttributes(fourth, false, fourthValues);
    const double scale = double(1 << cKRTriangleRasterizer::kSubpixelBits);
    const double fourthX = double(x) / scale, fourthY = double(y) / scale;
    for (uint32_t k = 0; k < kKRAttrCount; k += 2) {
        const tPair predicted = setup.AtPair(k, fourthX, fourthY), actual = LoadPair(fourthValues + k);
        if (AnyLane(AbsPair(predicted - actual) > 1e-5 * (1.0 + AbsPair(actual)))) return false;
    }
    return true;
}

int64_t Area(const int64_t X[3], const int64_t Y[3]) { return (X[1] - X[0]) * (Y[2] - Y[0]) - (X[2] - X[0]) * (Y[1] - Y[0]); }

bool Culled(int64_t area, uint32_t cullMode) {
    // Positive area is clockwise on the screen (y grows downwards).
    return area == 0 || (cullMode == D3DCULL_CW && area > 0) || (cullMode == D3DCULL_CCW && area < 0);
}

// A triangle's first corner and its two edges from it, in pixels.
struct sEdges {
    double x0, y0, e1x, e1y, e2x, e2y, inverseArea;
};

sEdges EdgesOf(const int64_t X[3], const int64_t Y[3]) {
    const double scale = double(1 << cKRTriangleRasterizer::kSubpixelBits);
    sEdges e;
    e.x0 = double(X[0]) / scale;
    e.y0 = double(Y[0]) / scale;
    e.e1x = double(X[1] - X[0]) / scale, e.e1y = double(Y[1] - Y[0]) / scale;
    e.e2x = double(X[2] - X[0]) / scale, e.e2y = double(Y[2] - Y[0]) / scale;
    e.inverseArea = 1.0 / (e.e1x * e.e2y - e.e2x * e.e1y);
    return e;
}

void SetUpPlanes(const sKRRasterVertex* const v[3], const int64_t X[3], const int64_t Y[3], bool flat, sSetup* out) {
    sKRAttributePlanes& planes = out->planes;
    const sKRRasterVertex &a = *v[0], &b = *v[1], &c = *v[2];
    planes.perspective = !(a.position[3] == b.position[3] && a.position[3] == c.position[3]);
    for (int i = 0; i < 3; ++i) KRRasterAttributes(*v[i], planes.perspective, out->values[i]);
    if (flat) {
        for (int i = 1; i < 3; ++i)
            for (int k = 0; k < 4; ++k)
                out->values[i][kKRAttrDiffuse + k] = a.diffuse[k] * (planes.perspective ? v[i]->position[3] : 1.0f);
    }
    planes.constantDiffuse = flat || (a.diffuse == b.diffuse && a.diffuse == c.diffuse);
    const sEdges e = EdgesOf(X, Y);
    out->x0 = e.x0;
    out->y0 = e.y0;
    for (uint32_t k = 0; k < kKRAttrCount; k += 2) {
        const tPair first = LoadPair(out->values[0] + k);
        const tPair d1 = LoadPair(out->values[1] + k) - first;
        const tPair d2 = LoadPair(out->values[2] + k) - first;
        const tPair ddx = (d1 * e.e2y - d2 * e.e1y) * e.inverseArea;
        const tPair ddy = (d2 * e.e1x - d1 * e.e2x) * e.inverseArea;
        StorePair(ddx, out->ddx + k);
        StorePair(ddy, out->ddy + k);
        StorePair(ddx, planes.ddx + k);
        StorePair(ddy, planes.ddy + k);
    }
}

// The set-up of a rectangle whose corners carry bit for bit the same finite attributes,
// without perspective: every difference between corners is +0, so every attribute has
// the one gradient across and the one down that SetUpPlanes' arithmetic makes of +0
// differences (a signed zero), worked out once here instead of once per attribute.
struct sAlikeSetup {
    sKRAttributePlanes planes;
    sAttributeBits values;  // without perspective a finite value times 1 is itself
    double x0 = 0, y0 = 0, ddx = 0, ddy = 0;
};

// Every attribute's gradient one value, written four at a time from the start as the pixel
// stage reads them: reads across several smaller writes would wait for them all to reach
// the cache.
void FillGradients(float value, float gradients[kKRAttrCount]) {
    static_assert(kKRAttrCount == 10, "two fours and a pair");
    const __m128 four = _mm_set1_ps(value);
    _mm_storeu_ps(gradients, four);
    _mm_storeu_ps(gradients + 4, four);
    _mm_storel_pi(reinterpret_cast<__m64*>(gradients + 8), four);
}

// False, with nothing set up, when an attribute is not finite (its differences are not
// numbers). area: the first triangle's, which on a rectangle is never zero.
bool SetUpAlike(const sAttributeBits& corner, const int64_t X[3], const int64_t Y[3], int64_t area,
                sAlikeSetup* out) {
    // An exponent of all ones is an infinity or not a number.
    const __m128i exponent = _mm_set1_epi32(0x7F800000);
    const __m128i notFinite =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(_mm_and_si128(corner.depth, exponent), exponent),
                                  _mm_cmpeq_epi32(_mm_and_si128(corner.colour, exponent), exponent)),
                     _mm_cmpeq_epi32(_mm_and_si128(corner.textures, exponent), exponent));
    if (_mm_movemask_epi8(notFinite) != 0) return false;
    out->values = corner;
    // SetUpPlanes' gradients of +0 differences, (0 * e2y - 0 * e1y) / area across and
    // (0 * e1x - 0 * e2x) / area down, are signed zeros: 0 times an edge is -0 where the
    // edge runs negative, a difference of zeros is -0 only as -0 - +0, and the division
    // by a nonzero area turns the sign when the area is negative. Their signs are worked
    // out here without the division.
    auto signedZero = [](bool negative) { return negative ? -0.0 : 0.0; };
    const bool e1xNegative = X[1] < X[0], e2xNegative = X[2] < X[0];
    const bool e1yNegative = Y[1] < Y[0], e2yNegative = Y[2] < Y[0];
    out->ddx = signedZero((e2yNegative && !e1yNegative) != (area < 0));
    out->ddy = signedZero((e1xNegative && !e2xNegative) != (area < 0));
    FillGradients(float(out->ddx), out->planes.ddx);
    FillGradients(float(out->ddy), out->planes.ddy);
    out->planes.perspective = false;
    out->planes.constantDiffuse = true;
    // Dividing by the power of two 2^kSubpixelBits is exact, as is the multiplication.
    const double inverseScale = 1.0 / double(1 << cKRTriangleRasterizer::kSubpixelBits);
    out->x0 = double(X[0]) * inverseScale;
    out->y0 = double(Y[0]) * inverseScale;
    return true;
}

// The rectangle [left, right) x [top, bottom) of an alike set-up: the spans EmitSpan and
// RowsAlike send for it, with the products of the one gradient worked out once, and the
// attributes in the order of sKRSpan::at. Every term added to a corner's finite value is a
// signed zero, and adding a zero is exact: the sums in single precision are the bits the
// sums in double precision give once rounded back, without widening the values.
void EmitAlike(const sAlikeSetup& setup, int64_t left, int64_t right, int64_t top, int64_t bottom,
               cIKRSpanSink& sink) {
    static_assert(kKRAttrZ == 0 && kKRAttrDiffuse == 2 && kKRAttrTex0 == 6 && kKRAttrTex1 == 8 && kKRAttrCount == 10,
                  "the attributes lie as the corner's vectors: depth and 1/w, colour, both texture pairs");
    // Each attribute at the left column before the row term, and whether the rows are
    // alike: no change down them, and no negative zero that adding the row term turns
    // (depth and 1/w are the first vector's low half).
    const __m128 across = _mm_set1_ps(float(setup.ddx * (double(left) - setup.x0)));
    const __m128 depth = _mm_add_ps(_mm_castsi128_ps(setup.values.depth), across);
    const __m128 colour = _mm_add_ps(_mm_castsi128_ps(setup.values.colour), across);
    const __m128 textures = _mm_add_ps(_mm_castsi128_ps(setup.values.textures), across);
    auto negativeZeros = [](__m128 v) { return _mm_movemask_ps(_mm_and_ps(_mm_cmpeq_ps(v, _mm_setzero_ps()), v)); };
    const bool rowsAlike = !(setup.ddy != 0.0) && (negativeZeros(depth) & 3) == 0 && negativeZeros(colour) == 0 &&
                           negativeZeros(textures) == 0;
    sKRSpan span;
    span.planes = &setup.planes;
    span.x0 = int32_t(left);
    span.x1 = int32_t(right);
    auto emit = [&](int64_t row, int32_t rows) {
        span.y = int32_t(row);
        const __m128 down = _mm_set1_ps(float(setup.ddy * (double(row) - setup.y0)));
        const __m128 rowDepth = _mm_add_ps(depth, down), rowColour = _mm_add_ps(colour, down);
        const __m128 rowTextures = _mm_add_ps(textures, down);
        _mm_storeu_ps(span.at + kKRAttrZ, _mm_movelh_ps(rowDepth, rowColour));
        _mm_storeu_ps(span.at + kKRAttrDiffuse + 2, _mm_shuffle_ps(rowColour, rowTextures, _MM_SHUFFLE(1, 0, 3, 2)));
        _mm_storel_pi(reinterpret_cast<__m64*>(span.at + kKRAttrTex1), _mm_movehl_ps(rowTextures, rowTextures));
        if (rows > 1) sink.Rows(span, rows);
        else sink.Span(span);
    };
    if (rowsAlike) {
        emit(top, int32_t(bottom - top));
        return;
    }
    for (int64_t row = top; row < bottom; ++row) emit(row, 1);
}

// rows > 1: the same span on that many rows, which RowsAlike allowed.
void EmitSpan(const sSetup& setup, int32_t row, int64_t lo, int64_t hi, sKRSpan* span, cIKRSpanSink& sink,
              int32_t rows = 1) {
    span->y = row;
    span->x0 = int32_t(lo);
    span->x1 = int32_t(hi + 1);
    for (uint32_t k = 0; k < kKRAttrCount; k += 2) StorePair(setup.AtPair(k, double(lo), double(row)), span->at + k);
    if (rows > 1) sink.Rows(*span, rows);
    else sink.Span(*span);
}

// Whether spans starting at column lo carry the same attributes of those read (bits
// 1 << eKRAttribute) on every row: none changes down the rows (and none is a negative zero
// before the row term, which adding a positive zero would turn).
bool RowsAlike(const sSetup& setup, int64_t lo, uint32_t read) {
    for (uint32_t k = 0; k < kKRAttrCount; k += 2) {
        const int lanes = int(read >> k) & 3;
        if (LaneSigns(tPair(LoadPair(setup.ddy + k) != 0.0)) & lanes) return false;
        const tPair before = LoadPair(setup.values[0] + k) + LoadPair(setup.ddx + k) * (double(lo) - setup.x0);
        if (LaneSigns(tPair(before == 0.0)) & LaneSigns(before) & lanes) return false;
    }
    return true;
}

// The four corners of a rectangle (the first triangle's three, then the one it lacks):
// each one's screen position, and the vertex holding its other members, whose own
// position is the screen position unless the positions are kept apart.
struct sCorners {
    const tKRVec4* position[4];
    const sKRRasterVertex* rest[4];
    bool apart;
};

// The pair of DrawRectangle with its four corners at hand; secondCorners(X, Y, SX, SY)
// gives the second triangle's snapped corners from the four's, false when one cannot be
// snapped.
template <class tSecondCorners>
bool DrawRectangleOf(const sCorners& corners, const sKRRect& bounds, uint32_t cullMode, cIKRSpanSink& sink,
                     tSecondCorners secondCorners) {
    constexpr int32_t kSubpixelBits = cKRTriangleRasterizer::kSubpixelBits;
    const tKRVec4* const* const position = corners.position;
    const sKRRasterVertex* const* const rest = corners.rest;
    int64_t X[4], Y[4], SX[3], SY[3];
    __m128i snappedX, snappedY;
    if (!SnapFour(position, &snappedX, &snappedY)) return false;
    alignas(16) int32_t x[4], y[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(x), snappedX);
    _mm_store_si128(reinterpret_cast<__m128i*>(y), snappedY);
    int64_t minX, maxX, minY, maxY;
    if (!RectangleSides(snappedX, snappedY, x, y, &minX, &maxX, &minY, &maxY)) return false;
    Widen(snappedX, X);
    Widen(snappedY, Y);
    if (!secondCorners(X, Y, SX, SY)) return false;
    // Both halves must be drawn: a culled half leaves it to the triangles.
    const int64_t area = Area(X, Y);
    if (Culled(area, cullMode) || Culled(Area(SX, SY), cullMode)) return false;
    // Left and top sides take the pixel centres on them, right and bottom do not.
    // The first pixel centre at or after a subpixel position: the division rounded up,
    // as a shift that rounds down.
    auto pixel = [](int64_t subpixels) { return (subpixels + (int64_t(1) << kSubpixelBits) - 1) >> kSubpixelBits; };
    const int64_t left = std::max<int64_t>(bounds.left, pixel(minX));
    const int64_t right = std::min<int64_t>(bounds.right, pixel(maxX));
    const int64_t top = std::max<int64_t>(bounds.top, pixel(minY));
    const int64_t bottom = std::min<int64_t>(bounds.bottom, pixel(maxY));
    // Four corners alike (the user interface's one-colour shapes) set up their planes at
    // once, and always lie on them: the planes are flat, so the fourth-corner check is
    // skipped for them. Alike corners whose attributes are not all finite take the
    // general way (their planes are not numbers, which that check lets pass too).
    const sAttributeBits bits = AttributeBitsOf(*position[0], *rest[0]);
    const bool alike = SameAttributes(bits, *position[3], *rest[3]) && SameAttributes(bits, *position[1], *rest[1]) &&
                       SameAttributes(bits, *position[2], *rest[2]);
    if (alike) {
        sAlikeSetup setup;
        if (SetUpAlike(bits, X, Y, area, &setup)) {
            if (left >= right || top >= bottom) return true;
            sink.Primitive(setup.planes);
            EmitAlike(setup, left, right, top, bottom, sink);
            return true;
        }
    }
    // The general way reads whole vertices: corners kept apart are put together here only.
    sKRRasterVertex whole[4];
    const sKRRasterVertex* v[4];
    for (int k = 0; k < 4; ++k) {
        v[k] = rest[k];
        if (!corners.apart) continue;
        whole[k] = *rest[k];
        whole[k].position = *position[k];
        v[k] = &whole[k];
    }
    const sKRRasterVertex& fourth = *v[3];
    const sKRRasterVertex* const first[3] = {v[0], v[1], v[2]};
    sSetup setup;
    SetUpPlanes(v, X, Y, false, &setup);
    if (setup.planes.perspective || v[3]->position[3] != v[0]->position[3]) return false;
    // The fourth corner must lie on the first triangle's planes: one affine mapping.
    if (!alike && !FourthOnPlanes(setup, fourth, X[3], Y[3])) return false;
    setup.planes.constantDiffuse = setup.planes.constantDiffuse && fourth.diffuse == first[0]->diffuse;
    if (left >= right || top >= bottom) return true;
    sink.Primitive(setup.planes);
    sKRSpan span;
    span.planes = &setup.planes;
    const uint32_t read = sink.AttributesRead();
    if (RowsAlike(setup, left, read)) {
        EmitSpan(setup, int32_t(top), left, right - 1, &span, sink, int32_t(bottom - top));
        return true;
    }
    // Rows whose attributes step down go to the sink in blocks of the spans EmitSpan makes:
    // the same sums of the attributes the sink reads, the terms of the left column worked
    // out once.
    tPair before[kKRAttrCount / 2], down[kKRAttrCount / 2];
    for (uint32_t k = 0; k < kKRAttrCount; k += 2) {
        before[k / 2] = LoadPair(setup.values[0] + k) + LoadPair(setup.ddx + k) * (double(left) - setup.x0);
        down[k / 2] = LoadPair(setup.ddy + k);
    }
    // Kept per thread: a block on the stack would be cleared on every rectangle only to be
    // overwritten (the attributes the sink does not read may keep any value).
    constexpr int32_t kBlockRows = 16;
    thread_local sKRSpan block[kBlockRows];
    for (int64_t row = top; row < bottom;) {
        int32_t count = 0;
        for (; count < kBlockRows && row < bottom; ++count, ++row) {
            sKRSpan& rowSpan = block[count];
            rowSpan.planes = &setup.planes;
            rowSpan.y = int32_t(row);
            rowSpan.x0 = int32_t(left);
            rowSpan.x1 = int32_t(right);
            const double rowTerm = double(row) - setup.y0;
            // Unrolled, so that the left-column terms and the steps stay in registers.
#pragma GCC unroll 5
            for (uint32_t k = 0; k < kKRAttrCount; k += 2)
                if ((read >> k) & 3) StorePair(before[k / 2] + down[k / 2] * rowTerm, rowSpan.at + k);
        }
        sink.Block(block, count);
    }
    return true;
}

// The second triangle's snapped corners as the four's named by second[0..2].
auto NamedCorners(const uint32_t second[3]) {
    return [second](const int64_t X[4], const int64_t Y[4], int64_t SX[3], int64_t SY[3]) {
        for (int i = 0; i < 3; ++i) SX[i] = X[second[i]], SY[i] = Y[second[i]];
        return true;
    };
}

}  // namespace

bool cKRTriangleRasterizer::DrawRectangle(const sKRRasterVertex* const first[3], const sKRRasterVertex* const second[3],
                                          uint32_t fourthIndex, const sKRRect& bounds, uint32_t cullMode, bool flat,
                                          cIKRSpanSink& sink) {
    if (flat || fourthIndex > 2) return false;
    const sKRRasterVertex* const v[4] = {first[0], first[1], first[2], second[fourthIndex]};
    const sCorners corners = {{&v[0]->position, &v[1]->position, &v[2]->position, &v[3]->position}, {v[0], v[1], v[2], v[3]},
                              false};
    // Corners the second triangle shares with the four (the same vertices) are snapped already.
    return DrawRectangleOf(corners, bounds, cullMode, sink, [&](const int64_t X[4], const int64_t Y[4], int64_t SX[3],
                                                          int64_t SY[3]) {
        for (int i = 0; i < 3; ++i) {
            const int same =
                second[i] == v[0] ? 0 : second[i] == v[1] ? 1 : second[i] == v[2] ? 2 : second[i] == v[3] ? 3 : -1;
            if (same >= 0) {
                SX[i] = X[same];
                SY[i] = Y[same];
            } else if (!Snap(*second[i], &SX[i], &SY[i])) {
                return false;
            }
        }
        return true;
    });
}

bool cKRTriangleRasterizer::DrawRectangleCorners(const sKRRasterVertex* const corners[4], const uint32_t second[3],
                                                 const sKRRect& bounds, uint32_t cullMode, bool flat,
                                                 cIKRSpanSink& sink) {
    if (flat) return false;
    const sCorners whole = {{&corners[0]->position, &corners[1]->position, &corners[2]->position, &corners[3]->position},
                            {corners[0], corners[1], corners[2], corners[3]},
                            false};
    return DrawRectangleOf(whole, bounds, cullMode, sink, NamedCorners(second));
}

bool cKRTriangleRasterizer::DrawRectangleCorners(const tKRVec4 positions[4], const sKRRasterVertex* const rest[4],
                                                 const uint32_t second[3], const sKRRect& bounds, uint32_t cullMode,
                                                 bool flat, cIKRSpanSink& sink) {
    if (flat) return false;
    const sCorners apart = {{&positions[0], &positions[1], &positions[2], &positions[3]},
                            {rest[0], rest[1], rest[2], rest[3]},
                            true};
    return DrawRectangleOf(apart, bounds, cullMode, sink, NamedCorners(second));
}

void cKRTriangleRasterizer::Draw(const sKRRasterVertex& a, const sKRRasterVertex& b, const sKRRasterVertex& c,
                                 const sKRRect& bounds, uint32_t cullMode, bool flat, cIKRSpanSink& sink) {
    if (bounds.Empty()) return;
    const sKRRasterVertex* v[3] = {&a, &b, &c};
    int64_t X[3], Y[3];
    for (int i = 0; i < 3; ++i)
        if (!Snap(*v[i], &X[i], &Y[i])) return;
    const int64_t area = Area(X, Y);
    if (Culled(area, cullMode)) return;
    sSetup setup;
    SetUpPlanes(v, X, Y, flat, &setup);
    const sKRAttributePlanes& planes = setup.planes;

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

    sink.Primitive(planes);
    sKRSpan span;
    span.planes = &planes;
    for (int32_t row = firstRow; row <= lastRow; ++row) {
        int64_t lo = bounds.left, hi = int64_t(bounds.right) - 1;
        for (sEdge& e : edges) {
            if (e.a > 0) lo = std::max(lo, FirstInside(e.a, e.b, e.bias));
            else if (e.a < 0) hi = std::min(hi, LastInside(e.a, e.b, e.bias));
            else if (e.b < e.bias) hi = lo - 1;
            e.b += e.bStep;
        }
        if (lo > hi) continue;
        EmitSpan(setup, row, lo, hi, &span, sink);
    }
}
