#pragma once
#include "resdb/persist/KRPersistResourceFactory.h"

// The factory of the game's object records: the resource of a record is the component
// whose class id is the record's type, and it reads and writes itself through the
// record's plain streams (cIKRStreamable).
class cKRGenericResourceFactory final : public cKRPersistResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0xaba91d51;
    // Class factory: a new factory, count 0.
    static cIKRUnknown* Create();

    // Makes the component of the record's type, answers it as iid and reads it from the
    // record; the key is not set here. Nothing stays alive on failure.
    bool CreateFromRecord(cIKRDBRecord* record, uint32_t iid, void** out, uint32_t value1,
                          uint32_t value2) override;
    // The resource reads itself from the record's input stream; false when either side
    // does not answer its interface.
    bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    bool WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;

    // Through the component system, the type serving as class id.
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

private:
    ~cKRGenericResourceFactory() override = default;
};
