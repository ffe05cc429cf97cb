/*
 * Reorders 16-bit triangle lists for the vertex cache and copies vertices between two layouts of
 * the same elements. Both public optimisers run through Optimize, which checks the limits, asks
 * the graphics system for a face order, applies it and then, if a remap vector is given, renumbers
 * the vertices as well. That step changes only the indices and the remap, so the vertex data fits
 * the list again once the caller has moved it. PackVerticesToStream stands apart and shares no
 * state with them.
 */
#include "graphics/resources/BQGraphic4VertexBufferOptimizerDX.h"

#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "graphics/base/KRGraphic4Error.h"
#include "graphics/device/KRGraphic4System.h"
#include "graphics/shaders/KRGraphic4VertexFormat.h"

#include <algorithm>
#include <cstring>

namespace nBQGraphic4 {

namespace {

constexpr const char* kLogGroup = "BQGraphic4VertexBufferOptimizer";
constexpr int kMessageLevel = 8;
constexpr int kGroupLevel = 2;
constexpr size_t kIndicesPerTriangle = 3;

// The vertex count the optimiser is given: one past the highest index, so every index is
// in range whatever the lowest one is. 0 when the list spans too many vertices.
uint32_t CoveringVertexCount(uint32_t triangleCount, const uint16_t* indices) {
    const size_t count = size_t(triangleCount) * kIndicesPerTriangle;
    const auto [lowest, highest] = std::minmax_element(indices, indices + count);
    // The limit applies to the span, not to the highest index: indices 60000 to 65535 span 5536
    // vertices and pass, yet the count answered is 65536. The list must not be empty, since both
    // iterators are dereferenced; the minimum checked in Optimize sees to that.
    if (uint32_t(*highest) - *lowest + 1 > kOptimizerMaxVertices) return 0;
    return uint32_t(*highest) + 1;
}

// Step 2: the vertex order, the inversion and the rewritten indices; false with the
// indices untouched when the optimiser or a 16-bit result fails.
bool ReorderVertices(nKRGraphic4::cISystemDX* system, uint32_t triangleCount, uint32_t vertexCount, uint16_t* indices,
                     std::vector<uint32_t>* remap) {
    remap->assign(vertexCount, 0);
    if (system->OptimizeVertices(indices, triangleCount, vertexCount, false, remap->data()) != D3D_OK) return false;
    // The remap leads from new to old, while the indices need old to new. With remap {2, 0, 1} the
    // inverse is {1, 2, 0}, so index 2 becomes 0. UINT32_MAX marks a slot not yet filled, which is
    // how a vertex named twice is noticed.
    std::vector<uint32_t> inverse(vertexCount, UINT32_MAX);
    for (uint32_t j = 0; j < vertexCount; ++j) {
        const uint32_t old = (*remap)[j];
        if (old >= vertexCount || inverse[old] != UINT32_MAX) return false;  // not a permutation
        inverse[old] = j;
    }
    // Every new position is below vertexCount, at most 65536: it fits an index.
    const size_t count = size_t(triangleCount) * kIndicesPerTriangle;
    for (size_t i = 0; i < count; ++i) indices[i] = static_cast<uint16_t>(inverse[indices[i]]);
    return true;
}

bool Optimize(uint32_t triangleCount, uint16_t* indices, std::vector<uint32_t>* remap, uint32_t* outTriangleCount,
              uint32_t* outVertexCount) {
    if (!indices || triangleCount < kOptimizerMinTriangles || triangleCount > kOptimizerMaxTriangles) return false;
    const uint32_t vertexCount = CoveringVertexCount(triangleCount, indices);
    if (vertexCount == 0) return false;
    try {
        cKRServiceRef<nKRGraphic4::cISystemDX> system(nKRGraphic4::kSystemServiceID);
        if (!system) {
            cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
                .Log(kLogGroup, kGroupLevel, "Could not optimize index buffer: no graphics system\n");
            return false;
        }
        std::vector<uint32_t> faceRemap(triangleCount, 0);
        if (system->OptimizeFaces(indices, triangleCount, vertexCount, false, faceRemap.data()) != D3D_OK) return false;
        const size_t count = size_t(triangleCount) * kIndicesPerTriangle;
        // Gathered in a second array, because writing in place would overwrite triangles still to
        // be read. With faceRemap[0] = 7, the old indices 21 to 23 land at 0 to 2. The caller's
        // list stays as it was until the whole loop has passed.
        std::vector<uint16_t> reordered(count);
        for (uint32_t t = 0; t < triangleCount; ++t) {
            const uint32_t old = faceRemap[t];
            if (old >= triangleCount) return false;  // the face remap names a triangle we do not have
            std::memcpy(&reordered[kIndicesPerTriangle * t], &indices[kIndicesPerTriangle * old],
                        kIndicesPerTriangle * sizeof(uint16_t));
        }
        std::memcpy(indices, reordered.data(), count * sizeof(uint16_t));
        // Must follow the copy above: the vertex order is computed for the new triangle order.
        if (remap && !ReorderVertices(system, triangleCount, vertexCount, indices, remap)) return false;
    } catch (const cD3DException& e) {
        cBQDebugMessage(kMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kGroupLevel, "Could not optimize index buffer using mesh: %s\n", e.GetMessage());
        return false;
    }
    if (outTriangleCount) *outTriangleCount = triangleCount;
    if (outVertexCount) *outVertexCount = vertexCount;
    return true;
}

}  // namespace

bool OptimizeTriangleIndices(uint32_t triangleCount, uint16_t* indices) {
    return Optimize(triangleCount, indices, nullptr, nullptr, nullptr);
}

bool OptimizeTriangleIndicesAndVertices(uint32_t triangleCount, uint16_t* indices, std::vector<uint32_t>* remap,
                                        uint32_t* outTriangleCount, uint32_t* outVertexCount) {
    return Optimize(triangleCount, indices, remap, outTriangleCount, outVertexCount);
}

uint32_t PackVerticesToStream(const void* source, uint32_t firstSourceVertex, nKRGraphic4::cIVertexFormat* sourceFormat,
                              uint32_t sourceStream, void* destination, uint32_t firstDestinationVertex,
                              nKRGraphic4::cIVertexFormat* destinationFormat, uint32_t destinationStream,
                              uint32_t vertexCount) {
    constexpr uint32_t kWord = 4;
    const uint32_t stride = destinationFormat->GetStreamStride(destinationStream);
    if (vertexCount == 0 || stride == 0) return 0;
    // Equal strides let one value step through both arrays in the copy loop.
    if (stride % kWord != 0 || sourceFormat->GetStreamStride(sourceStream) != stride) return 0;
    // For each destination word, the byte offset of its source word within a vertex.
    std::vector<uint32_t> wordOffsets;
    wordOffsets.reserve(stride / kWord);
    const uint32_t elements = destinationFormat->GetElementCount(destinationStream);
    for (uint32_t i = 0; i < elements; ++i) {
        nKRGraphic4::sVertexElement wanted, found;
        destinationFormat->GetElement(&wanted, destinationStream, i);
        // Elements are matched by component and usage index; their types are not compared. If the
        // destination holds a 12-byte position and then a 4-byte colour, and the source has the
        // colour first, the word offsets become 4, 8, 12, 0.
        sourceFormat->FindElementInStream(&found, sourceStream, wanted.componentId, wanted.usageIndex);
        const uint32_t size = destinationFormat->GetElementSize(destinationStream, i);
        if (found.type == nKRGraphic4::kElementNone || size % kWord != 0) return 0;
        const uint32_t offset = sourceFormat->GetOffsetBefore(sourceStream, found.position);
        for (uint32_t word = 0; word < size / kWord; ++word) wordOffsets.push_back(offset + word * kWord);
    }
    // Each word read must lie inside the source vertex, and the words must fill the stride.
    if (wordOffsets.size() != stride / kWord) return 0;
    for (uint32_t offset : wordOffsets)
        if (offset + kWord > stride) return 0;

    const auto* from = static_cast<const uint8_t*>(source);
    auto* to = static_cast<uint8_t*>(destination);
    for (uint32_t k = 0; k < vertexCount; ++k) {
        // Widened to 64 bits before adding and multiplying, so a large first vertex does not wrap
        // the offset.
        const uint8_t* in = from + (uint64_t(firstSourceVertex) + k) * stride;
        uint8_t* out = to + (uint64_t(firstDestinationVertex) + k) * stride;
        for (size_t w = 0; w < wordOffsets.size(); ++w) std::memcpy(out + w * kWord, in + wordOffsets[w], kWord);
    }
    return stride * vertexCount;
}

}  // namespace nBQGraphic4
