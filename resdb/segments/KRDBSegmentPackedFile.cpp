// A packed file of records: its life, raw file access, settings and the open/close helpers.

#include "resdb/segments/KRDBSegmentPackedFile.h"

#include "framework/files/KRFile.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/log/KRLog.h"
#include "framework/threads/KRAutoLock.h"
#include "resdb/segments/KRDBPackedFileRecordBase.h"
#include "resdb/segments/KRDBPackedGroupIndex.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

const char* kLogGroup = "KRDBSegmentPackedFile";
// Problems are debug lines with their source location and no dialog, logged as warnings.
constexpr int32_t kProblemMessageLevel = 8;

}  // namespace

// The AddRef takes the segment's own reference on the file object, which the destructor gives
// back. The same object stays in mFile for the segment's whole life.
cKRDBSegmentPackedFile::cKRDBSegmentPackedFile() : mFile(new cKRFile()) { mFile->AddRef(); }

// Each entry of mOpenRecords carries a reference that is given back here. Detach has to come
// before Release, because the release may free the record.
cKRDBSegmentPackedFile::~cKRDBSegmentPackedFile() {
    for (auto& [key, record] : mOpenRecords) {
        record->Detach();
        record->Release();
    }
    mOpenRecords.clear();
    mFile->Release();
}

bool cKRDBSegmentPackedFile::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRDBSegmentPackedFile::kIID) return KRAnswerInterface<cIKRDBSegmentPackedFile>(this, out);
    return cKRDBSegment::QueryInterface(iid, out);
}

// Closing here also covers a segment that was opened without Init, for which Shutdown is skipped.
// The object is gone on return, so the caller must not touch it again.
void cKRDBSegmentPackedFile::Destroy() {
    if (IsOpen()) Close();
    if (mInitialised) Shutdown();
    delete this;
}

bool cKRDBSegmentPackedFile::Init() {
    cKRAutoLock hold(SegmentLock());
    mInitialised = true;
    return true;
}

// A second call does nothing and returns true. The result of the Close inside is not passed on, so
// a caller who needs to know whether closing succeeded must close first, as
// KRDBSegmentPackedFileClose does.
bool cKRDBSegmentPackedFile::Shutdown() {
    cKRAutoLock hold(SegmentLock());
    if (!mInitialised) return true;
    mInitialised = false;
    if (IsOpen()) Close();
    mCompressTypes.clear();
    mCompressGroups.clear();
    return cKRDBSegment::Shutdown();
}

bool cKRDBSegmentPackedFile::SetOpenOptions(uint8_t read, uint8_t write) {
    cKRAutoLock hold(SegmentLock());
    mDeferredRead = read;
    mDeferredWrite = write;
    return true;
}

bool cKRDBSegmentPackedFile::GetPath(cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    path = mPath;
    return true;
}

bool cKRDBSegmentPackedFile::SetPath(const cKRString& path) {
    cKRAutoLock hold(SegmentLock());
    if (IsOpen()) return false;
    mPath = path;
    return true;
}

bool cKRDBSegmentPackedFile::SetSegmentID(const uint32_t& id) {
    cKRAutoLock hold(SegmentLock());
    mSegmentID = id;
    return true;
}

bool cKRDBSegmentPackedFile::SetHeaderOffset(uint32_t offset) {
    cKRAutoLock hold(SegmentLock());
    // SeekFileHeld adds this offset to every position, so changing it while open would move all
    // later accesses and leave the read-ahead window holding bytes for the wrong offsets.
    if (IsOpen()) return false;
    mHeaderOffset = offset;
    return true;
}

// The text is cut at 255 characters to fit the buffer. It is kept for GetLastProblem without the
// path, which only the log line carries.
void cKRDBSegmentPackedFile::Problem(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    mLastProblem = text;
    cBQDebugMessage(kProblemMessageLevel, __FILE__, __LINE__).Log(kLogGroup, kKRLogWarning, "%s: %s\n", mPath.CStr(), text);
}

// A negative length from the file counts as 0, so callers never see it turned into a huge unsigned
// number.
uint64_t cKRDBSegmentPackedFile::FileLength() {
    const int64_t length = mFile->Length();
    return length < 0 ? 0 : uint64_t(length);
}

const char* cKRDBSegmentPackedFile::GetIndexForm() const {
    if (!mIndex) return "";
    if (mIndex->IsEditable()) return "editable";
    return dynamic_cast<const cKRDBPackedGroupIndex*>(mIndex.get()) ? "grouped" : "bucket";
}

cIKRFile* cKRDBSegmentPackedFile::GetFile() { return mFile; }

bool cKRDBSegmentPackedFile::SeekFile(uint32_t offset) {
    cKRAutoLock hold(SegmentLock());
    return SeekFileHeld(offset);
}

// Offsets count from the header, not from the start of the file. The sum is made in 64 bits so it
// cannot wrap: a header at 4096 and an offset of 4294967000 give 4294971096. Landing anywhere but
// on the target is a failure.
bool cKRDBSegmentPackedFile::SeekFileHeld(uint32_t offset) {
    EnsureOpen();
    if (!IsOpen()) return false;
    const int64_t target = int64_t(mHeaderOffset) + offset;
    return mFile->SeekToPosition(target) == target;
}

bool cKRDBSegmentPackedFile::ReadFileBytes(void* buffer, uint32_t offset, uint32_t size) {
    cKRAutoLock hold(SegmentLock());
    return ReadFileBytesHeld(buffer, offset, size);
}

// Tries the cheapest source first: a full window hit, then a forward fill, then a backward fill,
// and last the file itself, less the head the window may hold. A failed fill empties the window
// and falls through to the plain read, which then writes the whole buffer again.
bool cKRDBSegmentPackedFile::ReadFileBytesHeld(void* buffer, uint32_t offset, uint32_t size) {
    EnsureOpen();
    if (!IsOpen()) return false;
    if (size == 0) return true;
    // Callers that list keys and read every record read the file front to back (or, when
    // they queue the keys newest first, back to front) in pieces of a few kilobytes: serve
    // those from a read-ahead window instead of one system call each. Only while nothing
    // can write the file, and only once two small pieces in a row follow each other: the
    // few words a record's reader takes between large arrays would otherwise pull the
    // head of the next array through the window, copying it twice.
    const uint64_t end = uint64_t(offset) + size;
    // The previous piece is saved before this one replaces it, and window hits are recorded too,
    // so a run stays recognisable across them. Both fields start at UINT64_MAX, which no 32-bit
    // offset or its end can reach, so the first read never looks like a continuation.
    const uint64_t lastStart = mLastReadStart;
    const uint64_t lastEnd = mLastReadEnd;
    mLastReadStart = offset;
    mLastReadEnd = end;
    // Small means at most 65536 bytes, a quarter of the 262144-byte window. An empty window cannot
    // match below, because its end equals its start and size is not 0 here.
    if (!IsOpenForWrite() && size <= kReadAheadSize / 4) {
        const uint64_t windowEnd = mAheadOffset + mAheadLength;
        if (offset >= mAheadOffset && end <= windowEnd) {
            std::memcpy(buffer, mAhead.get() + (offset - mAheadOffset), size);
            return true;
        }
        const bool lastWasSmall = lastEnd - lastStart <= kReadAheadSize / 4;
        // Reading 0 to 4096 goes to the file; reading 4096 to 8192 next starts where that ended,
        // so the window is filled from 4096 and the piece at 8192 is then a plain copy.
        if (lastWasSmall && offset == lastEnd && ReadAheadFrom(static_cast<uint8_t*>(buffer), offset, size))
            return true;
        if (lastWasSmall && end == lastStart && FillWindowEndingAt(end)) {
            // The window now ends at end and either is 262144 bytes long or starts at 0, so a
            // piece of at most 65536 bytes lies wholly inside it.
            std::memcpy(buffer, mAhead.get() + (offset - mAheadOffset), size);
            return true;
        }
    }
    uint32_t head = 0;
    if (!IsOpenForWrite() && offset >= mAheadOffset && offset < mAheadOffset + mAheadLength) {
        // A large piece that starts in the window (a record's reader read a word and then
        // the array after it) takes the bytes the window already holds; only the rest
        // comes from the file.
        head = uint32_t(std::min<uint64_t>(mAheadOffset + mAheadLength - offset, size));
        std::memcpy(buffer, mAhead.get() + (offset - mAheadOffset), head);
        if (head == size) return true;
    }
    if (!SeekFileHeld(offset + head)) return false;
    return mFile->Read(static_cast<uint8_t*>(buffer) + head, size - head);
}

// The file's length past the header as seen at open.
uint64_t cKRDBSegmentPackedFile::ReadOnlyFileEnd() const {
    // The min keeps the subtraction from wrapping: a length of 100 with the header at 300 gives 0.
    return mReadOnlyLength - std::min<uint64_t>(mReadOnlyLength, mHeaderOffset);
}

bool cKRDBSegmentPackedFile::ReadAheadFrom(uint8_t* out, uint32_t offset, uint32_t size) {
    // A piece that starts in the window takes its head from there; the next window then
    // continues where the file position already stands.
    const uint64_t windowEnd = mAheadOffset + mAheadLength;
    uint32_t head = 0;
    uint64_t from = offset;
    if (offset >= mAheadOffset && offset < windowEnd) {
        // The caller has already ruled out a full hit, so the piece runs past the window and head
        // is smaller than size. For 4096 bytes at 260000 in a window ending at 262144, head is
        // 2144 and 1952 bytes remain for the new fill.
        head = uint32_t(windowEnd - offset);
        from = windowEnd;
    }
    // A file cut since it was opened fails the fill and the piece is read on its own.
    const uint64_t fileEnd = ReadOnlyFileEnd();
    const uint64_t length = std::min<uint64_t>(kReadAheadSize, fileEnd > from ? fileEnd - from : 0);
    // Near the end of the file the fill is shorter than a full window, which is fine as long as it
    // still covers the rest of this piece.
    if (length < size - head) {
        mAheadLength = 0;
        return false;
    }
    // The head must be copied out before the fill below overwrites the buffer it comes from.
    if (head) std::memcpy(out, mAhead.get() + (offset - mAheadOffset), head);
    ReserveWindow(kReadAheadSize);
    // Marked empty before reading, so a failed seek or read cannot leave old and new bytes mixed
    // in a window that still looks valid.
    mAheadLength = 0;
    if (!SeekFileHeld(uint32_t(from)) || !mFile->Read(mAhead.get(), uint32_t(length))) return false;
    mAheadOffset = from;
    mAheadLength = length;
    std::memcpy(out + head, mAhead.get(), size - head);
    return true;
}

bool cKRDBSegmentPackedFile::FillWindowEndingAt(uint64_t end) {
    mAheadLength = 0;
    if (end > ReadOnlyFileEnd()) return false;
    // For an end of 1000000 the window starts at 737856; an end within the first 262144 bytes
    // makes it start at 0 and be shorter.
    const uint64_t from = end > kReadAheadSize ? end - kReadAheadSize : 0;
    ReserveWindow(kReadAheadSize);
    if (!SeekFileHeld(uint32_t(from)) || !mFile->Read(mAhead.get(), uint32_t(end - from))) return false;
    mAheadOffset = from;
    mAheadLength = end - from;
    return true;
}

bool cKRDBSegmentPackedFile::ReadRecordBytes(void* buffer, uint32_t offset, uint32_t size) {
    EnsureOpen();
    if (IsOpen() && !IsOpenForWrite() && size != 0) {
        const uint64_t end = uint64_t(offset) + size;
        const bool inWindow = offset >= mAheadOffset && end <= mAheadOffset + mAheadLength;
        const uint64_t fileEnd = ReadOnlyFileEnd();
        // A piece reaching past the end of the file must not trigger the fill, since no window
        // could hold it. The fill's result is not needed: the call below finds the piece in the
        // window or reads it from the file.
        if (!inWindow && size <= kReadAheadSize / 4 && end <= fileEnd && fileEnd <= kReadAheadSize)
            FillWindowWithWholeFile();
    }
    return ReadFileBytesHeld(buffer, offset, size);
}

// Only ever grows the buffer and leaves mAheadLength alone, so each caller sets that to 0 before
// reading new bytes in.
void cKRDBSegmentPackedFile::ReserveWindow(size_t size) {
    if (size <= mAheadCapacity) return;
    mAhead = std::make_unique_for_overwrite<uint8_t[]>(size);
    mAheadCapacity = size;
}

bool cKRDBSegmentPackedFile::FillWindowWithWholeFile() {
    mAheadLength = 0;
    const uint64_t length = ReadOnlyFileEnd();
    ReserveWindow(size_t(length));
    if (!SeekFileHeld(0) || !mFile->Read(mAhead.get(), uint32_t(length))) return false;
    mAheadOffset = 0;
    mAheadLength = length;
    return true;
}

bool cKRDBSegmentPackedFile::ReadFileBytesWithCount(void* buffer, uint32_t offset, uint32_t& size) {
    cKRAutoLock hold(SegmentLock());
    // This read goes straight to the file and does not use the window. A size of 0 tells the
    // caller that a failed seek delivered nothing.
    if (!SeekFileHeld(offset)) {
        size = 0;
        return false;
    }
    return mFile->ReadWithCount(buffer, size);
}

bool cKRDBSegmentPackedFile::WriteFileBytes(const void* data, uint32_t offset, uint32_t size) {
    cKRAutoLock hold(SegmentLock());
    // The write check stands first, so a segment not open for writing is refused before
    // SeekFileHeld could open it.
    if (!IsOpenForWrite() || !SeekFileHeld(offset)) return false;
    return size == 0 || mFile->Write(data, size);
}

void cKRDBSegmentPackedFile::GetHeaderUserValues(uint32_t& value1, uint32_t& value2) {
    cKRAutoLock hold(SegmentLock());
    value1 = mHeader.mUserValue1;
    value2 = mHeader.mUserValue2;
}

void cKRDBSegmentPackedFile::GetUserValues(uint32_t& value1, uint32_t& value2) {
    cKRAutoLock hold(SegmentLock());
    value1 = mUserValue1;
    value2 = mUserValue2;
}

// Changes only the segment's own pair. The header's pair is left as it is here, so
// GetHeaderUserValues does not show the new values at once.
void cKRDBSegmentPackedFile::SetUserValues(uint32_t value1, uint32_t value2) {
    cKRAutoLock hold(SegmentLock());
    mUserValue1 = value1;
    mUserValue2 = value2;
}

bool cKRDBSegmentPackedFile::GetHeaderDates(uint32_t& date1, uint32_t& date2) {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    // Cleared before the check, so a segment that cannot be opened yields two zeros along with
    // false.
    date1 = date2 = 0;
    if (!IsOpen()) return false;
    date1 = mHeader.mDate1;
    date2 = mHeader.mDate2;
    return true;
}

bool cKRDBSegmentPackedFile::SetFileBufferSizes(int32_t readSize, int32_t writeSize) {
    cKRAutoLock hold(SegmentLock());
    // The sizes are remembered only once the file has accepted them.
    if (!mFile->SetBufferSizes(readSize, writeSize)) return false;
    mReadBufferSize = readSize;
    mWriteBufferSize = writeSize;
    return true;
}

bool cKRDBSegmentPackedFile::SetOptions(uint32_t options) {
    cKRAutoLock hold(SegmentLock());
    mOptions = options;
    return true;
}

bool cKRDBSegmentPackedFile::SetCompressAll(bool all) {
    cKRAutoLock hold(SegmentLock());
    mCompressAll = all;
    return true;
}

bool cKRDBSegmentPackedFile::SetCompressType(uint32_t type, bool add) {
    cKRAutoLock hold(SegmentLock());
    if (add) {
        mCompressTypes.insert(type);
    } else {
        mCompressTypes.erase(type);
    }
    return false;
}

bool cKRDBSegmentPackedFile::SetCompressGroup(uint32_t group, bool add) {
    cKRAutoLock hold(SegmentLock());
    if (add) {
        mCompressGroups.insert(group);
    } else {
        mCompressGroups.erase(group);
    }
    return false;
}

void cKRDBSegmentPackedFile::SetTrackKeyCounts(bool track) {
    cKRAutoLock hold(SegmentLock());
    if (track == mTrackKeyCounts) return;
    mTrackKeyCounts = track;
    // Emptied in both directions: switching off leaves no old counts behind, and switching on
    // starts the recount from nothing.
    mTypeCounts.clear();
    mGroupCounts.clear();
    if (track) RecountKeys();
}

// With tracking on, the answer is the size of the count map, so a type whose last key goes must
// also leave the map. Otherwise the types are gathered afresh on each call, and the set merges
// repeats: an index with types 1 and 2 plus an open record of type 2 gives 2.
uint32_t cKRDBSegmentPackedFile::GetTypeCount() {
    cKRAutoLock hold(SegmentLock());
    if (mTrackKeyCounts) return uint32_t(mTypeCounts.size());
    cKRDBPackedTypeSet types;
    if (mIndex) mIndex->CollectTypes(types);
    for (const auto& [key, record] : mOpenRecords) types.insert(key.mType);
    return uint32_t(types.size());
}

uint32_t cKRDBSegmentPackedFile::GetGroupCount() {
    cKRAutoLock hold(SegmentLock());
    if (mTrackKeyCounts) return uint32_t(mGroupCounts.size());
    cKRDBPackedTypeSet groups;
    if (mIndex) mIndex->CollectGroups(groups);
    for (const auto& [key, record] : mOpenRecords) groups.insert(key.mGroup);
    return uint32_t(groups.size());
}

void cKRDBSegmentPackedFile::GetStatistics(cKRDBPackedStatistics& s) {
    cKRAutoLock hold(SegmentLock());
    s = cKRDBPackedStatistics();
    s.mFileLength = FileLength();
    if (mIndex) {
        s.mStoredBytes = mIndex->GetTotalStoredSize();
        s.mDecompressedBytes = mIndex->GetTotalDecompressedSize();
        if (const cKRDBPackedFoundEntry* directory = mIndex->Find(kKRPackedDirectoryKey, false, false)) {
            s.mDirectoryOffset = directory->mOffset;
            s.mDirectorySize = directory->mStoredSize;
            // The compressed-record directory has an index entry of its own, so its bytes are
            // taken out to leave the records' share: 1000 stored bytes with a directory of 80
            // report 920.
            s.mStoredBytes -= directory->mStoredSize;
            s.mDecompressedBytes -= directory->DecompressedSize();
        }
    }
    s.mHeaderOffset = 0;
    s.mHeaderSize = kKRPackedHeaderSize;
    s.mIndexOffset = mHeader.mIndexOffset;
    s.mIndexSize = mHeader.mIndexSize;
    s.mHoleTableOffset = mHeader.mHoleOffset;
    s.mHoleTableSize = mHeader.mHoleSize;
    for (const auto& [offset, size] : mFree.Main()) {
        s.mMainHoles.emplace_back(offset, size);
        s.mMainHoleBytes += size;
    }
    for (const auto& [offset, size] : mFree.Pending()) {
        s.mPendingHoles.emplace_back(offset, size);
        s.mPendingHoleBytes += size;
    }
}

cKRDBSegmentPackedFile* KRDBSegmentPackedFileOpen(const cKRString& path, bool read, bool write) {
    // A read-only open gives up before creating a segment when no header is found, even behind the
    // recovery marker. An open for writing skips this test and leaves the file to Open.
    if (!write && KRDBSegmentPackedFileFindHeader(path, true) < 0) return nullptr;
    auto* segment = new cKRDBSegmentPackedFile();
    segment->AddRef();
    // The path must be set before Open, as SetPath refuses on an open segment. On success the
    // single reference passes to the caller; on any failure it is released below.
    if (segment->Init() && segment->SetPath(path) && segment->Open(read, write)) return segment;
    segment->Shutdown();
    segment->Release();
    return nullptr;
}

bool KRDBSegmentPackedFileClose(cIKRDBSegmentPackedFile* segment) {
    if (!segment) return true;
    cIKRDBSegment* base = segment->GetSegment();
    bool result = true;
    // Closed separately before Shutdown so the result can be kept, since Shutdown would close the
    // segment without reporting it. The caller's reference is used up even when closing fails.
    if (base->IsOpen()) result = base->Close();
    segment->Shutdown();
    segment->Release();
    return result;
}
