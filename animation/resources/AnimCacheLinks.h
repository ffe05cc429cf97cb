#pragma once
#include "animation/resources/IAnimResource.h"
#include "framework/com/KRAutoRef.h"

#include <cstdint>

// The fields by which an animation resource sits on one of the animation cache's
// intrusive lists, and the cache operations of cIAnimResource over them. Both resource
// forms keep one and forward those operations to it: the cache moves resources between
// its lists without allocating.
class cAnimCacheLinks {
public:
    // Holds a reference to next; releases the one it held.
    void SetNext(cIAnimResource* next) { mNext = next; }
    void SetPrevious(cIAnimResource* previous) { mPrevious = previous; }
    void SetMarks(bool listed, bool pinned) {
        mMarks = 0;
        if (listed) mMarks = pinned ? kPinnedMark : kBudgetedMark;
    }
    cIAnimResource* GetNext() const { return mNext.Get(); }
    cIAnimResource* GetPrevious() const { return mPrevious; }
    bool IsCached() const { return mMarks != 0; }
    bool IsBudgeted() const { return (mMarks & kBudgetedMark) != 0; }
    bool IsPinned() const { return (mMarks & kPinnedMark) != 0; }

private:
    static constexpr uint32_t kBudgetedMark = 1;
    static constexpr uint32_t kPinnedMark = 2;

    uint32_t mMarks = 0;
    cKRAutoRef<cIAnimResource> mNext;
    // Not counted: the resource before this one holds this one.
    cIAnimResource* mPrevious = nullptr;
};
