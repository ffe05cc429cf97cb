#pragma once
#include "resdb/persist/BQKeyAcceleratorText.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/persist/KRPersistResourceFactory.h"

#include <cstdint>
#include <map>

class cIKRDBRecordStream;
class cIKRString;

// Receives the bindings of an accelerator table, one call per key code.
class cIBQWinKeyAcceleratorVisitor {
public:
    virtual void OnAccelerator(int32_t code, const sBQKeyAcceleratorEntry& entry) = 0;

protected:
    ~cIBQWinKeyAcceleratorVisitor() = default;
};

// A table from key codes (virtual-key code plus kBQKey... bits) to commands, read from a
// text record. The table is read only; nothing writes it back.
class cIBQWinKeyAcceleratorRes : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x42e3ea4b;

    // Every binding in ascending code order; true.
    virtual bool Enumerate(cIBQWinKeyAcceleratorVisitor* visitor) = 0;
    // Reads the text to the record's end; lines that do not parse are skipped. True.
    virtual bool Read(cIKRDBRecordStream* stream) = 0;
    // The table has no stored form of its own: false.
    virtual bool Write(cIKRDBRecordStream* stream) = 0;
    virtual bool WriteText(cIKRDBRecordStream* stream) = 0;
    // "cBQWinKeyAcceleratorRes"; true.
    virtual bool GetClassName(cIKRString* out) = 0;
    // False: a table is not copied.
    virtual bool CopyFrom(cIBQWinKeyAcceleratorRes* other) = 0;
};

class cBQWinKeyAcceleratorRes final : public cKRPersistResource, public cIBQWinKeyAcceleratorRes {
public:
    static constexpr uint32_t kType = 0xa2e3d533;

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRPersistResource::AddRef(); }
    uint32_t Release() override { return cKRPersistResource::Release(); }

    bool Enumerate(cIBQWinKeyAcceleratorVisitor* visitor) override;
    bool Read(cIKRDBRecordStream* stream) override;
    bool Write(cIKRDBRecordStream*) override { return false; }
    bool WriteText(cIKRDBRecordStream*) override { return false; }
    bool GetClassName(cIKRString* out) override;
    bool CopyFrom(cIBQWinKeyAcceleratorRes*) override { return false; }

    // A code defined twice keeps its first entry.
    void AddBinding(const sBQKeyAcceleratorBinding& binding);
    const std::map<int32_t, sBQKeyAcceleratorEntry>& Bindings() const { return mBindings; }

private:
    ~cBQWinKeyAcceleratorRes() override = default;
    std::map<int32_t, sBQKeyAcceleratorEntry> mBindings;
};

// Makes accelerator tables (only of cBQWinKeyAcceleratorRes::kType) and reads them.
class cBQWinKeyAcceleratorResFactory final : public cKRPersistResourceFactory {
public:
    static constexpr uint32_t kCLSID = 0x42e411c2;
    static cIKRUnknown* Create();

    bool DoCreateResource(uint32_t type, uint32_t iid, void** out) override;
    bool DoReadResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;
    bool DoWriteResource(cIKRPersistResource* resource, cIKRDBRecordStream* stream) override;

private:
    ~cBQWinKeyAcceleratorResFactory() override = default;
};
