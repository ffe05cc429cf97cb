// Compaction of a packed file: the records are copied, in ascending offset order, into a new
// file beside the old one, which takes the old one's place only when it is complete and
// synced to disk. Until that single rename the old file is untouched by the copy.

#include "resdb/segments/KRDBSegmentPackedFile.h"

#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/files/KRPath.h"
#include "framework/threads/KRAutoLock.h"

#include <atomic>

namespace {

const char* kTemporaryPrefix = "TempDBSegmentPackedFile_";
const char* kTemporaryExtension = ".tmp";
// The new file is written sequentially: small reads, large writes.
constexpr int32_t kCompactReadBuffer = 4096;
constexpr int32_t kCompactWriteBuffer = 65536;

std::atomic<cKRDBSegmentPackedFile::tCompactionHook> gCompactionHook{nullptr};

bool StepAllowed(cKRDBSegmentPackedFile::eCompactionStep step) {
    const auto hook = gCompactionHook.load();
    return !hook || hook(step);
}

}  // namespace

void cKRDBSegmentPackedFile::SetCompactionHook(tCompactionHook hook) { gCompactionHook.store(hook); }

bool cKRDBSegmentPackedFile::NeedsCompaction() {
    cKRAutoLock hold(SegmentLock());
    if (!mOpenRecords.empty()) return false;
    EnsureOpen();
    if (!IsOpen()) return false;
    uint32_t count = 0;
    uint64_t bytes = 0;
    mFree.Totals(count, bytes);
    return KRPackedNeedsCompaction(FileLength(), bytes, mCompactionRatio);
}

bool cKRDBSegmentPackedFile::Compact() {
    cKRAutoLock hold(SegmentLock());
    EnsureOpen();
    if (mCompacting || !IsOpen()) return false;
    mCompacting = true;
    const bool result = CompactFile();
    mCompacting = false;
    return result;
}

bool cKRDBSegmentPackedFile::CompactFile() {
    // Pending blocks stay pending: the old file is flushed before the new one takes its
    // place, and until a header that no longer names them is on disk, a kill during that
    // flush must find them untouched.
    if (mFree.Main().empty() && mFree.Pending().empty()) {
        if (mHeader.mHoleCount == 0) return true;
        // Only the hole table itself is left to drop.
        if (mHeader.mHoleOffset && mHeader.mHoleSize) {
            mFree.ReleaseSpace(mHeader.mHoleOffset, mHeader.mHoleSize, false, Deferred());
            mFree.mDirty = true;
        }
        mHeader.mHoleCount = mHeader.mHoleOffset = mHeader.mHoleSize = 0;
        mHeaderDirty = true;
        if (mFree.Main().empty() && mFree.Pending().empty()) return true;
    }
    if (!IsOpenForWrite() || !mOpenRecords.empty()) return false;

    if (!mIndex || mIndex->GetCount() == 0) {
        // Nothing to keep: the file becomes its header alone.
        mFree.Clear();
        mHeader.mIndexCount = mHeader.mIndexOffset = mHeader.mIndexSize = 0;
        mHeader.mHoleCount = mHeader.mHoleOffset = mHeader.mHoleSize = 0;
        mHeaderDirty = true;
        mIndexDirty = true;
        if (!Flush() || !mFile->SetLength(kKRPackedHeaderSize) || !mFile->Commit()) return false;
        mStamp = 0;
        WriteIndexCache();
        return true;
    }
    return RewriteFile();
}

bool cKRDBSegmentPackedFile::RewriteFile() {
    cKRString directory;
    KRGetDirectoryPart(mPath, directory);
    cKRString newPath(kTemporaryPrefix);
    if (!KRMakeTempFileNameIn(directory, newPath, kTemporaryExtension)) {
        Problem("cannot compact: no new file can be made in %s", directory.CStr());
        return false;
    }

    auto* target = new cKRDBSegmentPackedFile();
    target->AddRef();
    bool result = false;
    if (target->Init() && target->SetPath(newPath) && target->SetFileBufferSizes(kCompactReadBuffer, kCompactWriteBuffer)) {
        target->SetKeyConverter(KeyConverter());
        target->SetCompressAll(false);
        target->SetResetDamagedFile(0);
        if (target->Open(true, true)) {
            mFile->SetBufferSizes(kCompactReadBuffer, kCompactWriteBuffer);
            result = ReplaceWithNewFile(target, newPath);
            if (target->IsOpen()) target->CloseSegment(false);
            if (mFile->IsOpen()) mFile->SetBufferSizes(mReadBufferSize, mWriteBufferSize);
        } else {
            Problem("cannot compact: the new file %s does not open", newPath.CStr());
        }
    }
    target->Shutdown();
    target->Release();
    if (KRFileExists(newPath)) KRDeleteFile(newPath);
    return result;
}

bool cKRDBSegmentPackedFile::ReplaceWithNewFile(cKRDBSegmentPackedFile* target, const cKRString& newPath) {
    // The new file is lengthened once to hold every record; the room becomes one hole that
    // the copies fill from its start, in the order the records had.
    const uint64_t total = mIndex->GetTotalStoredSize();
    if (total > kKRPackedSizeMask) {
        Problem("cannot compact: the records take %llu bytes", (unsigned long long)total);
        return false;
    }
    uint32_t room = 0;
    if (total && target->ReserveSpace(room, uint32_t(total))) target->FreeSpace(room, uint32_t(total));

    cKRResKeyList keys;
    const uint32_t wanted = DoGetRecordKeys(&keys, nullptr);
    const uint32_t copied = TransferRecords(target->GetSegment(), nullptr, false, true);
    if (copied != wanted) {
        Problem("cannot compact: %u of %u records were copied", unsigned(copied), unsigned(wanted));
        return false;
    }
    // Only the new file's own blocks remain to be placed: into the end, not into holes.
    target->SetOptions(kKRPackedOptionReuseHoles);
    if (!target->CloseSegment(true) || !StepAllowed(eCompactionStep::kNewFileComplete)) {
        Problem("cannot compact: the new file %s cannot be completed", newPath.CStr());
        return false;
    }

    const uint32_t options = mOptions;
    mOptions &= ~kKRPackedOptionAutoCompact;
    const bool read = (mOpenState & kOpenRead) != 0, write = (mOpenState & kOpenWrite) != 0;
    bool result = false;
    if (!CloseSegment(true)) {
        Problem("cannot compact: the package's own changes cannot be written");
    } else {
        DeleteIndexCache();
        uint32_t error = 0;
        if (!StepAllowed(eCompactionStep::kBeforeReplace) || !KRReplaceFile(newPath, mPath, &error)) {
            Problem("cannot compact: %s cannot take the package's place (error %u)", newPath.CStr(), unsigned(error));
        } else {
            result = true;
        }
    }
    // Either file at the path is whole: the compacted one, or the old one as last flushed.
    if (!Open(read, write)) result = false;
    mOptions = options;
    return result;
}
