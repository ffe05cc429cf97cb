#pragma once
#include <cstdint>
#include <vector>

// The display list's part slots: runs of slots that geometry takes for its parts. A
// released slot waits a whole frame on a release chain before it is free again, since
// the frame being drawn may still name it.
class cKRDisplayListSlots {
public:
    // Slot marks: free, in use; other values link a release chain (-1 ends it).
    static constexpr int32_t kSlotFree = -2;
    static constexpr int32_t kSlotUsed = -3;
    static constexpr int32_t kChainEnd = -1;

    // The first of count slots in one run (0 for none), growing the table when needed.
    int32_t Allocate(uint32_t count);
    int32_t Reallocate(int32_t first, uint32_t oldCount, uint32_t newCount);
    // Slots in use join this frame's release chain; a range past the table does nothing.
    void Release(int32_t first, uint32_t count);
    // A new frame: the chain released two frames ago becomes free.
    void AdvanceFrame();

    uint32_t GetCount() const { return uint32_t(mSlots.size()); }
    const std::vector<int32_t>& Table() const { return mSlots; }
    void SetTableForTest(std::vector<int32_t> slots) { mSlots = std::move(slots); }

private:
    std::vector<int32_t> mSlots;
    // Heads of the slots released in this frame and in the one before.
    int32_t mReleasedNow = kChainEnd;
    int32_t mReleasedBefore = kChainEnd;
};
