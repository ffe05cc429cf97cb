#pragma once
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

// The tolerance within which two face vectors (or texture coordinates) are the same.
inline constexpr float kNQFaceTolerance = 0.0001f;

// True when x, y and z each differ by less than kNQFaceTolerance.
bool NQFaceSameVector(const Vector3f& a, const Vector3f& b);

// Finds, among numbered points, the first one (lowest number) that a tolerant comparison
// calls the same as a given point, without walking all of them: points are filed in cells
// eight times as wide as the tolerance, so a same point lies in one of the at most two
// cells per axis that the point's tolerance reaches. The comparison decides; the cells
// only narrow the search, so the answer is the one a walk from the first point would
// give. Not-finite and very large components get cells of their own value.
class cNQFaceVectorGrid {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Files point number `entry`; numbers count up from 0, each filed once.
    void Insert(const Vector3f& point, uint32_t entry);
    // The lowest filed number n near the point for which same(n) is true; kNone when none.
    template <class tSame>
    uint32_t FindFirst(const Vector3f& point, tSame&& same) const {
        uint32_t best = kNone;
        VisitCells(point, [&](uint32_t head) {
            for (uint32_t entry = head; entry != kNone && entry < best; entry = mNext[entry])
                if (same(entry)) {
                    best = entry;
                    break;
                }
        });
        return best;
    }
    // Calls visit(n) for every filed number near the point (a superset of the same ones).
    template <class tVisit>
    void ForEachNear(const Vector3f& point, tVisit&& visit) const {
        VisitCells(point, [&](uint32_t head) {
            for (uint32_t entry = head; entry != kNone; entry = mNext[entry]) visit(entry);
        });
    }
    void Clear();
    // Makes room for about that many points without growing on the way.
    void Reserve(size_t points);

private:
    // A cell is known by a 64-bit hash of its three coordinates: two cells of one hash
    // share a list, which costs comparisons but never an answer.
    struct sSlot {
        uint64_t key = 0;
        uint32_t head = kNone;  // kNone: an empty slot
        uint32_t tail = kNone;
    };
    // The cells a point's tolerance reaches along one axis (low and high, often equal).
    static void Reach(float value, int64_t* low, int64_t* high);
    static int64_t CellOf(float value);
    static uint64_t KeyOf(int64_t x, int64_t y, int64_t z);
    size_t SlotOf(uint64_t key) const;
    void Rehash(size_t slots);
    template <class tVisitHead>
    void VisitCells(const Vector3f& point, tVisitHead&& visitHead) const {
        if (mSlots.empty()) return;
        int64_t low[3], high[3];
        Reach(point.x, &low[0], &high[0]);
        Reach(point.y, &low[1], &high[1]);
        Reach(point.z, &low[2], &high[2]);
        for (int64_t x = low[0]; x <= high[0]; ++x)
            for (int64_t y = low[1]; y <= high[1]; ++y)
                for (int64_t z = low[2]; z <= high[2]; ++z) {
                    const sSlot& slot = mSlots[SlotOf(KeyOf(x, y, z))];
                    if (slot.head != kNone) visitHead(slot.head);
                }
    }

    std::vector<sSlot> mSlots;     // open addressing, a power of two long
    std::vector<uint32_t> mNext;   // the next number filed in the same cell
    size_t mUsed = 0;
};
