/*
 * Paints a rectangle with an optional fill and up to four separately coloured edges, and resizes
 * it after a reference rectangle. Callers set it up through an interface part embedded in the
 * window; the part holds only a pointer to its owner, so the style, side colours and follow mode
 * live in the window itself. DrawContent reads the style and colours on each paint, and a bevel
 * look is nothing more than side colours worked out once in SetStyle.
 */
#include "controls/KRWinFlatRect.h"

#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRWinColors.h"
#include "controls/KRWinPassToParent.h"
#include "framework/com/KRServiceLookups.h"

#include <algorithm>

namespace {

constexpr uint32_t kBlack = 0xff000000;
constexpr uint32_t kWhite = 0xffffffff;

// Drops the alpha byte: 0xff336699 gives 0x33, 0x66 and 0x99.
void SplitColor(uint32_t argb, uint8_t* red, uint8_t* green, uint8_t* blue) {
    *red = uint8_t(argb >> 16), *green = uint8_t(argb >> 8), *blue = uint8_t(argb);
}

}  // namespace

cIKRUnknown* cKRWinFlatRect::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinFlatRect);
}

cKRWinFlatRect::~cKRWinFlatRect() {
    Shutdown();
}

bool cKRWinFlatRect::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinFlatRect::kIID) {
        *out = static_cast<cIKRWinFlatRect*>(&mPart);
        // The part is a member of the window and forwards its counting to it, so a reference taken
        // here can be given back through the part pointer.
        AddRef();
        return true;
    }
    return cKRWin::QueryInterface(iid, out);
}

bool cKRWinFlatRect::DoMessage(cKRMessage* message) {
    if (cKRWin::DoMessage(message)) return true;
    return KRWinPassToParent(this, message);
}

bool cKRWinFlatRect::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    const cKRRect r = *LocalRect();
    if (!canvas || r.IsEmpty()) return true;
    if (!(mStyle & kKRFlatRectNoFill)) {
        canvas->SetColor0(GetColorWordOpaque());
        canvas->FillRect(&r);
    }
    // Each edge is a one-pixel line with both end points, drawn in this order, so on a
    // one-pixel window the bottom edge is the one seen.
    const struct {
        uint8_t bit;
        uint32_t side;
        cKRRect line;
    } edges[] = {
        {kKRFlatRectLeft, kKRFlatRectSideLeft, {r.left, r.top, r.left + 1, r.bottom}},
        {kKRFlatRectTop, kKRFlatRectSideTop, {r.left, r.top, r.right, r.top + 1}},
        {kKRFlatRectRight, kKRFlatRectSideRight, {r.right - 1, r.top, r.right, r.bottom}},
        {kKRFlatRectBottom, kKRFlatRectSideBottom, {r.left, r.bottom - 1, r.right, r.bottom}},
    };
    // Where two drawn edges meet, the later one wins: the top-left corner shows the top colour,
    // both bottom corners the bottom colour.
    for (const auto& edge : edges) {
        if (!(mStyle & edge.bit)) continue;
        canvas->SetColor0(mSideColors[edge.side]);
        canvas->FillRect(&edge.line);
    }
    return true;
}

// --- the interface part -------------------------------------------------------------

bool cKRWinFlatRect::cPart::SetEdgeDeviceColor(uint32_t device) {
    uint8_t red = 0, green = 0, blue = 0;
    if (!KRWinSplitDeviceColor(device, &red, &green, &blue)) return false;
    return SetEdgeColor(red, green, blue);
}

bool cKRWinFlatRect::cPart::SetEdgeColor(uint8_t red, uint8_t green, uint8_t blue) {
    std::fill(std::begin(mOwner->mSideColors), std::end(mOwner->mSideColors), KRWinOpaqueColor(red, green, blue));
    return true;
}

bool cKRWinFlatRect::cPart::SetSideColor(uint32_t side, uint8_t red, uint8_t green, uint8_t blue) {
    // The side is unsigned, so one comparison bounds the index at both ends.
    if (side > kKRFlatRectSideBottom) return false;
    mOwner->mSideColors[side] = KRWinOpaqueColor(red, green, blue);
    return true;
}

bool cKRWinFlatRect::cPart::GetSideColor(uint32_t side, uint8_t* red, uint8_t* green, uint8_t* blue) {
    if (side > kKRFlatRectSideBottom || !red || !green || !blue) return false;
    SplitColor(mOwner->mSideColors[side], red, green, blue);
    return true;
}

// Raised wins when both bevel bits are set. A bevel overwrites all four side colours with the
// shared colours of this moment, so custom side colours have to be set after it; a style without a
// bevel leaves the colours alone.
bool cKRWinFlatRect::cPart::SetStyle(uint8_t style) {
    mOwner->mStyle = style;
    if (!(style & (kKRFlatRectRaised | kKRFlatRectSunken))) return true;
    const uint32_t shadow = KRWinSharedColor(kShadowColorID, kBlack);
    const uint32_t highlight = KRWinSharedColor(kHighlightColorID, kWhite);
    const bool raised = (style & kKRFlatRectRaised) != 0;
    const uint32_t leftTop = raised ? highlight : shadow, rightBottom = raised ? shadow : highlight;
    uint8_t red, green, blue;
    for (uint32_t side = kKRFlatRectSideLeft; side <= kKRFlatRectSideBottom; ++side) {
        const bool first = side == kKRFlatRectSideLeft || side == kKRFlatRectSideTop;
        SplitColor(first ? leftTop : rightBottom, &red, &green, &blue);
        SetSideColor(side, red, green, blue);
    }
    // DrawContent tests the edge bits and not the bevel bits, so a bevel must switch the edges on;
    // GetStyle then reports them too.
    mOwner->mStyle |= kKRFlatRectAllEdges;
    return true;
}

bool cKRWinFlatRect::cPart::SetSideDeviceColors(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
    uint8_t rgb[4][3];
    const uint32_t devices[4] = {left, top, right, bottom};
    // All four values are split before any is stored, so one refusal leaves every old colour in
    // place.
    for (int side = 0; side < 4; ++side)
        if (!KRWinSplitDeviceColor(devices[side], &rgb[side][0], &rgb[side][1], &rgb[side][2])) return false;
    for (uint32_t side = 0; side < 4; ++side) SetSideColor(side, rgb[side][0], rgb[side][1], rgb[side][2]);
    return true;
}

bool cKRWinFlatRect::cPart::GetSideDeviceColors(uint32_t* left, uint32_t* top, uint32_t* right, uint32_t* bottom) {
    uint32_t* outs[4] = {left, top, right, bottom};
    for (int side = 0; side < 4; ++side)
        if (outs[side]) *outs[side] = KRWinPackDeviceColor(mOwner->mSideColors[side]);
    return true;
}

bool cKRWinFlatRect::cPart::FollowRect(const cKRRect* rect) {
    const uint8_t mode = mOwner->mFollowMode;
    // SetFollowMode stores a mode unchecked, so an unknown one is turned away here.
    if (mode > kKRFlatRectFollowLast || !rect) return false;
    if (mode == kKRFlatRectFollowNone) return true;
    cKRRect area = *mOwner->Area();
    if (mode == kKRFlatRectFollowRight) area.right = rect->right;
    if (mode == kKRFlatRectFollowBottom) area.bottom = rect->bottom;
    if (mode == kKRFlatRectFollowLeftRight) area.left = rect->left, area.right = rect->right;
    // With left at 10 and a reference right of 4, right becomes 10: the area ends up empty, not
    // inverted.
    area.bottom = std::max(area.bottom, area.top);
    area.right = std::max(area.right, area.left);
    return mOwner->SetAreaRect(&area);
}
