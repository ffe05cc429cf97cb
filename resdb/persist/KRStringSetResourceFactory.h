#pragma once
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>

// Makes string sets for 'STR#', 'CTSS', 'TTAs' and 'FAMs'. A set made from a record only
// takes the record's key: its languages load when they are first asked for.
class cKRStringSetResourceFactory final : public cKRPersistResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0xdb4cb1e8;

    static cIKRUnknown* Create();

    // Keeps the key the base gave the set; nothing is read now.
    bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    // The 64-byte name field, then the per-language body.
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

private:
    ~cKRStringSetResourceFactory() override = default;
};

// A factory that makes a resource from its key alone (labels are entries of a set, not
// records of their own).
class cIKRPersistResourceKeyFactory : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa56b8e23;

    virtual bool CreateResourceForKey(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                                      uint32_t value2) = 0;
};

// One text that is also a persistent resource: a label fetched by key.
class cKRStringResource final : public cKRPersistResource, public cKRString {
public:
    cKRStringResource() = default;

    // cIKRString gives the text; the rest as a persistent resource. One shared count.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }
    // Assigning text keeps the string's own assignments (its copy assignment would hide them).
    using cKRString::operator=;

private:
    ~cKRStringResource() override = default;
};

// Label factories. For the key {type, group, instance, high} they make a cKRStringResource
// holding entry (instance AND 0xFFFF) of the set {'STR#', group, instance >> 16, high}, in
// the language whose 1-based number value1 gives (0: the current language), fetched
// through the resource manager service. Every other creation answers false.
class cKRStringResourceFactoryBase : public cKRPersistResourceFactory, public cIKRPersistResourceKeyFactory {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResourceFactory::AddRef(); }
    uint32_t Release() override { return cKRPersistResourceFactory::Release(); }

    bool CreateResourceForKey(const cKRResKey& key, uint32_t iid, void** out, uint32_t value1,
                              uint32_t value2) override;
    bool CreateFromRecord(cIKRDBRecord*, uint32_t, void**, uint32_t, uint32_t) override { return false; }
    bool CreateResource(uint32_t, uint32_t, void**, uint32_t, uint32_t) override { return false; }
    bool ReadResource(cIKRPersistResource*, cIKRDBRecord*) override { return false; }
    bool WriteResource(cIKRPersistResource*, cIKRDBRecord*) override { return false; }
    bool DoCreateResource(uint32_t, uint32_t, void**) override { return false; }
    bool DoReadResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return false; }
    bool DoWriteResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return false; }

protected:
    explicit cKRStringResourceFactoryBase(bool comment) : mComment(comment) {}
    ~cKRStringResourceFactoryBase() override = default;

private:
    bool mComment;
};

// The entry's text.
class cKRStringResourceFactory final : public cKRStringResourceFactoryBase {
public:
    static constexpr uint32_t kCLSID = 0xdb5cb1ab;
    // The resource type labels are fetched by.
    static constexpr uint32_t kType = 0x2026960b;
    cKRStringResourceFactory() : cKRStringResourceFactoryBase(false) {}
    static cIKRUnknown* Create();

private:
    ~cKRStringResourceFactory() override = default;
};

// The entry's comment (default language).
class cKRDefaultStringResourceFactory final : public cKRStringResourceFactoryBase {
public:
    static constexpr uint32_t kCLSID = 0xed45f777;
    static constexpr uint32_t kType = 0x4d45f8e6;
    cKRDefaultStringResourceFactory() : cKRStringResourceFactoryBase(true) {}
    static cIKRUnknown* Create();

private:
    ~cKRDefaultStringResourceFactory() override = default;
};
