#pragma once
// Containers made element by element for the optimized-geometry and alpha-sort builder
// tests and the optimizer benchmark, and a graphics system whose mesh optimiser is the
// platform's.
#include "framework/com/KRAutoRef.h"
#include "geometry/container/GeometryDataContainer.h"
#include "graphics/tests/QuietSystem.h"
#include "math/Vector3f.h"
#include "platform/d3d9/D3DXMesh.h"

#include <cstdint>
#include <vector>

namespace optimizertest {

class MeshSystem final : public QuietSystem {
public:
    HRESULT OptimizeFaces(const void* indices, uint32_t faces, uint32_t vertices, bool wide, uint32_t* remap) override {
        return D3DXOptimizeFaces(indices, faces, vertices, wide, remap);
    }
    HRESULT OptimizeVertices(const void* indices, uint32_t faces, uint32_t vertices, bool wide, uint32_t* remap) override {
        return D3DXOptimizeVertices(indices, faces, vertices, wide, remap);
    }

private:
    ~MeshSystem() override = default;
};

// Appends an element holding the floats (as many values as they fill).
inline uint32_t AddElement(cIGeometryDataContainer* c, uint32_t id, uint32_t format, uint32_t kind,
                           const std::vector<float>& values, uint32_t usage = 0) {
    const uint32_t e = c->AddVertexElement(id, usage, format, kind);
    const uint32_t bytes = uint32_t(values.size() * sizeof(float));
    c->SetVertexElementData(e, bytes / GeometryValueSize(format), values.data(), bytes, nullptr, 0);
    return e;
}

inline uint32_t AddList(cIGeometryDataContainer* c, uint32_t vertexCount, const std::vector<uint32_t>& elements) {
    c->AddElementList();
    const uint32_t list = c->GetElementListCount() - 1;
    for (uint32_t e : elements) c->AddElementToList(list, e);
    c->SetListVertexCount(list, vertexCount);
    return list;
}

inline uint32_t AddGroup(cIGeometryDataContainer* c, uint32_t type, const char* name, uint32_t list, int32_t flags,
                         const std::vector<uint16_t>& indices) {
    c->AddGroup(type, name, list, flags);
    const uint32_t group = c->GetGroupCount() - 1;
    c->SetGroupVertexIndices(group, indices.data(), uint32_t(indices.size()));
    return group;
}

// A grid of columns x rows quads in the z = 0 plane: its vertex positions (row by row) and
// its triangles row by row, or last row first when reversed.
struct Grid {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    uint32_t vertexCount = 0;
};

inline Grid MakeGrid(uint32_t columns, uint32_t rows, bool reversed) {
    Grid grid;
    for (uint32_t r = 0; r <= rows; ++r)
        for (uint32_t i = 0; i <= columns; ++i) grid.positions.insert(grid.positions.end(), {float(i), float(r), 0.0f});
    grid.vertexCount = (columns + 1) * (rows + 1);
    for (uint32_t k = 0; k < rows; ++k) {
        const uint32_t r = reversed ? rows - 1 - k : k;
        for (uint32_t i = 0; i < columns; ++i) {
            const uint16_t a = uint16_t(r * (columns + 1) + i), b = uint16_t(a + 1), d = uint16_t(a + columns + 1),
                           e = uint16_t(d + 1);
            grid.indices.insert(grid.indices.end(), {a, b, d, d, b, e});
        }
    }
    return grid;
}

// Average cache misses per triangle of a first-in first-out vertex cache of the size.
inline double CacheMissRatio(const std::vector<uint16_t>& indices, uint32_t cacheSize = 16) {
    std::vector<uint32_t> cache;
    uint32_t misses = 0;
    for (uint16_t v : indices) {
        bool hit = false;
        for (uint32_t c : cache) hit = hit || c == v;
        if (hit) continue;
        ++misses;
        cache.push_back(v);
        if (cache.size() > cacheSize) cache.erase(cache.begin());
    }
    return indices.empty() ? 0.0 : double(misses) / double(indices.size() / 3);
}

}  // namespace optimizertest
