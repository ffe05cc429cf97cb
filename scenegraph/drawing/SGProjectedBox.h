#pragma once
#include "math/KRBoundingBox.h"
#include "math/Matrix4f.h"
#include "math/Vector3f.h"

// Projections of an axis-aligned box through a 4 x 4 matrix stored by rows (x' = row 0 . p
// and so on, p = (x, y, z, 1)). The draw-list builder orders draw items by the depths;
// the reflection rendering clamps the extents to find the screen region it redraws.

// Points with w' at or below this count as behind the viewer.
inline constexpr float kProjectedMinW = 0.00001f;
// The extents never leave +-this, and the nearest depth starts here.
inline constexpr float kProjectedLimit = 1000000.0f;

// The smallest z'/w' of the eight corners (0 for a corner behind the viewer), at most
// kProjectedLimit.
float GetBoxMinProjectedDepth(const cKRBoundingBox& box, const Matrix4f& matrix);
// z'/w' of the box's centre, 0 when it is behind the viewer.
float GetBoxCentreProjectedDepth(const cKRBoundingBox& box, const Matrix4f& matrix);
// The projected extent of the box: corners in front divided by w', and where an edge
// crosses w' = kProjectedMinW the crossing point; without division for an orthographic
// matrix (row 3's y and z coefficients both 0). Each component is kept within
// +-kProjectedLimit (NaN never enters); (-1, -1, -1) for both when nothing is in front.
void GetProjectedBoxExtents(Vector3f* outMin, Vector3f* outMax, const cKRBoundingBox& box, const Matrix4f& matrix);
