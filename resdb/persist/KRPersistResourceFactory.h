#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/BQCriticalSection.h"

#include <cstdint>

class cIKRDBRecord;
class cIKRDBRecordStream;
class cIKRPersistResource;

// Makes resources of the types it serves: an empty one for a type, one loaded from an
// open record, and writes one into a record. Registered with the resource manager by
// resource type. The two creation values carry parameters some resources need when they
// are made (an image buffer's format code); factories that need none ignore them.
class cIKRPersistResourceFactory : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xa56b8f17;

    // Creates an empty resource of the record key's type, gives it the record's key,
    // reads it and answers it as iid in out. Nothing stays alive on failure.
    virtual bool CreateFromRecord(cIKRDBRecord* record, uint32_t iid, void** out, uint32_t value1,
                                  uint32_t value2) = 0;
    virtual bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t value1, uint32_t value2) = 0;
    virtual bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) = 0;
    virtual bool WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) = 0;
    // CreateFromRecord with both creation values 0.
    virtual bool CreateFromRecordDefault(cIKRDBRecord* record, uint32_t iid, void** out) = 0;
    virtual bool DoCreateResource(uint32_t type, uint32_t iid, void** out) = 0;
    virtual bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) = 0;
    virtual bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) = 0;
};

// Base of every resource factory. All work of one factory runs under its own lock, so a
// factory may be used from any thread (background opening loads resources on its own
// thread); the reference count lives under the same lock. A concrete factory provides
// the three Do operations; one that reads and writes by other means than a record stream
// replaces ReadResource and WriteResource.
class cKRPersistResourceFactory : public cKRUnknownOfMT<cIKRPersistResourceFactory> {
public:
    cKRPersistResourceFactory() = default;
    cKRPersistResourceFactory(const cKRPersistResourceFactory&) = delete;
    cKRPersistResourceFactory& operator=(const cKRPersistResourceFactory&) = delete;

    // Answers 1 and cIKRPersistResourceFactory with the object.
    bool QueryInterface(uint32_t iid, void** out) override;

    bool CreateFromRecord(cIKRDBRecord* record, uint32_t iid, void** out, uint32_t value1,
                          uint32_t value2) override;
    // DoCreateResource; the creation values are ignored here.
    bool CreateResource(uint32_t type, uint32_t iid, void** out, uint32_t value1, uint32_t value2) override;
    // DoReadResource on the record's stream; false when the record has no stream.
    bool ReadResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    // DoWriteResource on the record's stream; false when the record has no stream.
    bool WriteResource(cIKRPersistResource* resource, cIKRDBRecord* record) override;
    bool CreateFromRecordDefault(cIKRDBRecord* record, uint32_t iid, void** out) override;


protected:
    ~cKRPersistResourceFactory() override = default;
    cBQCriticalSection& FactoryLock() { return mLock; }

private:
    cBQCriticalSection mLock;
};
