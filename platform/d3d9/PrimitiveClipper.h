#pragma once
#include "platform/d3d9/RasterVertex.h"

#include <vector>

// Clips polygons before they reach the screen. Vertices from the vertex stage are cut in
// clip space by the near and far planes and by a guard band well outside the viewport
// (so edges shared inside the viewport are never cut), then divided by w; vertices the
// application transformed itself are cut by the same guard band on the screen. Every
// attribute follows the cut linearly.
class cKRPrimitiveClipper {
public:
    // How far outside the viewport, in viewport sizes, the guard band lies.
    static constexpr float kGuardBand = 16.0f;

    // In: polygon in clip space. Out: the visible polygon (maybe empty) in clip space.
    static void ClipHomogeneous(std::vector<sKRRasterVertex>* polygon);
    // Whether a clip-space vertex lies inside every clipping plane (inline: every corner
    // of every rectangle asks).
    static bool Inside(const sKRRasterVertex& v) {
        // The planes written out: a loop over them costs more than the test.
        const float g = kGuardBand;
        const tKRVec4& p = v.position;
        return p[2] >= 0 && p[3] - p[2] >= 0 && p[3] - 1e-6f >= 0 && g * p[3] + p[0] >= 0 && g * p[3] - p[0] >= 0 &&
               g * p[3] + p[1] >= 0 && g * p[3] - p[1] >= 0;
    }
    // The part of segment a-b inside the same planes; false when none is.
    static bool ClipLineHomogeneous(sKRRasterVertex* a, sKRRasterVertex* b);
    // In and out: a polygon in screen space, cut to [-limit, limit] in x and y.
    static void ClipScreen(std::vector<sKRRasterVertex>* polygon, float limit);
};

// Clip space to the screen: x, y in pixels, z in the viewport's depth range, w replaced
// by its reciprocal.
struct sKRViewportTransform {
    float x, y, width, height, minZ, maxZ;
    void Apply(sKRRasterVertex* v) const {
        const float rhw = 1.0f / v->position[3];
        v->position = {x + (1.0f + v->position[0] * rhw) * width * 0.5f,
                       y + (1.0f - v->position[1] * rhw) * height * 0.5f, minZ + v->position[2] * rhw * (maxZ - minZ), rhw};
    }
};

// Apply over a run of vertices, four at a time: each lane does Apply's float operations in
// their order, so the positions come out bit for bit as one at a time.
void KRVerticesToScreen(const sKRViewportTransform& viewport, sKRRasterVertex* vertices, uint32_t count);

// A rectangle's four corners from clip space to the screen at once, into out; false, with
// nothing written, when any of them needs clipping. Each lane does the float operations of
// cKRPrimitiveClipper::Inside and sKRViewportTransform::Apply in their order, so the corners
// come out bit for bit as one at a time.
bool KRCornersToScreen(const sKRRasterVertex* const corner[4], const sKRViewportTransform& viewport,
                       sKRRasterVertex out[4]);
// The same for the positions alone, the corners' other members left where they are.
bool KRCornerPositionsToScreen(const sKRRasterVertex* const corner[4], const sKRViewportTransform& viewport,
                               tKRVec4 out[4]);
