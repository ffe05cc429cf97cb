#include "platform/d3d9/PrimitiveClipper.h"

#include <algorithm>
#include <utility>
#include <xmmintrin.h>

namespace {

// Four positions as four vectors of one coordinate each, and back (the same shuffle).
void Transpose(__m128& a, __m128& b, __m128& c, __m128& d) {
    const __m128 ab0 = _mm_unpacklo_ps(a, b), cd0 = _mm_unpacklo_ps(c, d);
    const __m128 ab1 = _mm_unpackhi_ps(a, b), cd1 = _mm_unpackhi_ps(c, d);
    a = _mm_movelh_ps(ab0, cd0);
    b = _mm_movehl_ps(cd0, ab0);
    c = _mm_movelh_ps(ab1, cd1);
    d = _mm_movehl_ps(cd1, ab1);
}


sKRRasterVertex Lerp(const sKRRasterVertex& a, const sKRRasterVertex& b, float t) {
    auto mix = [t](const tKRVec4& p, const tKRVec4& q) {
        return tKRVec4{p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t,
                       p[3] + (q[3] - p[3]) * t};
    };
    sKRRasterVertex r;
    r.position = mix(a.position, b.position);
    r.diffuse = mix(a.diffuse, b.diffuse);
    r.specular = mix(a.specular, b.specular);
    for (size_t i = 0; i < r.tex.size(); ++i) r.tex[i] = mix(a.tex[i], b.tex[i]);
    return r;
}

// One Sutherland-Hodgman pass: keeps where distance >= 0. The cut point of an edge is
// always computed from its inside end, so neighbours sharing the edge agree on it.
template <class Distance>
void ClipPlane(std::vector<sKRRasterVertex>* polygon, std::vector<sKRRasterVertex>* scratch, Distance distance) {
    const size_t n = polygon->size();
    if (n == 0) return;
    scratch->clear();
    for (size_t i = 0; i < n; ++i) {
        const sKRRasterVertex& a = (*polygon)[i];
        const sKRRasterVertex& b = (*polygon)[(i + 1) % n];
        const float da = distance(a), db = distance(b);
        if (da >= 0) scratch->push_back(a);
        if ((da >= 0) != (db >= 0)) {
            if (da >= 0) scratch->push_back(Lerp(a, b, da / (da - db)));
            else scratch->push_back(Lerp(b, a, db / (db - da)));
        }
    }
    std::swap(*polygon, *scratch);
}

constexpr int kPlaneCount = 7;

// Signed distance of a clip-space vertex to plane `plane`, non-negative inside.
float PlaneDistance(int plane, const sKRRasterVertex& v) {
    const float g = cKRPrimitiveClipper::kGuardBand;
    const tKRVec4& p = v.position;
    switch (plane) {
    case 0: return p[2];                // near
    case 1: return p[3] - p[2];         // far
    case 2: return p[3] - 1e-6f;        // keeps the division by w finite
    case 3: return g * p[3] + p[0];
    case 4: return g * p[3] - p[0];
    case 5: return g * p[3] + p[1];
    default: return g * p[3] - p[1];
    }
}

}  // namespace

void cKRPrimitiveClipper::ClipHomogeneous(std::vector<sKRRasterVertex>* polygon) {
    // A polygon inside every plane is what the passes would give back unchanged.
    const bool inside = std::all_of(polygon->begin(), polygon->end(), [](const sKRRasterVertex& v) {
        for (int plane = 0; plane < kPlaneCount; ++plane)
            if (!(PlaneDistance(plane, v) >= 0)) return false;
        return true;
    });
    if (inside) return;
    std::vector<sKRRasterVertex> scratch;
    for (int plane = 0; plane < kPlaneCount && !polygon->empty(); ++plane)
        ClipPlane(polygon, &scratch, [plane](const sKRRasterVertex& v) { return PlaneDistance(plane, v); });
}

bool cKRPrimitiveClipper::ClipLineHomogeneous(sKRRasterVertex* a, sKRRasterVertex* b) {
    float t0 = 0.0f, t1 = 1.0f;
    for (int plane = 0; plane < kPlaneCount; ++plane) {
        const float da = PlaneDistance(plane, *a), db = PlaneDistance(plane, *b);
        if (da < 0 && db < 0) return false;
        if (da < 0) t0 = std::max(t0, da / (da - db));
        else if (db < 0) t1 = std::min(t1, da / (da - db));
    }
    if (t0 > t1) return false;
    const sKRRasterVertex from = *a, to = *b;
    if (t0 > 0) *a = Lerp(from, to, t0);
    if (t1 < 1) *b = Lerp(from, to, t1);
    return true;
}

void cKRPrimitiveClipper::ClipScreen(std::vector<sKRRasterVertex>* polygon, float limit) {
    auto inside = [limit](const sKRRasterVertex& v) {
        return v.position[0] >= -limit && v.position[0] <= limit && v.position[1] >= -limit && v.position[1] <= limit;
    };
    if (std::all_of(polygon->begin(), polygon->end(), inside)) return;
    std::vector<sKRRasterVertex> scratch;
    ClipPlane(polygon, &scratch, [limit](const sKRRasterVertex& v) { return limit + v.position[0]; });
    ClipPlane(polygon, &scratch, [limit](const sKRRasterVertex& v) { return limit - v.position[0]; });
    ClipPlane(polygon, &scratch, [limit](const sKRRasterVertex& v) { return limit + v.position[1]; });
    ClipPlane(polygon, &scratch, [limit](const sKRRasterVertex& v) { return limit - v.position[1]; });
}

namespace {

// The viewport's terms in every lane, made once for a run of vertices.
struct sScreenLanes {
    __m128 left, top, width, height, minZ, depth;
    explicit sScreenLanes(const sKRViewportTransform& vp)
        : left(_mm_set1_ps(vp.x)), top(_mm_set1_ps(vp.y)), width(_mm_set1_ps(vp.width)),
          height(_mm_set1_ps(vp.height)), minZ(_mm_set1_ps(vp.minZ)), depth(_mm_set1_ps(vp.maxZ - vp.minZ)) {}
};

// Four clip-space positions, one to a lane (x, y, z, w hold a component each), to the screen
// with sKRViewportTransform::Apply's float operations in their order; out[k] gets lane k.
void LanesToScreen(const sScreenLanes& vp, __m128 x, __m128 y, __m128 z, __m128 w, float* const out[4]) {
    const __m128 one = _mm_set1_ps(1.0f), half = _mm_set1_ps(0.5f);
    const __m128 rhw = _mm_div_ps(one, w);
    __m128 sx = _mm_add_ps(vp.left, _mm_mul_ps(_mm_mul_ps(_mm_add_ps(one, _mm_mul_ps(x, rhw)), vp.width), half));
    __m128 sy = _mm_add_ps(vp.top, _mm_mul_ps(_mm_mul_ps(_mm_sub_ps(one, _mm_mul_ps(y, rhw)), vp.height), half));
    __m128 sz = _mm_add_ps(vp.minZ, _mm_mul_ps(_mm_mul_ps(z, rhw), vp.depth));
    __m128 sw = rhw;
    Transpose(sx, sy, sz, sw);
    _mm_storeu_ps(out[0], sx);
    _mm_storeu_ps(out[1], sy);
    _mm_storeu_ps(out[2], sz);
    _mm_storeu_ps(out[3], sw);
}

}  // namespace

void KRVerticesToScreen(const sKRViewportTransform& vp, sKRRasterVertex* vertices, uint32_t count) {
    const sScreenLanes lanes(vp);
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        sKRRasterVertex* v = vertices + i;
        __m128 x = _mm_loadu_ps(v[0].position.data()), y = _mm_loadu_ps(v[1].position.data());
        __m128 z = _mm_loadu_ps(v[2].position.data()), w = _mm_loadu_ps(v[3].position.data());
        Transpose(x, y, z, w);
        float* const out[4] = {v[0].position.data(), v[1].position.data(), v[2].position.data(), v[3].position.data()};
        LanesToScreen(lanes, x, y, z, w, out);
    }
    for (; i < count; ++i) vp.Apply(&vertices[i]);
}

bool KRCornerPositionsToScreen(const sKRRasterVertex* const corner[4], const sKRViewportTransform& vp,
                               tKRVec4 out[4]) {
    __m128 x = _mm_loadu_ps(corner[0]->position.data()), y = _mm_loadu_ps(corner[1]->position.data());
    __m128 z = _mm_loadu_ps(corner[2]->position.data()), w = _mm_loadu_ps(corner[3]->position.data());
    Transpose(x, y, z, w);
    const __m128 zero = _mm_setzero_ps();
    const __m128 band = _mm_mul_ps(_mm_set1_ps(cKRPrimitiveClipper::kGuardBand), w);
    __m128 inside = _mm_and_ps(_mm_cmpge_ps(z, zero), _mm_cmpge_ps(_mm_sub_ps(w, z), zero));
    inside = _mm_and_ps(inside, _mm_cmpge_ps(_mm_sub_ps(w, _mm_set1_ps(1e-6f)), zero));
    inside = _mm_and_ps(inside, _mm_and_ps(_mm_cmpge_ps(_mm_add_ps(band, x), zero), _mm_cmpge_ps(_mm_sub_ps(band, x), zero)));
    inside = _mm_and_ps(inside, _mm_and_ps(_mm_cmpge_ps(_mm_add_ps(band, y), zero), _mm_cmpge_ps(_mm_sub_ps(band, y), zero)));
    if (_mm_movemask_ps(inside) != 0xF) return false;
    float* const positions[4] = {out[0].data(), out[1].data(), out[2].data(), out[3].data()};
    LanesToScreen(sScreenLanes(vp), x, y, z, w, positions);
    return true;
}

bool KRCornersToScreen(const sKRRasterVertex* const corner[4], const sKRViewportTransform& vp, sKRRasterVertex out[4]) {
    tKRVec4 positions[4];
    if (!KRCornerPositionsToScreen(corner, vp, positions)) return false;
    // The position is the one member that changes: the others are copied.
    static_assert(sizeof(sKRRasterVertex) == sizeof(tKRVec4) * (3 + kKRRasterTexCoordSets), "every member is here");
    for (uint32_t k = 0; k < 4; ++k) {
        out[k].position = positions[k];
        out[k].diffuse = corner[k]->diffuse;
        out[k].specular = corner[k]->specular;
        out[k].tex = corner[k]->tex;
    }
    return true;
}
