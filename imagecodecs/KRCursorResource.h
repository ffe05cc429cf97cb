#pragma once
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>

class cIBQCursor;
class cIKRDBRecordStream;

// Resource type of cursor resources and the class id of the cursor object they hold.
constexpr uint32_t kKRCursorResourceType = 0x686AA4B0;
constexpr uint32_t kKRCursorObjectCLSID = 0x286A98A8;

// Reads the first image of a cursor or icon file from stream into cursor: a system cursor
// handle when the cursor wants one, else a 16-bit picture with magenta as its colour key.
// Only 32 x 32 images of at most two colours are decoded; others leave the picture blank.
bool KRReadCursorRecord(cIBQCursor* cursor, cIKRDBRecordStream* stream);

class cIKRCursorResource : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x88696706;

    virtual bool SetCursor(cIBQCursor* cursor) = 0;
    // No reference added.
    virtual cIBQCursor* GetCursor() = 0;
    virtual bool QueryCursor(uint32_t iid, void** out) = 0;
    virtual bool Read(cIKRDBRecordStream* stream) = 0;
};

// A persistent resource holding a cursor object, made by class id at construction.
class cKRCursorResource final : public cKRPersistResource, public cIKRCursorResource {
public:
    // Null when no cursor class answers.
    static cKRCursorResource* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }

    bool SetCursor(cIBQCursor* cursor) override;
    cIBQCursor* GetCursor() override { return mCursor.Get(); }
    bool QueryCursor(uint32_t iid, void** out) override;
    bool Read(cIKRDBRecordStream* stream) override;

private:
    cKRCursorResource() = default;
    ~cKRCursorResource() override = default;

    cKRAutoRef<cIBQCursor> mCursor;
};

class cIKRCursorResourceFactory : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x08696779;
    static constexpr uint32_t kCLSID = 0xC8696797;

    virtual bool ReadCursor(cIBQCursor* cursor, cIKRDBRecordStream* stream) = 0;
};

// Factory of cursor resources (type 0x686AA4B0); it never writes them.
class cKRCursorResourceFactory final : public cKRPersistResourceFactory, public cIKRCursorResourceFactory {
public:
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResourceFactory::AddRef(); }
    uint32_t Release() override { return cKRPersistResourceFactory::Release(); }

    bool ReadCursor(cIBQCursor* cursor, cIKRDBRecordStream* stream) override;

    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource*, cIKRDBRecordStream*) override { return false; }

private:
    cKRCursorResourceFactory() = default;
    ~cKRCursorResourceFactory() override = default;
};
