#include "controls/KRWinGenTitleBar.h"

#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/IKRWinGen.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The buttons from the right: close, go back, minimise/maximise, with their bits.
struct sTitleButton {
    uint32_t id;
    uint32_t visibleBit;
    uint32_t disabledBit;
};
constexpr sTitleButton kButtons[] = {
    {cIKRWinGen::kCloseButtonID, cKRWinGenTitleBar::kCloseVisible, cKRWinGenTitleBar::kCloseDisabled},
    {cIKRWinGen::kGoBackButtonID, cKRWinGenTitleBar::kGoBackVisible, cKRWinGenTitleBar::kGoBackDisabled},
    {cIKRWinGen::kMinMaxButtonID, cKRWinGenTitleBar::kMinMaxVisible, cKRWinGenTitleBar::kMinMaxDisabled},
};

constexpr const char kDefaultEllipsis[] = "...";

}  // namespace

cKRWinGenTitleBar::cKRWinGenTitleBar() {
    SetId(cIKRWinGen::kTitleBarID);
    SetFlag(kKRWinFlagSortable, false);
    SetFlag(kKRWinFlagAcceptFocus, false);
}

cKRWinGenTitleBar::~cKRWinGenTitleBar() {
    if (mFont) std::exchange(mFont, nullptr)->Release();
}

bool cKRWinGenTitleBar::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinGenTitleBar::kIID) return KRAnswerInterface<cIKRWinGenTitleBar>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

bool cKRWinGenTitleBar::GetCaptionObject(cIKRString** out) {
    if (!out) return false;
    *out = new cKRString(mDisplayCaption);
    (*out)->AddRef();
    return true;
}

bool cKRWinGenTitleBar::GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    for (int32_t* margin : {left, top, right, bottom})
        if (margin) *margin = kMargin;
    return true;
}

bool cKRWinGenTitleBar::QueryFont(uint32_t iid, void** out) {
    return mFont && mFont->QueryInterface(iid, out);
}

// --- life ---------------------------------------------------------------------------------

bool cKRWinGenTitleBar::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (controls && !mFont) {
        mFont = controls->GetFont(kFontID);
        if (!mFont) mFont = controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID);
        if (mFont) mFont->AddRef();
    }
    for (const sTitleButton& button : kButtons) MakeButton(button.id, button.visibleBit, button.disabledBit);
    const bool done = cKRWin::Init();
    FitCaption();
    PlaceButtons();
    return done;
}

void cKRWinGenTitleBar::MakeButton(uint32_t id, uint32_t visibleBit, uint32_t disabledBit) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!controls || FindChild(id)) return;
    cKRAutoRef<cIKRWin> button;
    if (!controls->CreateWindow(kButtonCLSID, cIKRWin::kIID, button.ReceiveVoid())) return;
    button->SetId(id);
    button->SetCaption("");
    button->SetNotifyTarget(GetParent());
    button->SetFlag(kKRWinFlagVisible, (mButtonBits & visibleBit) != 0);
    button->SetFlag(kKRWinFlagEnabled, (mButtonBits & disabledBit) == 0);
    AddChild(button);
}

bool cKRWinGenTitleBar::Shutdown() {
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    for (const sTitleButton& button : kButtons)
        if (cIKRWin* child = FindChild(button.id)) DeleteChild(child);
    mDisplayCaption = cKRString();
    Hide();
    if (mFont) std::exchange(mFont, nullptr)->Release();
    return cKRWin::Shutdown();
}

// --- buttons ------------------------------------------------------------------------------

void cKRWinGenTitleBar::SetButtonBits(uint32_t mask, bool on) {
    mButtonBits = on ? mButtonBits | mask : mButtonBits & ~mask;
    ApplyButtonBits();
    if (mask & (kCloseVisible | kMinMaxVisible | kGoBackVisible)) PlaceButtons();
}

void cKRWinGenTitleBar::ApplyButtonBits() {
    for (const sTitleButton& button : kButtons)
        if (cIKRWin* child = FindChild(button.id)) {
            child->SetFlag(kKRWinFlagVisible, (mButtonBits & button.visibleBit) != 0);
            child->SetFlag(kKRWinFlagEnabled, (mButtonBits & button.disabledBit) == 0);
        }
}

void cKRWinGenTitleBar::PlaceButtons() {
    int32_t x = GetWidth() - kMargin;
    for (const sTitleButton& button : kButtons) {
        cIKRWin* child = FindChild(button.id);
        if (!child || !child->IsVisible()) continue;
        const int32_t w = child->GetWidth(), h = child->GetHeight();
        child->MoveTo(x - w, (GetHeight() - h) / 2);
        x -= w;
        const bool sortable = child->TestFlag(kKRWinFlagSortable);
        child->SetFlag(kKRWinFlagSortable, true);
        SendChildToBottom(child);
        child->SetFlag(kKRWinFlagSortable, sortable);
    }
    if (x > 0 && x != mCaptionLimit) {
        mCaptionLimit = x;
        FitCaption();
    }
}

// --- caption ------------------------------------------------------------------------------

bool cKRWinGenTitleBar::SetCaption(const char* caption) {
    cKRWin::SetCaption(caption);
    FitCaption();
    return true;
}

void cKRWinGenTitleBar::FitCaption() {
    const char* caption = GetCaption();
    const uint32_t length = caption ? uint32_t(std::strlen(caption)) : 0;
    mDisplayCaption = cKRString();
    const int32_t room = mCaptionLimit - mCaptionX;
    if (!mFont || length == 0 || room <= 0) return;
    const uint32_t fits = mFont->FitChars(caption, length, room, nullptr);
    if (fits >= length) {
        mDisplayCaption = cKRString(caption);
        return;
    }
    if (fits == 0) return;
    cKRString ellipsis(kDefaultEllipsis);
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr())
        if (cIKRString* text = controls->GetString(cIKRWinCtrlMgr::kEllipsisStringID)) ellipsis = cKRString(*text);
    const int32_t ellipsisWidth = mFont->MeasureText(ellipsis.CStr(), uint32_t(ellipsis.Length()));
    if (ellipsisWidth >= room) return;
    const uint32_t kept = mFont->FitChars(caption, length, room - ellipsisWidth, nullptr);
    mDisplayCaption = cKRString(caption, kept);
    mDisplayCaption.AppendString(ellipsis);
}

// --- layout -------------------------------------------------------------------------------

void cKRWinGenTitleBar::GetPreferredSize(int32_t* width, int32_t* height) {
    int32_t h = kMinimumHeight;
    if (mFont) h = std::max(h, mFont->GetLineHeight() + 8);
    if (cIKRWin* close = FindChild(cIKRWinGen::kCloseButtonID)) h = std::max(h, close->GetHeight() + 2);
    if (width) *width = kPreferredWidth;
    if (height) *height = h;
}

bool cKRWinGenTitleBar::Layout(const cKRRect& inner) {
    if (!mFont) return false;
    int32_t preferred = 0;
    GetPreferredSize(nullptr, &preferred);
    const int32_t left = inner.left, right = std::max(inner.right, inner.left);
    const int32_t top = GetTop(), bottom = std::max(GetBottom(), top + preferred);
    SetArea(left, top, right, bottom);
    mCaptionY = (GetHeight() - mFont->GetLineHeight()) / 2;
    return true;
}

bool cKRWinGenTitleBar::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t width = GetWidth(), height = GetHeight();
    const bool done = cKRWin::SetArea(left, top, right, bottom);
    if (GetWidth() != width || GetHeight() != height) PlaceButtons();
    return done;
}

// --- painting -----------------------------------------------------------------------------

bool cKRWinGenTitleBar::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    const cKRRect& r = *LocalRect();
    canvas->SetColor0(GetColorWordOpaque());
    canvas->FillRect(&r);
    // The outline on all four sides.
    canvas->SetColor0(mEdgeColor | 0xff000000u);
    const cKRRect edges[4] = {{r.left, r.top, r.right, r.top + 1},
                              {r.left, r.bottom - 1, r.right, r.bottom},
                              {r.left, r.top, r.left + 1, r.bottom},
                              {r.right - 1, r.top, r.right, r.bottom}};
    for (const cKRRect& edge : edges) canvas->FillRect(&edge);
    if (mFont && mDisplayCaption.Length() > 0 && GetTargetBuffer()) {
        canvas->Flush();
        const cKRRect& draw = *DrawRect();
        mFont->DrawText(GetTargetBuffer(), draw.left + mCaptionX, draw.top + mCaptionY, mDisplayCaption.CStr(),
                        uint32_t(mDisplayCaption.Length()), kKRFontOwnColor, kKRFontOwnColor, &draw, nullptr);
    }
    return true;
}
