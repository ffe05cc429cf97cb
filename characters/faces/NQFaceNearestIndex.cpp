#include "characters/faces/NQFaceNearestIndex.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace {

// Coordinates up to this size keep every squared distance finite in single precision.
constexpr float kNQFaceNearestLimit = 1.0e6f;
// About this many points per cell of the bounding box (fewer cells cost more distances,
// more cost more empty cells). A face is a surface: most cells of its box stay empty and
// the filled ones hold several points each.
constexpr double kNQFaceNearestPointsPerCell = 0.5;
constexpr int32_t kNQFaceNearestMaxCellsPerAxis = 1024;
constexpr size_t kNQFaceNearestSpareCells = 64;
constexpr double kNQFaceNearestGrowth = 1.5;
// The first pass takes the rings up to this one at once: the query's own cell alone
// seldom settles a search, and the box of rings 0 and 1 is fewer, longer runs.
constexpr int32_t kNQFaceNearestFirstRing = 1;
// A point filed by rounded arithmetic may sit this part of a cell over its cell's edge, and
// a computed squared distance may fall short of the true one by this part: the ring bound
// gives both away, so the index never stops before a point the scan would take.
constexpr double kNQFaceNearestEdgeSlack = 0.001;
constexpr double kNQFaceNearestRoundingSlack = 1.0e-4;

// Finite and within the limit in one test per coordinate (a NaN or infinity fails it).
bool NQFaceNearestFileable(const Vector3f& p) {
    return std::fabs(p.x) <= kNQFaceNearestLimit && std::fabs(p.y) <= kNQFaceNearestLimit &&
           std::fabs(p.z) <= kNQFaceNearestLimit;
}

double NQFaceNearestAxis(const Vector3f& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// A found point as one number, its squared distance's bits above its number. The squared
// distances of fileable points are finite and not negative, so their bits order as their
// values do, and keys order as the scans rank: nearer first, then the lower number.
inline uint64_t NQFaceNearestKey(float distance2, uint32_t number) {
    return uint64_t(std::bit_cast<uint32_t>(distance2)) << 32 | number;
}
inline sNQFaceNear NQFaceNearestOfKey(uint64_t key) {
    return sNQFaceNear{uint32_t(key), std::bit_cast<float>(uint32_t(key >> 32))};
}
// Above every key: a place not filled yet.
constexpr uint64_t kNQFaceNearestEmpty = ~uint64_t(0);
// Queries keep up to this many keys on the stack; more take a list of their own.
constexpr uint32_t kNQFaceNearestStackKeys = 16;

// The k (at least 1) smallest keys offered, ascending. Each offer runs the same steps
// whatever it holds: which keys win depends on the data, and branching on it was often
// mispredicted.
class cNQFaceNearestBest {
public:
    explicit cNQFaceNearestBest(uint32_t k) : mK(k) {
        if (k > kNQFaceNearestStackKeys) mHeap.resize(k);
        mKeys = k > kNQFaceNearestStackKeys ? mHeap.data() : mStack;
        std::fill(mKeys, mKeys + k, kNQFaceNearestEmpty);
    }
    // mKeys may point into the object itself.
    cNQFaceNearestBest(const cNQFaceNearestBest&) = delete;
    cNQFaceNearestBest& operator=(const cNQFaceNearestBest&) = delete;
    void Offer(uint64_t key) {
        for (uint32_t j = mK - 1; j > 0; --j) {
            const uint64_t before = mKeys[j - 1], at = mKeys[j];
            mKeys[j] = key < before ? before : (key < at ? key : at);
        }
        mKeys[0] = key < mKeys[0] ? key : mKeys[0];
    }
    bool Full() const { return mKeys[mK - 1] != kNQFaceNearestEmpty; }
    float Last() const { return NQFaceNearestOfKey(mKeys[mK - 1]).distance2; }
    void Answer(std::vector<sNQFaceNear>& out) const {
        out.clear();
        for (uint32_t j = 0; j < mK && mKeys[j] != kNQFaceNearestEmpty; ++j)
            out.push_back(NQFaceNearestOfKey(mKeys[j]));
    }

private:
    uint32_t mK;
    uint64_t* mKeys;
    uint64_t mStack[kNQFaceNearestStackKeys];
    std::vector<uint64_t> mHeap;
};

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
    mFiled.clear();
    mIndexed = false;
    if (points.empty()) return;
    double low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) low[axis] = high[axis] = NQFaceNearestAxis(points[0], axis);
    for (const Vector3f& p : points) {
        if (!NQFaceNearestFileable(p)) return;
        for (int axis = 0; axis < 3; ++axis) {
            low[axis] = std::min(low[axis], NQFaceNearestAxis(p, axis));
            high[axis] = std::max(high[axis], NQFaceNearestAxis(p, axis));
        }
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
    mCellsPerUnit = 1.0 / mCellSize;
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
    std::vector<uint32_t> next(mStarts.begin(), mStarts.end() - 1);
    mFiled.resize(points.size());
    for (uint32_t n = 0; n < points.size(); ++n) mFiled[next[cellOf[n]]++] = sFiled{points[n], n};
    mIndexed = true;
}

int32_t cNQFaceNearestIndex::CellOf(float value, int axis) const {
    // Clamped without branches: which side a query falls on is not predictable.
    const double at = std::floor((double(value) - mOrigin[axis]) * mCellsPerUnit);
    return int32_t(std::min(std::max(at, 0.0), double(mCells[axis] - 1)));
}

template <class tScan>
void cNQFaceNearestIndex::VisitRing(const int32_t cell[3], int32_t r, bool inner, tScan&& scan) const {
    int32_t low[3], high[3];
    for (int axis = 0; axis < 3; ++axis) {
        low[axis] = std::max(cell[axis] - r, 0);
        high[axis] = std::min(cell[axis] + r, mCells[axis] - 1);
    }
    const uint32_t* starts = mStarts.data();
    for (int32_t z = low[2]; z <= high[2]; ++z) {
        const bool zOnShell = inner || std::abs(z - cell[2]) == r;
        for (int32_t y = low[1]; y <= high[1]; ++y) {
            const size_t row = (size_t(z) * size_t(mCells[1]) + size_t(y)) * size_t(mCells[0]);
            if (zOnShell || std::abs(y - cell[1]) == r) {
                scan(starts[row + size_t(low[0])], starts[row + size_t(high[0]) + 1]);
                continue;
            }
            // Inside the shell along y and z: only the two cells r away along x.
            if (cell[0] - r >= 0) scan(starts[row + size_t(cell[0] - r)], starts[row + size_t(cell[0] - r) + 1]);
            if (cell[0] + r < mCells[0])
                scan(starts[row + size_t(cell[0] + r)], starts[row + size_t(cell[0] + r) + 1]);
        }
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
    // No answer holds more than the points, whatever k is asked.
    cNQFaceNearestBest best(uint32_t(std::min<size_t>(k, mFiled.size())));
    const int32_t cell[3] = {CellOf(query.x, 0), CellOf(query.y, 1), CellOf(query.z, 2)};
    const int32_t largest = LargestRing(cell);
    const int32_t firstRing = std::min(kNQFaceNearestFirstRing, largest);
    for (int32_t r = firstRing; r <= largest; ++r) {
        VisitRing(cell, r, r == firstRing, [&](uint32_t begin, uint32_t end) {
            for (const sFiled* f = mFiled.data() + begin; f != mFiled.data() + end; ++f)
                best.Offer(NQFaceNearestKey(NQFaceDistance2(query, f->point), f->number));
        });
        if (best.Full() && double(best.Last()) < RingBound2(cell, query, r)) break;
    }
    best.Answer(out);
}

uint32_t cNQFaceNearestIndex::FirstWithinOrNearest(const Vector3f& query, float limit2, uint32_t k,
                                                   std::vector<sNQFaceNear>& out) const {
    if (!mIndexed || !NQFaceNearestFileable(query)) return NQFaceScanFirstWithinOrNearest(mPoints, query, limit2, k, out);
    out.clear();
    // The scans leave out undefined once a point within the limit is found, so points
    // within it may take places among the nearest here.
    cNQFaceNearestBest best(uint32_t(std::clamp<size_t>(k, 1, mFiled.size())));
    const int32_t cell[3] = {CellOf(query.x, 0), CellOf(query.y, 1), CellOf(query.z, 2)};
    const int32_t largest = LargestRing(cell);
    const int32_t firstRing = std::min(kNQFaceNearestFirstRing, largest);
    uint32_t first = kNone;
    for (int32_t r = firstRing; r <= largest; ++r) {
        VisitRing(cell, r, r == firstRing, [&](uint32_t begin, uint32_t end) {
            for (const sFiled* f = mFiled.data() + begin; f != mFiled.data() + end; ++f) {
                const float distance2 = NQFaceDistance2(query, f->point);
                first = distance2 < limit2 && f->number < first ? f->number : first;
                best.Offer(NQFaceNearestKey(distance2, f->number));
            }
        });
        const double bound = RingBound2(cell, query, r);
        // A lower-numbered point within the limit may still lie further out until the
        // rings pass the limit; the nearest are settled once they pass the k-th.
        if (bound < double(limit2)) continue;
        if (first != kNone) return first;
        if (k == 0) return kNone;
        if (best.Full() && double(best.Last()) < bound) break;
    }
    if (first == kNone && k > 0) best.Answer(out);
    return first;
}
