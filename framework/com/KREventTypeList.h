#pragma once
#include "framework/com/KREventTypeTable.h"
#include "framework/com/KRIteratorRange.h"
#include "framework/com/KRRefCounted.h"

#include <cstddef>
#include <vector>

class cKREventTypeCursor;

// A reference-counted snapshot of event descriptions in table order: what a connectable
// object hands out when asked for the events it knows.
class cKREventTypeList final : public cKRRefCountedMT {
public:
    explicit cKREventTypeList(const cKREventTypeTable& table);
    size_t GetCount() const { return mTypes.size(); }
    const sKREventType& GetAt(size_t index) const { return mTypes[index]; }
    // A new cursor (count 0) at the given index (the count means the end).
    cKREventTypeCursor* NewCursor(size_t index);

private:
    std::vector<sKREventType> mTypes;
};

// A position in an event-type list; keeps the list alive.
class cKREventTypeCursor final : public cKRRefCountedMT {
public:
    cKREventTypeCursor(cKREventTypeList* list, size_t index) : mList(list), mIndex(index) {}
    bool IsSamePosition(const cKREventTypeCursor& other) const {
        return mList.Get() == other.mList.Get() && mIndex == other.mIndex;
    }
    bool IsEnd() const { return mIndex >= mList->GetCount(); }
    // The description at the cursor; the empty description at the end.
    sKREventType Get() const { return IsEnd() ? sKREventType{} : mList->GetAt(mIndex); }
    void Next() {
        if (!IsEnd()) ++mIndex;
    }
    cKREventTypeCursor* Clone() const { return new cKREventTypeCursor(mList.Get(), mIndex); }

private:
    cKRAutoRef<cKREventTypeList> mList;
    size_t mIndex;
};

using cKREventTypeRange = cKRIteratorRange<cKREventTypeCursor, cKREventTypeList>;

// The range over a new list copied from the table.
cKREventTypeRange KRMakeEventTypeRange(const cKREventTypeTable& table);
