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
    // Whether a clip-space vertex lies inside every clipping plane.
    static bool Inside(const sKRRasterVertex& v);
    // The part of segment a-b inside the same planes; false when none is.
    static bool ClipLineHomogeneous(sKRRasterVertex* a, sKRRasterVertex* b);
    // In and out: a polygon in screen space, cut to [-limit, limit] in x and y.
    static void ClipScreen(std::vector<sKRRasterVertex>* polygon, float limit);
};

// Clip space to the screen: x, y in pixels, z in the viewport's depth range, w replaced
// by its reciprocal.
struct sKRViewportTransform {
    float x, y, width, height, minZ, maxZ;
    void Apply(sKRRasterVertex* v) const;
};
