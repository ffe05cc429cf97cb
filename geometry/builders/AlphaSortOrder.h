#pragma once
#include "math/Vector3f.h"

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

// One triangle to order: the position index and the coordinates of each corner.
struct sAlphaSortTriangle {
    std::array<uint32_t, 3> positionIndex;
    std::array<Vector3f, 3> at;
};

// Where triangle x lies against the plane of y, over the corners of x that y does not
// share: 0 behind, 1 in front, 2 both, 3 neither.
uint32_t AlphaSortSide(const sAlphaSortTriangle& x, const sAlphaSortTriangle& y);

// The drawing order of the triangles (their numbers): a triangle in front of another is
// emitted after it; cycles are broken by the fewest ordering edges, the smallest number
// on ties.
std::vector<uint32_t> AlphaSortOrder(const std::vector<sAlphaSortTriangle>& triangles);

// The same emission over given ordering edges (from, to: from is emitted after to).
std::vector<uint32_t> AlphaSortOrderByEdges(uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& edges);
