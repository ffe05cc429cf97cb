#pragma once
#include <cstdint>
#include <vector>

// The conversions a shape renderer applies when a canvas asks for simpler primitives.
// Points are pairs of floats; every function appends to out.

// The quad of a line from (x0, y0) to (x1, y1). Anti-aliased: the exact rectangle of the
// float width around the line (nothing for a line shorter than 1e-4). Otherwise: the
// whole-pixel width across the major axis, extended half a pixel beyond both ends.
void TovThickLineQuad(float x0, float y0, float x1, float y1, bool antiAlias, float lineWidth, int32_t pixelWidth,
                      std::vector<float>& out);
// Sixteen thick-line quads along the cubic curve of four control points.
void TovFlattenCurve(const float* controls, bool antiAlias, float lineWidth, int32_t pixelWidth,
                     std::vector<float>& out);
// The polygon of an ellipse given by two corners of its box: 4 ceil(sqrt(r)) vertices.
void TovEllipsePolygon(const float* corners, std::vector<float>& out);
// Four cubic curves (16 points) of an ellipse's outline, from the right point clockwise.
void TovEllipseCurves(const float* corners, std::vector<float>& out);
// Quads of a one-pixel outline lying just outside the ellipse.
void TovEllipseOutlineQuads(const float* corners, std::vector<float>& out);
// A point as the rectangle (two corners) or the quad (four corners) of its pixel.
void TovPointRectangle(float x, float y, std::vector<float>& out);
void TovPointQuad(float x, float y, std::vector<float>& out);
// A rectangle's two corners as a quad (l, t), (r, t), (r, b), (l, b).
void TovRectangleQuad(const float* corners, std::vector<float>& out);
// A quad as the triangles (0, 1, 2) and (0, 2, 3).
void TovQuadTriangles(const float* quad, std::vector<float>& out);
// A polygon as the fan (0, i, i + 1).
void TovPolygonTriangles(const float* points, uint32_t count, std::vector<float>& out);
