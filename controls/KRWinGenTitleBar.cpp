/*
 * Builds and runs the title bar of a framed window: it makes the buttons, places them from the
 * right and draws the caption in the space they leave. Init fetches the font and makes the buttons
 * from rows of one image, and Shutdown undoes both, so the bar can be initialised again.
 * PlaceButtons sets mCaptionLimit, from which FitCaption cuts the caption into mDisplayCaption,
 * the text that DrawContent draws. A change of size, of button visibility or of the caption
 * therefore has to pass through these two methods to keep the drawn text right.
 */
#include "controls/KRWinGenTitleBar.h"

#include "buffers2d/TovBuffer.h"
#include "buffers2d/TovBufferFormat.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "windows/IKRWinGen.h"
#include "framework/com/KRCOM.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinBtn.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The buttons from the right: close, go back, minimise/maximise, with their bits and their
// row of the button image.
struct sTitleButton {
    uint32_t id;
    uint32_t visibleBit;
    uint32_t disabledBit;
    int32_t imageRow;
};
// The order matters, since PlaceButtons walks the table and gives the first visible entry the
// rightmost place. Init, Shutdown and ApplyButtonBits walk it too, so an entry here takes part in
// all of them.
constexpr sTitleButton kButtons[] = {
    {cIKRWinGen::kCloseButtonID, cKRWinGenTitleBar::kCloseVisible, cKRWinGenTitleBar::kCloseDisabled, 0},
    {cIKRWinGen::kGoBackButtonID, cKRWinGenTitleBar::kGoBackVisible, cKRWinGenTitleBar::kGoBackDisabled, 1},
    {cIKRWinGen::kMinMaxButtonID, cKRWinGenTitleBar::kMinMaxVisible, cKRWinGenTitleBar::kMinMaxDisabled, 2},
};

constexpr uint32_t kWhite = 0xffffffffu;

// A new 32-bit buffer of the size made by class id; null when it cannot be made.
cKRAutoRef<cITovBuffer> NewBuffer(int32_t width, int32_t height) {
    cKRAutoRef<cITovBuffer> buffer;
    if (!KRCreateInstance(cTovBuffer::kCLSID, buffer.Receive()) || !buffer) return {};
    if (!buffer->Init(width, height, kTovFormatA8R8G8B8, 32)) return {};
    return buffer;
}

// One row of the image (a quarter of its height, its full width) as a buffer of its own.
cKRAutoRef<cITovBuffer> ImageRow(cITovBuffer* image, int32_t row) {
    // A 64 by 64 image gives rows 16 high, and row 1 covers y 16 to 32. An image less than four
    // pixels high has no usable row and gives null.
    const int32_t width = image->GetWidth(), height = image->GetHeight() / cKRWinGenTitleBar::kButtonImageRows;
    if (width <= 0 || height <= 0) return {};
    cKRAutoRef<cITovBuffer> part = NewBuffer(width, height);
    if (!part) return {};
    const cKRRect source{0, row * height, width, (row + 1) * height};
    const cKRRect origin{0, 0, 0, 0};
    part->Blit(image, &source, &origin, nullptr);
    return part;
}

constexpr const char kDefaultEllipsis[] = "...";

}  // namespace

cKRWinGenTitleBar::cKRWinGenTitleBar() {
    GetFlatRectInterface()->SetStyle(kKRFlatRectAllEdges);
    GetFlatRectInterface()->SetFollowMode(kKRFlatRectFollowLeftRight);
    SetId(cIKRWinGen::kTitleBarID);
    SetFlag(kKRWinFlagSortable, false);
    SetFlag(kKRWinFlagAcceptFocus, false);
}

cKRWinGenTitleBar::~cKRWinGenTitleBar() {
    // Covers a bar destroyed without Shutdown; Shutdown leaves the pointer null, so the font is
    // released once either way.
    if (mFont) std::exchange(mFont, nullptr)->Release();
}

bool cKRWinGenTitleBar::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinGenTitleBar::kIID) return KRAnswerInterface<cIKRWinGenTitleBar>(this, out);
    return cKRWinFlatRect::QueryInterface(iid, out);
}

// Hands out a copy of the cut text, not the full caption. The caller owns the reference and must
// release it.
bool cKRWinGenTitleBar::GetCaptionObject(cIKRString** out) {
    if (!out) return false;
    *out = new cKRString(mDisplayCaption);
    (*out)->AddRef();
    return true;
}

bool cKRWinGenTitleBar::GetMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    // Each pointer may be null, so a caller can ask for just the margins it needs.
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
    // A font kept from an Init that failed later is not fetched again, which would add a second
    // reference.
    if (controls && !mFont) {
        mFont = controls->GetFont(kFontID);
        if (!mFont) mFont = controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID);
        if (mFont) mFont->AddRef();
    }
    // Without a control manager there are no buttons to make; with one, every button must be
    // there or the bar is not usable.
    if (controls) {
        const cKRAutoRef<cITovBuffer> image = ButtonImage(controls);
        if (!image) return false;
        for (const sTitleButton& button : kButtons)
            if (!MakeButton(controls, image.Get(), button.imageRow, button.id, button.visibleBit, button.disabledBit))
                return false;
    }
    const bool done = cKRWinFlatRect::Init();
    // The caption may have been set before there was a font, which left the display text empty.
    // PlaceButtons refits only when the limit changes, so this call is needed as well.
    FitCaption();
    PlaceButtons();
    return done;
}

cKRAutoRef<cITovBuffer> cKRWinGenTitleBar::ButtonImage(cIKRWinCtrlMgr* controls) {
    if (cITovBuffer* shared = controls->GetImage(kButtonImageID)) return cKRAutoRef<cITovBuffer>(shared);
    // Without a shared image the buttons still need frames; 64 by 64 splits into four rows of 16.
    cKRAutoRef<cITovBuffer> blank = NewBuffer(kBlankButtonImageSide, kBlankButtonImageSide);
    if (blank) blank->Clear(kWhite, nullptr);
    return blank;
}

bool cKRWinGenTitleBar::MakeButton(cIKRWinCtrlMgr* controls, cITovBuffer* image, int32_t row, uint32_t id,
                                   uint32_t visibleBit, uint32_t disabledBit) {
    // A button that already exists counts as made, so Init can be repeated after a partial failure
    // without duplicates.
    if (FindChild(id)) return true;
    const cKRAutoRef<cITovBuffer> frames = ImageRow(image, row);
    cKRAutoRef<cIKRWinBtn> button;
    if (!frames || !controls->CreateButton(kButtonStyle, id, "", frames.Get(), 0, 0, button.ReceiveVoid()))
        return false;
    button->SetButtonFlag(kKRBtnFlagShowCaption, false);
    cIKRWin* window = button->GetWindow();
    // Directs the button's notifications to the bar's parent, so the bar must already have its
    // parent when Init runs.
    window->SetNotifyTarget(GetParent());
    // The visible bit shows the button, while the disabled bit works the other way round. The
    // initial bits, 0x1, show the close button, hide the other two and leave all three enabled.
    window->SetFlag(kKRWinFlagVisible, (mButtonBits & visibleBit) != 0);
    window->SetFlag(kKRWinFlagEnabled, (mButtonBits & disabledBit) == 0);
    return AddChild(window);
}

bool cKRWinGenTitleBar::Shutdown() {
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    // The buttons go, but mButtonBits stays, so a later Init makes them again in the same state.
    for (const sTitleButton& button : kButtons)
        if (cIKRWin* child = FindChild(button.id)) DeleteChild(child);
    mDisplayCaption = cKRString();
    Hide();
    if (mFont) std::exchange(mFont, nullptr)->Release();
    return cKRWinFlatRect::Shutdown();
}

// --- buttons ------------------------------------------------------------------------------

void cKRWinGenTitleBar::SetButtonBits(uint32_t mask, bool on) {
    // With bits 0x1, switching mask 0x2 on gives 0x3; switching 0x1 off then gives 0x2. Before
    // Init there are no buttons to update, but MakeButton reads the stored bits.
    mButtonBits = on ? mButtonBits | mask : mButtonBits & ~mask;
    ApplyButtonBits();
    // Disabling a button does not change the space it takes, so only the visibility bits call for
    // a new placement.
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
    // x is the right edge of the next button. In a bar 200 wide with close and minimise/maximise
    // shown, each 16 wide, it starts at 196, the buttons land at 180 and 164, and the caption
    // limit becomes 164. Hidden buttons take no space.
    int32_t x = GetWidth() - kMargin;
    for (const sTitleButton& button : kButtons) {
        cIKRWin* child = FindChild(button.id);
        if (!child || !child->IsVisible()) continue;
        const int32_t w = child->GetWidth(), h = child->GetHeight();
        child->MoveTo(x - w, (GetHeight() - h) / 2);
        x -= w;
        // The flag is switched on just for the reordering call and then put back, so the button
        // keeps its own setting.
        const bool sortable = child->TestFlag(kKRWinFlagSortable);
        child->SetFlag(kKRWinFlagSortable, true);
        SendChildToBottom(child);
        child->SetFlag(kKRWinFlagSortable, sortable);
    }
    // A bar too narrow for its buttons keeps the previous limit, and an unchanged limit saves
    // measuring the text again.
    if (x > 0 && x != mCaptionLimit) {
        mCaptionLimit = x;
        FitCaption();
    }
}

// --- caption ------------------------------------------------------------------------------

bool cKRWinGenTitleBar::SetCaption(const char* caption) {
    cKRWinFlatRect::SetCaption(caption);
    FitCaption();
    return true;
}

void cKRWinGenTitleBar::FitCaption() {
    const char* caption = GetCaption();
    const uint32_t length = caption ? uint32_t(std::strlen(caption)) : 0;
    // Emptied first, so each early return below leaves no stale text to draw.
    mDisplayCaption = cKRString();
    const int32_t room = mCaptionLimit - mCaptionX;
    if (!mFont || length == 0 || room <= 0) return;
    // With a limit of 164 and the caption starting at 4, the room is 160. A caption that fits is
    // kept whole; otherwise an ellipsis 12 wide leaves 148 for the beginning of the text.
    const uint32_t fits = mFont->FitChars(caption, length, room, nullptr);
    if (fits >= length) {
        mDisplayCaption = cKRString(caption);
        return;
    }
    if (fits == 0) return;
    cKRString ellipsis(kDefaultEllipsis);
    // The control manager's own ellipsis text, when it has one, replaces the three dots.
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr())
        if (cIKRString* text = controls->GetString(cIKRWinCtrlMgr::kEllipsisStringID)) ellipsis = cKRString(*text);
    const int32_t ellipsisWidth = mFont->MeasureText(ellipsis.CStr(), uint32_t(ellipsis.Length()));
    // When the ellipsis alone would fill the room, nothing is shown.
    if (ellipsisWidth >= room) return;
    const uint32_t kept = mFont->FitChars(caption, length, room - ellipsisWidth, nullptr);
    mDisplayCaption = cKRString(caption, kept);
    mDisplayCaption.AppendString(ellipsis);
}

// --- layout -------------------------------------------------------------------------------

void cKRWinGenTitleBar::GetPreferredSize(int32_t* width, int32_t* height) {
    // The tallest need wins: a line height of 14 asks for 22 and a close button 24 high asks for
    // 26, so the result is 26.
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
    // Must come before SetArea, which reads back the edges set here. The height is only ever
    // raised: top 4, bottom 10 and a preferred height of 22 move the bottom to 26.
    GetFlatRectInterface()->FollowRect(&inner);
    SetArea(GetLeft(), GetTop(), GetRight(), std::max(GetBottom(), GetTop() + preferred));
    // Uses the height after SetArea: a bar 22 high with a line height of 14 puts the caption at y
    // 4.
    mCaptionY = (GetHeight() - mFont->GetLineHeight()) / 2;
    return true;
}

bool cKRWinGenTitleBar::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t width = GetWidth(), height = GetHeight();
    const bool done = cKRWinFlatRect::SetArea(left, top, right, bottom);
    // Compares the size the base class really set. A pure move skips the placement, since the
    // buttons are placed relative to the bar.
    if (GetWidth() != width || GetHeight() != height) PlaceButtons();
    return done;
}

// --- painting -----------------------------------------------------------------------------

bool cKRWinGenTitleBar::DrawContent() {
    cKRWinFlatRect::DrawContent();
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    if (mFont && mDisplayCaption.Length() > 0 && GetTargetBuffer()) {
        // The font writes straight into the target buffer, so shapes still queued in the canvas
        // must be drawn first or they would cover the caption.
        canvas->Flush();
        const cKRRect& local = *LocalRect();
        mFont->DrawText(GetTargetBuffer(), local.left + mCaptionX, local.top + mCaptionY, mDisplayCaption.CStr(),
                        uint32_t(mDisplayCaption.Length()), kKRFontOwnColor, kKRFontOwnColor, &local, nullptr);
    }
    return true;
}
