#pragma once
#include "framework/com/KRAutoRef.h"
#include "scenegraph/api/IGeometryNode.h"

#include <cstdint>

class cNQPoolWaterHeightField;

// The pool water's geometry, each node with its builder chain filled and one reference
// for the caller; null (the reason logged) when a node or builder cannot be made.

// The surface as a grid of (across + 1) x (along + 1) vertices at the cell size in the
// z = 0 plane, two triangles a cell, in "subset0"; the node follows the field (grid mode).
cKRAutoRef<cIGeometryNode> NQPoolWaterMakeGrid(cNQPoolWaterHeightField* heights, int32_t across, int32_t along,
                                               float cellSize);
// The same corners with a centre vertex in each cell and four triangles around it
// (diamond mode).
cKRAutoRef<cIGeometryNode> NQPoolWaterMakeDiamondGrid(cNQPoolWaterHeightField* heights, int32_t across,
                                                      int32_t along, float cellSize);
// Layer quads covering the pool, layer i at z = -i x 3 / (layers + 1), each in its group
// "layer_<i>"; the bounds come from "layer_0" alone.
cKRAutoRef<cIGeometryNode> NQPoolWaterMakeLayers(int32_t layers, int32_t across, int32_t along, float cellSize);
