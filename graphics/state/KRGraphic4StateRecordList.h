#pragma once
#include "graphics/state/KRGraphic4StateValue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace nKRGraphic4 {

// Any number of state records of any kinds, packed one after another in one buffer, each
// in exactly its size. Records are copied in and moved on growth through Clone, never by
// raw byte copies. Addresses of records obtained earlier become invalid when one is added.
class cStateRecordList {
public:
    cStateRecordList() = default;
    cStateRecordList(const cStateRecordList& other) { Assign(other); }
    cStateRecordList& operator=(const cStateRecordList& other) {
        Assign(other);
        return *this;
    }
    ~cStateRecordList();

    // Appends a copy of the record and returns the stored copy. The record may be one of
    // this list's own.
    cStateValue* Add(const cStateValue& record);
    uint32_t GetCount() const { return static_cast<uint32_t>(mOffsets.size()); }
    // The record at the index (below the count).
    cStateValue* GetAt(uint32_t index) const;
    // Bytes the records take.
    size_t GetByteSize() const { return mSize; }
    uint32_t GetOffset(uint32_t index) const { return mOffsets[index]; }
    // Ends every record's life in order and empties the list; the storage is kept.
    void Clear();
    // Becomes a copy of the other list (nothing happens for the list itself).
    void Assign(const cStateRecordList& other);

private:
    void Reserve(size_t bytes, size_t count);
    // Moves the records into a buffer of at least the given size.
    void Grow(size_t bytes);

    std::byte* mBytes = nullptr;
    size_t mSize = 0;
    size_t mCapacity = 0;
    std::vector<uint32_t> mOffsets;
};

}  // namespace nKRGraphic4
