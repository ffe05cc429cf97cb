/*
 * Presents a database record as a file by forwarding file calls to the cIKRDBRecord in mRecord.
 * The object holds one reference to that record, taken in SetRecord and given up in Close, on
 * replacement or in the destructor. A null mRecord is the closed state, which the file operations
 * test for first. Files use 64-bit positions and records 32-bit ones, so values are range-checked
 * before narrowing.
 */
#include "resdb/segments/KRDBRecordFile.h"

#include "framework/files/KRDBRecord.h"

#include <algorithm>
#include <utility>

cKRDBRecordFile::~cKRDBRecordFile() {
    if (!mReleasing) {
        // Destroyed directly, the object closes its record; destroyed through EndOfLife, it only
        // drops its reference and does not call Close on the record.
        Close();
    } else if (auto* record = std::exchange(mRecord, nullptr)) {
        record->Release();
    }
}

bool cKRDBRecordFile::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // Both ids get the same cIKRFile pointer, so asking for cIKRUnknown gives one consistent
    // identity.
    if (iid == cIKRUnknown::kIID || iid == cIKRFile::kIID) return KRAnswerInterface<cIKRFile>(this, out);
    if (iid == cIKRDBRecordFile::kIID) return KRAnswerInterface<cIKRDBRecordFile>(this, out);
    return false;
}

void cKRDBRecordFile::EndOfLife() {
    mReleasing = true;
    // Requires an object created with new; no member may be touched after this.
    delete this;
}

void cKRDBRecordFile::SetRecord(cIKRDBRecord* record) {
    // Adding the new reference before releasing the old one keeps the record alive when the same
    // one is set again. The old record is released, not closed.
    if (record) record->AddRef();
    if (auto* old = std::exchange(mRecord, record)) old->Release();
}

bool cKRDBRecordFile::Close() {
    // Clearing mRecord first makes a second Close return true without effect. The reference is
    // dropped even if the record's Close fails, so it cannot be retried through this object.
    cIKRDBRecord* record = std::exchange(mRecord, nullptr);
    if (!record) return true;
    const bool result = record->Close();
    record->Release();
    return result;
}

int64_t cKRDBRecordFile::GetPosition() { return mRecord ? int64_t(mRecord->GetPosition()) : -1; }

int64_t cKRDBRecordFile::Length() { return mRecord ? int64_t(mRecord->GetSize()) : 0; }

bool cKRDBRecordFile::SetLength(int64_t length) {
    return mRecord && length >= 0 && length <= UINT32_MAX && mRecord->SetSize(uint32_t(length));
}

int64_t cKRDBRecordFile::SeekToPosition(int64_t offset) {
    // Without the range test an offset of 2^32 would narrow to 0 and seek to the start.
    if (!mRecord || offset < 0 || offset > UINT32_MAX || !mRecord->SeekAbsolute(uint32_t(offset))) return -1;
    return mRecord->GetPosition();
}

int64_t cKRDBRecordFile::SeekToEnd() { return mRecord ? SeekToPosition(mRecord->GetSize()) : -1; }

int64_t cKRDBRecordFile::SeekRelative(int64_t offset) {
    return mRecord ? SeekToPosition(int64_t(mRecord->GetPosition()) + offset) : -1;
}

int64_t cKRDBRecordFile::Seek(int64_t offset, int32_t origin) {
    if (!mRecord) return -1;
    switch (origin) {
        case kKRSeekBegin: return SeekToPosition(offset);
        case kKRSeekCurrent: return SeekRelative(offset);
        // Added in 64 bits, so going before the start gives a negative value that SeekToPosition
        // rejects: size 100 with offset -10 seeks to 90, with -101 returns -1.
        case kKRSeekEnd: return SeekToPosition(int64_t(mRecord->GetSize()) + offset);
        default: return -1;
    }
}

bool cKRDBRecordFile::Read(void* buffer, uint32_t count) { return mRecord && mRecord->Read(buffer, count); }

bool cKRDBRecordFile::ReadWithCount(void* buffer, uint32_t& count) {
    if (!mRecord) {
        count = 0;
        return false;
    }
    const uint32_t size = mRecord->GetSize(), position = mRecord->GetPosition();
    // Cuts the request to what is left: size 100, position 90 and count 20 give 10. At or past the
    // end count becomes 0 and the call succeeds without reading.
    count = std::min(count, position < size ? size - position : 0u);
    return count == 0 || mRecord->Read(buffer, count);
}

bool cKRDBRecordFile::Write(const void* buffer, uint32_t count) { return mRecord && mRecord->Write(buffer, count); }

bool cKRDBRecordFile::WriteWithCount(const void* buffer, uint32_t& count) {
    // Failure shows only as a count of 0, so callers must test count and not the result.
    if (!mRecord || !mRecord->Write(buffer, count)) count = 0;
    return true;
}

bool cKRDBRecordFile::GetOpenModes(uint32_t& access, uint32_t& creation, uint32_t& share) {
    if (!mRecord) return false;
    const uint8_t mode = mRecord->GetAccessMode();
    // Bit 0 of the mode is read and bit 1 is write, so mode 3 yields both flags. Creation and
    // share are fixed answers that do not depend on the record.
    access = ((mode & 1) ? uint32_t(kKRFileAccessRead) : 0u) | ((mode & 2) ? uint32_t(kKRFileAccessWrite) : 0u);
    creation = kKRFileOpenAlways;
    share = kKRFileShareRead;
    return true;
}
