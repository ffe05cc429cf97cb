#pragma once
#include "math/Vector3f.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

// The tolerance within which two face vectors (or texture coordinates) are the same.
inline constexpr float kNQFaceTolerance = 0.0001f;

// True when x, y and z each differ by less than kNQFaceTolerance.
bool NQFaceSameVector(const Vector3f& a, const Vector3f& b);

// Finds, among numbered points, the first one (lowest number) that a tolerant comparison
// calls the same as a given point, without walking all of them: points are filed in cells
// twice as wide as the tolerance, so a same point always lies in the cell of the point
// asked for or in a neighbouring one. The comparison decides; the cells only narrow the
// search, so the answer is the one a walk from the first point would give. Not-finite
// and very large components get cells of their own value.
class cNQFaceVectorGrid {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Files point number `entry`; numbers must be added in increasing order.
    void Insert(const Vector3f& point, uint32_t entry);
    // The lowest filed number n near the point for which same(n) is true; kNone when none.
    template <class tSame>
    uint32_t FindFirst(const Vector3f& point, tSame&& same) const {
        uint32_t best = kNone;
        const sCell centre = CellOf(point);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = mCells.find(sCell{centre.x + dx, centre.y + dy, centre.z + dz});
                    if (found == mCells.end()) continue;
                    for (uint32_t entry : found->second) {
                        if (entry >= best) break;
                        if (same(entry)) {
                            best = entry;
                            break;
                        }
                    }
                }
        return best;
    }
    // Calls visit(n) for every filed number near the point (a superset of the same ones).
    template <class tVisit>
    void ForEachNear(const Vector3f& point, tVisit&& visit) const {
        const sCell centre = CellOf(point);
        for (int64_t dx = -1; dx <= 1; ++dx)
            for (int64_t dy = -1; dy <= 1; ++dy)
                for (int64_t dz = -1; dz <= 1; ++dz) {
                    const auto found = mCells.find(sCell{centre.x + dx, centre.y + dy, centre.z + dz});
                    if (found == mCells.end()) continue;
                    for (uint32_t entry : found->second) visit(entry);
                }
    }
    void Clear() { mCells.clear(); }

private:
    struct sCell {
        int64_t x, y, z;
        bool operator==(const sCell&) const = default;
    };
    struct sCellHash {
        size_t operator()(const sCell& cell) const;
    };
    static sCell CellOf(const Vector3f& point);

    std::unordered_map<sCell, std::vector<uint32_t>, sCellHash> mCells;
};
