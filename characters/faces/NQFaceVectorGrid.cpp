#include "characters/faces/NQFaceVectorGrid.h"

#include <cmath>
#include <cstring>

namespace {

// Cells twice the tolerance wide: values within the tolerance are at most one cell apart.
constexpr double kNQFaceVectorGridScale = 0.5 / double(kNQFaceTolerance);
// Beyond this magnitude neighbouring floats are further apart than the tolerance, so only
// equal values can be the same; they are filed by their bits, clear of the grid's cells.
constexpr float kNQFaceVectorGridLimit = 1.0e9f;
constexpr int64_t kNQFaceVectorGridBitsBase = int64_t(1) << 50;

int64_t NQFaceVectorGridCoordinate(float value) {
    if (std::isfinite(value) && std::fabs(value) < kNQFaceVectorGridLimit)
        return int64_t(std::floor(double(value) * kNQFaceVectorGridScale));
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return kNQFaceVectorGridBitsBase + int64_t(bits) * 4;
}

}  // namespace

bool NQFaceSameVector(const Vector3f& a, const Vector3f& b) {
    return std::fabs(a.x - b.x) < kNQFaceTolerance && std::fabs(a.y - b.y) < kNQFaceTolerance &&
           std::fabs(a.z - b.z) < kNQFaceTolerance;
}

size_t cNQFaceVectorGrid::sCellHash::operator()(const sCell& cell) const {
    uint64_t hash = uint64_t(cell.x) * 0x9E3779B97F4A7C15ull;
    hash ^= uint64_t(cell.y) * 0xC2B2AE3D27D4EB4Full + (hash << 6) + (hash >> 2);
    hash ^= uint64_t(cell.z) * 0x165667B19E3779F9ull + (hash << 6) + (hash >> 2);
    return size_t(hash);
}

cNQFaceVectorGrid::sCell cNQFaceVectorGrid::CellOf(const Vector3f& point) {
    return sCell{NQFaceVectorGridCoordinate(point.x), NQFaceVectorGridCoordinate(point.y),
                 NQFaceVectorGridCoordinate(point.z)};
}

void cNQFaceVectorGrid::Insert(const Vector3f& point, uint32_t entry) { mCells[CellOf(point)].push_back(entry); }
