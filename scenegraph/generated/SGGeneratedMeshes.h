#pragma once
#include "math/Vector3f.h"

#include <cstdint>

class cIGeometryNode;
class cICompositionTreeNode;
struct cKRRigidTransform;

// Simple geometry made in code: each function makes a geometry node and an indexed-mesh
// builder by class id, feeds the builder and returns the node with one reference for the
// caller (null, with the reason logged, for sizes it refuses; nothing is half built). The
// node builds its data from the builder when it is next asked for it.

// The class of the geometry nodes made.
inline constexpr uint32_t kGeometryNodeCLSID = 0x7ba3838c;
// Split modes of grid cells: one quad, two triangles cut A-D, two cut A-C, alternating.
inline constexpr uint32_t kGridSplitQuad = 0;
inline constexpr uint32_t kGridSplitBD = 1;
inline constexpr uint32_t kGridSplitAC = 2;
inline constexpr uint32_t kGridSplitAlternate = 3;

// A square of half size h in the plane y, textured (tu, tv) to (tu + 1, tv + 1) scaled by s;
// subset "layer", no normals.
cIGeometryNode* CreateRectGeometryNode(float halfSize, float height, float textureScale, float offsetU,
                                       float offsetV);
// The box between the corners, one quad per face with its face normal; subset "subset0".
cIGeometryNode* CreateBoxGeometryNode(const Vector3f& minimum, const Vector3f& maximum);
// A sphere of N segments (at least 2) and N / 2 bands around the z axis, with normals and
// texture coordinates, in the named subset; tangents are added for it when asked.
cIGeometryNode* CreateSphereGeometryNode(float radius, int32_t segments, const char* subset, bool tangents);
// A grid of columns x rows vertices (at least 2 x 2) in the z = 0 plane, with the compactor,
// bounding-volume and deformation builders after the mesh builder. Bumps are refused.
cIGeometryNode* CreateGridGeometryNode(int32_t columns, int32_t rows, int32_t bumpCount, bool perVertexNormals,
                                       bool normalised, bool centred, uint32_t split);

// The node's placement seen from the reference node: its world rigid transform followed
// by the inverse of the reference's. Answers out.
cKRRigidTransform* GetRelativeTransform(cKRRigidTransform* out, cICompositionTreeNode* node,
                                        cICompositionTreeNode* reference);
