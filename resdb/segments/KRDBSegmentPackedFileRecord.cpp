/*
 * Holds the bytes of a writable record while it is edited, in memory at first and in a temporary
 * file once they grow large. mTempFile decides between the two: when it is set, the file holds the
 * contents, size and position, and mBuffer and mPosition are left empty and zero. Reads, writes
 * and seeks move one shared position, while ReadAll and WriteToSegment copy from the start and put
 * it back. If no temporary file can be made, the record carries on in memory.
 */
#include "resdb/segments/KRDBSegmentPackedFileRecord.h"

#include "framework/files/KRFile.h"
#include "framework/files/KRFileSystem.h"
#include "framework/text/KRString.h"
#include "platform/FileIO.h"
#include "platform/PrivateFile.h"
#include "resdb/segments/KRDBSegmentPackedFileInterface.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

// Copies through a temporary file go in pieces, so a large record never needs a buffer of its full
// size: 40000 bytes move as 16384, 16384 and 7232.
constexpr uint32_t kCopyPiece = 16384;
constexpr int kNameTries = 10000;

// Distinct names across records made in the same second by this process.
std::atomic<uint32_t> gNameCounter{0};

}  // namespace

// The bytes are copied, so the caller keeps its own. They stay in memory whatever their size until
// a write reaches kSpillSize.
cKRDBSegmentPackedFileRecord::cKRDBSegmentPackedFileRecord(const void* data, uint32_t size, const cKRResKey& key,
                                                           cIKRDBSegment* segment, cIKRDBSegmentPackedFile* packed)
    : cKRDBPackedFileRecordBase(kWritable, key, segment, packed) {
    SetAccessMode(3);
    if (size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        mBuffer.assign(bytes, bytes + size);
    }
}

// Loads a stored record for editing, with the position at 0. A large one is copied straight to a
// temporary file; a small one, or one whose copy fails, is read into memory.
cKRDBSegmentPackedFileRecord::cKRDBSegmentPackedFileRecord(uint32_t storedOffset, uint32_t size,
                                                           const cKRResKey& key, cIKRDBSegment* segment,
                                                           cIKRDBSegmentPackedFile* packed)
    : cKRDBPackedFileRecordBase(kWritable, key, segment, packed) {
    SetAccessMode(3);
    mBuffer.reserve(128);
    if (size == 0) return;
    if (size > kSpillSize) {
        // Set before the attempt, so that after a failure WriteBytes does not try again on each
        // write.
        mTempFileTried = true;
        if (OpenTempFile()) {
            std::vector<uint8_t> piece(kCopyPiece);
            bool ok = true;
            for (uint32_t done = 0; ok && done < size;) {
                const uint32_t n = std::min(kCopyPiece, size - done);
                ok = Packed()->ReadFileBytes(piece.data(), storedOffset + done, n) && mTempFile->Write(piece.data(), n);
                done += n;
            }
            // The copy left the file's position at its end; readers expect to start at 0.
            if (ok && mTempFile->SeekToBegin() == 0) return;
            DropTempFile();
        }
    }
    mBuffer.resize(size);
    if (!Packed()->ReadFileBytes(mBuffer.data(), storedOffset, size)) {
        mBuffer.clear();
        // Tells a record that could not be read from one that is really empty, as both have an
        // empty buffer.
        mLoadFailed = true;
    }
}

cKRDBSegmentPackedFileRecord::~cKRDBSegmentPackedFileRecord() { DropTempFile(); }

// The characters belong to the temporary file object and are gone after DropTempFile.
const char* cKRDBSegmentPackedFileRecord::GetTempFilePath() const {
    return mTempFile ? mTempFile->GetPathChars() : "";
}

// On success mTempFile is an empty file at position 0. mBuffer is not touched: moving its bytes
// over is the caller's part.
bool cKRDBSegmentPackedFileRecord::OpenTempFile() {
    cKRString directory;
    if (!KRGetTempDirectory(directory)) return false;
    char prefix[32];
    std::snprintf(prefix, sizeof prefix, "Record_%08x_", unsigned(GetKey()->mType));
    // The name is reserved exclusively and private to this user: the spill holds record
    // contents and the folder is shared.
    uint32_t number = uint32_t(time(nullptr)) ^ (gNameCounter.fetch_add(0x9E3779B9u));
    // Each taken name moves on to the next lower number. Any other error ends the search at once.
    for (int attempt = 0; attempt < kNameTries; ++attempt, --number) {
        cKRString path(directory);
        char tail[48];
        std::snprintf(tail, sizeof tail, "%s%u.tmp", prefix, unsigned(number));
        path += tail;
        uint32_t error = 0;
        if (!platform::CreatePrivateFile(path.View(), error)) {
            if (error == platform::kErrorFileExists) continue;
            return false;
        }
        auto* file = new cKRFile(path.CStr());
        // This is the record's own reference; DropTempFile gives it back.
        file->AddRef();
        if (!file->Open(kKRFileAccessReadWrite, kKRFileOpenExisting, kKRFileShareRead)) {
            // The file already exists on disk by now, so a failed open must remove it or it would
            // be left behind.
            file->Remove();
            file->Release();
            return false;
        }
        mTempFile = file;
        return true;
    }
    return false;
}

// Deletes the file from disk as well as letting go of the object. Clearing the pointer makes a
// second call harmless and returns the record to its memory buffer.
void cKRDBSegmentPackedFileRecord::DropTempFile() {
    if (!mTempFile) return;
    mTempFile->Remove();
    mTempFile->Release();
    mTempFile = nullptr;
}

void cKRDBSegmentPackedFileRecord::Detach() {
    cKRDBPackedFileRecordBase::Detach();
    DropTempFile();
    // Swapping with an empty vector frees the memory, where clear() would keep the capacity.
    std::vector<uint8_t>().swap(mBuffer);
    mPosition = 0;
    mTempFileTried = false;
}

// From memory a read is all or nothing: asking for 10 bytes with 6 left fails and leaves the
// position alone. The sum is made in 64 bits because in 32 bits 4294967290 + 10 would wrap to 4
// and pass.
bool cKRDBSegmentPackedFileRecord::ReadBytes(void* buffer, uint32_t length) {
    if (!GetAccessMode()) return false;
    if (mTempFile) return mTempFile->Read(buffer, length);
    if (uint64_t(mPosition) + length > mBuffer.size()) return false;
    if (length) std::memcpy(buffer, mBuffer.data() + mPosition, length);
    mPosition += length;
    return true;
}

bool cKRDBSegmentPackedFileRecord::WriteBytes(const void* data, uint32_t length) {
    if (!GetAccessMode()) return false;
    if (mTempFile) return mTempFile->Write(data, length);
    if (uint64_t(mPosition) + length > UINT32_MAX) return false;
    // The first write that ends at or past kSpillSize moves the record to a temporary file.
    if (mPosition + length >= kSpillSize && !mTempFileTried) {
        mTempFileTried = true;
        if (OpenTempFile()) {
            // The whole buffer goes first, then the seek, because the new bytes may land inside
            // the old ones or beyond them. mBuffer is freed only after all three steps succeed, so
            // a failure can drop the file and go on in memory with nothing lost.
            const bool ok = (mBuffer.empty() || mTempFile->Write(mBuffer.data(), uint32_t(mBuffer.size()))) &&
                            mTempFile->SeekToPosition(mPosition) == int64_t(mPosition) &&
                            mTempFile->Write(data, length);
            if (ok) {
                std::vector<uint8_t>().swap(mBuffer);
                mPosition = 0;
                return true;
            }
            DropTempFile();
        }
    }
    const auto* bytes = static_cast<const uint8_t*>(data);
    // Short appends skip the resize, which would zero the new bytes before they are overwritten.
    // Other writes may overlap or leave a gap: with 10 bytes held, 4 written at position 20 make
    // the size 24, and bytes 10 to 19 become zero.
    if (mPosition == mBuffer.size() && length < 64) {
        mBuffer.insert(mBuffer.end(), bytes, bytes + length);
    } else {
        if (mBuffer.size() < size_t(mPosition) + length) mBuffer.resize(size_t(mPosition) + length);
        if (length) std::memcpy(mBuffer.data() + mPosition, bytes, length);
    }
    mPosition += length;
    return true;
}

uint32_t cKRDBSegmentPackedFileRecord::GetSize() {
    if (!GetAccessMode()) return 0;
    if (mTempFile) {
        const int64_t length = mTempFile->Length();
        return length < 0 ? 0 : uint32_t(std::min<int64_t>(length, UINT32_MAX));
    }
    return uint32_t(mBuffer.size());
}

// Cutting the record below the position pulls the position back: at 50, a cut to 20 leaves it at
// 20. Growth in memory adds zeros and does not start a temporary file.
bool cKRDBSegmentPackedFileRecord::SetSize(uint32_t size) {
    if (!GetAccessMode()) return false;
    if (mTempFile) {
        const int64_t position = mTempFile->GetPosition();
        if (!mTempFile->SetLength(size)) return false;
        mTempFile->SeekToPosition(std::min<int64_t>(position, size));
        return true;
    }
    mBuffer.resize(size);
    if (mPosition > size) mPosition = size;
    return true;
}

uint32_t cKRDBSegmentPackedFileRecord::GetPosition() {
    if (!GetAccessMode()) return 0;
    if (mTempFile) {
        const int64_t position = mTempFile->GetPosition();
        return position < 0 ? 0 : uint32_t(position);
    }
    return mPosition;
}

bool cKRDBSegmentPackedFileRecord::SeekAbsolute(uint32_t position) {
    if (!GetAccessMode()) return false;
    if (mTempFile) return mTempFile->SeekToPosition(position) == int64_t(position);
    mPosition = position;  // a later write fills the gap
    return true;
}

bool cKRDBSegmentPackedFileRecord::SeekRelative(int32_t offset) {
    // Worked out in 64 bits so both ends can be tested: from position 5, an offset of -8 gives -3
    // and is refused instead of wrapping.
    const int64_t target = int64_t(GetPosition()) + offset;
    if (target < 0 || target > UINT32_MAX) return false;
    return SeekAbsolute(uint32_t(target));
}

// Copies the whole record without disturbing whoever is reading or writing it. When the result is
// false, out has the full size but its contents cannot be used.
bool cKRDBSegmentPackedFileRecord::ReadAll(std::vector<uint8_t>& out) {
    const uint32_t size = GetSize();
    out.resize(size);
    if (!mTempFile) {
        if (size) std::memcpy(out.data(), mBuffer.data(), size);
        return true;
    }
    const int64_t position = mTempFile->GetPosition();
    const bool ok = mTempFile->SeekToBegin() == 0 && (size == 0 || mTempFile->Read(out.data(), size));
    mTempFile->SeekToPosition(position);
    return ok;
}

// Copies the first count bytes of the record to offset in the packed file. It fails when there is
// no packed file to write to.
bool cKRDBSegmentPackedFileRecord::WriteToSegment(uint32_t offset, uint32_t count) {
    if (count == 0) return true;
    if (!Packed()) return false;
    if (!mTempFile) {
        // Never reads past the buffer, even if count is larger.
        const uint32_t n = std::min<uint32_t>(count, uint32_t(mBuffer.size()));
        return Packed()->WriteFileBytes(mBuffer.data(), offset, n);
    }
    const int64_t position = mTempFile->GetPosition();
    bool ok = mTempFile->SeekToBegin() == 0;
    std::vector<uint8_t> piece(kCopyPiece);
    for (uint32_t done = 0; ok && done < count;) {
        const uint32_t n = std::min(kCopyPiece, count - done);
        ok = mTempFile->Read(piece.data(), n) && Packed()->WriteFileBytes(piece.data(), offset + done, n);
        done += n;
    }
    // The position is put back after a failed copy too.
    mTempFile->SeekToPosition(position);
    return ok;
}
