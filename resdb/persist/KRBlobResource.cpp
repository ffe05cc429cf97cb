/*
 * Keeps a resource that is nothing but a block of bytes and moves it between memory and a database
 * record. The factory's stream entry points take the record out of the stream and go on to
 * ReadResource or WriteResource, which hold the factory's lock while they reach the blob through
 * its interface. Bytes read go into a temporary buffer first and are copied into the blob only
 * when the whole read succeeded.
 */
#include "resdb/persist/KRBlobResource.h"

#include "framework/com/KRAutoRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/threads/KRAutoLock.h"
#include "framework/files/KRDBRecord.h"

#include <cstring>
#include <new>

namespace {

const char* kLogGroup = "KRBlobResource";
constexpr int32_t kProblemMessageLevel = 8;
// What a record answers for GetSize when it cannot tell its size.
constexpr uint32_t kUnknownRecordSize = 0xffffffffu;

cKRAutoRef<cIKRBlobResource> BlobOf(cIKRPersistResource* resource) {
    cKRAutoRef<cIKRBlobResource> blob;
    if (resource) resource->QueryInterface(cIKRBlobResource::kIID, blob.ReceiveVoid());
    return blob;
}

}  // namespace

cIKRUnknown* cKRBlobResource::Create() { return static_cast<cKRPersistResource*>(new cKRBlobResource); }

bool cKRBlobResource::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    *out = nullptr;
    if (iid == cIKRBlobResource::kIID) return KRAnswerInterface<cIKRBlobResource>(this, out);
    return cKRPersistResource::QueryInterface(iid, out);
}

// After 100 bytes, a call with 40 copies into the same buffer (capacity 100, size 40) and one with
// 120 allocates anew. Emptying the blob does free the buffer, so GetData answers null again.
bool cKRBlobResource::SetData(const void* bytes, uint32_t count) {
    if (!bytes || count == 0) {
        mData.reset();
        mCapacity = mSize = 0;
        return true;
    }
    if (count > mCapacity) {
        mData.reset();
        mData.reset(new uint8_t[count]);
        mCapacity = count;
    }
    std::memcpy(mData.get(), bytes, count);
    mSize = count;
    return true;
}

cIKRUnknown* cKRBlobResourceFactory::Create() {
    return static_cast<cKRPersistResourceFactory*>(new cKRBlobResourceFactory);
}

bool cKRBlobResourceFactory::ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!record) return false;
    cKRAutoLock hold(FactoryLock());
    cKRAutoRef<cIKRBlobResource> blob = BlobOf(resource);
    if (!blob) return false;
    const uint32_t size = record->GetSize();
    if (size == 0) return blob->SetData(nullptr, 0);
    // Has to come before the allocation, which would otherwise be asked for 0xffffffff bytes.
    if (size == kUnknownRecordSize) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "the record's size is unknown (0x%08x): no blob is read\n", size);
        return false;
    }
    std::unique_ptr<uint8_t[]> bytes(new (std::nothrow) uint8_t[size]);
    if (!bytes) {
        cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__)
            .Log(kLogGroup, kKRLogWarning, "no memory for a blob of %u bytes\n", size);
        return false;
    }
    // A failed read returns here with the blob's earlier contents untouched.
    if (!record->Read(bytes.get(), size)) return false;
    return blob->SetData(bytes.get(), size);
}

bool cKRBlobResourceFactory::WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) {
    if (!record) return false;
    cKRAutoLock hold(FactoryLock());
    cKRAutoRef<cIKRBlobResource> blob = BlobOf(resource);
    if (!blob) return false;
    if (!blob->GetData() || blob->GetSize() == 0) return true;
    return record->Write(blob->GetData(), blob->GetSize());
}

bool cKRBlobResourceFactory::DoCreateResource(uint32_t, uint32_t iid, void** out) {
    // The type is ignored. The local reference is dropped on return, so the object lives on only
    // through the one QueryInterface adds, and goes away when iid is refused.
    cKRAutoRef<cKRBlobResource> blob(new cKRBlobResource);
    return blob->QueryInterface(iid, out);
}

bool cKRBlobResourceFactory::DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    return stream && ReadResource(resource, stream->GetRecord());
}

bool cKRBlobResourceFactory::DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) {
    return stream && WriteResource(resource, stream->GetRecord());
}
