/*
 * Stands in for a device canvas in tests. The setters keep only the latest colour, blend mode,
 * modulate flag and texture, and DrawPrimitive copies that state into one Fill per rectangle, so a
 * later change does not alter what was recorded. Primitives other than rectangles are turned down
 * with kTovPrimitiveSimplify. Clearing the texture and filling a rectangle also go into one event
 * list, which shows how the two were interleaved.
 */
#pragma once
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovCanvas.h"
#include "framework/com/KRAutoRef.h"
#include "framework/types/KRRect.h"

#include <cstdint>
#include <utility>
#include <vector>

// What a device canvas was asked to fill: each rectangle with the texture it was given at
// that moment, and the texels under it read from the texture right then.
class GlyphCanvas final : public cITovCanvas {
public:
    struct Fill {
        cKRRect rect;
        // Holds no reference, so use it to compare identity; it does not keep the texture alive.
        cIKRUnknown* texture = nullptr;
        // Stays empty when no texture was set at the time of the fill.
        std::vector<uint32_t> texels;  // row by row
        uint32_t colour = 0;
        int32_t blendMode = 0;
        bool modulate = false;
    };
    std::vector<Fill> fills;
    std::vector<char> events;  // 'c' texture cleared, 'r' rectangle filled

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cITovCanvas::kIID) return KRAnswerInterface<cITovCanvas>(this, out);
        return false;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        // The count starts at zero, so a new canvas needs an AddRef before its first Release. No
        // member may be touched after the delete.
        if (mRefCount < 2) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    bool SetTarget(cIKRUnknown*) override { return true; }
    void ReleaseTarget() override {}
    void GetTargetRect(cKRRect* out) override { *out = {0, 0, 640, 480}; }
    bool SetClip(const cKRRect*) override { return true; }
    void SetColors(uint32_t first, uint32_t count, const uint32_t* colors) override {
        // Only entry 0 is kept; a call starting at entry 1 leaves the colour as it was.
        if (first == 0 && count > 0) mColour = colors[0];
    }
    void SetBlendMode(int32_t mode) override { mBlendMode = mode; }
    void SetPremultiplied(bool) override {}
    void SetModulate(bool on) override { mModulate = on; }
    void SetAntiAlias(bool) override {}
    void SetLineWidth(float) override {}
    void SetGradient(const float*, float, float) override {}
    bool SetTexture(cIKRUnknown* object, float x, float y, float, float, cKRRect* destination) override {
        // Dropped first, so a null object or one that is no buffer leaves no texture behind.
        mTexture.Reset();
        if (!object) {
            events.push_back('c');
            return false;
        }
        if (!KRQueryInterface(object, mTexture.Receive())) return false;
        mTextureX = int32_t(x), mTextureY = int32_t(y);
        if (destination)
            *destination = {mTextureX, mTextureY, mTextureX + mTexture->GetWidth(), mTextureY + mTexture->GetHeight()};
        return true;
    }
    void ClearTextureTile() override {}
    void SetTextureTile(const cKRRect*) override {}
    void Flush() override {}
    bool Suspend() override { return true; }
    void Resume() override {}
    bool LockSurface(TovSurfaceDesc*, bool) override { return false; }  // a device surface
    void UnlockSurface() override {}
    uint32_t DrawPrimitive(uint32_t type, const float* points, uint32_t count) override {
        if (type != kTovPrimitiveRectangles) return kTovPrimitiveSimplify;
        // Two points make a rectangle, and an odd last point is ignored: a count of 3 gives one
        // fill.
        for (uint32_t i = 0; i + 1 < count; i += 2) {
            Fill fill{{int32_t(points[2 * i]), int32_t(points[2 * i + 1]), int32_t(points[2 * i + 2]),
                       int32_t(points[2 * i + 3])},
                      mTexture.Get(), {}, mColour, mBlendMode, mModulate};
            // Right and bottom are exclusive. Texels are read relative to the texture's position:
            // with the texture at x 10, canvas column 12 reads texel column 2.
            for (int32_t y = fill.rect.top; mTexture && y < fill.rect.bottom; ++y)
                for (int32_t x = fill.rect.left; x < fill.rect.right; ++x)
                    fill.texels.push_back(mTexture->GetPixel(x - mTextureX, y - mTextureY));
            fills.push_back(std::move(fill));
            events.push_back('r');
        }
        return kTovPrimitiveDrawn;
    }
    void FillSpans(const TovSpan*, uint32_t) override {}

private:
    ~GlyphCanvas() override = default;
    uint32_t mRefCount = 0;
    cKRAutoRef<cITovBuffer> mTexture;
    int32_t mTextureX = 0, mTextureY = 0;
    uint32_t mColour = 0;
    int32_t mBlendMode = 0;
    bool mModulate = false;
};
