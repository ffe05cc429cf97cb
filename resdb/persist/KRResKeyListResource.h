#pragma once
#include "framework/files/KRStream.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>
#include <vector>

// A stored list of resource keys. The record holds 0xDEADBEEF, a version and a count,
// then four 32-bit words per key; an older unversioned form starts with the count and has
// three words per key. Keys are stored in the record's segment's form when the segment
// maps keys.
class cIKRResKeyList : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6cd04176;

    virtual void ClearKeys() = 0;
    // Saves through the resource manager and flushes the segment it went to.
    virtual bool SaveAndFlush() = 0;
    virtual cIKRPersistResource* GetPersistResource() = 0;
    virtual std::vector<cKRResKey>& GetKeys() = 0;
};

class cKRResKeyListResource final : public cKRPersistResource, public cIKRResKeyList, public cIKRStreamable {
public:
    static constexpr uint32_t kCLSID = 0xac506764;
    static constexpr uint32_t kType = 0xac506764;
    static constexpr uint32_t kMagic = 0xdeadbeef;
    static constexpr int32_t kVersion = 2;

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }

    void ClearKeys() override { mKeys.clear(); }
    bool SaveAndFlush() override;
    cIKRPersistResource* GetPersistResource() override { return this; }
    std::vector<cKRResKey>& GetKeys() override { return mKeys; }

    // The stream must belong to a record (its bytes and its segment's key mapping).
    bool Write(cIKROStream* stream) override;
    bool Read(cIKRIStream* stream) override;
    uint32_t GetResourceType() const { return kType; }

private:
    ~cKRResKeyListResource() override = default;
    std::vector<cKRResKey> mKeys;
};

// Reads and writes key lists for the resource manager.
class cKRResKeyListResourceFactory final : public cKRPersistResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0xac506765;
    static cIKRUnknown* Create();
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

private:
    ~cKRResKeyListResourceFactory() override = default;
};
