#pragma once
#include "characters/faces/NQFaceMemory.h"
#include "characters/faces/NQFaceOverlayAttachment.h"
#include "math/Vector3f.h"

#include <cstdint>

class cIGeometryDataContainer;

// One corner of a face triangle, with where it came from in the source mesh. Corners that
// came from the same source entry keep the same texture coordinate and element indices, so
// blending treats them alike.
struct cNQFaceVertex {
    Vector3f position;          // the current, blended position
    Vector3f basePosition;      // the neutral position, never changed after building
    Vector3f previousPosition;  // before the latest face entry was applied; zero after building
    Vector3f normal;
    float u = 0.0f;
    float v = 0.0f;
    uint16_t positionElement = 0;  // the source container's element and its entry
    uint16_t positionIndex = 0;
    uint16_t normalElement = 0;
    uint16_t normalIndex = 0;
    uint32_t normalSet = 0;  // 1 when the normal came from the recomputed face normals
};

// One source triangle; all zero after building (the normal pass fills it).
struct cNQFaceTriangle {
    Vector3f normal;
    float planeDistance = 0.0f;
    uint16_t corners[3] = {0, 0, 0};  // vertex numbers within the group
    uint8_t dominantAxis = 0;         // 0 x, 1 y, 2 z; 0xFF degenerate
};

// The face system's working copy of one neutral face mesh (an age, gender and level): a
// vertex per triangle corner, grouped as the source container's groups are.
class cNQFaceGeometry {
public:
    using tVertices = tNQFaceVector<cNQFaceVertex>;
    using tTriangles = tNQFaceVector<cNQFaceTriangle>;

    tNQFaceVector<tVertices> groups;
    tNQFaceVector<tTriangles> triangles;  // parallel to groups
    // Face entries already applied to the positions; -1 asks for a rebuild first.
    int32_t progress = 0;
    uint8_t customFace = 0;
    int32_t ageCode = 0;  // 7 is kept as 3
    int32_t genderCode = 0;
    int32_t level = 0;
    // The mesh overlays fitted to this face, which follow it after every rebuild.
    tNQFaceVector<cNQFaceOverlayAttachment> attachments;
};

// A group of more corners than 16-bit corner numbers can name is skipped.
inline constexpr uint32_t kNQFaceMaxCorners = 0xFFFF;

// Rebuilds the record's groups and triangles from the container: one entry per container
// group, in order. A group keeps an empty place when it has no indices, lacks a texture
// coordinate, position or normal element, or is damaged (an index count that is not a
// multiple of 3, an index past its list or its element's data, more corners than
// kNQFaceMaxCorners).
void NQBuildFaceGeometry(cIGeometryDataContainer* container, cNQFaceGeometry& record);
