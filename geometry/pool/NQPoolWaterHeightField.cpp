/*
 * Stores heights row by row, with reads clamped at the edges, so neighbour lookups need no border
 * cases.
 */
#include "geometry/pool/NQPoolWaterHeightField.h"

#include "framework/com/KRCOM.h"

#include <algorithm>
#include <utility>

bool cNQPoolWaterHeightField::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID) return KRAnswerInterface<cIKRUnknown>(this, out);
    *out = nullptr;
    return false;
}

void cNQPoolWaterHeightField::Reset(int32_t width, int32_t height, float cellSize) {
    mWidth = std::max(width, 0);
    mHeight = std::max(height, 0);
    mHeights.assign(size_t(mWidth) * size_t(mHeight), 0.0f);
    mCellSize = cellSize;
    mInverseCellSize = 1.0f / cellSize;
}

float cNQPoolWaterHeightField::At(int32_t x, int32_t y) const {
    // An empty field would clamp to an upper bound of -1, so it answers first. With width 5, (-1,
    // 2) reads index 10.
    if (mHeights.empty()) return 0.0f;
    x = std::clamp(x, 0, mWidth - 1);
    y = std::clamp(y, 0, mHeight - 1);
    return mHeights[size_t(x) + size_t(y) * size_t(mWidth)];
}

// Pointers to either object stay valid, so a node holding one field sees the swapped heights
// without being told.
void cNQPoolWaterHeightField::SwapContents(cNQPoolWaterHeightField& other) {
    std::swap(mWidth, other.mWidth);
    std::swap(mHeight, other.mHeight);
    mHeights.swap(other.mHeights);
    std::swap(mCellSize, other.mCellSize);
    std::swap(mInverseCellSize, other.mInverseCellSize);
}
