#pragma once
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

class cIGeometryDataContainer;

// The values of one group of a mesh, one per entry of the group's index list (a corner):
// what region, archetype and modifier meshes give the face system, matched to the face's
// vertices by texture coordinate.
struct sNQFaceMeshCorners {
    static constexpr uint32_t kPositions = 1;
    static constexpr uint32_t kNormals = 2;
    static constexpr uint32_t kColours = 4;

    std::vector<float> u;
    std::vector<float> v;
    std::vector<Vector3f> positions;  // with kPositions
    std::vector<Vector3f> normals;    // with kNormals
    std::vector<uint32_t> colours;    // with kColours (alpha in the top byte)
};

// Reads the texture coordinates and the wanted elements of the group's corners; false when
// the group lacks one of them or an index reaches past its data.
bool NQReadFaceMeshCorners(cIGeometryDataContainer* container, uint32_t group, uint32_t wanted,
                           sNQFaceMeshCorners& out);
