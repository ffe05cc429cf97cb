#pragma once
#include "graphics/draw2d/KRGraphic4BrushBase.h"
#include "graphics/draw2d/KRGraphic4IBrushes.h"

#include <vector>

namespace nKRGraphic4 {

// Colours each vertex from a list by the drawer's value v of the vertex: colour
// (trunc v mod count) mixed towards the next one by the fraction of v.
class cVertexColorBrush final : public cBrushOf<cIVertexColorBrush> {
public:
    static constexpr uint32_t kCLSID = 0xdc012582;
    static cIKRUnknown* Create() { return static_cast<cIVertexColorBrush*>(new cVertexColorBrush); }

    cIStateBlock* GetStateBlock(cIDraw2D*, cIDevice*) override { return nullptr; }
    // The outline flag is ignored.
    bool Emit(cIDraw2D* draw2D, uint32_t outline, uint32_t count, const float* points, const float* values) override;
    void SetColorCount(uint32_t count) override { mColors.resize(count, kBrushDefaultColor); }
    bool SetColor(uint32_t index, const uint32_t* color) override;
    uint32_t GetColorCount() override { return uint32_t(mColors.size()); }
    bool GetColor(uint32_t* out, uint32_t index) override;

    // The colour of a value; the default colour without colours.
    uint32_t ColorOfValue(float value) const;

private:
    ~cVertexColorBrush() override = default;

    std::vector<uint32_t> mColors;
};

}  // namespace nKRGraphic4
