/*
 * Files numbered points in a hash table of small cubic cells, so that points within the tolerance
 * of a given one are found without walking them all. Each used slot holds the head and tail of a
 * list that runs through mNext, indexed by point number. Insert files a point under one cell,
 * while the searches in the header visit every cell Reach names, so CellOf and Reach must keep the
 * same scale.
 */
#include "characters/faces/NQFaceVectorGrid.h"

#include <cmath>
#include <cstring>

namespace {

// Cells eight tolerances wide: a value's tolerance reaches an eighth of a cell each way, so at
// most two cells per axis (the margin covers the rounding of the float comparison).
constexpr double kNQFaceVectorGridScale = 0.125 / double(kNQFaceTolerance);
constexpr double kNQFaceVectorGridReach = 0.13;
// Beyond this magnitude neighbouring floats are further apart than the tolerance, so only
// equal values can be the same; they are filed by their bits, clear of the grid's cells.
constexpr float kNQFaceVectorGridLimit = 1.0e9f;
// The scale is 0.125 / 0.0001 = 1250, so grid cells stay within about 1.25e12 of zero, far below
// 2^50 (about 1.1e15).
constexpr int64_t kNQFaceVectorGridBitsBase = int64_t(1) << 50;
constexpr size_t kNQFaceVectorGridFirstSlots = 64;

bool NQFaceVectorGridOnGrid(float value) { return std::isfinite(value) && std::fabs(value) < kNQFaceVectorGridLimit; }

int64_t NQFaceVectorGridBitsCell(float value) {
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return kNQFaceVectorGridBitsBase + int64_t(bits);
}

// Folds the high bits into the low ones, since SlotOf picks a slot by the low bits alone.
uint64_t NQFaceVectorGridMix(uint64_t value) {
    value ^= value >> 33;
    value *= 0xff51afd7ed558ccdull;
    value ^= value >> 33;
    return value;
}

}  // namespace

bool NQFaceSameVector(const Vector3f& a, const Vector3f& b) {
    // Strict comparisons make a NaN component differ from everything, itself included.
    return std::fabs(a.x - b.x) < kNQFaceTolerance && std::fabs(a.y - b.y) < kNQFaceTolerance &&
           std::fabs(a.z - b.z) < kNQFaceTolerance;
}

int64_t cNQFaceVectorGrid::CellOf(float value) {
    if (!NQFaceVectorGridOnGrid(value)) return NQFaceVectorGridBitsCell(value);
    return int64_t(std::floor(double(value) * kNQFaceVectorGridScale));
}

void cNQFaceVectorGrid::Reach(float value, int64_t* low, int64_t* high) {
    if (!NQFaceVectorGridOnGrid(value)) {
        *low = *high = NQFaceVectorGridBitsCell(value);
        return;
    }
    // A value of 0.0004 scales to 0.5 and reaches only cell 0, but one near 0.0008 scales to about
    // 1 and reaches cells 0 and 1.
    const double scaled = double(value) * kNQFaceVectorGridScale;
    *low = int64_t(std::floor(scaled - kNQFaceVectorGridReach));
    *high = int64_t(std::floor(scaled + kNQFaceVectorGridReach));
}

uint64_t cNQFaceVectorGrid::KeyOf(int64_t x, int64_t y, int64_t z) {
    return NQFaceVectorGridMix(NQFaceVectorGridMix(uint64_t(x) * 0x9E3779B97F4A7C15ull ^ uint64_t(y)) ^
                               uint64_t(z) * 0xC2B2AE3D27D4EB4Full);
}

size_t cNQFaceVectorGrid::SlotOf(uint64_t key) const {
    // Masking needs a power-of-two length, and the probe ends only because Insert keeps at least
    // half of the slots empty.
    const size_t mask = mSlots.size() - 1;
    size_t at = size_t(key) & mask;
    while (mSlots[at].head != kNone && mSlots[at].key != key) at = (at + 1) & mask;
    return at;
}

// Only slots move; the lists in mNext are by point number and stay valid.
void cNQFaceVectorGrid::Rehash(size_t slots) {
    std::vector<sSlot> old;
    old.swap(mSlots);
    mSlots.assign(slots, sSlot{});
    for (const sSlot& slot : old)
        if (slot.head != kNone) mSlots[SlotOf(slot.key)] = slot;
}

void cNQFaceVectorGrid::Reserve(size_t points) {
    // Room for 100 points takes 256 slots, as 128 is less than 200.
    size_t slots = kNQFaceVectorGridFirstSlots;
    while (slots < 2 * points) slots *= 2;
    if (slots > mSlots.size()) Rehash(slots);
    mNext.reserve(points);
}

void cNQFaceVectorGrid::Insert(const Vector3f& point, uint32_t entry) {
    if (entry == kNone) return;
    if ((mUsed + 1) * 2 > mSlots.size()) Rehash(mSlots.empty() ? kNQFaceVectorGridFirstSlots : mSlots.size() * 2);
    if (entry >= mNext.size()) mNext.resize(size_t(entry) + 1, kNone);
    mNext[entry] = kNone;
    const uint64_t key = KeyOf(CellOf(point.x), CellOf(point.y), CellOf(point.z));
    sSlot& slot = mSlots[SlotOf(key)];
    if (slot.head == kNone) {
        slot.key = key;
        slot.head = slot.tail = entry;
        ++mUsed;
        return;
    }
    // Appending at the tail keeps numbers ascending within a list, which lets FindFirst stop at
    // the first match.
    mNext[slot.tail] = entry;
    slot.tail = entry;
}

void cNQFaceVectorGrid::Clear() {
    mSlots.clear();
    mNext.clear();
    mUsed = 0;
}
