#pragma once
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <vector>

// The pool water's heights: width x height floats (x + y x width), all 0 when made, with
// the cell size and its inverse. Shared by reference between the surface and the layer
// nodes that follow it.
class cNQPoolWaterHeightField final : public cKRUnknownOf<cIKRUnknown> {
public:
    static cNQPoolWaterHeightField* Make() { return new cNQPoolWaterHeightField; }
    bool QueryInterface(uint32_t iid, void** out) override;

    // Sizes the field (negative sizes count as 0), every height 0.
    void Reset(int32_t width, int32_t height, float cellSize);
    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    float GetCellSize() const { return mCellSize; }
    float GetInverseCellSize() const { return mInverseCellSize; }
    bool HasHeights() const { return !mHeights.empty(); }
    // The height at (x, y), both clamped into the field; 0 for an empty field.
    float At(int32_t x, int32_t y) const;
    float& Cell(int32_t x, int32_t y) { return mHeights[size_t(x) + size_t(y) * size_t(mWidth)]; }
    std::vector<float>& Heights() { return mHeights; }
    const std::vector<float>& Heights() const { return mHeights; }
    // Exchanges every field with the other's (the surface's swap of current and previous).
    void SwapContents(cNQPoolWaterHeightField& other);

private:
    cNQPoolWaterHeightField() = default;
    ~cNQPoolWaterHeightField() override = default;

    int32_t mWidth = 0;
    int32_t mHeight = 0;
    std::vector<float> mHeights;
    float mCellSize = 1.0f;
    float mInverseCellSize = 1.0f;
};
