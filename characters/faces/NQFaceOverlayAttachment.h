#pragma once
#include "characters/faces/NQFaceMemory.h"
#include "framework/com/KRAutoRef.h"
#include "math/Vector3f.h"
#include "scenegraph/resources/IShape.h"

#include <cstdint>

// What one overlay vertex moves by: a face vertex it sits on (copied), a face vertex whose
// displacement it takes, or another overlay vertex it follows.
struct sNQFaceOverlaySource {
    // Flag bits; the vertex named sits in the top 16 bits, a face group in bits 2-9.
    static constexpr uint32_t kCopy = 0x1;
    static constexpr uint32_t kFollow = 0x2;
    static constexpr uint32_t kGroupShift = 2;
    static constexpr uint32_t kGroupMask = 0xFF;
    static constexpr uint32_t kVertexShift = 16;
    // The largest face group and the largest vertex number the flags can name.
    static constexpr uint32_t kMaxGroup = kGroupMask;
    static constexpr uint32_t kMaxVertex = 0xFFFF;

    uint16_t vertex = 0;  // the attachment vertex that moves
    uint32_t flags = 0;

    static uint32_t FaceFlags(uint32_t group, uint32_t vertex, bool copy) {
        return vertex << kVertexShift | group << kGroupShift | (copy ? kCopy : 0);
    }
    static uint32_t FollowFlags(uint32_t vertex) { return vertex << kVertexShift | kFollow; }
    uint32_t Named() const { return flags >> kVertexShift; }
    uint32_t Group() const { return flags >> kGroupShift & kGroupMask; }
    bool operator==(const sNQFaceOverlaySource&) const = default;
};

// A mesh overlay (a beard, glasses) fitted to one face geometry: per overlay vertex where
// it sits in the overlay mesh and what on the face it follows. Built when the face
// material is built; after every blend the face system moves the overlay mesh by it.
class cNQFaceOverlayAttachment {
public:
    // A target packs the overlay mesh's position element (low 16 bits) and its entry.
    static constexpr uint32_t kEntryShift = 16;
    static constexpr uint32_t kElementMask = 0xFFFF;
    // The most attachment vertices the 16-bit vertex numbers can name.
    static constexpr uint32_t kMaxVertices = 0x10000;

    static uint32_t Target(uint32_t element, uint32_t entry) { return element | entry << kEntryShift; }

    // Empties the lists and lets the shape go.
    void Reset();

    cKRAutoRef<cIShape> shape;                 // the overlay's shape; null when none
    tNQFaceVector<Vector3f> fitted;            // the positions the latest update gave
    tNQFaceVector<Vector3f> base;              // the positions in the overlay mesh
    tNQFaceVector<uint16_t> indices;           // per index of the overlay's groups: its vertex
    tNQFaceVector<uint32_t> targets;           // per vertex: where it is written back
    tNQFaceVector<sNQFaceOverlaySource> sources;
    std::vector<bool, cNQFaceAllocator<bool>> attached;  // per vertex: held by the face
    uint32_t category = 0;
};
