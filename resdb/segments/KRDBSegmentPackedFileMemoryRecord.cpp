/*
 * Serves reads of a record held whole in memory. The bytes sit in a reference-counted buffer: the
 * record takes its own reference when built and gives it back in Detach or the destructor,
 * whichever comes first. Reads and seeks share mPosition and leave it alone when they fail.
 */
#include "resdb/segments/KRDBSegmentPackedFileMemoryRecord.h"

#include <cstring>
#include <new>
#include <utility>

cKRDBPackedSharedBuffer* cKRDBPackedSharedBuffer::Create(uint32_t size) {
    auto* buffer = new (std::nothrow) cKRDBPackedSharedBuffer;
    if (!buffer) return nullptr;
    // An empty record still gets one byte, so mBytes is never null in a buffer that is returned.
    buffer->mBytes = new (std::nothrow) uint8_t[size ? size : 1];
    if (!buffer->mBytes) {
        delete buffer;
        return nullptr;
    }
    buffer->mSize = size;
    return buffer;
}

// The buffer must not be null and must hold at least size bytes, since reads are checked against
// mSize alone.
cKRDBSegmentPackedFileMemoryRecord::cKRDBSegmentPackedFileMemoryRecord(cKRDBPackedSharedBuffer* buffer,
                                                                       uint32_t size, const cKRResKey& key,
                                                                       cIKRDBSegment* segment,
                                                                       cIKRDBSegmentPackedFile* packed)
    : cKRDBPackedFileRecordBase(kMemory, key, segment, packed), mBuffer(buffer), mSize(size) {
    mBuffer->AddRef();
    SetAccessMode(1);
}

cKRDBSegmentPackedFileMemoryRecord::~cKRDBSegmentPackedFileMemoryRecord() {
    if (auto* buffer = std::exchange(mBuffer, nullptr)) buffer->Release();
}

void cKRDBSegmentPackedFileMemoryRecord::Detach() {
    cKRDBPackedFileRecordBase::Detach();
    mPosition = 0;
    if (auto* buffer = std::exchange(mBuffer, nullptr)) buffer->Release();
}

bool cKRDBSegmentPackedFileMemoryRecord::ReadBytes(void* buffer, uint32_t length) {
    // Added in 64 bits: at position 10, a length of 0xFFFFFFFF would wrap to 9 in 32 bits and
    // pass.
    if (!GetAccessMode() || !mBuffer || uint64_t(mPosition) + length > mSize) return false;
    if (length) std::memcpy(buffer, mBuffer->Bytes() + mPosition, length);
    mPosition += length;
    return true;
}

bool cKRDBSegmentPackedFileMemoryRecord::SeekAbsolute(uint32_t position) {
    // The end itself is refused: in 100 bytes the last valid position is 99, although a full read
    // leaves mPosition at 100.
    if (!GetAccessMode() || position >= mSize) return false;
    mPosition = position;
    return true;
}

bool cKRDBSegmentPackedFileMemoryRecord::SeekRelative(int32_t offset) {
    const int64_t target = int64_t(mPosition) + offset;
    if (!GetAccessMode() || target < 0 || target >= int64_t(mSize)) return false;
    mPosition = uint32_t(target);
    return true;
}
