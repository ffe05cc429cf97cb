#include "materials/displaylist/KRDisplayListSlots.h"

#include <algorithm>
#include <utility>

int32_t cKRDisplayListSlots::Allocate(uint32_t count) {
    if (count == 0) return 0;
    size_t run = 0;
    for (size_t i = 0; i < mSlots.size(); ++i) {
        run = mSlots[i] == kSlotFree ? run + 1 : 0;
        if (run == count) {
            const size_t first = i + 1 - count;
            std::fill(mSlots.begin() + int64_t(first), mSlots.begin() + int64_t(i) + 1, kSlotUsed);
            return int32_t(first);
        }
    }
    // No run: grow so that the free slots at the end and the new ones make one. (run is
    // now the number of free slots at the end.)
    mSlots.resize(mSlots.size() + (count - run), kSlotFree);
    const size_t first = mSlots.size() - count;
    std::fill(mSlots.begin() + int64_t(first), mSlots.end(), kSlotUsed);
    return int32_t(first);
}

int32_t cKRDisplayListSlots::Reallocate(int32_t first, uint32_t oldCount, uint32_t newCount) {
    if (oldCount != 0) Release(first, oldCount);
    return newCount != 0 ? Allocate(newCount) : 0;
}

void cKRDisplayListSlots::Release(int32_t first, uint32_t count) {
    if (count == 0 || first < 0 || uint64_t(first) + count > mSlots.size()) return;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t slot = size_t(first) + i;
        // Only a slot in use joins a chain: a second release would link it to itself.
        if (mSlots[slot] != kSlotUsed) continue;
        mSlots[slot] = mReleasedNow;
        mReleasedNow = int32_t(slot);
    }
}

void cKRDisplayListSlots::AdvanceFrame() {
    std::swap(mReleasedNow, mReleasedBefore);
    // The chain now current was released two frames ago: a whole frame has passed.
    for (int32_t slot = mReleasedNow; slot != kChainEnd;) {
        const int32_t next = mSlots[size_t(slot)];
        mSlots[size_t(slot)] = kSlotFree;
        slot = next;
    }
    mReleasedNow = kChainEnd;
}
