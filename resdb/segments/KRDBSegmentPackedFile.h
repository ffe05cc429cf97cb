#pragma once
#include "framework/text/KRString.h"
#include "resdb/segments/KRDBPackedFormat.h"
#include "resdb/segments/KRDBPackedFreeSpace.h"
#include "resdb/segments/KRDBPackedIndex.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/segments/KRDBSegmentPackedFileInterface.h"

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

class cKRFile;
class cKRDBPackedFileRecordBase;
class cKRDBSegmentPackedFileRecord;

// The DB segment stored in one packed resource file. Reading goes through an in-memory
// index built from the file; writing places new blocks into free space or at the end
// and swaps index entries only after the bytes are written; a flush writes the
// compressed-record directory, the index and the hole table into new blocks and the
// header last, so the file on disk is always one consistent version.
// Compaction, the recovery scan, the index cache and record transfer work on the file as a
// whole. The game's own segment class extends this one.
class cKRDBSegmentPackedFile : public cKRDBSegment, public cIKRDBSegmentPackedFile {
public:
    static constexpr uint32_t kCLSID = 0x086D4A89;
    // Records stored in more bytes than this are read through a window.
    static constexpr uint32_t kSmallRecordLimit = 512;

    cKRDBSegmentPackedFile();

    // Both interfaces count on the base's atomic count.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRDBSegment::AddRef(); }
    uint32_t Release() override { return cKRDBSegment::Release(); }

    // cIKRDBSegment (and the same-named operations of cIKRDBSegmentPackedFile)
    bool Init() override;
    bool Shutdown() override;
    bool Open(bool read, bool write) override;
    bool SetOpenOptions(uint8_t read, uint8_t write) override;
    bool IsOpen() override { return (mOpenState & (kOpenRead | kOpenWrite)) != 0; }
    bool IsOpenForWrite() override { return (mOpenState & kOpenWrite) != 0; }
    bool Close() override;
    bool Flush() override;
    bool GetPath(cKRString& path) override;
    bool SetPath(const cKRString& path) override;
    uint32_t GetSegmentID() override { return mSegmentID; }
    bool SetSegmentID(const uint32_t& id) override;
    void Destroy() override;

    // cIKRDBSegmentPackedFile
    cIKRDBSegment* GetSegment() override { return static_cast<cIKRDBSegment*>(this); }
    uint32_t GetHeaderOffset() override { return mHeaderOffset; }
    bool SetHeaderOffset(uint32_t offset) override;
    void GetHeaderUserValues(uint32_t& value1, uint32_t& value2) override;
    void GetUserValues(uint32_t& value1, uint32_t& value2) override;
    void SetUserValues(uint32_t value1, uint32_t value2) override;
    bool GetHeaderDates(uint32_t& date1, uint32_t& date2) override;
    bool SetFileBufferSizes(int32_t readSize, int32_t writeSize) override;
    bool SetOptions(uint32_t options) override;
    void SetCompactionRatio(float ratio) override { mCompactionRatio = ratio; }
    void SetAcceptInconsistentHoles(uint8_t accept) override { mAcceptInconsistentHoles = accept; }
    void SetResetDamagedFile(uint8_t reset) override { mResetDamagedFile = reset; }
    // A read-only open that lets others keep the file open for writing too: for readers
    // of a package that another segment of the process may hold writable.
    void SetReadBesideWriters(bool beside) { mReadBesideWriters = beside; }
    // For tools that show a damaged package: a read-only open takes a package whose
    // compressed-record directory has a damaged key instead of refusing it, and
    // CheckCompressedDirectory reports the damage. Every other open refuses such a package.
    void SetOpenDamagedDirectory(bool open) { mOpenDamagedDirectory = open; }
    bool IsRecordOpen(const cKRResKey& key) override;
    bool CreateRecordFile(cIKRDBRecord* record, cIKRFile** file) override;
    bool ImportFile(const cKRResKey& key, const cKRString& path) override;
    cIKRFile* GetFile() override;
    bool RevertChanges() override;
    bool IsDirty() override;
    int32_t GetStoredSize(const cKRResKey& key) override;
    int32_t ReadStoredRecord(const cKRResKey& key, void* buffer, uint32_t& size) override;
    bool WriteStoredRecord(const cKRResKey& key, const void* data, uint32_t size) override;
    int32_t GetRecordOffset(const cKRResKey& key) override;
    uint32_t GetTypeCount() override;
    uint32_t GetGroupCount() override;
    void SetTrackKeyCounts(bool track) override;
    bool VerifyCompressedRecords() override;
    bool VerifyCompressedRecordsBesides(const cKRResKeyList& readWhole) override;
    bool SetCompressAll(bool all) override;
    bool SetCompressType(uint32_t type, bool add) override;
    bool SetCompressGroup(uint32_t group, bool add) override;
    bool IsCompressed(const cKRResKey& key) override;
    void SetCompressed(const cKRResKey& key, bool compressed, uint32_t decompressedSize) override;
    int32_t GetCompressedSize(const cKRResKey& key) override;
    bool ReserveSpace(uint32_t& offset, uint32_t size) override;
    bool FreeSpace(uint32_t offset, uint32_t size) override;
    bool GetFreeSpace(uint32_t& count, uint64_t& bytes) override;
    uint32_t GetIndexMinorVersion() override { return mHeader.mIndexMinorVersion; }
    void SetMatchAnyHighInstance(uint8_t on) override { mMatchAnyHigh = on != 0; }
    void SetHighInstanceFallsBackToZero(uint8_t on) override { mFallBackToZero = on != 0; }
    void GetStatistics(cKRDBPackedStatistics& statistics) override;
    bool IsCommitted(const cKRResKey& key) override;
    bool OpenRecordForWrite(const cKRResKey& key, cIKRDBRecord** record) override;
    bool ExportRecord(const cKRResKey& key, const cKRString& path) override;
    bool SeekFile(uint32_t offset) override;
    bool ReadFileBytes(void* buffer, uint32_t offset, uint32_t size) override;
    bool ReadFileBytesWithCount(void* buffer, uint32_t offset, uint32_t& size) override;
    bool WriteFileBytes(const void* data, uint32_t offset, uint32_t size) override;
    bool Compact() override;
    uint32_t TransferRecords(cIKRDBSegment* other, cIKRResKeyFilter* filter, bool fromOther, bool keepSource) override;
    int32_t TransferRecordsWithFile(const cKRString& path, cIKRResKeyFilter* filter, bool fromOther,
                                    bool keepSource) override;

    // Whether a flush with automatic compaction would compact now: never while a record is
    // open; otherwise when the free bytes exceed the compaction ratio of the used bytes.
    bool NeedsCompaction();
    // Copies one record from this segment to other (from other when fromOther), deleting
    // the source's copy unless keepSource. Compressed records between packed files are
    // copied as stored.
    bool CopyRecord(cIKRDBSegment* other, const cKRResKey& key, bool fromOther, bool keepSource);
    // False, with the problem, when an entry of the compressed-record directory names a
    // record the package does not hold (the record it was meant for reads as stored), or
    // when the directory's own key is damaged (an open with SetOpenDamagedDirectory).
    bool CheckCompressedDirectory();
    // Every entry of the index with its key as stored, the directory's among them (for
    // tools that show a package as it is).
    void GetIndexEntries(std::vector<cKRDBPackedEntry28>& entries);
    // The file offset of a header that follows the recovery marker, or -1.
    int64_t FindHeaderByMarker();
    // Whether the open state was taken from the index cache record instead of the file.
    bool IsFromIndexCache() const { return mFromIndexCache; }

    // Points where a compaction asks the test hook whether to go on (false fails the step).
    enum class eCompactionStep { kNewFileComplete, kBeforeReplace };
    using tCompactionHook = bool (*)(eCompactionStep step);
    static void SetCompactionHook(tCompactionHook hook);

    // Why the last open refused the file ("" when it did not), or why a later operation
    // on outside data failed.
    const char* GetLastProblem() const { return mLastProblem.c_str(); }
    const cKRDBPackedHeader& GetHeader() const { return mHeader; }
    // The index form in use (for tools and tests): "grouped", "bucket", "editable" or "".
    const char* GetIndexForm() const;

protected:
    ~cKRDBSegmentPackedFile() override;

    bool DoHasRecord(const cKRResKey& key) override;
    int32_t DoGetRecordSize(const cKRResKey& key) override;
    bool DoOpenRecord(const cKRResKey& key, cIKRDBRecord** record, uint32_t access) override;
    bool DoCreateRecord(const cKRResKey& key, cIKRDBRecord** record) override;
    bool DoCloseRecord(cIKRDBRecord* record) override;
    bool DoAbortRecord(cIKRDBRecord* record) override;
    bool DoDeleteRecord(const cKRResKey& key) override;
    int32_t DoReadRecord(const cKRResKey& key, void* buffer, uint32_t& size) override;
    bool DoWriteRecord(const cKRResKey& key, const void* data, uint32_t size) override;
    uint32_t DoGetRecordCount(cIKRResKeyFilter* filter) override;
    uint32_t DoGetRecordKeys(cKRResKeyList* list, cIKRResKeyFilter* filter) override;
    uint32_t DoGetSegmentStamp() override;
    bool DoGetRecordStamp(const cKRResKey& key, uint32_t& stamp) override;

    bool IsCompacting() const { return mCompacting; }

private:
    using OpenRecordMap = std::multimap<cKRResKey, cKRDBPackedFileRecordBase*, cKRResKeyLess>;

    void EnsureOpen();
    // The read-ahead window (read-only segments): a fill continuing forward from offset,
    // or one ending at end for a reader going back to front. False leaves the window
    // empty and the piece to a read of its own.
    bool ReadAheadFrom(uint8_t* out, uint32_t offset, uint32_t size);
    bool FillWindowEndingAt(uint64_t end);
    uint64_t ReadOnlyFileEnd() const;
    // A record's bytes. A package open for reading only and no larger than the window is
    // read whole into the window at the first record that misses it: readers that load a
    // record and then the records it names jump about the file, which neither direction
    // of read-ahead follows, and would pay a seek and a read for each piece.
    // The caller holds the segment lock (these and every Do and Read helper below): a
    // record read takes the lock once rather than at each layer.
    bool ReadRecordBytes(void* buffer, uint32_t offset, uint32_t size);
    bool ReadFileBytesHeld(void* buffer, uint32_t offset, uint32_t size);
    bool SeekFileHeld(uint32_t offset);
    bool FillWindowWithWholeFile();
    // Room for size bytes in the window; what it held is gone when it grows.
    void ReserveWindow(size_t size);
    bool OpenFile(bool read, bool write);
    bool LoadState(bool write);
    void ResetState();
    void Problem(const char* format, ...) __attribute__((format(printf, 2, 3)));
    uint64_t FileLength();

    // Loading.
    bool ReadAll(bool forWrite);
    bool ReadHeader();
    bool ReadHeaderAt();
    bool ReadIndex();
    // Every block lies behind the header, inside the file and below 4 GiB.
    bool CheckEntryBlocks(const std::vector<cKRDBPackedEntry28>& entries);
    // No entry of the directory's type has another key (stored keys); see KRCheckDirectoryTypeKey.
    bool CheckDirectoryTypeKeys(const std::vector<cKRDBPackedEntry28>& entries);
    // Builds the read-only index form for the entries (keys already in program form).
    void BuildIndex(const std::vector<cKRDBPackedEntry28>& entries);
    bool ReadHoles(bool forWrite);
    // The entries of the compressed-record directory (keys in program form) with their
    // decompressed sizes; none without a directory.
    bool ReadDirectoryEntries(std::vector<std::pair<cKRResKey, uint32_t>>& entries);
    bool ReadCompressedDirectory();
    void DropBadHoles();
    std::vector<std::pair<uint64_t, uint64_t>> LiveBlocks() const;
    bool CheckBlocksForWrite();
    bool MoveDamagedFileAside();
    bool InitHeader();

    // Index access.
    const cKRDBPackedFoundEntry* Find(const cKRResKey& key) const;
    bool WasReadWhole(const cKRResKey& key, const cKRDBPackedFoundEntry& entry,
                      const cKRResKeyList& sortedReadWhole) const;
    void MakeIndexEditable();
    cKRDBPackedFileRecordBase* FindOpenRecord(const cKRResKey& key) const;
    void CountKey(const cKRResKey& key, int delta);
    void RecountKeys();

    // Writing.
    bool CanWrite(const cKRResKey& key);
    bool ShouldCompress(const cKRResKey& key, uint32_t size) const;
    // The compressed form of data when it saves enough, else empty.
    std::vector<uint8_t> TryCompress(const void* data, uint32_t size) const;
    // Writes the bytes into new space and only then replaces the key's entry.
    bool StoreBytes(const cKRResKey& key, const void* bytes, uint32_t storedSize, uint32_t decompressedSize);
    // Removes the key's entry and releases its block; false when there is none.
    bool RemoveEntry(const cKRResKey& key);
    void InsertEntry(const cKRResKey& key, const cKRDBPackedFoundEntry& entry);
    bool CommitRecord(cKRDBSegmentPackedFileRecord* record);
    bool CloseOrAbort(cIKRDBRecord* record, bool commit);
    bool DecompressEntry(const cKRDBPackedFoundEntry& entry, uint8_t* destination, uint32_t capacity);
    // The entry a whole-record read of key may use: false when the segment is not open for
    // reading, the key is open for writing, or it is missing.
    bool FindReadableEntry(const cKRResKey& key, cKRDBPackedFoundEntry& entry);

    // Flushing.
    uint32_t ChooseIndexVersion() const;
    bool WriteCompressedDirectory(uint32_t indexMinor);
    bool WriteIndex(uint32_t indexMinor);
    bool WriteHoles();
    bool WriteHeader();
    bool CloseSegment(bool flush);
    bool FlushChanges();

    // Compaction.
    bool CompactFile();
    bool RewriteFile();
    bool ReplaceWithNewFile(cKRDBSegmentPackedFile* target, const cKRString& newPath);

    // The index cache record.
    cKRResKey IndexCacheKey() const;
    bool ReadIndexCache();
    bool ParseIndexCache(const std::vector<uint8_t>& bytes);
    void WriteIndexCache();
    void DeleteIndexCache();
    // The file's length: the open file's, else the size on disk.
    uint64_t CurrentFileLength();

    bool Deferred() const { return (mOptions & kKRPackedOptionDeferredReuse) != 0; }

    // Bits of mOpenState.
    static constexpr uint32_t kOpenRead = 1;
    static constexpr uint32_t kOpenWrite = 2;

    bool mInitialised = false;
    uint32_t mSegmentID = 0;
    uint32_t mOpenState = 0;
    uint8_t mDeferredRead = 0;
    uint8_t mDeferredWrite = 0;
    uint8_t mAcceptInconsistentHoles = 0;
    uint8_t mResetDamagedFile = 1;
    bool mReadBesideWriters = false;
    bool mOpenDamagedDirectory = false;
    std::string mDirectoryDamage;  // why the directory's key is damaged, for an open that took it
    std::unique_ptr<cIKRDBPackedIndex> mIndex;
    bool mIndexDirty = false;
    cKRString mPath;
    cKRFile* mFile;
    uint32_t mHeaderOffset = 0;
    int32_t mReadBufferSize = -1;
    int32_t mWriteBufferSize = -1;
    uint32_t mStamp = 0;
    uint32_t mUserValue1 = 0;
    uint32_t mUserValue2 = 0;
    OpenRecordMap mOpenRecords;
    cKRDBPackedHeader mHeader;
    bool mHeaderDirty = false;
    uint32_t mOptions = kKRPackedDefaultOptions;
    float mCompactionRatio = 0.15f;
    cKRDBPackedFreeSpace mFree;
    bool mTrackKeyCounts = false;
    std::unordered_map<uint32_t, uint32_t> mTypeCounts;
    std::unordered_map<uint32_t, uint32_t> mGroupCounts;
    bool mMatchAnyHigh = false;
    bool mFallBackToZero = false;
    bool mCompressAll = true;
    std::unordered_set<uint32_t> mCompressTypes;
    std::unordered_set<uint32_t> mCompressGroups;
    std::string mLastProblem;
    bool mReadableButNotWritable = false;
    bool mCompacting = false;
    bool mFromIndexCache = false;
    // Read-ahead window of a segment open for reading only: file bytes [offset, +length).
    static constexpr uint32_t kReadAheadSize = 256 * 1024;
    // Sized without being zeroed first: every fill reads over the bytes it hands out.
    std::unique_ptr<uint8_t[]> mAhead;
    size_t mAheadCapacity = 0;
    uint64_t mAheadOffset = 0;
    uint64_t mAheadLength = 0;
    uint64_t mLastReadStart = UINT64_MAX;
    uint64_t mLastReadEnd = UINT64_MAX;
    uint64_t mReadOnlyLength = 0;
};

// Opens a packed file as the application does: for reading the file must exist and
// begin with "DBPF". Returns the segment with one reference, or null.
cKRDBSegmentPackedFile* KRDBSegmentPackedFileOpen(const cKRString& path, bool read, bool write);
// 0 when the file at path begins with a header; with allowRecovery, the offset of a
// header found behind the recovery marker; -1 otherwise (or when it cannot be read).
int64_t KRDBSegmentPackedFileFindHeader(const cKRString& path, bool allowRecovery);
// Closes (with flush when written), shuts down and releases; null does nothing.
// Returns the close result (true when nothing had to be written or all was written).
bool KRDBSegmentPackedFileClose(cIKRDBSegmentPackedFile* segment);
