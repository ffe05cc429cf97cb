#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <utility>
#include <vector>

class cKRString;
class cIKRFile;
class cIKRDBSegment;
class cIKRDBRecord;
class cIKRResKeyFilter;

// Option bits of a packed-file segment.
inline constexpr uint32_t kKRPackedOptionAutoCompact = 0x01;
inline constexpr uint32_t kKRPackedOptionReuseHoles = 0x02;
inline constexpr uint32_t kKRPackedOptionBusyMode = 0x08;
inline constexpr uint32_t kKRPackedOptionDeferredReuse = 0x10;
inline constexpr uint32_t kKRPackedDefaultOptions = 0x13;

// What GetStatistics reports about a packed file.
struct cKRDBPackedStatistics {
    uint64_t mFileLength = 0;
    uint64_t mStoredBytes = 0;        // all records, the directory excluded
    uint64_t mDecompressedBytes = 0;  // likewise
    uint32_t mHeaderOffset = 0;
    uint32_t mHeaderSize = 96;
    uint32_t mIndexOffset = 0;
    uint32_t mIndexSize = 0;
    uint32_t mHoleTableOffset = 0;
    uint32_t mHoleTableSize = 0;
    uint32_t mDirectoryOffset = 0;
    uint32_t mDirectorySize = 0;
    std::vector<std::pair<uint32_t, uint32_t>> mMainHoles;
    std::vector<std::pair<uint32_t, uint32_t>> mPendingHoles;
    uint64_t mMainHoleBytes = 0;
    uint64_t mPendingHoleBytes = 0;
};

// The operations only a packed resource file has: stored (compressed) bytes, compression
// control, header fields, free space and file-level I/O.
class cIKRDBSegmentPackedFile : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x286D4A6A;

    // The segment part, without a reference.
    virtual cIKRDBSegment* GetSegment() = 0;
    virtual bool Init() = 0;
    virtual bool Shutdown() = 0;
    virtual uint32_t GetHeaderOffset() = 0;
    // False while open.
    virtual bool SetHeaderOffset(uint32_t offset) = 0;
    virtual bool GetPath(cKRString& path) = 0;
    virtual bool SetPath(const cKRString& path) = 0;
    virtual void GetHeaderUserValues(uint32_t& value1, uint32_t& value2) = 0;
    virtual void GetUserValues(uint32_t& value1, uint32_t& value2) = 0;
    virtual void SetUserValues(uint32_t value1, uint32_t value2) = 0;
    virtual bool GetHeaderDates(uint32_t& date1, uint32_t& date2) = 0;
    virtual bool SetFileBufferSizes(int32_t readSize, int32_t writeSize) = 0;
    virtual bool SetOptions(uint32_t options) = 0;
    virtual void SetCompactionRatio(float ratio) = 0;
    virtual void SetAcceptInconsistentHoles(uint8_t accept) = 0;
    virtual void SetResetDamagedFile(uint8_t reset) = 0;
    virtual bool IsRecordOpen(const cKRResKey& key) = 0;
    // A file object over an open record of this segment, with a reference for the caller.
    virtual bool CreateRecordFile(cIKRDBRecord* record, cIKRFile** file) = 0;
    // Stores the file at path as the key's record (compressed when the rules allow).
    virtual bool ImportFile(const cKRResKey& key, const cKRString& path) = 0;
    // The segment's file object, without a reference.
    virtual cIKRFile* GetFile() = 0;
    // Drops the changes since the last flush by reopening (needs deferred reuse).
    virtual bool RevertChanges() = 0;
    virtual bool IsDirty() = 0;
    virtual int32_t GetStoredSize(const cKRResKey& key) = 0;
    // The stored bytes as they are (compressed records stay compressed).
    virtual int32_t ReadStoredRecord(const cKRResKey& key, void* buffer, uint32_t& size) = 0;
    virtual bool WriteStoredRecord(const cKRResKey& key, const void* data, uint32_t size) = 0;
    virtual int32_t GetRecordOffset(const cKRResKey& key) = 0;
    virtual uint32_t GetTypeCount() = 0;
    virtual uint32_t GetGroupCount() = 0;
    virtual void SetTrackKeyCounts(bool track) = 0;
    // Opens (decompresses) every compressed record once; false at the first failure.
    virtual bool VerifyCompressedRecords() = 0;
    // The same, passing over the records that a read of one of readWhole's keys has just
    // decompressed whole (the caller read each of them, and each read gave all its bytes).
    virtual bool VerifyCompressedRecordsBesides(const cKRResKeyList& readWhole) = 0;
    virtual bool SetCompressAll(bool all) = 0;
    // Always answers false: the set changes either way, and the answer says nothing about it.
    virtual bool SetCompressType(uint32_t type, bool add) = 0;
    virtual bool SetCompressGroup(uint32_t group, bool add) = 0;
    virtual bool IsCompressed(const cKRResKey& key) = 0;
    virtual void SetCompressed(const cKRResKey& key, bool compressed, uint32_t decompressedSize) = 0;
    virtual int32_t GetCompressedSize(const cKRResKey& key) = 0;
    virtual bool ReserveSpace(uint32_t& offset, uint32_t size) = 0;
    virtual bool FreeSpace(uint32_t offset, uint32_t size) = 0;
    virtual bool GetFreeSpace(uint32_t& count, uint64_t& bytes) = 0;
    virtual uint32_t GetIndexMinorVersion() = 0;
    virtual void SetMatchAnyHighInstance(uint8_t on) = 0;
    virtual void SetHighInstanceFallsBackToZero(uint8_t on) = 0;
    virtual void GetStatistics(cKRDBPackedStatistics& statistics) = 0;
    virtual bool IsCommitted(const cKRResKey& key) = 0;
    virtual bool OpenRecordForWrite(const cKRResKey& key, cIKRDBRecord** record) = 0;
    // Copies the record's bytes into a new file at path; nothing is left behind on failure.
    virtual bool ExportRecord(const cKRResKey& key, const cKRString& path) = 0;
    virtual bool SeekFile(uint32_t offset) = 0;
    // Offsets are relative to the header.
    virtual bool ReadFileBytes(void* buffer, uint32_t offset, uint32_t size) = 0;
    virtual bool ReadFileBytesWithCount(void* buffer, uint32_t offset, uint32_t& size) = 0;
    virtual bool WriteFileBytes(const void* data, uint32_t offset, uint32_t size) = 0;
    // Rewrites the file without its free space; the old file stays whole until the new
    // one is complete on disk and takes its place.
    virtual bool Compact() = 0;
    // Copies (keepSource) or moves every record the filter accepts from this segment to
    // other, or from other to this one; compressed records stay compressed between packed
    // files. The number of records transferred.
    virtual uint32_t TransferRecords(cIKRDBSegment* other, cIKRResKeyFilter* filter, bool fromOther,
                                     bool keepSource) = 0;
    // The same with the packed file at path; -1 when it cannot be opened.
    virtual int32_t TransferRecordsWithFile(const cKRString& path, cIKRResKeyFilter* filter, bool fromOther,
                                            bool keepSource) = 0;
};
