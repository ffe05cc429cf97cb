#pragma once
#include "graphics/draw2d/KRGraphic4BrushBase.h"
#include "graphics/draw2d/KRGraphic4IBrushes.h"

namespace nKRGraphic4 {

// Fills in one colour and outlines fills with a one-pixel band inside the shape (for
// shapes whose corners run clockwise on the screen) in the line colour.
class cSolidBrush final : public cBrushOf<cISolidBrush> {
public:
    static constexpr uint32_t kCLSID = 0x9c1d3c77;
    static cIKRUnknown* Create() { return static_cast<cISolidBrush*>(new cSolidBrush); }

    // Draws with the drawer's default block.
    cIStateBlock* GetStateBlock(cIDraw2D*, cIDevice*) override { return nullptr; }
    bool Emit(cIDraw2D* draw2D, uint32_t outline, uint32_t count, const float* points, const float* values) override;
    void SetLineColor(const uint32_t* color) override { mLineColor = *color; }
    void SetFillColor(const uint32_t* color) override { mFillColor = *color; }
    void GetLineColor(uint32_t* out) override { *out = mLineColor; }
    void GetFillColor(uint32_t* out) override { *out = mFillColor; }
    // The length of an outline side (dx, dy): std::sqrt(dx * dx + dy * dy) bit for bit (a
    // NaN for a NaN, its sign aside), without the root for sides along an axis.
    static double SideLength(double dx, double dy);

private:
    ~cSolidBrush() override = default;
    bool EmitOutline(cIDraw2D* draw2D, uint32_t count, const float* points);

    uint32_t mLineColor = kBrushDefaultColor;
    uint32_t mFillColor = kBrushDefaultColor;
};

}  // namespace nKRGraphic4
