#pragma once
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/KRPolygonFiller.h"
#include "buffers2d/canvas/ITovCanvas.h"
#include "buffers2d/spans/TovSpan.h"
#include "buffers2d/spans/TovSpanFiller.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <memory>
#include <vector>

// The software canvas: draws into one pixel buffer of any format a span filler writes by
// handing it runs of pixels (TovSpan lists) with the drawing colour, a gradient or a
// texture. The shape renderer makes the runs; the only geometry done here is the 8 x 8
// anti-aliased fill of triangles, quads and polygons. The target stays write-locked while
// the canvas draws (between SetTarget and ReleaseTarget, outside Suspend ... Resume).
class cTovSpanCanvas final : public cKRUnknownOf<cITovCanvas> {
public:
    // The widest and tallest target: run fields hold 16-bit columns and rows.
    static constexpr int32_t kMaxTargetSize = 0xFFFF;
    // Lock levels: none, read lock, write lock.
    static constexpr int32_t kLockNone = 0, kLockRead = 1, kLockWrite = 2;

    cTovSpanCanvas() = default;
    cTovSpanCanvas(const cTovSpanCanvas&) = delete;
    cTovSpanCanvas& operator=(const cTovSpanCanvas&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool SetTarget(cIKRUnknown* object) override;
    void ReleaseTarget() override;
    void GetTargetRect(cKRRect* out) override;
    // The clip is cut to the target; false when nothing is left.
    bool SetClip(const cKRRect* clip) override;
    void SetColors(uint32_t first, uint32_t count, const uint32_t* colors) override;
    // Every positive mode blends; the value itself is not kept.
    void SetBlendMode(int32_t mode) override { mBlend = mode > 0; }
    void SetPremultiplied(bool on) override { mPremultiplied = on; }
    void SetModulate(bool on) override { mModulate = on; }
    void SetAntiAlias(bool on) override { mAntiAlias = on; }
    void SetLineWidth(float) override {}  // lines arrive as runs or quads
    void SetGradient(const float* gradient, float originX, float originY) override;
    // False for null, for an object that is not a pixel buffer and for a scale that is not
    // a positive finite number; no texture is set then.
    bool SetTexture(cIKRUnknown* object, float x, float y, float scaleX, float scaleY,
                    cKRRect* destination) override;
    void ClearTextureTile() override { mTileOn = false; }
    void SetTextureTile(const cKRRect* tile) override;
    void Flush() override {}  // draws at once
    bool Suspend() override;
    void Resume() override;
    // Keeps the target locked at least for reading (readOnly) or writing until
    // UnlockSurface. False without a target.
    bool LockSurface(TovSurfaceDesc* out, bool readOnly) override;
    void UnlockSurface() override;
    // With anti-aliasing off answers kTovPrimitiveAsSpans; on, fills triangles, quads and
    // polygons and answers kTovPrimitiveSimplify for every other type.
    uint32_t DrawPrimitive(uint32_t type, const float* points, uint32_t count) override;
    void FillSpans(const TovSpan* spans, uint32_t count) override;

    // The target lock now held (kLockNone, kLockRead or kLockWrite).
    int32_t GetLockLevel() const { return mLockLevel; }

private:
    ~cTovSpanCanvas();

    void UpdateLock();
    void ReadTargetSurface();
    void ReleaseTexture();
    void FillTextured(const TovSpan* spans, uint32_t count);
    // Fills one polygon of count points with 8 x 8 sub-samples a pixel.
    void FillAntiAliased(const float* points, uint32_t count);
    void FillAntiAliasedBand(const float* points, uint32_t count, int32_t firstColumn, int32_t endColumn,
                             int32_t firstRow, int32_t endRow);
    void WriteCoverageRow(int32_t row, int32_t firstColumn);

    cITovBuffer* mTarget = nullptr;
    int32_t mTargetWidth = 0;
    int32_t mTargetHeight = 0;
    cKRRect mClip;
    cITovBuffer* mTexture = nullptr;
    int32_t mTextureOriginX = 0;  // in 16.16 source units when scaled
    int32_t mTextureOriginY = 0;
    int32_t mTextureScaleX = 0x10000;
    int32_t mTextureScaleY = 0x10000;
    int32_t mTextureStepX = 0x10000;
    int32_t mTextureStepY = 0x10000;
    bool mScaled = false;
    bool mBlend = false;
    bool mPremultiplied = false;
    bool mModulate = false;
    bool mAntiAlias = false;
    TovGradient mGradient;
    bool mGradientOn = false;
    int32_t mLockLevel = kLockNone;
    int32_t mDrawingHold = kLockNone;
    int32_t mSurfaceRequest = kLockNone;
    TovSurfaceDesc mSurface;
    cKRRect mTextureTile;
    bool mTileOn = false;
    int32_t mTextureAreaWidth = 0;
    int32_t mTextureAreaHeight = 0;
    std::unique_ptr<cTovSpanFiller> mFiller;
    uint32_t mColors[4] = {};
    uint32_t mPackedColors[4] = {};

    // Scratch of the fills, reused between calls.
    std::vector<TovSpan> mTrimmed;
    std::vector<float> mScaledPoints;
    std::vector<uint8_t> mCoverage;
    std::vector<TovSpan> mFullRuns;
    cKRPolygonFiller mPolygonFiller;
};
