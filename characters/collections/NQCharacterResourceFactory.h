#pragma once
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>
#include <vector>

// Makes, loads and saves the character records for the resource manager: character
// descriptions, collections and bin-catalog entries. A record holds one property set; the
// keys it refers to live in the companion key list (same group and instance, type
// 0xAC506764), which Save extends (never clears) and saves beside it.
class cNQCharacterResourceFactory final : public cKRPersistResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0x8c4f2caa;

    // Class factory: a new factory with count 0.
    static cIKRUnknown* Create();
    // The three types, in the order the collection manager registers them.
    static const std::vector<uint32_t>& Types();

    // The record's set read into the object with the companion key list (when the record's
    // package has one) and the record's segment. False when the record has no input
    // stream, the set does not read, the type is not served or the object lacks its
    // type's interface.
    bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    // The object's Write into an empty set with the companion key list (loaded, or made),
    // the list saved into the record's segment, then the set into the record.
    bool WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    // Refuses every type but the three.
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

private:
    ~cNQCharacterResourceFactory() override = default;
};
