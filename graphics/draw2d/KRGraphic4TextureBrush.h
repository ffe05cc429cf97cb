#pragma once
#include "framework/com/KRAutoRef.h"
#include "graphics/draw2d/KRGraphic4BrushBase.h"
#include "graphics/draw2d/KRGraphic4IBrushes.h"
#include "graphics/state/KRGraphic4IDeviceState.h"
#include "graphics/resources/KRGraphic4ITexture.h"

#include <vector>

namespace nKRGraphic4 {

// Repeats a copy of the caller's image across the shapes: the texture is made from the
// copy in the managed pool on first use, with a state block that samples it (the
// device's default addressing wraps), and made again after the device changed.
class cTextureBrush final : public cBrushOf<cITextureBrush> {
public:
    static constexpr uint32_t kCLSID = 0x5c0ac4af;
    static cIKRUnknown* Create() { return static_cast<cITextureBrush*>(new cTextureBrush); }

    // The texture's block, made when missing; null when the texture cannot be made.
    cIStateBlock* GetStateBlock(cIDraw2D* draw2D, cIDevice* device) override;
    // The outline flag is ignored.
    bool Emit(cIDraw2D* draw2D, uint32_t outline, uint32_t count, const float* points, const float* values) override;
    bool SetImage(const void* pixels, cIPixelFormat* format, int32_t width, int32_t height, int32_t pitch) override;
    void ClearImage() override;
    void SetRotation(float angle) override;
    void SetOffset(int32_t x, int32_t y) override;
    float GetRotation() override { return mAngle; }
    void GetOffset(int32_t* x, int32_t* y) override;

    // The texture coordinate of a point.
    void MapPoint(float x, float y, float* u, float* v) const;

private:
    ~cTextureBrush() override = default;
    bool MakeTexture(cIDevice* device);
    bool MakeStateBlock(cIDraw2D* draw2D, cIDevice* device);
    bool HasTexture() { return mTexture && mTexture->IsValid(); }

    std::vector<uint8_t> mPixels;
    cIPixelFormat* mFormat = nullptr;  // a registry descriptor, not counted
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mPitch = 0;
    float mAngle = 0;
    int32_t mOffsetX = 0;
    int32_t mOffsetY = 0;
    cKRAutoRef<cITexture> mTexture;
    cKRAutoRef<cIStateBlock> mBlock;
    float mM11 = 1, mM12 = 0, mM21 = 0, mM22 = 1;
    float mOffsetU = 0, mOffsetV = 0;
};

}  // namespace nKRGraphic4
