#pragma once
#include "framework/com/KRUnknownSelfEnding.h"
#include "framework/files/KRFile.h"
#include "framework/text/KRString.h"

class cIKRDBRecord;

class cIKRDBRecordFile : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x8A32C0AC;
    // Holds a reference to record (and drops the one held before).
    virtual void SetRecord(cIKRDBRecord* record) = 0;
};

// A framework file over one open record, so that code written for files reads and
// writes records. Opening and paths mean nothing here; closing closes the record (a
// writable one is stored by its segment).
class cKRDBRecordFile final : public cKRUnknownSelfEndingOfMT<cIKRFile, cIKRDBRecordFile> {
public:
    static constexpr uint32_t kCLSID = 0x0A32C0DA;

    cKRDBRecordFile() = default;
    explicit cKRDBRecordFile(cIKRDBRecord* record) { SetRecord(record); }
    // Destroyed other than by its last Release (on the stack), it closes a held record.
    ~cKRDBRecordFile() override;
    cKRDBRecordFile(const cKRDBRecordFile&) = delete;
    cKRDBRecordFile& operator=(const cKRDBRecordFile&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    void SetRecord(cIKRDBRecord* record) override;

    bool Open(uint32_t, uint32_t, uint32_t) override { return false; }
    bool IsOpen() override { return mRecord != nullptr; }
    // Closes the held record; false when storing it failed.
    bool Close() override;
    int64_t GetPosition() override;
    int64_t Length() override;
    bool SetLength(int64_t length) override;
    int64_t SeekToBegin() override { return SeekToPosition(0); }
    int64_t SeekToEnd() override;
    int64_t SeekRelative(int64_t offset) override;
    int64_t SeekToPosition(int64_t offset) override;
    int64_t Seek(int64_t offset, int32_t origin) override;
    bool Read(void* buffer, uint32_t count) override;
    // The count is cut to the bytes left before reading.
    bool ReadWithCount(void* buffer, uint32_t& count) override;
    bool Write(const void* buffer, uint32_t count) override;
    bool WriteWithCount(const void* buffer, uint32_t& count) override;
    bool Flush() override { return true; }
    bool Commit() override { return true; }
    bool Remove() override { return false; }
    bool Rename(const cIKRString&) override { return false; }
    bool Exists() override { return false; }
    bool CopyFromFile(cIKRFile*, bool) override { return false; }
    bool CopyFromPath(const cIKRString&, bool) override { return false; }
    cIKRString* GetPath() override { return &mNoPath; }
    void GetPathCopy(cIKRString& out) override { out.Copy(mNoPath); }
    const char* GetPathChars() override { return ""; }
    void SetPathChars(const char*) override {}
    void SetPath(const cIKRString&) override {}
    bool GetOpenModes(uint32_t& access, uint32_t& creation, uint32_t& share) override;
    void GetBufferSizes(uint32_t& readSize, uint32_t& writeSize) override { readSize = writeSize = 0; }
    bool SetBufferSizes(int32_t, int32_t) override { return false; }
    uint32_t GetLastError() override { return 0; }

private:
    // The last release drops the record's reference without closing it.
    void EndOfLife() override;

    bool mReleasing = false;
    cIKRDBRecord* mRecord = nullptr;
    cKRString mNoPath;
};
