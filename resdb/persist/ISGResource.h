#pragma once
#include "framework/types/KRResKey.h"
#include "resdb/persist/KRSerializable.h"

#include <cstdint>

class cIKRDBSegment;
class cIKRPersistResource;

// A scene-graph resource: a persisted object that is its own identity, tied to a textual
// name, the key made from it, the DB segment holding its record and the resource
// manager's registry of loaded resources.
class cISGResource : public cIKRPersistObject {
public:
    static constexpr uint32_t kIID = 0x9b4bbca3;
    // The persist-resource interface of the resource manager's graph reads; the same
    // sub-object answers it.
    static constexpr uint32_t kPersistResource2IID = 0x9b11bf70;

    // The persist-resource part of the same object (no reference added).
    virtual cIKRPersistResource* GetPersistResource() = 0;
    // This interface, or null when flag is true.
    virtual cISGResource* GetResourceInterface(bool flag) = 0;
    // Saves the resource through the resource manager when it was changed since written:
    // false when not registered, true when not modified.
    virtual bool FlushModified() = 0;
    // 0 when other is this resource, else -1.
    virtual int32_t Compare(cIKRUnknown* other) = 0;
    // Names the resource (case kept), stores segment and registers it under the key of the
    // name; false for an empty name or a null segment (both are stored all the same).
    virtual bool SetName(const char* name, cIKRDBSegment* segment) = 0;
    virtual bool SetGroupAndInstance(uint32_t group, uint32_t instance) = 0;
    virtual bool SetNameAndGroup(const char* name, uint32_t group, cIKRDBSegment* segment) = 0;
    virtual bool SetDBSegment(cIKRDBSegment* segment) = 0;
    virtual void SetModified(bool modified) = 0;
    // "" when unnamed.
    virtual const char* GetName() = 0;
    // e.g. "_txtr" and "6tx".
    virtual const char* GetNameSuffix() = 0;
    virtual const char* GetTypeCode() = 0;
    // Without a reference.
    virtual cIKRDBSegment* GetDBSegment() = 0;
    virtual bool IsRegistered() = 0;
    virtual cKRResKey* GetResourceKey(cKRResKey* out) = 0;
    virtual bool IsModified() = 0;
    // The size of the record in its segment; -1 without a segment or registration.
    virtual int32_t GetStoredSize() = 0;
};
