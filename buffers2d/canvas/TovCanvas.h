#pragma once
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovCanvas.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <vector>

// A vertex as the canvas hands it to a device: screen position, a constant depth, a colour
// word and texture coordinates.
struct TovCanvasVertex {
    float x = 0;
    float y = 0;
    float z = 0.5f;
    uint32_t color = 0;
    float u = 0;
    float v = 0;
};
static_assert(sizeof(TovCanvasVertex) == 24);

// One texture page as the device keeps it: its pieces follow in the piece list in page order.
struct TovTexturePage {
    int32_t id = 0;
    int32_t pieceCount = 0;
    int32_t width = 0;
    int32_t height = 0;
};

// A piece of the texture: the rectangle of the source it holds and where the page holds it.
struct TovTexturePiece {
    cKRRect source;
    cKRRect page;
};

// The canvas of devices that draw vertex lists. It batches rectangles (as quads) and
// triangles with the drawing colour, a four-channel gradient or a texture, cuts textures
// into the pieces in which the device keeps them, and hands everything to the ten device
// operations below, which a derived class supplies. Main thread only.
class cTovCanvas : public cKRUnknownOf<cITovCanvas> {
public:
    // A 4 x 4 matrix, row by row; row 3 holds the translation.
    using Matrix = float[16];

    cTovCanvas();
    cTovCanvas(const cTovCanvas&) = delete;
    cTovCanvas& operator=(const cTovCanvas&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;

    bool SetTarget(cIKRUnknown* object) override;
    void ReleaseTarget() override;
    void GetTargetRect(cKRRect* out) override;
    bool SetClip(const cKRRect* clip) override;
    void SetColors(uint32_t first, uint32_t count, const uint32_t* colors) override;
    void SetBlendMode(int32_t mode) override;
    void SetPremultiplied(bool on) override;
    void SetModulate(bool on) override;
    void SetAntiAlias(bool on) override { mAntiAlias = on; }
    void SetLineWidth(float) override {}
    void SetGradient(const float* gradient, float originX, float originY) override;
    // Answers false: a vertex canvas limits the viewport to the texture itself, so the
    // caller keeps its clip.
    bool SetTexture(cIKRUnknown* object, float x, float y, float scaleX, float scaleY,
                    cKRRect* destination) override;
    void ClearTextureTile() override { mTiled = false; }
    void SetTextureTile(const cKRRect* tile) override;
    void Flush() override;
    bool Suspend() override;
    void Resume() override { mDrawingHold = true; }
    bool LockSurface(TovSurfaceDesc*, bool) override { return false; }  // no direct pixel access
    void UnlockSurface() override {}
    // Draws rectangles and triangles; answers kTovPrimitiveSimplify for any other type.
    uint32_t DrawPrimitive(uint32_t type, const float* points, uint32_t count) override;
    void FillSpans(const TovSpan*, uint32_t) override {}

    // For a device whose own state was changed behind the canvas: applies the state and
    // the viewport again and forgets the selected page.
    void Reset();
    // Sets the viewport and projection from the clip (limited to the texture's area while
    // the viewport follows the texture).
    void RestoreViewport();

    // The gradient colour at a point; meaningful while the gradient is on.
    uint32_t GradientColorAt(float x, float y) const;

    // What a device reads when it applies the state.
    bool HasTexture() const { return mTexture != nullptr; }
    bool IsTextureScaled() const { return mScaled; }
    bool IsModulate() const { return mModulate; }
    bool IsPremultiplied() const { return mPremultiplied; }
    bool IsAntiAlias() const { return mAntiAlias; }
    bool IsBlend() const { return mBlend; }                    // mode above 0 and not 2
    bool IsBlendMode2() const { return mBlendMode2; }          // cut-out
    bool IsBlendModeAbove2() const { return mBlendModeAbove2; }
    bool IsGradientOn() const { return mGradientOn; }
    bool IsStateDirty() const { return mStateDirty; }
    bool IsViewportDirty() const { return mViewportDirty; }
    bool IsDrawingHeld() const { return mDrawingHold; }
    const cKRRect& GetClip() const { return mClip; }
    uint32_t GetDrawingColor() const { return mColors[0]; }
    // Sets both change flags, so the state and the viewport are applied before the next
    // primitive.
    void MarkStateDirty() { mStateDirty = mViewportDirty = true; }

protected:
    // Destroyed through Release: releases the texture and the target.
    virtual ~cTovCanvas();

    // The device operations.
    // The target was set; false refuses it.
    virtual bool OnTargetSet() = 0;
    virtual void OnTargetReleased() = 0;
    // Puts blend, modulate, premultiplied, texture and gradient flags into effect.
    virtual void ApplyState() = 0;
    virtual void SetViewport(const cKRRect& viewport) = 0;
    virtual void SetProjection(const Matrix& matrix) = 0;
    // Takes the texture's pixels (null: none); false refuses them.
    virtual bool SetTextureSource(cITovBuffer* texture) = 0;
    // Fills both lists for the current texture source.
    virtual void GetTexturePages(std::vector<TovTexturePage>& pages, std::vector<TovTexturePiece>& pieces) = 0;
    virtual void SelectTexturePage(int32_t pageId, bool scaled, int32_t reserved) = 0;
    virtual void DrawTriangleVertices(const TovCanvasVertex* vertices, uint32_t count) = 0;
    // Four vertices a quad: top-left, bottom-left, bottom-right, top-right.
    virtual void DrawQuadVertices(const TovCanvasVertex* vertices, uint32_t count) = 0;

private:
    // A rectangle in texture or screen space.
    struct FloatRect {
        float left, top, right, bottom;
        bool IsEmpty() const { return !(left < right && top < bottom); }
    };

    void ApplyPendingState();
    void SetViewportAndProjection(const cKRRect& viewport);
    void DropTexture();
    void StartTexture(cITovBuffer* texture, cIKRUnknown* object);
    bool CheckPieceLists();
    // Selects a page on the device when it is not the current one.
    void ChangePage(int32_t pageId);
    // The same, drawing the quads pending for the previous page first.
    void SelectPage(int32_t pageId);

    void DrawRectangles(const float* points, uint32_t count);
    void AddQuad(const FloatRect& screen, const FloatRect& uv, uint32_t color);
    void AddColoredQuad(const FloatRect& screen);
    void DrawTexturedRectangles();
    void DrawPieceRectangles(const TovTexturePage& page, const TovTexturePiece& piece);
    void DrawPieceTiles(const TovTexturePage& page, const TovTexturePiece& piece);
    FloatRect PieceTexCoords(const TovTexturePage& page, const TovTexturePiece& piece, const FloatRect& area) const;
    void DrawTriangles(const float* points, uint32_t count);
    void DrawTexturedTriangles();
    cKRRect PieceScreenRect(const TovTexturePiece& piece) const;

    cITovBuffer* mTarget = nullptr;
    int32_t mTargetWidth = 0;
    int32_t mTargetHeight = 0;
    cKRRect mClip;
    cKRRect mViewport;  // the viewport last set from the clip
    cITovBuffer* mTexture = nullptr;
    cIKRUnknown* mTextureObject = nullptr;  // identity only, no reference
    float mOffsetX = 0, mOffsetY = 0;
    float mScaleX = 1, mScaleY = 1;
    float mInverseScaleX = 1, mInverseScaleY = 1;
    bool mScaled = false;
    bool mModulate = false;
    bool mBlend = false;
    bool mBlendMode2 = false;
    bool mBlendModeAbove2 = false;
    bool mPremultiplied = false;
    bool mAntiAlias = false;
    bool mStateDirty = false;
    bool mViewportDirty = false;
    bool mRectangleMode = false;
    float mTextureWidth = 0, mTextureHeight = 0;
    cKRRect mTextureDest;
    cKRRect mTile;
    int32_t mCurrentPage = -1;
    bool mTiled = false;
    bool mViewportOnTexture = true;
    // Per channel (blue, green, red, alpha): the value at the origin and the slopes, in
    // fixed point with 20 fraction bits.
    int32_t mGradientStart[4] = {};
    int32_t mGradientSlopeX[4] = {};
    int32_t mGradientSlopeY[4] = {};
    bool mGradientOn = false;
    bool mDrawingHold = false;
    std::vector<TovCanvasVertex> mVertices;
    std::vector<TovTexturePage> mPages;
    std::vector<TovTexturePiece> mPieces;
    std::vector<FloatRect> mRects;  // the rectangles of one textured draw, in texture space
    std::vector<TovCanvasVertex> mPieceVertices;  // textured triangles for one piece
    uint32_t mColors[4] = {};
};
