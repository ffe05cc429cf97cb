#pragma once
#include "math/Vector3f.h"

#include <cstdint>
#include <vector>

// One found point: its number and its squared distance from the query.
struct sNQFaceNear {
    uint32_t number = 0;
    float distance2 = 0.0f;
};

// The squared distance every nearest-point search of the face code uses; the index and
// the scans compute it alike, so they agree on ties to the last bit.
inline float NQFaceDistance2(const Vector3f& a, const Vector3f& b) {
    const float x = a.x - b.x, y = a.y - b.y, z = a.z - b.z;
    return x * x + y * y + z * z;
}

// The scans over points in number order that fitting is defined by. Nearest keeps the k
// smallest distances seen, a later equal distance not replacing an earlier one, and
// answers them ascending (ties by number). FirstWithinOrNearest stops at the first point
// closer than the limit and answers its number (out then undefined); without one it
// answers kNone with the k nearest in out.
void NQFaceScanNearest(const std::vector<Vector3f>& points, const Vector3f& query, uint32_t k,
                       std::vector<sNQFaceNear>& out);
uint32_t NQFaceScanFirstWithinOrNearest(const std::vector<Vector3f>& points, const Vector3f& query, float limit2,
                                        uint32_t k, std::vector<sNQFaceNear>& out);

// The same answers as the scans without walking every point: points are filed in a grid of
// cells (a few points in each filled one), and a query visits rings of cells around its own
// until no unvisited cell can hold a point as near as the k-th found. Points that are not finite or
// lie far out (where squared distances could overflow) make the index answer by the scans.
class cNQFaceNearestIndex {
public:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    // Files the points, numbered by their place; the points are copied.
    void Build(const std::vector<Vector3f>& points);
    void Nearest(const Vector3f& query, uint32_t k, std::vector<sNQFaceNear>& out) const;
    uint32_t FirstWithinOrNearest(const Vector3f& query, float limit2, uint32_t k, std::vector<sNQFaceNear>& out) const;
    // False when the points could not be filed and the scans answer.
    bool IsIndexed() const { return mIndexed; }

private:
    // A filed point and its number, side by side so a query reads one stream.
    struct sFiled {
        Vector3f point;
        uint32_t number = 0;
    };

    // The cell of a coordinate along one axis, clamped to the grid.
    int32_t CellOf(float value, int axis) const;
    // Calls scan(begin, end) for the runs of mFiled that hold the cells at ring distance r
    // from the cell (with inner, those of rings 0 to r); cells next to each other along x
    // are one run.
    template <class tScan>
    void VisitRing(const int32_t cell[3], int32_t r, bool inner, tScan&& scan) const;
    // The squared distance from the query within which no point outside rings 0 to r lies
    // (infinite when they cover the grid).
    double RingBound2(const int32_t cell[3], const Vector3f& query, int32_t r) const;
    int32_t LargestRing(const int32_t cell[3]) const;

    std::vector<Vector3f> mPoints;
    bool mIndexed = false;
    double mOrigin[3] = {0, 0, 0};
    double mCellSize = 1.0;
    double mCellsPerUnit = 1.0;
    int32_t mCells[3] = {1, 1, 1};
    std::vector<uint32_t> mStarts;  // per cell, its first place in mFiled; one more at the end
    std::vector<sFiled> mFiled;     // cell by cell, numbers ascending in each
};
