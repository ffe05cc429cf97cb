#pragma once
#include "buffers2d/canvas/ITovCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "buffers2d/canvas/TovSpanMaker.h"
#include "framework/com/KRUnknownCounted.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// The library's shape renderer. It keeps its state and sends to the canvas only what
// changed since the last primitive; every primitive is first offered to the canvas, which
// draws it, asks for simpler primitives or asks for pixel runs (see Dispatch). Main
// thread only.
class cTovShapeRenderer final : public cKRUnknownOf<cITovShapeRenderer> {
public:
    static constexpr uint32_t kCLSID = 0x0ae6320e;

    // The class factory: a new renderer with a count of 0.
    static cIKRUnknown* Create();

    cTovShapeRenderer() = default;
    cTovShapeRenderer(const cTovShapeRenderer&) = delete;
    cTovShapeRenderer& operator=(const cTovShapeRenderer&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    void SaveView() override;
    void ResetClip() override;
    bool SetClip(const cKRRect* rect) override;
    bool SetClipRaw(const cKRRect* rect) override;
    void Translate(float x, float y) override;
    void SetOrigin(float x, float y) override;
    void RestoreView() override;
    void SaveState() override;
    void RestoreState() override;
    void GetTargetRect(cKRRect* out) override { *out = mTargetRect; }
    void GetClip(cKRRect* out) override { *out = mClip; }
    void GetOrigin(int32_t* x, int32_t* y) override;
    uint32_t GetViewDepth() override { return uint32_t(mViews.size()); }
    bool HasTarget() override { return mTarget != nullptr; }
    void SetTarget(cIKRUnknown* object) override;
    cITovCanvas* GetCanvas() override { return mCanvas; }
    void ResetState() override;
    void SetColor(uint32_t index, uint32_t color) override;
    void SetColor0(uint32_t color) override { SetColor(0, color); }
    void SetBlendMode(int32_t mode) override;
    void SetPremultiplied(bool on) override;
    void SetModulate(bool on) override;
    void SetAntiAlias(bool on) override;
    void SetLineWidth(float width) override;
    void ClearGradient() override;
    void SetGradient(const float* gradient, float originX, float originY) override;
    void ClearTexture() override;
    bool SetTexture(cIKRUnknown* object, float x, float y, float scaleX, float scaleY) override;
    void ClearTextureTile() override;
    void SetTextureTile(const cKRRect* tile) override;
    void FillClip() override;
    void DrawPixel(int32_t x, int32_t y) override;
    void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    void FillRect(const cKRRect* rect) override;
    void FillEllipse(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    void FillOval(int32_t left, int32_t top, int32_t right, int32_t bottom) override;
    bool StretchBlit(cIKRUnknown* source, const cKRRect* sourceRect, const cKRRect* destRect) override;
    bool TileBlit(cIKRUnknown* source, const cKRRect* tile, const cKRRect* destRect, int32_t phaseX,
                  int32_t phaseY) override;
    void Flush() override;
    bool IsSuspended() override { return mSuspendCount > 0; }
    void Suspend() override;
    void Resume() override;
    void DrawPrimitives(uint32_t type, const float* points, uint32_t count) override;
    void DrawPrimitivesRaw(uint32_t type, const float* points, uint32_t count) override;
    bool LockSurface(TovSurfaceDesc* out, bool readOnly) override;
    void UnlockSurface() override;

    // The whole-pixel line width the non-anti-aliased line rules use: the width rounded
    // half up, at least 1.
    static int32_t WholePixelWidth(float width);

private:
    // The state a canvas keeps, as the renderer last set it and as it was last sent.
    struct StateBlock {
        bool antiAlias = false;
        bool modulate = false;
        bool premultiplied = false;
        int32_t blendMode = 0;
        float lineWidth = 1.0f;
        int32_t pixelWidth = 1;
        friend bool operator==(const StateBlock&, const StateBlock&) = default;
    };
    struct View {
        float originX, originY;
        cKRRect clip;
    };
    // Conversions nest at most four deep (ellipse outline, curves, quads, triangles).
    static constexpr size_t kMaxConversionDepth = 5;

    ~cTovShapeRenderer();

    void ReleaseCanvas();
    void ConfigureCanvas(cIKRUnknown* object, bool isBuffer);
    void SendState(const StateBlock& block);
    void SyncState();
    void SetClipTo(const cKRRect& rect, bool* result);
    // Offers count points of primitives of one type to the canvas and acts on its answer.
    void Dispatch(uint32_t type, const float* points, uint32_t count, size_t depth);
    // Converts into the scratch of the depth and dispatches the result.
    void Convert(uint32_t type, const float* points, uint32_t count, size_t depth);
    void MakeSpans(uint32_t type, const float* points, uint32_t count, size_t depth);

    uint32_t mColors[4] = {};
    cIKRUnknown* mTarget = nullptr;
    cITovCanvas* mCanvas = nullptr;
    float mOriginX = 0, mOriginY = 0;
    cKRRect mClip;
    cKRRect mSentClip;
    StateBlock mState;
    StateBlock mSent;
    bool mStateChanged = false;
    bool mClipChanged = false;
    cKRRect mTargetRect;
    cKRRect mTextureArea;
    bool mTextureOn = false;
    bool mTileOn = false;
    int32_t mSuspendCount = 0;
    std::vector<View> mViews;
    std::vector<StateBlock> mStates;
    std::vector<float> mPoints;
    std::array<std::vector<float>, kMaxConversionDepth> mScratch;
    cTovSpanMaker mSpans;
};
