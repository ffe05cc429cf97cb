/*
 * Keeps one growable byte buffer that writes append to at mSize and reads consume from at
 * mReadPosition, so written bytes can be read back through the same object. Growth goes through
 * SetCapacityExactly, which replaces the buffer, so a pointer from GetData goes stale when a write
 * or restore grows it. Writes and reads share one failed flag. The stream can also save its
 * contents to another stream and restore them, replacing what it held.
 */
#include "framework/files/KRMemoryStream.h"

#include "framework/com/KRMemory.h"

#include <cstring>

namespace {

// Without a known source size, a restored buffer grows by at most this much per read,
// so a lying size field costs no more memory than the data really present.
constexpr uint32_t kRestoreChunk = 1u << 20;

}  // namespace

cKRMemoryStream::cKRMemoryStream(bool native) : cKRBinaryOStream(native), cKRBinaryIStream(native) {}

cKRMemoryStream::~cKRMemoryStream() { FreeBuffer(); }

// The unknown interface is answered through the output side, so asking for it repeatedly yields
// the same pointer although several bases lead to it.
bool cKRMemoryStream::QueryInterface(uint32_t iid, void** out) {
    switch (iid) {
    case cIKRMemoryStream::kIID:
    case cIKRStreamable::kIID:
        return KRAnswerInterface<cIKRMemoryStream>(this, out);
    case cIKRUnknown::kIID:
    case cIKROStream::kIID:
        return KRAnswerInterface<cIKROStream>(this, out);
    case cIKRIStream::kIID:
        return KRAnswerInterface<cIKRIStream>(this, out);
    default:
        return false;
    }
}

void cKRMemoryStream::FreeBuffer() {
    KRMemoryFree(mBuffer);
    mBuffer = nullptr;
    mSize = 0;
    mCapacity = 0;
    mReadPosition = 0;
}

// Never shrinks. The old buffer is freed only after the new one is filled, so a failed allocation
// leaves the contents as they were.
bool cKRMemoryStream::SetCapacityExactly(uint32_t capacity) {
    if (capacity <= mCapacity) return true;
    uint8_t* grown = static_cast<uint8_t*>(KRMemoryAllocate(capacity));
    if (!grown) return false;
    std::memset(grown, 0, capacity);
    if (mBuffer) std::memcpy(grown, mBuffer, mSize);
    KRMemoryFree(mBuffer);
    mBuffer = grown;
    mCapacity = capacity;
    return true;
}

bool cKRMemoryStream::WriteBytes(const void* data, uint32_t count) {
    if (data && count > 0) {
        // A write that would exactly fill the buffer grows it too. With capacity 138 and size 100,
        // writing 38 bytes grows it to 138 + 38 + 128 = 304.
        if (mCapacity - mSize <= count) {
            // Summed in 64 bits, since a 32-bit sum could wrap to a small capacity.
            const uint64_t wanted = uint64_t(mCapacity) + count + kGrowthSlack;
            if (wanted > UINT32_MAX || !SetCapacityExactly(uint32_t(wanted))) {
                mFailed = true;
                return false;
            }
        }
        std::memcpy(mBuffer + mSize, data, count);
        mSize += count;
    }
    return !mFailed;
}

// SetReadPosition may move past the end, so the difference is guarded against wrapping.
uint64_t cKRMemoryStream::GetBytesRemaining() {
    return mSize > mReadPosition ? mSize - mReadPosition : 0;
}

// All or nothing: a read longer than what remains copies no bytes and leaves the position alone.
bool cKRMemoryStream::ReadBytes(void* buffer, uint32_t count) {
    if (GetBytesRemaining() >= count) {
        if (count > 0) std::memcpy(buffer, mBuffer + mReadPosition, count);
        mReadPosition += count;
        mFailed = false;
    } else {
        mFailed = true;
    }
    return !mFailed;
}

bool cKRMemoryStream::Skip(uint32_t count) {
    if (GetBytesRemaining() >= count) {
        mReadPosition += count;
        mFailed = false;
    } else {
        mFailed = true;
    }
    return !mFailed;
}

bool cKRMemoryStream::SetByteOrder(bool native) {
    if (!mBuffer) {
        cKRBinaryOStream::mNative = native;
        cKRBinaryIStream::mNative = native;
    }
    return true;
}

bool cKRMemoryStream::Reset() {
    FreeBuffer();
    return true;
}

bool cKRMemoryStream::Write(cIKROStream* target) {
    if (!target) return false;
    if (!target->WriteUint32(mSize)) return false;
    return mSize == 0 || target->WriteBytes(mBuffer, mSize);
}

bool cKRMemoryStream::Read(cIKRIStream* source) {
    if (!source) return false;
    uint32_t size = 0;
    if (!source->ReadUint32(size)) {
        mFailed = true;
        return false;
    }
    // The size comes from the data: check it against what the source holds before
    // allocating; a source that cannot tell is read in bounded pieces.
    uint64_t remaining = cKRBinaryIStream::kUnknownRemaining;
    if (auto* binary = dynamic_cast<cKRBinaryIStream*>(source)) remaining = binary->GetBytesRemaining();
    if (remaining != cKRBinaryIStream::kUnknownRemaining && size > remaining) {
        mFailed = true;
        return false;
    }
    // The capacity is kept, so a smaller restore reuses the buffer.
    mSize = 0;
    mReadPosition = 0;
    while (mSize < size) {
        uint32_t piece = size - mSize;
        if (remaining == cKRBinaryIStream::kUnknownRemaining && piece > kRestoreChunk) piece = kRestoreChunk;
        if (!SetCapacityExactly(mSize + piece) || !source->ReadBytes(mBuffer + mSize, piece)) {
            mFailed = true;
            return false;
        }
        // Counts only pieces read whole, so after a failure mSize covers just the valid bytes.
        mSize += piece;
    }
    return true;
}
