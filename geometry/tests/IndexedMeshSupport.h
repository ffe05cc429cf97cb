#pragma once
// Small meshes for the indexed-mesh tests, built through the construction interface.
#include "framework/com/KRAutoRef.h"
#include "geometry/builders/IndexedMeshBuilder.h"

#include <initializer_list>
#include <vector>

namespace meshtest {

inline cKRAutoRef<cIndexedMeshBuilder> NewMesh() {
    cKRAutoRef<cIndexedMeshBuilder> mesh(new cIndexedMeshBuilder);
    mesh->BeginMesh(false);
    return mesh;
}

// count positions along x: (0, 0, 0), (1, 0, 0), ...
inline void AddLine(cIndexedMeshBuilder* mesh, int count) {
    for (int i = 0; i < count; ++i) mesh->AddPosition({float(i), float(i % 2), 0.0f});
}

// One polygon: position corners, then the optional normal and texture-set-0 corners.
inline void Polygon(cIndexedMeshBuilder* mesh, std::vector<int32_t> positions, std::vector<int32_t> normals = {},
                    std::vector<int32_t> texCoords = {}) {
    mesh->BeginPolygon();
    mesh->AddPositionIndices(int32_t(positions.size()), positions.data(), 0);
    mesh->AddNormalIndices(int32_t(normals.size()), normals.data(), 0);
    mesh->AddTexCoordIndices(int32_t(texCoords.size()), texCoords.data(), 0, 0);
    mesh->EndPolygon();
}

}  // namespace meshtest
