#pragma once
#include <cstdint>
#include <vector>

// Orders a triangle list for a post-transform vertex cache (first in, first out, 16
// entries): the triangles are emitted as fans around one vertex at a time, the next fan
// vertex being one just used that has stayed longest in the simulated cache yet stays
// there while its own fan is drawn; at a dead end the most recently used vertex with
// triangles left, then the first triangle left in input order. Linear in the triangles.
//
// indices holds 3 x faceCount entries, each below vertexCount (the caller checks).
// Answers the new order: order[newFace] = oldFace.
std::vector<uint32_t> KRVertexCacheFaceOrder(const uint32_t* indices, uint32_t faceCount, uint32_t vertexCount);

// order[newVertex] = oldVertex: vertices in the order the faces first use them, then the
// unused ones in their old order; always a permutation of 0..vertexCount-1.
std::vector<uint32_t> KRFirstUseVertexOrder(const uint32_t* indices, uint32_t faceCount, uint32_t vertexCount);
