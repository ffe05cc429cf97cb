#pragma once
#include "math/KRRigidTransform.h"
#include "math/Vector3f.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// The persisted arrays of an indexed mesh: shared attribute arrays, face groups (one per
// attribute mask) addressing them, named ranges of triangle corners, bones and morphs.

inline constexpr int32_t kMeshTexCoordSets = 4;
inline constexpr int32_t kMeshColourSets = 2;

// Attribute-mask bits of a face group.
namespace nMeshMask {
inline constexpr uint32_t kNormals = 0x1;
inline constexpr uint32_t kFirstTexCoord = 0x2;    // sets 0-3: 0x2 << set
inline constexpr uint32_t kFirstColour = 0x20;     // sets 0-1: 0x20 << set
inline constexpr uint32_t kMaterial = 0x7e;        // any texture or colour set
inline constexpr uint32_t kBones = 0x80;
inline constexpr uint32_t kPositionMorphs = 0x100;
inline constexpr uint32_t kNormalMorphs = 0x200;
inline constexpr uint32_t kDeformations = 0x380;
inline constexpr uint32_t kStored = 0x3ff;
}  // namespace nMeshMask

struct sMeshTexCoord {
    float u = 0.0f;
    float v = 0.0f;
    bool operator==(const sMeshTexCoord&) const = default;
};

struct sMeshBoneInfluences {
    std::vector<int32_t> indices;  // position indices
    std::vector<float> weights;    // one per index
    bool operator==(const sMeshBoneInfluences&) const = default;
};

struct sMeshMorphTarget {
    std::string groupName;
    std::string channelName;
    std::vector<int32_t> positionIndices;
    std::vector<Vector3f> positionDeltas;
    std::vector<int32_t> normalIndices;
    std::vector<Vector3f> normalDeltas;
    bool operator==(const sMeshMorphTarget&) const = default;
};

// All polygons with one attribute mask; one element list of the container.
struct sMeshFaceGroup {
    uint32_t mask = 0;
    int32_t vertexCount = 0;
    std::vector<int32_t> positionClass;
    std::vector<int32_t> surfaceClass;
    std::array<std::vector<int32_t>, kMeshTexCoordSets> texCoordIndices;  // only while the mesh is open
    std::array<std::vector<int32_t>, kMeshColourSets> colourIndices;      // only while the mesh is open
    std::vector<int32_t> materialClass;
    std::vector<int32_t> corners;  // three vertex numbers per triangle
    bool operator==(const sMeshFaceGroup&) const = default;
};

// A named run [first, end) of a face group's triangle corners; end -1 while open.
struct sMeshPrimitiveRange {
    int32_t groupName = -1;
    int32_t faceGroup = -1;
    int32_t first = 0;
    int32_t end = -1;
    bool operator==(const sMeshPrimitiveRange&) const = default;
};

struct sIndexedMeshData {
    std::vector<Vector3f> positions;
    std::vector<Vector3f> normals;
    std::array<std::vector<sMeshTexCoord>, kMeshTexCoordSets> texCoords;
    std::array<std::vector<uint32_t>, kMeshColourSets> colours;
    uint32_t materialTupleCount = 0;
    std::vector<sMeshFaceGroup> faceGroups;
    std::vector<sMeshPrimitiveRange> ranges;
    std::vector<std::string> groupNames;
    std::vector<cKRRigidTransform> boneTransforms;
    std::vector<sMeshBoneInfluences> boneInfluences;
    std::vector<sMeshMorphTarget> morphTargets;
};
