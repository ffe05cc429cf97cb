#pragma once
#include "characters/faces/INQFaceResource.h"
#include "resdb/persist/KRPersistResource.h"

#include <cstdint>
#include <map>
#include <vector>

// A face resource: a persistent resource whose type is its class id. Its memory comes
// from the plain heap (the face system does not count it).
class cNQFaceResource final : public cKRPersistResource, public cINQFaceResource {
public:
    static constexpr uint32_t kCLSID = 0xcccef852;
    // Class factory: an empty face resource with count 0.
    static cIKRUnknown* Create();

    // Answers cINQFaceResource; other ids through the resource base.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }

    void Add(uint32_t id, const tVectors* vectors) override;
    const tVectors* Find(uint32_t id) override;
    const std::vector<uint32_t>& GetIds() override { return mIds; }
    uint32_t PackId(uint32_t ageCode, uint32_t genderCode, uint32_t level, bool fold) override;
    void UnpackId(uint32_t id, uint32_t* ageCode, uint32_t* genderCode, uint32_t* level) override;
    void Remove(uint32_t id) override;
    void Clear() override;
    void CopyFrom(cINQFaceResource* other) override;

    // Stores the vectors under an id that is not present (no search of the id order);
    // what a reader uses once it knows every id comes once.
    void AppendNew(uint32_t id, tVectors&& vectors);

private:
    ~cNQFaceResource() override = default;

    std::vector<uint32_t> mIds;
    std::map<uint32_t, tVectors> mData;
};

// The face-data id of the codes (age code 7 packed as 3 when fold is set).
uint32_t NQPackFaceId(uint32_t ageCode, uint32_t genderCode, uint32_t level, bool fold);
