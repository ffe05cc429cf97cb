#pragma once
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>

// Makes, reads and writes the four property-set resource types: name-keyed sets for
// 0xebfee33f and 0xebfee342, id-keyed sets for 0xebfee345 and 0xebfee349. Reading tells
// the form from the record; writing uses the form of the resource's type (XML for
// 0xebfee33f and 0xebfee345, binary for the other two).
class cNQPropertySetResourceFactory final : public cKRPersistResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0xebfeec33;

    // Class factory: a new factory with count 0.
    static cIKRUnknown* Create();

    bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    bool WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

    // Whether the type is one of the four.
    static bool IsPropertySetType(uint32_t type);

private:
    ~cNQPropertySetResourceFactory() override = default;
};
