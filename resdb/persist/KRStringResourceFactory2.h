#pragma once
#include "resdb/persist/KRPersistResourceFactory.h"

// Plain text resources: one cKRStringResource per record, stored as the record stream's
// string form.
class cKRStringResourceFactory2 final : public cKRPersistResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0x00436eb4;
    static cIKRUnknown* Create();

    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    // False, without touching the stream, for a resource that is not a text.
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

private:
    ~cKRStringResourceFactory2() override = default;
};
