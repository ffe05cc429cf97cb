/*
 * Builds a dialog box with a title line, a wrapped message and a row of one to three buttons. The
 * texts and the style are stored first; Init then calls Layout, which measures the texts, creates
 * the buttons as child windows, records the areas that DrawContent paints and centres the box. A
 * button press, Enter, Escape or Alt+F4 ends up in OnCommand, which ends the dialog with the
 * button's id as its result. Pressing the left mouse button on the box itself drags it. Setup or
 * SetText must come before Init, because an initialized box is not laid out again.
 */
#include "controls/KRWinMsgBox.h"

#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRCanvasDraw.h"
#include "controls/KRWinBtn.h"
#include "fonts/IKRFont.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <string_view>

namespace {

constexpr uint32_t kKeyEnter = 13;
constexpr uint32_t kKeyEscape = 27;
constexpr uint32_t kKeyF4 = 115;
constexpr uint32_t kFlagDragging = 0x400;  // a window flag the base leaves to its classes
constexpr uint32_t kFillRGB = 0x7c90ff;    // (124, 144, 255), also the title's default
constexpr uint32_t kFrameLight = 0xffffffff;
constexpr uint32_t kFrameDark = 0xff808080;
constexpr int32_t kJustifyLeft = 0;
constexpr int32_t kJustifyCentre = 1;

struct sButtonKind {
    uint32_t id;
    const char* caption;
    uint32_t fill;  // 0x00RRGGBB
};
constexpr sButtonKind kButtonKinds[] = {
    {cIKRWinMsgBox::kButtonAbort, "Abort", 0xc00000}, {cIKRWinMsgBox::kButtonCancel, "Cancel", 0xc00000},
    {cIKRWinMsgBox::kButtonIgnore, "Ignore", 0xc0c000}, {cIKRWinMsgBox::kButtonNo, "No", 0xc00000},
    {cIKRWinMsgBox::kButtonOK, "OK", 0x00c000},         {cIKRWinMsgBox::kButtonRetry, "Retry", 0x00c000},
    {cIKRWinMsgBox::kButtonYes, "Yes", 0x00c000},
};

const sButtonKind* FindKind(uint32_t id) {
    for (const sButtonKind& kind : kButtonKinds)
        if (kind.id == id) return &kind;
    return nullptr;
}

// The width is that of the buttons and the gaps between them: 100, 2 * 100 + 8 = 208 and 3 * 100 +
// 2 * 8 = 316. It must follow kButtonWidth and kMargin, because Layout centres the row by it.
struct sButtonRow {
    int32_t width;
    uint32_t ids[3];  // 0 ends a shorter row
};
constexpr sButtonRow kButtonRows[] = {
    {100, {cIKRWinMsgBox::kButtonOK}},
    {208, {cIKRWinMsgBox::kButtonOK, cIKRWinMsgBox::kButtonCancel}},
    {208, {cIKRWinMsgBox::kButtonRetry, cIKRWinMsgBox::kButtonCancel}},
    {208, {cIKRWinMsgBox::kButtonYes, cIKRWinMsgBox::kButtonNo}},
    {316, {cIKRWinMsgBox::kButtonYes, cIKRWinMsgBox::kButtonNo, cIKRWinMsgBox::kButtonCancel}},
    {316, {cIKRWinMsgBox::kButtonAbort, cIKRWinMsgBox::kButtonRetry, cIKRWinMsgBox::kButtonIgnore}},
};

uint32_t Length(const char* text) { return uint32_t(std::string_view(text).size()); }

// The new window is referenced before the old one is released, so storing the same window again
// cannot destroy it.
void ReplaceRef(cIKRWin*& slot, cIKRWin* window) {
    if (window) window->AddRef();
    if (cIKRWin* old = std::exchange(slot, window)) old->Release();
}

}  // namespace

cKRWinMsgBox::cKRWinMsgBox() {
    mTitleColor = MakeDeviceColorRGB(kFillRGB);
}

cIKRUnknown* cKRWinMsgBox::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinMsgBox);
}

cKRWinMsgBox::~cKRWinMsgBox() {
    // Shutdown returns at once for a box that was never initialized, yet a Layout that failed may
    // have taken the font and button references, so these are dropped here as well. After a full
    // Shutdown the slots are null and the second call does nothing.
    cKRWinMsgBox::Shutdown();
    ForgetControls();
}

bool cKRWinMsgBox::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinMsgBox::kIID) {
        *out = static_cast<cIKRWinMsgBox*>(this);
        AddRef();
        return true;
    }
    return cKRWinDlg::QueryInterface(iid, out);
}

void cKRWinMsgBox::ForgetControls() {
    ReplaceRef(mFirstButton, nullptr);
    ReplaceRef(mLastButton, nullptr);
    if (mFont) std::exchange(mFont, nullptr)->Release();
}

void cKRWinMsgBox::SetText(const char* text, uint32_t style) {
    mMessage.AssignCString(text ? text : "");
    mStyle = style;
    // Setup leaves the title colour alone, but this sets it to device colour 0, so a caller's own
    // colour has to be set afterwards.
    mTitleColor = 0;
    ForgetControls();
}

bool cKRWinMsgBox::Setup(const char* text, const char* caption, uint32_t style) {
    mMessage.AssignCString(text ? text : "");
    cKRWin::SetCaption(caption ? caption : "");
    mStyle = style;
    ForgetControls();
    return true;
}

bool cKRWinMsgBox::Shutdown() {
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    ForgetControls();
    Hide();
    UpdatePixelBuffer(false);
    return cKRWin::Shutdown();
}

void cKRWinMsgBox::SetTitleColorRGB(uint8_t red, uint8_t green, uint8_t blue) {
    mTitleColor = MakeDeviceColor(red, green, blue);
}

cKRString cKRWinMsgBox::ButtonCaption(uint32_t id) {
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr())
        if (cIKRString* shared = controls->GetString(id)) return cKRString(shared->CStr());
    const sButtonKind* kind = FindKind(id);
    return cKRString(kind ? kind->caption : "");
}

// --- layout -------------------------------------------------------------------------

bool cKRWinMsgBox::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    if (!Layout()) return false;
    SetFillColorWord(kFillRGB);
    mFrameLight = kFrameLight;
    mFrameDark = kFrameDark;
    SetId(kWindowID);
    return cKRWin::Init();
}

int32_t cKRWinMsgBox::MessageHeight(int32_t width) {
    if (!mFont) return 1 + 2 * kTextGutter;
    // At least one pixel is kept for wrapping. A width of 200 leaves 196 for the text, and three
    // lines of 16 then give 3 * 16 + 4 = 52.
    const int32_t inner = std::max(width - 2 * kTextGutter, 1);
    const int32_t lines = mFont->CountLinesSplit(mMessage.CStr(), mMessage.Length(), inner);
    return lines * mFont->GetLineHeight() + 2 * kTextGutter;
}

// Returns a button with one reference that the caller must release, or null for an id that is not
// in the table. The control manager makes it if it can; otherwise the box creates a button of its
// own and adds the reference itself.
cIKRWinBtn* cKRWinMsgBox::MakeButton(uint32_t id) {
    const sButtonKind* kind = FindKind(id);
    if (!kind) return nullptr;
    cIKRWinBtn* button = nullptr;
    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr())
        controls->CreateButton(kKRBtnStyleStandard, id, "", nullptr, 0, 0, reinterpret_cast<void**>(&button));
    if (!button) {
        cKRWinBtn* own = new cKRWinBtn;
        own->AddRef();
        own->SetImage(kKRBtnStyleStandard, nullptr, nullptr);
        own->SetId(id);
        button = own;
    }
    cIKRWin* window = button->GetWindow();
    window->SetCaption(ButtonCaption(id).CStr());
    window->SetFillColorWord(kind->fill);
    // AutoSize finds the height for the caption, so it must follow SetCaption. The flag is then
    // turned off so that the fixed width set next is kept.
    button->AutoSize();
    button->SetButtonFlag(kKRBtnFlagAutoSize, false);
    window->SetSize(kButtonWidth, window->GetHeight());
    return button;
}

bool cKRWinMsgBox::Layout() {
    // The low 16 bits of the style are the index into kButtonRows; 4 gives Yes, No and Cancel. A
    // value of 6 or more has no row and makes the layout fail below.
    const uint32_t set = mStyle & 0xffff;
    const sButtonRow* row = set < std::size(kButtonRows) ? &kButtonRows[set] : nullptr;
    const int32_t rowWidth = row ? row->width : kMinimumWidth;
    int32_t width = std::max(rowWidth, kMinimumWidth);

    if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr()) {
        if (cIKRFont* font = controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID)) {
            font->AddRef();
            if (mFont) mFont->Release();
            mFont = font;
        }
    }

    // The title: one line, as wide as its text.
    const char* caption = cKRWin::GetCaption();
    int32_t titleWidth = 0, titleHeight = 0;
    if (*caption) {
        cKRRect extent{0, 0, 1, 1};
        if (mFont) mFont->GetTextExtent(caption, Length(caption), &extent);
        titleWidth = extent.right - extent.left + 2 * kTextGutter;
        titleHeight = extent.bottom - extent.top + 2 * kTextGutter;
        width = std::max(width, titleWidth + 2 * kMargin);
    }

    // The message widens the box until it is more than twice as wide as the text is high.
    int32_t messageHeight = MessageHeight(width);
    // Each step wraps the text anew. A message that stays 116 high takes the width from 200
    // through 216 and 232 to 248, the first width above 2 * 116 = 232.
    while (2 * messageHeight >= width) {
        width += kWidthStep;
        messageHeight = MessageHeight(width);
    }

    // With a title and a message of 20 each this is 64: title from 8 to 28, message from 36 to 56,
    // buttons at 64. Without a title the message starts at 8 and the spare margin widens the gap
    // above the buttons to 16.
    const int32_t y = messageHeight + titleHeight + 3 * kMargin;
    int32_t x = (width - rowWidth) / 2 + kMargin;
    if (!row) return false;  // no button set for this style

    int32_t buttonHeight = 0;
    for (uint32_t id : row->ids) {
        if (!id) break;
        cIKRWinBtn* button = MakeButton(id);
        if (!button) return false;
        cIKRWin* window = button->GetWindow();
        const bool added = AddChild(window);
        if (added) {
            window->MoveTo(x, y);
            x += window->GetWidth() + kMargin;
            buttonHeight = window->GetHeight();
            // The first button stays while the last one is replaced in each round; with one button
            // both slots hold the same window.
            if (!mFirstButton) ReplaceRef(mFirstButton, window);
            ReplaceRef(mLastButton, window);
            width = std::max(width, window->GetRight());
        }
        button->Release();  // the box's child list holds it
        // Checked after the release, so that the reference to a refused button is given up as
        // well.
        if (!added) return false;
    }

    SetArea(0, 0, width + kMargin, y + buttonHeight + kMargin);
    const int32_t inner = GetWidth() - 2 * kMargin;
    mTitleArea = *caption ? cKRRect{kMargin, kMargin, kMargin + inner, kMargin + titleHeight} : cKRRect{};
    const int32_t messageTop = *caption ? mTitleArea.bottom + kMargin : kMargin;
    mMessageArea = {kMargin, messageTop, kMargin + inner, messageTop + messageHeight};
    UpdatePixelBuffer(true);

    cIKRWin* root = GetRootWindow();
    if (!root) return false;
    return MoveTo((root->GetWidth() - GetWidth()) / 2, (root->GetHeight() - GetHeight()) / 2);
}

// --- drawing ------------------------------------------------------------------------

bool cKRWinMsgBox::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    const cKRRect local = *LocalRect();
    KRCanvasFill(canvas, local, GetColorWordOpaque());
    KRCanvasBevel(canvas, local, mFrameLight, mFrameDark);
    if (!mTitleArea.IsEmpty()) KRCanvasFill(canvas, mTitleArea, DeviceColorToRGB(mTitleColor));
    canvas->Flush();  // the texts go straight into the buffer
    if (!mTitleArea.IsEmpty()) DrawText(mTitleArea, cKRWin::GetCaption(), kJustifyLeft);
    DrawText(mMessageArea, mMessage.CStr(), kJustifyCentre);
    return true;
}

// Draws the text as a text window with 2-pixel gutters centres it vertically in its area.
void cKRWinMsgBox::DrawText(const cKRRect& area, const char* text, int32_t justification) {
    cITovBuffer* target = GetTargetBuffer();
    if (!mFont || !target || !*text) return;
    const cKRRect local = *LocalRect();
    const int32_t height = area.bottom - area.top - 2 * kTextGutter;
    const int32_t top = local.top + area.top + kTextGutter;
    const cKRRect rect{local.left + area.left + kTextGutter, top, local.left + area.right - kTextGutter, top + height};
    cKRRect clip{local.left + area.left, local.top + area.top, local.left + area.right, local.top + area.bottom};
    clip.left = std::max(clip.left, local.left), clip.top = std::max(clip.top, local.top);
    clip.right = std::min(clip.right, local.right), clip.bottom = std::min(clip.bottom, local.bottom);
    mFont->DrawTextInRect(target, rect, text, Length(text), justification, kKRFontOwnColor, kKRFontOwnColor, &clip,
                          nullptr);
}

// --- input --------------------------------------------------------------------------

bool cKRWinMsgBox::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t) {
    // Enter and Escape answer OK and Cancel whatever buttons the box shows: a Yes/No box
    // then answers neither, which callers take as "not confirmed".
    if (key == kKeyEnter) OnCommand(cIKRWinBtn::kMessageActivated, kButtonOK);
    if (key == kKeyEscape || (key == kKeyF4 && (modifiers & kKRWinModAlt)))
        OnCommand(cIKRWinBtn::kMessageActivated, kButtonCancel);
    return true;
}

bool cKRWinMsgBox::OnCommand(uintptr_t command, uintptr_t parameter) {
    if (command != cIKRWinBtn::kMessageActivated) return false;
    // The id becomes the dialog's result through int32_t, so an id above 0x7fffffff arrives as a
    // negative number with the same bits.
    EndDialog(int32_t(uint32_t(parameter)));
    return true;
}

bool cKRWinMsgBox::OnLeftDown(int32_t x, int32_t y, uint32_t) {
    mPressX = x, mPressY = y;
    cKRWin::SetFlag(kFlagDragging, true);
    // The capture keeps move and release messages coming when the pointer runs ahead of the box.
    if (cIKRWinMgr* manager = GetWinMgr()) manager->SetCapture(this);
    return true;
}

bool cKRWinMsgBox::OnMouseMove(int32_t x, int32_t y, uint32_t) {
    // The coordinates are relative to the box, so the press point stays valid while it moves:
    // pressed at (20, 10) and now at (25, 12), the box moves by (5, 2) and the pointer is at (20,
    // 10) again.
    if (TestFlag(kFlagDragging)) MoveBy(x - mPressX, y - mPressY);
    return true;
}

bool cKRWinMsgBox::OnLeftUp(int32_t, int32_t, uint32_t) {
    if (!TestFlag(kFlagDragging)) return false;
    if (cIKRWinMgr* manager = GetWinMgr()) manager->ReleaseCapture(this);
    cKRWin::SetFlag(kFlagDragging, false);
    return true;
}
