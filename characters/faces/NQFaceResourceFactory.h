#pragma once
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>

// Makes face resources for the resource manager, which hands it face records (type
// 0xcccef852) once the face system registered it. Records keep only the differences
// from the neutral faces, so loading (versions 2 to 5) and saving go through the face
// system's conversions; without a face system only version-1 records load.
class cNQFaceResourceFactory final : public cKRPersistResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0x6ccef9f2;
    // Class factory: a new factory with count 0.
    static cIKRUnknown* Create();

    // Only for the face resource's type: a new empty face resource with that type word.
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    // Reads versions 1 to 5; a failed read leaves the resource as it was.
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    // Writes version 5; false, writing nothing, when the face needs more distinct vectors
    // than 16-bit indices can name.
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

private:
    ~cNQFaceResourceFactory() override = default;
};
