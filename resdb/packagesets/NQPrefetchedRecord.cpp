/*
 * Serves a record's bytes from a vector in memory through the record interface, exactly as held,
 * without decompressing them. Reads and seeks share one position, which they keep between 0 and
 * the size; writes are refused.
 */
#include "resdb/packagesets/NQPrefetchedRecord.h"

#include "resdb/segments/KRDBSegment.h"

#include <algorithm>
#include <cstring>

cNQPrefetchedRecord::cNQPrefetchedRecord(const cKRResKey& key, std::vector<uint8_t> bytes, uint32_t uncompressedSize,
                                         bool compressed)
    : cKRDBSegmentRecord(key, nullptr, 1),
      mBytes(std::move(bytes)),
      mUncompressedSize(uncompressedSize),
      mCompressed(compressed) {
    SetAccessMode(kKRDBAccessRead);
}

bool cNQPrefetchedRecord::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == kIID) {
        *out = this;
        AddRef();
        return true;
    }
    return cKRDBSegmentRecord::QueryInterface(iid, out);
}

bool cNQPrefetchedRecord::ReadBytes(void* buffer, uint32_t length) {
    // The subtraction cannot wrap because the position never passes the size. With 10 bytes held
    // and the position at 8, a read of 3 fails, copies nothing and leaves the position at 8.
    if (length > mBytes.size() - mPosition) {
        SetError(1);
        return false;
    }
    // An empty vector may give a null data pointer, which memcpy must not receive even for zero
    // bytes.
    if (length != 0) std::memcpy(buffer, mBytes.data() + mPosition, length);
    mPosition += length;
    return true;
}

bool cNQPrefetchedRecord::WriteBytes(const void*, uint32_t) {
    SetError(1);
    return false;
}

bool cNQPrefetchedRecord::SeekAbsolute(uint32_t position) {
    mPosition = std::min<uint32_t>(position, GetSize());
    return true;
}

bool cNQPrefetchedRecord::SeekRelative(int32_t offset) {
    // Summed in 64 bits so that a step before the start stays negative: position 4 with offset -10
    // gives -6, which is clamped to 0.
    const int64_t target = int64_t(mPosition) + offset;
    mPosition = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, GetSize()));
    return true;
}
