/*
 * Presents one file of a directory as a record opened for reading, rewriting or creating. OpenFile
 * sets the access type, which decides the calls that work until CommitFile or AbortFile ends it: a
 * reader reads the file itself, while a writer fills a new file that a commit moves into place.
 * Both endings and a failed open go through Finish, which leaves the record closed and ready for
 * another OpenFile.
 */
#include "resdb/segments/KRDBSegmentDirectoryFilesRecord.h"

#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"

#include <limits>

cKRDBSegmentDirectoryFilesRecord::cKRDBSegmentDirectoryFilesRecord(cIKRDBSegment* segment)
    : cKRDBSegmentRecord(segment, 1) {}

cKRDBSegmentDirectoryFilesRecord::~cKRDBSegmentDirectoryFilesRecord() {
    // A record dropped while open loses what it wrote, as an abort would.
    if (mOpen) AbortFile();
}

bool cKRDBSegmentDirectoryFilesRecord::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRDBFileRecord::kIID) return KRAnswerInterface<cIKRDBFileRecord>(this, out);
    return cKRDBSegmentRecord::QueryInterface(iid, out);
}

// A zero length succeeds without touching the file. Only a failed read sets error 1; a refusal
// because the record is no open reader sets none.
bool cKRDBSegmentDirectoryFilesRecord::ReadBytes(void* buffer, uint32_t length) {
    if (!IsReader()) return false;
    if (length == 0) return true;
    if (mFile.Read(buffer, length)) return true;
    SetError(1);
    return false;
}

bool cKRDBSegmentDirectoryFilesRecord::WriteBytes(const void* data, uint32_t length) {
    if (!CanWrite()) return false;
    return length == 0 || mFile.Write(data, length);
}

uint32_t cKRDBSegmentDirectoryFilesRecord::GetSize() {
    const int64_t size = GetFileSize();
    if (size < 0) return 0;
    // Sizes beyond 32 bits are capped, not wrapped: a 5 GiB file reports 4294967295.
    return size > int64_t(std::numeric_limits<uint32_t>::max()) ? std::numeric_limits<uint32_t>::max()
                                                                  : uint32_t(size);
}

bool cKRDBSegmentDirectoryFilesRecord::SetSize(uint32_t size) { return CanWrite() && mFile.SetLength(size); }

uint32_t cKRDBSegmentDirectoryFilesRecord::GetPosition() {
    int64_t position = 0;
    return GetFilePosition(position) ? uint32_t(position) : 0;
}

bool cKRDBSegmentDirectoryFilesRecord::SeekAbsolute(uint32_t position) {
    return IsReader() && Seek(position, kKRSeekBegin);
}

bool cKRDBSegmentDirectoryFilesRecord::SeekRelative(int32_t offset) {
    return IsReader() && Seek(offset, kKRSeekCurrent);
}

int64_t cKRDBSegmentDirectoryFilesRecord::GetFileSize() { return mOpen ? mFile.Length() : -1; }

bool cKRDBSegmentDirectoryFilesRecord::ReadWithCount(void* buffer, uint32_t& count) {
    if (!IsReader()) {
        count = 0;
        return false;
    }
    return mFile.ReadWithCount(buffer, count);
}

bool cKRDBSegmentDirectoryFilesRecord::WriteWithCount(const void* data, uint32_t& count) {
    if (!CanWrite()) {
        count = 0;
        return false;
    }
    return mFile.WriteWithCount(data, count);
}

bool cKRDBSegmentDirectoryFilesRecord::GetFilePosition(int64_t& position) {
    position = mOpen ? mFile.GetPosition() : 0;
    if (position < 0) position = 0;
    return mOpen;
}

bool cKRDBSegmentDirectoryFilesRecord::Seek(int64_t offset, int32_t origin) {
    if (!mOpen) return false;
    const int64_t length = mFile.Length();
    int64_t base = 0;
    if (origin == kKRSeekCurrent) base = mFile.GetPosition();
    else if (origin == kKRSeekEnd) base = length;
    else if (origin != kKRSeekBegin) return false;
    const int64_t target = base + offset;
    // The end itself is a valid target. With length 100 and position 40, a relative offset of 60
    // gives 100 and passes, while 61 or -41 is refused.
    if (target < 0 || target > length) return false;
    return mFile.Seek(target, kKRSeekBegin) == target;
}

bool cKRDBSegmentDirectoryFilesRecord::FlushFile() { return CanWrite() && mFile.Flush(); }

bool cKRDBSegmentDirectoryFilesRecord::GetFilePath(cIKRString& out) {
    out.Copy(mPath);
    return !mPath.IsEmpty();
}

bool cKRDBSegmentDirectoryFilesRecord::GetFileName(cIKRString& out) {
    KRGetFileName(mPath, out, true);
    return out.Length() != 0;
}

bool cKRDBSegmentDirectoryFilesRecord::GetExtension(cIKRString& out) {
    cKRString dotted;
    KRGetFileExtension(mPath, dotted);
    // Skips the dot, so ".txt" yields 3 characters from the second on; an empty extension is
    // handled apart because it has no dot to skip.
    out.AssignChars(dotted.IsEmpty() ? "" : dotted.CStr() + 1, dotted.IsEmpty() ? 0 : dotted.Length() - 1);
    return out.Length() != 0;
}

bool cKRDBSegmentDirectoryFilesRecord::OpenFile(const cKRResKey& key, const cIKRString& path, uint32_t access) {
    if (mOpen || access == kKRDBFileAccessNone || access > kKRDBFileAccessCreate || path.Length() == 0) return false;
    mPath.Copy(path);
    mAccessType = access;
    // Both writing types share mode 2; mAccessType keeps the difference that CommitFile needs.
    SetAccessMode(access == kKRDBFileAccessRead ? 1 : 2);
    mFile.SetBufferSizes(kBufferSize, kBufferSize);
    bool opened = false;
    if (access == kKRDBFileAccessRead) {
        mFile.SetPath(mPath);
        opened = mFile.Open(kKRFileAccessRead, kKRFileOpenExisting, kKRFileShareRead);
    } else {
        // Rewriting needs the old file, creating needs its absence; either way the bytes
        // go to a new file beside it first.
        const bool exists = KRFileExists(mPath) && !KRCheckFileAttributes(mPath, kKRFileAttrDirectory);
        // Goes on only when both sides agree: file present and rewrite, or file absent and create.
        // A create over an existing file compares true with false and is refused.
        if (exists == (access == kKRDBFileAccessRewrite)) opened = KRCreateReplacementFile(mPath, mFile);
    }
    if (!opened) {
        // The access type and mode were set before the attempt, so they must be cleared again.
        Finish();
        return false;
    }
    mOpen = true;
    SetKey(key);
    return true;
}

bool cKRDBSegmentDirectoryFilesRecord::CommitFile() {
    if (!mOpen) return false;
    bool ok = true;
    if (IsWriter()) {
        // For a writer mFile's path is the new file, not mPath. The copy is taken before Close
        // because the move or delete comes after it.
        cKRString written(*mFile.GetPath());
        ok = mFile.Close();
        // The old file is replaced only after a successful close, so bytes that failed to reach
        // the disk never take its place.
        if (ok) {
            ok = mAccessType == kKRDBFileAccessRewrite ? KRReplaceFile(written, mPath) : KRMoveFile(written, mPath);
        }
        if (!ok) KRDeleteFile(written);
    }
    // Runs after a failed commit too, so that commit cannot be retried.
    Finish();
    return ok;
}

bool cKRDBSegmentDirectoryFilesRecord::AbortFile() {
    if (!mOpen) return false;
    // Taken before Finish clears the access type, since it is also the result.
    const bool writer = IsWriter();
    if (writer) {
        cKRString written(*mFile.GetPath());
        mFile.Close();
        KRDeleteFile(written);
    }
    Finish();
    return writer;
}

void cKRDBSegmentDirectoryFilesRecord::Finish() {
    // Still open here for a reader; a writer's file was already closed by the commit or abort.
    if (mFile.IsOpen()) mFile.Close();
    mOpen = false;
    mAccessType = kKRDBFileAccessNone;
    SetAccessMode(0);
}
