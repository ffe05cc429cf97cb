#include "platform/d3d9/PrimitiveClipper.h"

#include <algorithm>
#include <utility>

namespace {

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
