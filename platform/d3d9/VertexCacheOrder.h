#pragma once
#include <cstdint>
#include <vector>

// Orders a triangle list for a post-transform vertex cache: each step emits the
// triangle whose vertices score best, a vertex scoring high when it sits near the front
// of a simulated LRU cache and when few of its triangles remain (so it can leave the
// cache for good). Linear in the triangles times the cache size.
//
// indices holds 3 x faceCount entries, each below vertexCount (the caller checks).
// Answers the new order: order[newFace] = oldFace.
std::vector<uint32_t> KRVertexCacheFaceOrder(const uint32_t* indices, uint32_t faceCount, uint32_t vertexCount);

// order[newVertex] = oldVertex: vertices in the order the faces first use them, then the
// unused ones in their old order; always a permutation of 0..vertexCount-1.
std::vector<uint32_t> KRFirstUseVertexOrder(const uint32_t* indices, uint32_t faceCount, uint32_t vertexCount);
