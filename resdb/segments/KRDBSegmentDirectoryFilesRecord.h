#pragma once
#include "framework/files/KRFile.h"
#include "framework/text/KRString.h"
#include "resdb/segments/KRDBSegmentRecord.h"

#include <cstdint>

// Record access types of a directory segment's files.
enum : uint32_t {
    kKRDBFileAccessNone = 0,
    kKRDBFileAccessRead = 1,
    kKRDBFileAccessRewrite = 2,  // replace the bytes of an existing file
    kKRDBFileAccessCreate = 3,   // a new file; fails when it exists
};

// An open record that is one file of a directory.
class cIKRDBFileRecord : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x856c8d04;

    // The file's length including bytes not yet flushed; -1 when not open.
    virtual int64_t GetFileSize() = 0;
    // Readers only; count becomes the bytes read.
    virtual bool ReadWithCount(void* buffer, uint32_t& count) = 0;
    // Writers only; count becomes the bytes written.
    virtual bool WriteWithCount(const void* data, uint32_t& count) = 0;
    // False (and 0) when not open.
    virtual bool GetFilePosition(int64_t& position) = 0;
    // origin: 0 begin, 1 current, 2 end. Refused past the file's end.
    virtual bool Seek(int64_t offset, int32_t origin) = 0;
    // Writers only.
    virtual bool FlushFile() = 0;
    virtual bool GetFilePath(cIKRString& out) = 0;
    // The file name with its extension, and the extension alone (without its dot).
    virtual bool GetFileName(cIKRString& out) = 0;
    virtual bool GetExtension(cIKRString& out) = 0;
    // Opens the file for one access type (kKRDBFileAccess...); an open record refuses.
    virtual bool OpenFile(const cKRResKey& key, const cIKRString& path, uint32_t access) = 0;
    // Keeps what was written. False when not open or the new bytes could not be put in
    // place (the old file then stays as it was).
    virtual bool CommitFile() = 0;
    // Drops what was written: a rewritten file keeps its old bytes, a created one is
    // removed. True when nothing of the record remains on disk.
    virtual bool AbortFile() = 0;
    virtual uint32_t GetAccessType() = 0;
};

// A writer never touches the file it replaces: its bytes go to a new file beside it that
// is renamed over the old one (or, for a new file, into place) when the record is
// committed, and deleted when it is aborted. A crash thus leaves the old file whole.
class cKRDBSegmentDirectoryFilesRecord final : public cKRDBSegmentRecord, public cIKRDBFileRecord {
public:
    // Read and write buffer sizes of the file.
    static constexpr int32_t kBufferSize = 4096;

    explicit cKRDBSegmentDirectoryFilesRecord(cIKRDBSegment* segment);

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRDBSegmentRecord::AddRef(); }
    uint32_t Release() override { return cKRDBSegmentRecord::Release(); }

    // The raw record operations: reads for access 1, writes for 2 and 3.
    bool ReadBytes(void* buffer, uint32_t length) override;
    bool WriteBytes(const void* data, uint32_t length) override;
    uint32_t GetSize() override;
    bool SetSize(uint32_t size) override;
    uint32_t GetPosition() override;
    // Readers only.
    bool SeekAbsolute(uint32_t position) override;
    bool SeekRelative(int32_t offset) override;

    int64_t GetFileSize() override;
    bool ReadWithCount(void* buffer, uint32_t& count) override;
    bool WriteWithCount(const void* data, uint32_t& count) override;
    bool GetFilePosition(int64_t& position) override;
    bool Seek(int64_t offset, int32_t origin) override;
    bool FlushFile() override;
    bool GetFilePath(cIKRString& out) override;
    bool GetFileName(cIKRString& out) override;
    bool GetExtension(cIKRString& out) override;
    bool OpenFile(const cKRResKey& key, const cIKRString& path, uint32_t access) override;
    bool CommitFile() override;
    bool AbortFile() override;
    uint32_t GetAccessType() override { return mAccessType; }

    bool IsWriter() const { return mAccessType == kKRDBFileAccessRewrite || mAccessType == kKRDBFileAccessCreate; }

private:
    ~cKRDBSegmentDirectoryFilesRecord() override;
    bool IsReader() const { return mOpen && mAccessType == kKRDBFileAccessRead; }
    bool CanWrite() const { return mOpen && IsWriter(); }
    // Closes the file and forgets the access type.
    void Finish();

    bool mOpen = false;
    uint32_t mAccessType = kKRDBFileAccessNone;
    cKRString mPath;  // the record's file
    cKRFile mFile;    // the file itself for a reader; the new file for a writer
};
