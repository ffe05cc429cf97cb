/*
 * Implements the buffered file object on top of a system file handle. The position the caller sees
 * and the handle's own position are tracked separately, so many seeks cost no system call and a
 * read or write settles the difference later. Reading first flushes waiting written bytes and
 * writing first drops buffered read bytes, so at most one of the two buffers holds data at a time.
 * Failures of the system calls go through RecordError into one last-error field. Closing flushes
 * before the handle goes away, and the buffer sizes outlast a close and reopen.
 */
#include "framework/files/KRFile.h"

#include "framework/com/KRMemory.h"
#include "framework/files/KRFileSystem.h"

#include <algorithm>
#include <cstring>

namespace {

// Open's creation values, in the platform's numbering.
bool PlatformCreation(uint32_t creation, uint32_t& out) {
    switch (creation) {
    case kKRFileCreateNew: out = platform::kCreateNew; return true;
    case kKRFileCreateAlways: out = platform::kCreateAlways; return true;
    case kKRFileOpenExisting: out = platform::kOpenExisting; return true;
    case kKRFileOpenAlways: out = platform::kOpenAlways; return true;
    case kKRFileTruncateExisting: out = platform::kTruncateExisting; return true;
    default: return false;
    }
}

// Bits other than the two tested are ignored, so an access of 0 asks for neither reading nor
// writing.
uint32_t PlatformAccess(uint32_t access) {
    uint32_t out = 0;
    if (access & 1) out |= platform::kAccessRead;
    if (access & 2) out |= platform::kAccessWrite;
    return out;
}

// The wider mode is tested first: a share of 3 gives read and write, just like 2.
uint32_t PlatformShare(uint32_t share) {
    if (share & 2) return platform::kShareRead | platform::kShareWrite;
    if (share & 1) return platform::kShareRead;
    return 0;
}

// -1 (or any negative) is 0; odd sizes lose one; 2 becomes 4; capped.
uint32_t FixBufferSize(int32_t size) {
    // Examples: 1 loses its only byte and becomes 0, which means unbuffered; 3 drops to 2 and is
    // then raised to 4; 4097 becomes 4096; 3000000 is cut to 2048000.
    if (size <= 0) return 0;
    uint32_t fixed = static_cast<uint32_t>(size) & ~1u;
    if (fixed > 1 && fixed < 4) fixed = 4;
    return std::min(fixed, kKRFileMaxBufferSize);
}

}  // namespace

cKRFile::cKRFile() = default;

cKRFile::cKRFile(const cIKRString& path) : mPath(path) {}

cKRFile::cKRFile(const char* path) : mPath(path) {}

cIKRUnknown* cKRFile::Create() { return static_cast<cIKRFile*>(new cKRFile); }

cKRFile::~cKRFile() {
    // Close must come before the arrays are freed, because its flush still writes out of
    // mWrite.bytes.
    if (mOpen) Close();
    FreeBytes(mRead);
    FreeBytes(mWrite);
}

// An unknown id returns false and leaves out untouched.
bool cKRFile::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRFile::kIID && iid != cIKRUnknown::kIID) return false;
    return KRAnswerInterface<cIKRFile>(this, out);
}

// Other codes are stored unchanged. A system code of 0 is therefore kept as 0, which is not the
// same value as kKRFileErrorNone.
void cKRFile::RecordError(uint32_t systemError) {
    if (systemError == platform::kErrorAlreadyExists)
        mLastError = kKRFileErrorAlreadyExists;
    else if (systemError == platform::kErrorAccessDenied)
        mLastError = kKRFileErrorAccessDenied;
    else
        mLastError = systemError;
}

bool cKRFile::Open(uint32_t access, uint32_t creation, uint32_t share) {
    if (mOpen) return true;
    uint32_t platformCreation = 0;
    if (!PlatformCreation(creation, platformCreation)) return false;

    // A shortcut file that names a target opens its target.
    std::string openPath(mPath.View());
    // Only the handle goes to the target. mPath keeps the shortcut's own path, and that is what
    // Remove, Rename and the copy calls pass on.
    if (std::string target; KRResolveShortcutTarget(mPath.CStr(), target) > 0) openPath = std::move(target);

    uint32_t error = 0;
    if (!mHandle.Open(openPath, PlatformAccess(access), PlatformShare(share), platformCreation, error)) {
        RecordError(error);
        return false;
    }
    mOpen = true;
    // The error field then tells whether the file already existed.
    if (creation == kKRFileCreateAlways || creation == kKRFileOpenAlways) RecordError(error);
    mAccess = access;
    mCreation = creation;
    mShare = share;
    // Only the fill state is reset. Capacities and allocated arrays stay, so sizes set before Open
    // take effect here.
    mPosition = mHandlePosition = 0;
    mRead.used = 0;
    mRead.filePosition = 0;
    mWrite.used = 0;
    mWrite.filePosition = 0;
    // A handle that cannot write keeps the length the open saw: it answers Length with no
    // further call (a plain file's; other kinds are asked when needed).
    mLengthCached = !(access & kKRFileAccessWrite) && mHandle.IsRegularFile();
    mCachedLength = mHandle.SizeWhenOpened();
    return true;
}

// Leaves the path, the last error, the three open modes and the buffer memory as they are;
// GetOpenModes checks mOpen before handing out the modes.
void cKRFile::ResetState() {
    mOpen = false;
    mLengthCached = false;
    mPosition = mHandlePosition = 0;
    mRead.used = 0;
    mRead.filePosition = 0;
    mWrite.used = 0;
    mWrite.filePosition = 0;
}

bool cKRFile::Close() {
    if (!mOpen) return false;
    // A failed flush loses the waiting bytes; the caller learns of it.
    bool flushed = Flush();
    // The flush had to run before this point: it needs the live handle and refuses to work once
    // mOpen is false.
    mHandle.Close();
    ResetState();
    return flushed;
}

int64_t cKRFile::GetPosition() { return mOpen ? mPosition : -1; }

int64_t cKRFile::Length() {
    if (!mOpen) return KRGetFileSize(mPath);
    if (mLengthCached) return mCachedLength;
    int64_t size = mHandle.Size();
    if (size < 0) {
        RecordError(platform::kErrorInvalidHandle);
        return -1;
    }
    // Waiting bytes may reach past the end on disk. With 100 bytes on disk, 10 bytes waiting at
    // position 95 give 105, while 10 waiting at position 20 still give 100.
    if (mWrite.used > 0) size = std::max(size, mWrite.filePosition + int64_t(mWrite.used));
    if (!(mAccess & kKRFileAccessWrite)) {
        mCachedLength = size;
        mLengthCached = true;
    }
    return size;
}

// The system cuts or extends the file where its handle stands, so the handle is moved to length
// first. Waiting bytes are flushed before that, otherwise a later flush could lengthen the file
// again. A failed flush makes the result false but does not stop the length change.
bool cKRFile::SetLength(int64_t length) {
    if (!mOpen || length < 0) return false;
    DiscardReadBuffer();
    bool ok = Flush();
    if (!MoveHandleTo(length)) ok = false;
    else if (!mHandle.SetEndOfFile()) {
        RecordError(mHandle.LastError());
        ok = false;
    }
    mPosition = mHandlePosition;
    mLengthCached = false;
    return ok;
}

// Relies on mHandlePosition being exact to skip needless system calls, so code that moves the
// handle must update that field or reread it.
bool cKRFile::MoveHandleTo(int64_t position) {
    if (position == mHandlePosition) return true;
    int64_t r = mHandle.Seek(position, platform::SeekFrom::Begin);
    if (r < 0) {
        RecordError(mHandle.LastError());
        RereadHandlePosition();
        return false;
    }
    mHandlePosition = r;
    return r == position;
}

// Used after a failed call, when the handle may have moved by an unknown amount. If the system
// cannot tell either, the old value is kept.
void cKRFile::RereadHandlePosition() {
    int64_t r = mHandle.Seek(0, platform::SeekFrom::Current);
    if (r >= 0) mHandlePosition = r;
}

int64_t cKRFile::Seek(int64_t offset, int32_t origin) {
    if (!mOpen) return -1;
    if (origin < kKRSeekBegin || origin > kKRSeekEnd) {
        RecordError(platform::kErrorInvalidParameter);
        return -1;
    }
    // The system's idea of "current" is the handle's position, which a buffer fill moves ahead of
    // the caller. After reading 10 bytes through a 4096-byte buffer the handle can stand at 4096;
    // a relative seek of 5 then becomes an absolute seek to 15.
    if (origin == kKRSeekCurrent && mHandlePosition != mPosition) {
        origin = kKRSeekBegin;
        offset += mPosition;
    }
    // With buffered read bytes a seek only moves the logical position; the next read
    // decides whether the buffer still covers it.
    if (mRead.used > 0 && origin != kKRSeekEnd) {
        if (origin == kKRSeekCurrent) {
            origin = kKRSeekBegin;
            offset += mPosition;
        }
        // A negative target skips this shortcut and reaches the system call further down.
        if (offset >= 0) {
            mPosition = offset;
            return mPosition;
        }
    }
    // Staying in place needs no flush, so writes that follow keep filling the same write buffer.
    if ((origin == kKRSeekCurrent && offset == 0) || (origin == kKRSeekBegin && offset == mPosition))
        return mPosition;

    // The write buffer holds one unbroken run of bytes, so it must be emptied before the position
    // jumps. If that fails the seek is still carried out, but the result is -1.
    bool ok = Flush();
    // A plain file's reads and writes go to the position they are given, so a seek from
    // the start or from here is only remembered; a position before the start is left to
    // the system to refuse.
    if (origin != kKRSeekEnd && mHandle.IsRegularFile()) {
        const int64_t target = origin == kKRSeekCurrent ? mPosition + offset : offset;
        if (target >= 0) {
            mPosition = target;
            return ok ? mPosition : -1;
        }
    }
    // A relative origin gets this far only if both positions agreed on entry, so the system's
    // current position is also the caller's.
    platform::SeekFrom from = origin == kKRSeekBegin ? platform::SeekFrom::Begin
                              : origin == kKRSeekCurrent ? platform::SeekFrom::Current
                                                         : platform::SeekFrom::End;
    int64_t r = mHandle.Seek(offset, from);
    if (r < 0) {
        RecordError(mHandle.LastError());
        RereadHandlePosition();
        ok = false;
    } else {
        mHandlePosition = r;
    }
    mPosition = mHandlePosition;
    return ok ? mPosition : -1;
}

// A short read at the end of the file returns false here, yet the bytes it got are in the buffer
// and the position has advanced past them.
bool cKRFile::Read(void* buffer, uint32_t count) {
    uint32_t got = count;
    return ReadWithCount(buffer, got) && got == count;
}

bool cKRFile::ReadWithCount(void* buffer, uint32_t& count) {
    if (!mOpen) {
        count = 0;
        return false;
    }
    if (count == 0) return true;
    // Waiting bytes go to the file first, so that a read over the same range sees them.
    if (mWrite.used > 0 && !Flush()) {
        count = 0;
        return false;
    }
    if (mRead.capacity == 0) return ReadUnbuffered(buffer, count);
    return ReadBuffered(static_cast<uint8_t*>(buffer), count);
}

// When the two positions agree, the handle itself reads and moves along. If that read fails, the
// logical position is set to wherever the handle ended up; a failed ReadAt leaves both positions
// unchanged.
int64_t cKRFile::ReadFromHandle(void* buffer, uint32_t count) {
    // A plain file reads at the caller's position in one call; the handle stays put.
    if (mHandle.IsRegularFile() && mPosition != mHandlePosition) {
        int64_t n = mHandle.ReadAt(buffer, count, mPosition);
        if (n < 0) RecordError(mHandle.LastError());
        return n;
    }
    if (mPosition != mHandlePosition && !MoveHandleTo(mPosition)) {
        mPosition = mHandlePosition;
        return -1;
    }
    int64_t n = mHandle.Read(buffer, count);
    if (n < 0) {
        RecordError(mHandle.LastError());
        RereadHandlePosition();
        mPosition = mHandlePosition;
        return -1;
    }
    mHandlePosition += n;
    return n;
}

// At the end of the file n is 0, which counts as success with a count of 0.
bool cKRFile::ReadUnbuffered(void* buffer, uint32_t& count) {
    const int64_t n = ReadFromHandle(buffer, count);
    if (n < 0) {
        count = 0;
        return false;
    }
    mPosition += n;
    count = static_cast<uint32_t>(n);
    return true;
}

// Serves what the buffer covers, then refills until the request is met or the file ends. With
// capacity 4096, bytes 0 to 4095 buffered and the position at 4000, a request for 200 takes 96
// bytes, refills from 4096 and takes the other 104. On failure count still reports what was
// delivered before it.
bool cKRFile::ReadBuffered(uint8_t* out, uint32_t& count) {
    uint32_t wanted = count;
    uint32_t delivered = 0;
    auto takeFromBuffer = [&] {
        // Seek may have moved the position outside the buffered range; then nothing is taken and
        // the loop below refills.
        if (mRead.used == 0 || mPosition < mRead.filePosition ||
            mPosition >= mRead.filePosition + int64_t(mRead.used))
            return;
        uint32_t offset = static_cast<uint32_t>(mPosition - mRead.filePosition);
        uint32_t n = std::min(wanted, mRead.used - offset);
        std::memcpy(out + delivered, mRead.bytes + offset, n);
        mPosition += n;
        delivered += n;
        wanted -= n;
    };

    takeFromBuffer();
    while (wanted > 0) {
        mRead.used = 0;
        // A large read goes straight into the caller's memory.
        if (uint64_t(wanted) > 2 * uint64_t(mRead.capacity)) {
            // With capacity 4096, a remainder of 8192 still goes through the buffer, while 8193 is
            // read here. This is one call only: a short result ends the read with a short count.
            int64_t n = ReadFromHandle(out + delivered, wanted);
            if (n < 0) {
                count = delivered;
                return false;
            }
            mPosition += n;
            delivered += static_cast<uint32_t>(n);
            break;
        }
        if (!EnsureBytes(mRead)) {
            RecordError(platform::kErrorNotEnoughMemory);
            count = delivered;
            return false;
        }
        // Asks for a full buffer however little is wanted, so following small reads need no system
        // call. A partial fill is fine, since the loop comes round again until a read returns 0.
        int64_t n = ReadFromHandle(mRead.bytes, mRead.capacity);
        if (n < 0) {
            count = delivered;
            return false;
        }
        if (n == 0) break;  // end of file: a short count
        // Must be set before takeFromBuffer advances mPosition, which at this point is still where
        // the fill began.
        mRead.filePosition = mPosition;
        mRead.used = static_cast<uint32_t>(n);
        takeFromBuffer();
    }
    count = delivered;
    return true;
}

bool cKRFile::Write(const void* buffer, uint32_t count) {
    uint32_t done = count;
    return WriteWithCount(buffer, done) && done == count;
}

// The handle is brought to the caller's position only while the write buffer is empty. With bytes
// waiting, the handle stays at the start of the run and mPosition stands at its end, so the gap
// between them is expected.
bool cKRFile::WriteWithCount(const void* buffer, uint32_t& count) {
    if (!mOpen) {
        count = 0;
        return false;
    }
    // Buffered read bytes could be stale after this write.
    mRead.used = 0;
    mLengthCached = false;
    // Bytes go where the caller stands, also after a seek inside the read buffer.
    if (mWrite.used == 0 && mPosition != mHandlePosition && !MoveHandleTo(mPosition)) {
        mPosition = mHandlePosition;
        count = 0;
        return false;
    }
    if (count == 0) return true;
    if (mWrite.capacity > 0) {
        if (!WriteBuffered(static_cast<const uint8_t*>(buffer), count)) {
            count = 0;
            return false;
        }
        return true;
    }
    if (!WriteRaw(buffer, count)) {
        count = 0;
        return false;
    }
    return true;
}

// A partial write counts as failure; both positions are then reread from the handle, so they show
// how far it got.
bool cKRFile::WriteRaw(const void* buffer, uint32_t count) {
    int64_t n = mHandle.Write(buffer, count);
    if (n != int64_t(count)) {
        RecordError(mHandle.LastError());
        RereadHandlePosition();
        mPosition = mHandlePosition;
        return false;
    }
    mHandlePosition += n;
    mPosition = mHandlePosition;
    return true;
}

bool cKRFile::WriteBuffered(const uint8_t* in, uint32_t count) {
    if (!EnsureBytes(mWrite)) {
        RecordError(platform::kErrorNotEnoughMemory);
        return false;
    }
    // Anchors a new run at the handle, which WriteWithCount has just lined up with the caller's
    // position.
    if (mWrite.used == 0) mWrite.filePosition = mHandlePosition;
    uint32_t done = 0;
    while (done < count) {
        // There is room on each pass because a full buffer is flushed at once below; otherwise n
        // would be 0 and the loop would not end. With capacity 4096 and 4000 bytes waiting,
        // writing 200 copies 96, flushes, and leaves 104 waiting.
        uint32_t n = std::min(count - done, mWrite.capacity - mWrite.used);
        std::memcpy(mWrite.bytes + mWrite.used, in + done, n);
        mWrite.used += n;
        done += n;
        mPosition += n;
        if (mWrite.used == mWrite.capacity && !Flush()) {
            // The waiting bytes are lost; the position follows what is really on disk.
            mPosition = mHandlePosition;
            return false;
        }
    }
    return true;
}

// Does not touch mPosition: on success it already stands behind the run, and on failure the
// calling method decides where it goes.
bool cKRFile::Flush() {
    if (!mOpen) return false;
    if (mWrite.used == 0) return true;
    mLengthCached = false;
    bool ok = true;
    if (mHandlePosition != mWrite.filePosition && !MoveHandleTo(mWrite.filePosition)) ok = false;
    if (ok) {
        int64_t n = mHandle.Write(mWrite.bytes, mWrite.used);
        if (n == int64_t(mWrite.used)) {
            mHandlePosition += n;
        } else {
            RecordError(mHandle.LastError());
            RereadHandlePosition();
            ok = false;
        }
    }
    // Emptied on failure too, so the same bytes are not written again by a later call. The new
    // start lets WriteBuffered carry on with the next run directly.
    mWrite.used = 0;
    mWrite.filePosition = mHandlePosition;
    return ok;
}

// The object's own buffer goes first, since the system can only commit bytes it has received. The
// system flush is tried even if the first step failed.
bool cKRFile::Commit() {
    if (!mOpen) return false;
    bool ok = Flush();
    if (!mHandle.Flush()) {
        RecordError(mHandle.LastError());
        ok = false;
    }
    return ok;
}

// The result of Close is not used, so a failed flush does not prevent the deletion.
bool cKRFile::Remove() {
    if (mOpen) Close();
    uint32_t error = 0;
    if (KRDeleteFile(mPath, &error)) return true;
    RecordError(error);
    return false;
}

bool cKRFile::Rename(const cIKRString& newPath) {
    if (mOpen) Close();
    cKRString target(newPath);  // newPath may be this object's own path
    uint32_t error = 0;
    bool ok = KRMoveFile(mPath, target, &error);
    if (!ok) RecordError(error);
    // Changed only after the move, which needs the old path as its source.
    mPath = target;
    return ok;
}

// A missing file also records an error; a success leaves the field as it was.
bool cKRFile::Exists() {
    uint32_t error = 0;
    if (KRFileExists(mPath, &error)) return true;
    RecordError(error);
    return false;
}

// Works from the other object's path alone and does not flush it. Callers who want its waiting
// bytes in the copy must flush it first.
bool cKRFile::CopyFromFile(cIKRFile* other, bool overwrite) {
    if (!other) return false;
    return CopyFromPath(*other->GetPath(), overwrite);
}

bool cKRFile::CopyFromPath(const cIKRString& sourcePath, bool overwrite) {
    uint32_t error = 0;
    if (KRCopyFile(sourcePath, mPath, overwrite, &error)) return true;
    RecordError(error);
    return false;
}

void cKRFile::SetPathChars(const char* path) {
    if (path) mPath.AssignCString(path);
}

bool cKRFile::GetOpenModes(uint32_t& access, uint32_t& creation, uint32_t& share) {
    if (!mOpen) return false;
    access = mAccess;
    creation = mCreation;
    share = mShare;
    return true;
}

// Reports the configured capacities, even when no memory has been allocated for them yet.
void cKRFile::GetBufferSizes(uint32_t& readSize, uint32_t& writeSize) {
    readSize = mRead.capacity;
    writeSize = mWrite.capacity;
}

// Shrinking would cut off buffered bytes, so read bytes are dropped and waiting bytes written out
// beforehand; growing keeps both. If a resize fails for lack of memory the old capacity stays,
// which GetBufferSizes will show.
bool cKRFile::SetBufferSizes(int32_t readSize, int32_t writeSize) {
    uint32_t newRead = FixBufferSize(readSize);
    uint32_t newWrite = FixBufferSize(writeSize);
    if (newRead < mRead.capacity) mRead.used = 0;
    if (newWrite < mWrite.capacity && mOpen) Flush();
    ResizeBytes(mRead, newRead);
    ResizeBytes(mWrite, newWrite);
    return true;
}

// Delays the allocation until a buffer is really needed. A capacity of 0 yields false without
// allocating.
bool cKRFile::EnsureBytes(Buffer& buffer) {
    if (buffer.bytes || buffer.capacity == 0) return buffer.bytes != nullptr;
    buffer.bytes = static_cast<uint8_t*>(KRMemoryAllocate(buffer.capacity));
    return buffer.bytes != nullptr;
}

// Clearing the pointer lets EnsureBytes allocate again later; the capacity is left to the caller.
void cKRFile::FreeBytes(Buffer& buffer) {
    KRMemoryFree(buffer.bytes);
    buffer.bytes = nullptr;
}

// Without an array only the capacity changes, and EnsureBytes later allocates that size.
bool cKRFile::ResizeBytes(Buffer& buffer, uint32_t capacity) {
    if (capacity == buffer.capacity) return true;
    if (buffer.bytes) {
        if (capacity == 0) {
            FreeBytes(buffer);
        } else {
            void* grown = KRMemoryReallocate(buffer.bytes, capacity);
            if (!grown) return false;  // keeps the old array and capacity
            buffer.bytes = static_cast<uint8_t*>(grown);
        }
    }
    buffer.capacity = capacity;
    buffer.used = std::min(buffer.used, capacity);
    return true;
}
