/*
 * Stores records of differing sizes back to back in one aligned buffer, with a separate vector of
 * byte offsets to find them by index. Adding clones a record to the end and enlarges the buffer
 * when needed. Offsets are relative to the buffer start, so they stay valid when it moves.
 */
#include "graphics/state/KRGraphic4StateRecordList.h"

#include "framework/log/BQDebugMessage.h"

#include <algorithm>
#include <limits>
#include <new>

namespace nKRGraphic4 {

namespace {

constexpr std::align_val_t kBufferAlignment{kStateRecordAlignment};
constexpr size_t kFirstCapacity = 256;

std::byte* NewBuffer(size_t bytes) { return static_cast<std::byte*>(::operator new(bytes, kBufferAlignment)); }

void FreeBuffer(std::byte* buffer) {
    if (buffer) ::operator delete(buffer, kBufferAlignment);
}

}  // namespace

cStateRecordList::~cStateRecordList() {
    Clear();
    FreeBuffer(mBytes);
}

cStateValue* cStateRecordList::GetAt(uint32_t index) const {
    KR_ASSERT(index < GetCount());
    return std::launder(reinterpret_cast<cStateValue*>(mBytes + mOffsets[index]));
}

// The new size must hold the mSize bytes in use. Each record is cloned to its old offset before
// the original is destroyed.
void cStateRecordList::Grow(size_t bytes) {
    std::byte* buffer = NewBuffer(bytes);
    for (uint32_t i = 0; i < GetCount(); ++i) {
        cStateValue* old = GetAt(i);
        old->Clone(buffer + mOffsets[i]);
        old->~cStateValue();
    }
    FreeBuffer(mBytes);
    mBytes = buffer;
    mCapacity = bytes;
}

void cStateRecordList::Reserve(size_t bytes, size_t count) {
    if (bytes > mCapacity) Grow(bytes);
    mOffsets.reserve(count);
}

cStateValue* cStateRecordList::Add(const cStateValue& record) {
    size_t size = record.GetSize();
    KR_ASSERT(size % kStateRecordAlignment == 0);
    KR_ASSERT(mSize + size <= std::numeric_limits<uint32_t>::max());
    const cStateValue* source = &record;
    if (mSize + size > mCapacity) {
        // A record of this list moves with the buffer: find it again by its place.
        auto* at = reinterpret_cast<const std::byte*>(&record);
        bool own = mBytes && at >= mBytes && at < mBytes + mSize;
        size_t offset = own ? static_cast<size_t>(at - mBytes) : 0;
        // Doubling keeps repeated adds cheap: the first small record allocates 256 bytes, and
        // outgrowing those gives at least 512.
        Grow(std::max({mSize + size, mCapacity * 2, kFirstCapacity}));
        if (own) source = std::launder(reinterpret_cast<const cStateValue*>(mBytes + offset));
    }
    // If this push throws, no record has been constructed yet and mSize is unchanged.
    mOffsets.push_back(static_cast<uint32_t>(mSize));
    cStateValue* stored = source->Clone(mBytes + mSize);
    mSize += size;
    return stored;
}

void cStateRecordList::Clear() {
    for (uint32_t i = 0; i < GetCount(); ++i) GetAt(i)->~cStateValue();
    mOffsets.clear();
    mSize = 0;
}

void cStateRecordList::Assign(const cStateRecordList& other) {
    // Without this test, Clear would destroy the records about to be copied.
    if (&other == this) return;
    Clear();
    // Reserving the full size first means the Adds below do not move the buffer.
    Reserve(other.mSize, other.GetCount());
    for (uint32_t i = 0; i < other.GetCount(); ++i) Add(*other.GetAt(i));
}

}  // namespace nKRGraphic4
