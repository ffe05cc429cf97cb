/*
 * Holds lists of vectors under 32-bit ids that pack an age, a gender and a level. A map finds a
 * list by id while a separate vector keeps the ids in the order they were added, so each change
 * must update both. Replacing a list removes the old entry first, which moves its id to the end.
 */
#include "characters/faces/NQFaceResource.h"

#include <algorithm>

namespace {

constexpr uint32_t kNQFaceResourceFoldedAge = 7;
constexpr uint32_t kNQFaceResourceAdultAge = 3;

}  // namespace

// Age 7, gender 1, level 2 gives 0x00020103 with fold and 0x00020107 without. Masking keeps an
// oversized code out of its neighbours' bits.
uint32_t NQPackFaceId(uint32_t ageCode, uint32_t genderCode, uint32_t level, bool fold) {
    uint32_t age = ageCode & 0xFF;
    if (fold && age == kNQFaceResourceFoldedAge) age = kNQFaceResourceAdultAge;
    return age | (genderCode & 0xFF) << 8 | (level & 0xFFFF) << 16;
}

cIKRUnknown* cNQFaceResource::Create() { return static_cast<cKRPersistResource*>(new cNQFaceResource); }

bool cNQFaceResource::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    *out = nullptr;
    if (iid == cINQFaceResource::kIID) return KRAnswerInterface<cINQFaceResource>(this, out);
    return cKRPersistResource::QueryInterface(iid, out);
}

// A null list just removes the id. The pointer must not be this resource's own list for the id, as
// Remove destroys that before the copy.
void cNQFaceResource::Add(uint32_t id, const tVectors* vectors) {
    Remove(id);
    if (!vectors) return;
    mData.emplace(id, *vectors);
    mIds.push_back(id);
}

void cNQFaceResource::AppendNew(uint32_t id, tVectors&& vectors) {
    if (mData.count(id)) Remove(id);
    mData.emplace(id, std::move(vectors));
    mIds.push_back(id);
}

// The pointer holds until this id is removed, replaced or cleared; adding other ids does not move
// it.
const cINQFaceResource::tVectors* cNQFaceResource::Find(uint32_t id) {
    const auto found = mData.find(id);
    return found == mData.end() ? nullptr : &found->second;
}

uint32_t cNQFaceResource::PackId(uint32_t ageCode, uint32_t genderCode, uint32_t level, bool fold) {
    return NQPackFaceId(ageCode, genderCode, level, fold);
}

void cNQFaceResource::UnpackId(uint32_t id, uint32_t* ageCode, uint32_t* genderCode, uint32_t* level) {
    if (ageCode) *ageCode = id & 0xFF;
    if (genderCode) *genderCode = (id >> 8) & 0xFF;
    if (level) *level = id >> 16;
}

void cNQFaceResource::Remove(uint32_t id) {
    const auto found = mData.find(id);
    if (found == mData.end()) return;
    mData.erase(found);
    const auto place = std::find(mIds.begin(), mIds.end(), id);
    if (place != mIds.end()) mIds.erase(place);
}

void cNQFaceResource::Clear() {
    mIds.clear();
    mData.clear();
}

void cNQFaceResource::CopyFrom(cINQFaceResource* other) {
    // Without this test, copying from itself would clear the source first.
    if (other == this) return;
    Clear();
    if (!other) return;
    for (uint32_t id : other->GetIds())
        if (const tVectors* vectors = other->Find(id)) Add(id, vectors);
}
