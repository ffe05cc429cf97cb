#include "characters/faces/NQFaceNearestIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Coordinates up to this size keep every squared distance finite in single precision.
constexpr float kNQFaceNearestLimit = 1.0e6f;
// About this many points per cell (fewer cells cost more distances, more cost more empty cells).
constexpr double kNQFaceNearestPointsPerCell = 1.0;
constexpr int32_t kNQFaceNearestMaxCellsPerAxis = 1024;
constexpr size_t kNQFaceNearestSpareCells = 64;
constexpr double kNQFaceNearestGrowth = 1.5;
// A point filed by rounded arithmetic may sit this part of a cell over its cell's edge, and
// a computed squared distance may fall short of the true one by this part: the ring bound
// gives both away, so the index never stops before a point the scan would take.
constexpr double kNQFaceNearestEdgeSlack = 0.001;
constexpr double kNQFaceNearestRoundingSlack = 1.0e-4;

bool NQFaceNearestFileable(const Vector3f& p) {
    for (float value : {p.x, p.y, p.z})
        if (!std::isfinite(value) || std::fabs(value) > kNQFaceNearestLimit) return false;
    return true;
}

// (a, a number) orders before (b, its number): nearer, or as near with a lower number.
inline bool NQFaceNearestBefore(const sNQFaceNear& a, const sNQFaceNear& b) {
    return a.distance2 < b.distance2 || (a.distance2 == b.distance2 && a.number < b.number);
}

// Keeps the k best of the candidates offered, in order. Most candidates lose to the k-th at
// once, so that test comes first and inline.
inline void NQFaceNearestOffer(std::vector<sNQFaceNear>& best, uint32_t k, const sNQFaceNear& candidate) {
    if (best.size() == k && !NQFaceNearestBefore(candidate, best.back())) return;
    if (best.size() == k) best.pop_back();
    size_t at = best.size();
    best.push_back(candidate);
    for (; at > 0 && NQFaceNearestBefore(candidate, best[at - 1]); --at) best[at] = best[at - 1];
    best[at] = candidate;
}

double NQFaceNearestAxis(const Vector3f& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

}  // namespace

void NQFaceScanNearest(const std::vector<Vector3f>& points, const Vector3f& query, uint32_t k,
                       std::vector<sNQFaceNear>& out) {
    out.clear();
    if (k == 0) return;
    for (uint32_t n = 0; n < points.size(); ++n) {
        const float s = NQFaceDistance2(query, points[n]);
        // A later point of the same distance does not replace an earlier one.
        if (out.size() == k && !(s < out.back().distance2)) continue;
        auto at = out.end();
        while (at != out.begin() && s < (at - 1)->distance2) --at;
        out.insert(at, sNQFaceNear{n, s});
        if (out.size() > k) out.pop_back();
    }
}

uint32_t NQFaceScanFirstWithinOrNearest(const std::vector<Vector3f>& points, const Vector3f& query, float limit2,
                                        uint32_t k, std::vector<sNQFaceNear>& out) {
    out.clear();
    for (uint32_t n = 0; n < points.size(); ++n) {
        const float s = NQFaceDistance2(query, points[n]);
        if (s < limit2) return n;
        if (k == 0 || (out.size() == k && !(s < out.back().distance2))) continue;
        auto at = out.end();
        while (at != out.begin() && s < (at - 1)->distance2) --at;
        out.insert(at, sNQFaceNear{n, s});
        if (out.size() > k) out.pop_back();
    }
    return cNQFaceNearestIndex::kNone;
}

void cNQFaceNearestIndex::Build(const std::vector<Vector3f>& points) {
    mPoints = points;
    mStarts.clear();
    mNumbers.clear();
    mFiled.clear();
    mIndexed = false;
    if (points.empty() || !std::all_of(points.begin(), points.end(), NQFaceNearestFileable)) return;
    double low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) low[axis] = high[axis] = NQFaceNearestAxis(points[0], axis);
    for (const Vector3f& p : points)
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], NQFaceNearestAxis(p, axis));
            high[axis] = std::max(high[axis], NQFaceNearestAxis(p, axis));
        }
    // The cell size that gives the wanted cells over the axes the points spread along.
    double volume = 1.0;
    int spread = 0;
    for (int axis = 0; axis < 3; ++axis)
        if (high[axis] > low[axis]) {
            volume *= high[axis] - low[axis];
            ++spread;
        }
    const double wanted = std::max(1.0, double(points.size()) / kNQFaceNearestPointsPerCell);
    mCellSize = spread ? std::pow(volume / wanted, 1.0 / spread) : 1.0;
    if (!(mCellSize > 0.0) || !std::isfinite(mCellSize)) mCellSize = 1.0;
    const size_t cellLimit = points.size() * 4 + kNQFaceNearestSpareCells;
    for (;;) {
        size_t total = 1;
        for (int axis = 0; axis < 3; ++axis) {
            const double cells = std::floor((high[axis] - low[axis]) / mCellSize) + 1.0;
            mCells[axis] = int32_t(std::min(cells, double(kNQFaceNearestMaxCellsPerAxis)));
            total *= size_t(mCells[axis]);
        }
        if (total <= cellLimit) break;
        mCellSize *= kNQFaceNearestGrowth;
    }
    for (int axis = 0; axis < 3; ++axis) mOrigin[axis] = low[axis];
    // Counting sort by cell keeps each cell's numbers ascending.
    const size_t cellCount = size_t(mCells[0]) * size_t(mCells[1]) * size_t(mCells[2]);
    std::vector<uint32_t> cellOf(points.size());
    mStarts.assign(cellCount + 1, 0);
    for (uint32_t n = 0; n < points.size(); ++n) {
        const Vector3f& p = points[n];
        const size_t cell =
            (size_t(CellOf(p.z, 2)) * size_t(mCells[1]) + size_t(CellOf(p.y, 1))) * size_t(mCells[0]) +
            size_t(CellOf(p.x, 0));
        cellOf[n] = uint32_t(cell);
        ++mStarts[cell + 1];
    }
    for (size_t cell = 0; cell < cellCount; ++cell) mStarts[cell + 1] += mStarts[cell];
    mNumbers.resize(points.size());
    std::vector<uint32_t> next(mStarts.begin(), mStarts.end() - 1);
    mFiled.resize(points.size());
    for (uint32_t n = 0; n < points.size(); ++n) {
        const uint32_t at = next[cellOf[n]]++;
        mNumbers[at] = n;
        mFiled[at] = points[n];
    }
    mIndexed = true;
}

int32_t cNQFaceNearestIndex::CellOf(float value, int axis) const {
    const double at = std::floor((double(value) - mOrigin[axis]) / mCellSize);
    if (!(at > 0.0)) return 0;
    return int32_t(std::min(at, double(mCells[axis] - 1)));
}

template <class tVisit>
void cNQFaceNearestIndex::VisitRing(const int32_t cell[3], int32_t r, tVisit&& visit) const {
    int32_t low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::max(cell[axis] - r, 0);
        high[axis] = std::min(cell[axis] + r, mCells[axis] - 1);
    }
    const auto visitCell = [&](int32_t x, int32_t y, int32_t z) {
        const size_t at = (size_t(z) * size_t(mCells[1]) + size_t(y)) * size_t(mCells[0]) + size_t(x);
        for (uint32_t i = mStarts[at]; i < mStarts[at + 1]; ++i) visit(mNumbers[i], mFiled[i]);
    };
    for (int32_t z = low[2]; z <= high[2]; ++z)
        for (int32_t y = low[1]; y <= high[1]; ++y) {
            const bool onShell = std::abs(z - cell[2]) == r || std::abs(y - cell[1]) == r;
            if (onShell) {
                for (int32_t x = low[0]; x <= high[0]; ++x) visitCell(x, y, z);
                continue;
            }
            // Inside the shell along y and z: only the two cells r away along x.
            if (cell[0] - r >= 0) visitCell(cell[0] - r, y, z);
            if (r > 0 && cell[0] + r < mCells[0]) visitCell(cell[0] + r, y, z);
        }
}

double cNQFaceNearestIndex::RingBound2(const int32_t cell[3], const Vector3f& query, int32_t r) const {
    // The unvisited cells lie outside the box of rings 0 to r; a side of the box at the
    // grid's edge has none beyond it (the edge cells take every point past them).
    double reach = std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const double at = NQFaceNearestAxis(query, axis);
        if (cell[axis] - r > 0) reach = std::min(reach, at - (mOrigin[axis] + double(cell[axis] - r) * mCellSize));
        if (cell[axis] + r + 1 < mCells[axis])
            reach = std::min(reach, mOrigin[axis] + double(cell[axis] + r + 1) * mCellSize - at);
    }
    if (reach == std::numeric_limits<double>::infinity()) return reach;
    reach = std::max(0.0, reach - kNQFaceNearestEdgeSlack * mCellSize);
    return reach * reach * (1.0 - kNQFaceNearestRoundingSlack);
}

int32_t cNQFaceNearestIndex::LargestRing(const int32_t cell[3]) const {
    int32_t largest = 0;
    for (int axis = 0; axis < 3; ++axis) largest = std::max({largest, cell[axis], mCells[axis] - 1 - cell[axis]});
    return largest;
}

void cNQFaceNearestIndex::Nearest(const Vector3f& query, uint32_t k, std::vector<sNQFaceNear>& out) const {
    if (!mIndexed || !NQFaceNearestFileable(query)) {
        NQFaceScanNearest(mPoints, query, k, out);
        return;
    }
    out.clear();
    if (k == 0) return;
    const int32_t cell[3] = {CellOf(query.x, 0), CellOf(query.y, 1), CellOf(query.z, 2)};
    const int32_t largest = LargestRing(cell);
    for (int32_t r = 0; r <= largest; ++r) {
        VisitRing(cell, r, [&](uint32_t n, const Vector3f& p) {
            const sNQFaceNear candidate{n, NQFaceDistance2(query, p)};
            if (out.size() < k || NQFaceNearestBefore(candidate, out.back())) NQFaceNearestOffer(out, k, candidate);
        });
        if (out.size() == k && double(out.back().distance2) < RingBound2(cell, query, r)) break;
    }
}

uint32_t cNQFaceNearestIndex::FirstWithinOrNearest(const Vector3f& query, float limit2, uint32_t k,
                                                   std::vector<sNQFaceNear>& out) const {
    if (!mIndexed || !NQFaceNearestFileable(query)) return NQFaceScanFirstWithinOrNearest(mPoints, query, limit2, k, out);
    out.clear();
    const int32_t cell[3] = {CellOf(query.x, 0), CellOf(query.y, 1), CellOf(query.z, 2)};
    const int32_t largest = LargestRing(cell);
    uint32_t first = kNone;
    for (int32_t r = 0; r <= largest; ++r) {
        VisitRing(cell, r, [&](uint32_t n, const Vector3f& p) {
            const sNQFaceNear candidate{n, NQFaceDistance2(query, p)};
            if (candidate.distance2 < limit2) {
                if (n < first) first = n;
            } else if (k > 0 && (out.size() < k || NQFaceNearestBefore(candidate, out.back()))) {
                NQFaceNearestOffer(out, k, candidate);
            }
        });
        const double bound = RingBound2(cell, query, r);
        // A lower-numbered point within the limit may still lie further out until the
        // rings pass the limit; the nearest are settled once they pass the k-th.
        if (bound < double(limit2)) continue;
        if (first != kNone) return first;
        if (k == 0 || (out.size() == k && double(out.back().distance2) < bound)) return kNone;
    }
    return first;
}
