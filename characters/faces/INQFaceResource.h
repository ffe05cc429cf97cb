#pragma once
#include "framework/com/KRUnknown.h"
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

// The vertex data of one character face: for each face-data id a list of vectors. An id
// packs an age code (bits 0-7), a gender code (bits 8-15) and the level of detail of the
// neutral face it belongs to (bits 16-31). For an id the face system made, entry 2k is the
// position of face vertex k and entry 2k+1 a second vector of it (its normal).
class cINQFaceResource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xaccef84c;
    using tVectors = std::vector<Vector3f>;

    // Removes id, then (when vectors is not null) stores a copy under id at the end of the
    // id order.
    virtual void Add(uint32_t id, const tVectors* vectors) = 0;
    // The vectors of id, or null; valid until id is removed or replaced.
    virtual const tVectors* Find(uint32_t id) = 0;
    // The ids in the order they were added.
    virtual const std::vector<uint32_t>& GetIds() = 0;
    // (age & 0xFF) | (gender & 0xFF) << 8 | level << 16; with fold an age code of 7 packs as 3.
    virtual uint32_t PackId(uint32_t ageCode, uint32_t genderCode, uint32_t level, bool fold) = 0;
    virtual void UnpackId(uint32_t id, uint32_t* ageCode, uint32_t* genderCode, uint32_t* level) = 0;
    // Erases id and its first place in the id order; nothing when id is absent.
    virtual void Remove(uint32_t id) = 0;
    virtual void Clear() = 0;
    // Clear, then every id of other in other's order.
    virtual void CopyFrom(cINQFaceResource* other) = 0;
};
