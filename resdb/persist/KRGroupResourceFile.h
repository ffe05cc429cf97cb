#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/text/KRString.h"
#include "framework/types/KRResKey.h"

#include <atomic>
#include <cstdint>

class cIKRDBMemoryRecord;
class cINQPersistSystem;

// One resource group of the game's resource manager seen the way the game's older
// resource files were: records by type and 16-bit instance, each beginning with a
// 64-byte name, found by name through a per-group index. Results named "status" are
// kNQStatusOk or a negative kNQStatus... code.
class cIKRGroupResourceFile : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xeb54e473;

    // 0 when the file was created empty and registered, -1 when it existed.
    virtual int32_t Create(const cKRString& path) = 0;
    // Drops the group's cached resources, removes its segments and deletes their files.
    virtual int32_t Delete(const cKRString& path) = 0;
    virtual int32_t Open(uint32_t group, uint32_t mode) = 0;
    // The group of the file's base name; mode bit 0 creates a missing package.
    virtual int32_t OpenPath(const cKRString& path, uint32_t mode) = 0;
    virtual int32_t Reopen() = 0;
    // release: close every segment of the group (dropping its resources); else flush them.
    virtual int32_t Close(bool release) = 0;
    virtual bool IsWritable() = 0;
    virtual uint32_t GetOriginMode() = 0;
    virtual uint32_t GetGroupID() = 0;
    // "+" followed by the first segment's path.
    virtual int32_t GetPath(cKRString& out) = 0;
    virtual void GetBasePath(cKRString& out) = 0;
    virtual int32_t GetName(cKRString& out) = 0;
    virtual void SetName(const cKRString& name) = 0;
    virtual bool IsOpen() = 0;
    // The record's body after its name, as a memory record with a reference.
    virtual bool OpenRecord(uint32_t type, uint32_t instance, cIKRDBMemoryRecord** out) = 0;
    virtual bool GetNameOfInstance(uint32_t type, uint32_t instance, cKRString& out) = 0;
    virtual bool OpenRecordByName(uint32_t type, const cKRString& name, cIKRDBMemoryRecord** out) = 0;
    virtual bool GetInstanceOfName(uint32_t type, const cKRString& name, uint16_t& out) = 0;
    virtual bool GetRecordName(cIKRDBMemoryRecord* record, cKRString& out) = 0;
    virtual void GetRecordInstance(cIKRDBMemoryRecord* record, uint16_t& out) = 0;
    virtual void GetRecordType(cIKRDBMemoryRecord* record, uint32_t& out) = 0;
    // Appends the smallest number from 1 up that makes the name unused for the type.
    virtual void MakeNameUnique(uint32_t type, cKRString& name) = 0;
    virtual int32_t WriteRecord(cIKRDBMemoryRecord* record, uint32_t type, uint32_t instance, const cKRString& name,
                                uint32_t unused) = 0;
    virtual int32_t WriteRecordCopy(cIKRDBMemoryRecord* record) = 0;
    virtual int32_t DeleteRecord(cIKRDBMemoryRecord* record) = 0;
    virtual int32_t SetRecordIdentity(cIKRDBMemoryRecord* record, uint32_t type, uint32_t instance,
                                      const cKRString& name, uint32_t unused) = 0;
};

// The group resource file component. It keeps no lock of its own: the segments and the
// resource manager lock themselves, and the name index serves the main thread.
class cKRGroupResourceFile final : public cKRUnknownOfMT<cIKRGroupResourceFile> {
public:
    static constexpr uint32_t kCLSID = 0x0b54e37d;
    // Bytes of the name at the start of every record.
    static constexpr uint32_t kNameSize = 64;

    cKRGroupResourceFile() = default;
    cKRGroupResourceFile(const cKRGroupResourceFile&) = delete;
    cKRGroupResourceFile& operator=(const cKRGroupResourceFile&) = delete;
    // Class factory: a new closed handle, count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    int32_t Create(const cKRString& path) override;
    int32_t Delete(const cKRString& path) override;
    int32_t Open(uint32_t group, uint32_t mode) override;
    int32_t OpenPath(const cKRString& path, uint32_t mode) override;
    int32_t Reopen() override { return Open(mGroup, 0); }
    int32_t Close(bool release) override;
    bool IsWritable() override;
    uint32_t GetOriginMode() override { return (mFlags >> kOriginShift) & 3u; }
    uint32_t GetGroupID() override { return mGroup; }
    int32_t GetPath(cKRString& out) override;
    void GetBasePath(cKRString& out) override;
    int32_t GetName(cKRString& out) override;
    void SetName(const cKRString& name) override;
    bool IsOpen() override { return (mFlags & kOpenFlag) != 0; }
    bool OpenRecord(uint32_t type, uint32_t instance, cIKRDBMemoryRecord** out) override;
    bool GetNameOfInstance(uint32_t type, uint32_t instance, cKRString& out) override;
    bool OpenRecordByName(uint32_t type, const cKRString& name, cIKRDBMemoryRecord** out) override;
    bool GetInstanceOfName(uint32_t type, const cKRString& name, uint16_t& out) override;
    bool GetRecordName(cIKRDBMemoryRecord* record, cKRString& out) override;
    void GetRecordInstance(cIKRDBMemoryRecord* record, uint16_t& out) override;
    void GetRecordType(cIKRDBMemoryRecord* record, uint32_t& out) override;
    void MakeNameUnique(uint32_t type, cKRString& name) override;
    int32_t WriteRecord(cIKRDBMemoryRecord* record, uint32_t type, uint32_t instance, const cKRString& name,
                        uint32_t unused) override;
    int32_t WriteRecordCopy(cIKRDBMemoryRecord* record) override;
    int32_t DeleteRecord(cIKRDBMemoryRecord* record) override;
    int32_t SetRecordIdentity(cIKRDBMemoryRecord* record, uint32_t type, uint32_t instance, const cKRString& name,
                              uint32_t unused) override;

    // Forgets every group's name index (the resource manager's shutdown).
    static void ClearNameIndexes();

private:
    ~cKRGroupResourceFile() override = default;

    static constexpr uint16_t kOpenFlag = 0x0001;
    static constexpr uint16_t kModeMask = 0x001e;
    static constexpr uint16_t kDefaultMode = 4;
    static constexpr uint32_t kOriginShift = 14;

    // Stores group and mode, then reads the origin mode of the group's segments; the
    // number of segments.
    size_t SelectGroup(uint32_t group, uint32_t mode);
    // The record of exactly this key, as OpenRecord shows it.
    bool OpenKey(const cKRResKey& key, cIKRDBMemoryRecord** out);
    friend class cKRGroupNameIndexBuilder;
    // Sets key and name without writing.
    bool StampRecord(cIKRDBMemoryRecord* record, uint32_t type, uint32_t instance, const cKRString& name);
    void SetOpen(bool open);

    uint32_t mGroup = 0;
    cKRString mName;
    bool mHasName = false;
    uint16_t mFlags = uint16_t(kDefaultMode << 1);
};
