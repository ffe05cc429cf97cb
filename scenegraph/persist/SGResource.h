#pragma once
#include "framework/com/KRAutoRef.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/ISGResource.h"
#include "scenegraph/persist/SGHandles.h"

// Base of every scene-graph resource: the persist-resource base (count and key), the
// name, the DB segment of its record, and whether it is registered with the resource
// manager and changed since written. Its persisted part, the first base part of every
// resource block, is its class header and its name.
//
// Derived classes give GetClassInfo (whose tag is their type), the suffix and type code,
// and call Read and Write for this part before their own fields.
class cSGResource : public cKRPersistResource, public cISGResource {
public:
    static constexpr char kClassName[] = "cSGResource";
    static constexpr uint32_t kVersion = 2;

    cSGResource(const cSGResource&) = delete;
    cSGResource& operator=(const cSGResource&) = delete;

    // Answers the serializable, persisted-object and resource ids with the resource
    // interface, and 1 and the persist-resource id with the persist-resource base.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    cIKRPersistObject* GetIdentity() override { return this; }

    cIKRPersistResource* GetPersistResource() override { return this; }
    cISGResource* GetResourceInterface(bool flag) override { return flag ? nullptr : this; }
    bool FlushModified() override;
    int32_t Compare(cIKRUnknown* other) override;
    bool SetName(const char* name, cIKRDBSegment* segment) override;
    bool SetGroupAndInstance(uint32_t group, uint32_t instance) override;
    bool SetNameAndGroup(const char* name, uint32_t group, cIKRDBSegment* segment) override;
    bool SetDBSegment(cIKRDBSegment* segment) override;
    void SetModified(bool modified) override { mModified = modified; }
    const char* GetName() override { return mName.GetString(); }
    cIKRDBSegment* GetDBSegment() override { return mSegment.Get(); }
    bool IsRegistered() override { return mRegistered; }
    cKRResKey* GetResourceKey(cKRResKey* out) override { return GetKey(out); }
    bool IsModified() override { return mModified; }
    int32_t GetStoredSize() override;

protected:
    cSGResource() = default;
    ~cSGResource() override = default;

private:
    // Drops the registration of the current key, when there is one.
    void Unregister();
    // Names, stores segment and registers under the name's key (its group replaced by
    // *group when given).
    bool NameAndRegister(const char* name, cIKRDBSegment* segment, const uint32_t* group);
    // The tag of this object's class info: its type.
    uint32_t ClassTag();

    cSGNameHandle mName;
    cKRAutoRef<cIKRDBSegment> mSegment;
    bool mRegistered = false;
    bool mModified = false;
};
