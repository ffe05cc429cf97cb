#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "resdb/persist/KRPersistResource.h"

#include <atomic>
#include <cstdint>

class cIKRGroupResourceFile;
class cIKRStringSet;
class cIKRString;
class cKRString;

// A string set of a resource group, entries counted from 0 in the default language: what
// the resource manager makes when it is asked for a string reference its segments do not
// hold.
class cIKRStringRefResource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x3b56143a;

    // A new resource (with a reference) holding a copy of this one's texts.
    virtual bool Clone(cIKRStringRefResource** out) = 0;
    // Opens the group through a group resource file and points the set at its instance; the
    // texts load when they are first asked for. The open status (kNQStatus...).
    virtual int32_t LoadFromGroup(uint32_t group, uint32_t instance) = 0;
    // Points the set at the instance of the file's group; answers what the set's LoadFrom does.
    virtual bool LoadFromFile(cIKRGroupResourceFile* file, uint32_t instance) = 0;
    virtual uint32_t GetGroup() = 0;
    virtual int16_t GetID() = 0;
    // Never fails: a shared empty text when there is no entry i.
    virtual const cKRString& GetStringRef(int32_t i) = 0;
    virtual bool GetString(cIKRString* out, int32_t i) = 0;
    virtual bool GetComment(cIKRString* out, int32_t i) = 0;
    virtual int32_t GetCount() = 0;
    // Lower-cases every entry once; later calls change nothing until the set is loaded again.
    virtual void MakeLowerCase() = 0;
    virtual bool IsLowerCase() = 0;
};

class cKRStringRefResource final : public cKRUnknownOfMT<cIKRStringRefResource, cIKRPersistResource> {
public:
    static constexpr uint32_t kCLSID = 0x5b561442;

    cKRStringRefResource();
    cKRStringRefResource(const cKRStringRefResource&) = delete;
    cKRStringRefResource& operator=(const cKRStringRefResource&) = delete;
    // Class factory: a new resource, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Clone(cIKRStringRefResource** out) override;
    int32_t LoadFromGroup(uint32_t group, uint32_t instance) override;
    bool LoadFromFile(cIKRGroupResourceFile* file, uint32_t instance) override;
    // The inner set's group (both interfaces).
    uint32_t GetGroup() override;
    int16_t GetID() override;
    const cKRString& GetStringRef(int32_t i) override;
    bool GetString(cIKRString* out, int32_t i) override;
    bool GetComment(cIKRString* out, int32_t i) override;
    int32_t GetCount() override;
    void MakeLowerCase() override;
    bool IsLowerCase() override { return mLowerCase; }

    // The key is {kCLSID, the set's group, its 16-bit instance sign-extended, 0}. Setting a
    // key points the set at the key's group and instance; the type cannot change.
    cKRResKey* GetKey(cKRResKey* out) override;
    bool SetKey(const cKRResKey& key) override;
    uint32_t GetType() override { return kCLSID; }
    uint32_t GetInstance() override;
    bool SetType(uint32_t type) override { return type == kCLSID; }
    bool SetGroup(uint32_t group) override;
    bool SetInstance(uint32_t instance) override;
    uint32_t GetRefCount() override { return cKRUnknownOfMT<cIKRStringRefResource, cIKRPersistResource>::GetRefCount(); }

private:
    ~cKRStringRefResource() override;

    bool mLowerCase = false;
    cIKRStringSet* mSet = nullptr;  // owned: one reference
};
