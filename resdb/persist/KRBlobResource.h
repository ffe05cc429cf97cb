#pragma once
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>
#include <memory>

// An uninterpreted block of bytes kept whole in one record.
class cIKRBlobResource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xca63d8e9;

    // Copies count bytes in; null bytes or a count of 0 empties the blob. Always true.
    virtual bool SetData(const void* bytes, uint32_t count) = 0;
    // Null while empty.
    virtual const void* GetData() = 0;
    virtual uint32_t GetSize() = 0;
};

// The buffer only grows: a smaller SetData keeps the capacity, so a resource rewritten
// with shorter data does not reallocate.
class cKRBlobResource final : public cKRPersistResource, public cIKRBlobResource {
public:
    static constexpr uint32_t kCLSID = 0x4c56f767;
    static cIKRUnknown* Create();

    // Clears out first; answers cIKRBlobResource, other ids through the resource base.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }

    bool SetData(const void* bytes, uint32_t count) override;
    const void* GetData() override { return mData.get(); }
    uint32_t GetSize() override { return mSize; }
    uint32_t GetCapacity() const { return mCapacity; }

private:
    ~cKRBlobResource() override = default;

    std::unique_ptr<uint8_t[]> mData;
    uint32_t mCapacity = 0;
    uint32_t mSize = 0;
};

// Reads and writes blobs through the record's raw operations, under the factory's lock.
class cKRBlobResourceFactory final : public cKRPersistResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0x0a63df8c;
    static cIKRUnknown* Create();

    // The whole record becomes the blob; a record of size 0 empties it.
    bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    // An empty blob writes nothing and succeeds.
    bool WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

private:
    ~cKRBlobResourceFactory() override = default;
};
