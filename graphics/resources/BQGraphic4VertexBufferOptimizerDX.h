#pragma once
#include <cstdint>
#include <vector>

namespace nKRGraphic4 {
class cIVertexFormat;
}

namespace nBQGraphic4 {

// Lists of more triangles, or whose indices need more vertices, keep their order.
inline constexpr uint32_t kOptimizerMaxTriangles = 50000;
inline constexpr uint32_t kOptimizerMaxVertices = 50000;
// Three triangles or fewer gain nothing from reordering.
inline constexpr uint32_t kOptimizerMinTriangles = 4;

// Reorders the triangle list (3 x triangleCount indices) in place for the vertex cache,
// through the graphics system's mesh optimiser. False, with the array untouched, for a
// list outside the limits or when the optimiser fails.
bool OptimizeTriangleIndices(uint32_t triangleCount, uint16_t* indices);

// As OptimizeTriangleIndices; with a remap vector it also reorders the vertices: every
// index is rewritten to the vertex's new position and remap[new] is the old vertex (the
// caller moves its vertex data to match). The vertex count handed out covers the highest
// index. The out counts are written only on success; when only the vertex step fails the
// array keeps the new triangle order.
bool OptimizeTriangleIndicesAndVertices(uint32_t triangleCount, uint16_t* indices, std::vector<uint32_t>* remap,
                                        uint32_t* outTriangleCount, uint32_t* outVertexCount);

// Copies vertexCount vertices of one stream of the source format into the element order
// of one stream of the destination format (same elements, same stride, four-byte types
// interchangeable). Answers the bytes written: stride x vertexCount, or 0 when the two
// streams do not hold the same elements in whole 32-bit words.
uint32_t PackVerticesToStream(const void* source, uint32_t firstSourceVertex, nKRGraphic4::cIVertexFormat* sourceFormat,
                              uint32_t sourceStream, void* destination, uint32_t firstDestinationVertex,
                              nKRGraphic4::cIVertexFormat* destinationFormat, uint32_t destinationStream,
                              uint32_t vertexCount);

}  // namespace nBQGraphic4
