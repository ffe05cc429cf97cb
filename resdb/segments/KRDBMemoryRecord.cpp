/*
 * Keeps a record's bytes in a memory stream whose first mBaseOffset bytes are a header, with the
 * data after it. The record's own sizes and positions count from the end of that header, while the
 * stream below counts from the start of the buffer, so the methods here add or subtract the base
 * when crossing over. The header can also supply the record's name. A counted reference to the
 * segment is held until another replaces it or the record is destroyed.
 */
#include "resdb/segments/KRDBMemoryRecord.h"

#include "framework/text/KRString.h"
#include "resdb/segments/KRDBSegment.h"

#include <cstring>
#include <utility>

cKRDBMemoryRecord::cKRDBMemoryRecord(bool native) : cKRMemoryStream(native) {}

cKRDBMemoryRecord::~cKRDBMemoryRecord() {
    if (cIKRDBSegment* segment = std::exchange(mSegment, nullptr)) segment->Release();
}

cIKRUnknown* cKRDBMemoryRecord::Create() {
    auto* record = new cKRDBMemoryRecord(true);
    record->SetAccessMode(kKRDBAccessRead | kKRDBAccessWrite);
    return static_cast<cIKRDBMemoryRecord*>(record);
}

bool cKRDBMemoryRecord::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRDBMemoryRecord::kIID) return KRAnswerInterface<cIKRDBMemoryRecord>(this, out);
    if (iid == cIKRDBRecord::kIID) return KRAnswerInterface<cIKRDBRecord>(this, out);
    return cKRMemoryStream::QueryInterface(iid, out);
}

const uint8_t* cKRDBMemoryRecord::GetData() {
    uint8_t* buffer = Buffer();
    return buffer ? buffer + mBaseOffset : nullptr;
}

uint32_t cKRDBMemoryRecord::GetDataSize() {
    const uint32_t end = cKRMemoryStream::GetSize();
    // Until the written end passes the header there is no data: with a base of 64, an end of 100
    // gives 36 and an end of 40 gives 0.
    return end > mBaseOffset ? end - mBaseOffset : 0;
}

bool cKRDBMemoryRecord::SetDataSize(uint32_t size) {
    // Added in 64 bits: in 32 bits, 64 + 0xFFFFFFF0 would wrap to 48 and pass as a small size.
    const uint64_t end = uint64_t(mBaseOffset) + size;
    if (end > UINT32_MAX) return false;
    if (GetCapacity() < end && !Reserve(uint32_t(end))) return false;
    SetWriteEnd(uint32_t(end));
    return true;
}

bool cKRDBMemoryRecord::Resize(uint32_t size) { return SetDataSize(size); }

bool cKRDBMemoryRecord::SetPosition(uint32_t position) {
    const uint64_t absolute = uint64_t(mBaseOffset) + position;
    if (absolute > UINT32_MAX) return false;
    SetReadPosition(uint32_t(absolute));
    return true;
}

uint32_t cKRDBMemoryRecord::GetPosition() {
    const uint32_t position = GetReadPosition();
    return position > mBaseOffset ? position - mBaseOffset : 0;
}

bool cKRDBMemoryRecord::SeekRelative(int32_t offset) {
    // Counted from the start of the data: at 10, an offset of -4 gives 6, while -11 fails and
    // leaves the position alone.
    const int64_t target = int64_t(GetPosition()) + offset;
    if (target < 0 || target > int64_t(UINT32_MAX)) return false;
    return SetPosition(uint32_t(target));
}

bool cKRDBMemoryRecord::Fill(uint8_t value, uint32_t count) {
    uint8_t block[256];
    std::memset(block, value, sizeof block);
    while (count > 0) {
        // A count of 600 goes out as 256, 256 and 88 bytes.
        const uint32_t piece = count < sizeof block ? count : uint32_t(sizeof block);
        if (!cKRMemoryStream::WriteBytes(block, piece)) return false;
        count -= piece;
    }
    return !HasFailed();
}

bool cKRDBMemoryRecord::ReadString(cIKRString& out) {
    // The text ends at its terminator, which must lie inside the written bytes.
    const uint32_t start = GetReadPosition();
    const uint32_t end = cKRMemoryStream::GetSize();
    const uint8_t* buffer = Buffer();
    // start < end is tested before the search because end - start is unsigned and would wrap.
    const void* terminator = buffer && start < end ? std::memchr(buffer + start, 0, end - start) : nullptr;
    if (!terminator) {
        MarkFailed();
        return false;
    }
    const uint32_t length = uint32_t(static_cast<const uint8_t*>(terminator) - (buffer + start));
    // Steps over the terminator and on to an even buffer offset: from 10, lengths 4 and 5 both
    // lead to 16. With no pad byte written, this lands one past the written end.
    const uint64_t next = (uint64_t(start) + length + 1 + 1) & ~uint64_t(1);
    SetReadPosition(uint32_t(next));
    out.AssignChars(reinterpret_cast<const char*>(buffer + start), length);
    return true;
}

void cKRDBMemoryRecord::SetName(const cKRString& name) { mName = std::make_unique<cKRString>(name); }

bool cKRDBMemoryRecord::GetName(cIKRString& out) {
    const uint8_t* buffer = Buffer();
    const uint32_t end = cKRMemoryStream::GetSize();
    if (!mName && buffer && end > 0 && buffer[0] != 0) {
        // The header holds the name: it ends at its terminator, the base offset or the
        // written end, whichever comes first. An empty header gives no name.
        const uint32_t limit = mBaseOffset < end ? mBaseOffset : end;
        // With a base of 0 the limit is 0, so data is not mistaken for a name.
        const void* terminator = std::memchr(buffer, 0, limit);
        const uint32_t length =
            terminator ? uint32_t(static_cast<const uint8_t*>(terminator) - buffer) : limit;
        // Kept from here on, so later changes to the header bytes do not alter the name.
        if (length > 0) mName = std::make_unique<cKRString>(reinterpret_cast<const char*>(buffer), length);
    }
    if (!mName) return false;
    out = *mName;
    return true;
}

bool cKRDBMemoryRecord::Close() {
    cKRMemoryStream::Reset();
    return true;
}

bool cKRDBMemoryRecord::Abort() {
    cKRMemoryStream::Reset();
    return true;
}

bool cKRDBMemoryRecord::QuerySegment(uint32_t iid, void** out) {
    if (!mSegment) {
        *out = nullptr;
        return false;
    }
    return mSegment->QueryInterface(iid, out);
}

void cKRDBMemoryRecord::SetSegment(cIKRDBSegment* segment) {
    // Taken before the old reference is dropped, so setting the same segment again cannot destroy
    // it.
    if (segment) segment->AddRef();
    if (cIKRDBSegment* old = std::exchange(mSegment, segment)) old->Release();
}
