/*
 * Implements a text window that measures its caption, places a rectangle for it and draws it
 * there. A new size, caption, font, alignment, wrapping or gutter leads to UpdateLayout, which
 * stores the rectangle that DrawContent later uses without measuring again. The font is a counted
 * reference, looked up at Init unless one was given earlier, and dropped at Shutdown or
 * destruction. Colours are kept as RGB and converted for the device at drawing time, except when
 * both equal the font's defaults and the font is told to use its own.
 */
#include "controls/KRWinText.h"

#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRFontUTF8Scope.h"
#include "controls/KRWinPassToParent.h"
#include "fonts/IKRFont.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A measured side: within 32 bits and at least 1, so a huge text never gives a negative or
// empty size.
int32_t MeasuredSide(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, 1, INT32_MAX));
}

// Unlike MeasuredSide this keeps negative values, which the layout needs when the text is taller
// than its window.
int32_t Clamp32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

}  // namespace

cKRWinText::cKRWinText() {
    SetFlag(kKRWinFlagAcceptFocus, false);
}

cIKRUnknown* cKRWinText::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinText);
}

cKRWinText::~cKRWinText() {
    // Shutdown returns early on a window that was never initialized, so the ReleaseFont after it
    // covers a font set before Init. After a full Shutdown the pointer is already null and the
    // second call does nothing.
    cKRWinText::Shutdown();
    ReleaseFont();
}

bool cKRWinText::QueryInterface(uint32_t iid, void** out) {
    // The text interface is a member object, so its address differs from the window's. It has no
    // count of its own: the reference is taken on the window, and the caller owes one Release.
    if (iid == cIKRWinText::kIID) {
        *out = static_cast<cIKRWinText*>(&mPart);
        AddRef();
        return true;
    }
    return cKRWin::QueryInterface(iid, out);
}

// --- life ---------------------------------------------------------------------------

bool cKRWinText::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    cKRWin::Init();
    if (!mFont && KRGetWinCtrlMgr()) {
        cIKRFont* font = LookUpFont(mFontId);
        // An unknown id falls back to the default font. If that is missing too, SetFont receives
        // null, which equals the current font, and returns at once.
        if (!font) font = LookUpFont(cIKRWinCtrlMgr::kDefaultFontID);
        SetFont(font);
    }
    return true;
}

bool cKRWinText::Shutdown() {
    if (!TestFlag(kKRWinFlagInitialized)) return true;
    ReleaseFont();
    return cKRWin::Shutdown();
}

void cKRWinText::ReleaseFont() {
    // The member is cleared before Release runs, so it never points at a font that is going away,
    // and a repeated call finds null.
    if (mFont) std::exchange(mFont, nullptr)->Release();
}

cIKRFont* cKRWinText::LookUpFont(uint32_t id) {
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    return controls ? controls->GetFont(id ? id : cIKRWinCtrlMgr::kDefaultFontID) : nullptr;
}

// --- geometry and text --------------------------------------------------------------

bool cKRWinText::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    const int32_t width = GetWidth(), height = GetHeight();
    // Inverted edges collapse to an empty area instead of a negative one: left 50 with right 20
    // becomes right 50, width 0.
    const bool result = cKRWin::SetArea(left, top, std::max(left, right), std::max(top, bottom));
    // The text rectangle is relative to the window, so a pure move needs no new layout.
    if (GetWidth() != width || GetHeight() != height) UpdateLayout();
    return result;
}

bool cKRWinText::SetCaption(const char* caption) {
    cKRWin::SetCaption(caption);
    UpdateLayout();
    Invalidate();
    return true;
}

cKRRect cKRWinText::MeasureText(bool fitWidth, bool perLine) {
    // Without a font the text counts as 1 by 1, so AutoFit still has a size to work with.
    if (!mFont) return {0, 0, 1, 1};
    const char* text = GetCaption();
    const uint32_t length = uint32_t(std::strlen(text));
    cKRFontUTF8Scope utf8(mFont);
    const int64_t lineHeight = mFont->GetLineHeight();
    int64_t width = 0, height = 0;
    // Unwrapped text is measured by its extent, and both arguments are ignored.
    if (!(mTextFlags & kKRWinTextWrapped)) {
        cKRRect extent;
        mFont->GetTextExtent(text, length, &extent);
        width = extent.right - extent.left;
        height = extent.bottom - extent.top;
    } else if (!fitWidth) {
        // Wraps at the current width less both gutters: width 100 with gutter 2 gives 96. Width 3
        // would give -1, which becomes 1, so the line splitter never gets a width below 1.
        width = MeasuredSide(int64_t(GetWidth()) - 2 * int64_t(mGutterX));
        height = mFont->CountLinesSplit(text, length, int32_t(width)) * lineHeight;
    } else if (perLine) {
        // Each piece after the first runs from its line feed to the next one.
        for (uint32_t start = 0; start < length;) {
            // The search starts one past the piece's first character, which may itself be a line
            // feed; otherwise the loop would find the same feed again and never advance. "ab\ncd"
            // splits into "ab" and "\ncd".
            const char* feed = static_cast<const char*>(std::memchr(text + start + 1, '\n', length - start - 1));
            const uint32_t end = feed ? uint32_t(feed - text) : length;
            width = std::max<int64_t>(width, mFont->MeasureText(text + start, end - start));
            start = end;
        }
        height = mFont->CountLinesSplit(text, length, MeasuredSide(width)) * lineHeight;
    } else {
        // At a line height of 16 the limit is 60 * 16 = 960. Text that breaks takes the full limit
        // as its width; text that stays on one line shrinks to its own width.
        const int32_t limit = MeasuredSide(kAutoFitLineHeights * lineHeight);
        const int32_t lines = mFont->CountLinesSplit(text, length, limit);
        height = lines * lineHeight;
        width = lines > 1 ? limit : std::min<int64_t>(limit, mFont->MeasureText(text, length));
    }
    return {0, 0, MeasuredSide(width), MeasuredSide(height)};
}

void cKRWinText::UpdateLayout() {
    // An empty caption keeps the old rectangle, which does no harm because DrawContent skips empty
    // text; SetCaption lays out again once there is some.
    if (GetCaption()[0] == '\0' || mAlignment > kKRWinTextRightBottom) return;
    const int64_t width = GetWidth(), height = GetHeight();
    const int32_t left = mGutterX, right = Clamp32(width - mGutterX);
    // The remainder picks the vertical place (0 top, 1 middle, 2 bottom), while SetAlign takes the
    // horizontal one from the quotient. Alignment 5 gives 5 % 3 = 2, bottom, and 5 / 3 = 1.
    switch (mAlignment % 3) {
        case 0: mTextRect = {left, mGutterY, right, Clamp32(height - mGutterY)}; break;
        case 1: {
            const int64_t measured = MeasureText(false, false).bottom;
            // Height 100 and text 40 give top 30 and bottom 70. Text of 140 gives top -20, so it
            // overhangs equally above and below. The vertical gutter plays no part here.
            const int64_t top = (height - measured) / 2;
            mTextRect = {left, Clamp32(top), right, Clamp32(top + measured)};
            break;
        }
        default: {
            const int64_t measured = MeasureText(false, false).bottom;
            // Height 100, gutter 2 and text 40 give top 58 and bottom 98.
            const int64_t top = height - mGutterY - measured;
            mTextRect = {left, Clamp32(top), right, Clamp32(top + measured)};
            break;
        }
    }
}

bool cKRWinText::AutoFit(bool fitWidth, bool perLine) {
    const cKRRect measured = MeasureText(fitWidth, perLine);
    // For wrapped text with fitWidth false, the gutters added here restore what MeasureText took
    // off (96 + 4 = 100), so the width stays and only the height follows the text.
    return SetSize(Clamp32(int64_t(measured.right) + 2 * int64_t(mGutterX)),
                   Clamp32(int64_t(measured.bottom) + 2 * int64_t(mGutterY)));
}

bool cKRWinText::SetAlign(uint32_t alignment) {
    if (alignment > kKRWinTextRightBottom) return false;
    if (alignment == mAlignment) return true;
    mAlignment = alignment;
    mJustification = alignment / 3;
    UpdateLayout();
    Invalidate();
    return true;
}

bool cKRWinText::SetTextFlag(uint32_t mask, bool on) {
    // The mask may hold several bits, but the follow-up work below runs only for a mask equal to
    // exactly one of the two flags, so switch wrapping and opacity in separate calls.
    mTextFlags = on ? mTextFlags | mask : mTextFlags & ~mask;
    if (mask == kKRWinTextWrapped) {
        UpdateLayout();
        Invalidate();
    } else if (mask == kKRWinTextOpaque) {
        // An opaque window paints every pixel of its buffer; a clear one lets it show through.
        SetFlag(kKRWinFlagBufferTransparent, !on);
        // Reads back the flag set on the line before, so the order of the two matters.
        SetFlag(kKRWinFlagBufferErase, TestFlag(kKRWinFlagBufferTransparent));
        Invalidate();
    }
    return true;
}

// --- colours and font ---------------------------------------------------------------

bool cKRWinText::SetColor(uint32_t index, uint32_t rgb) {
    if (index > 1) return false;
    mColors[index] = rgb;
    UpdateFontColorsFlag();
    Invalidate();
    return true;
}

bool cKRWinText::SetDeviceColor(uint32_t index, uint32_t device) {
    if (index > 1) return false;
    // The mask clears the top byte, so a colour stored this way can never equal kUnsetColor and be
    // taken for an unset one.
    return SetColor(index, DeviceColorToRGB(device) & 0xffffff);
}

bool cKRWinText::GetColor(uint32_t index, uint32_t* rgb) {
    if (index > 1 || mColors[index] == kUnsetColor) return false;
    if (rgb) *rgb = mColors[index];
    return true;
}

bool cKRWinText::ResetColor(uint32_t index) {
    // Without a font there is no default to go back to: nothing changes.
    if (index > 1 || !mFont) return false;
    return SetDeviceColor(index, index == 0 ? mFont->GetTextColor() : mFont->GetBackgroundColor());
}

uint32_t cKRWinText::FontDefaultRGB(uint32_t index) {
    return DeviceColorToRGB(index == 0 ? mFont->GetTextColor() : mFont->GetBackgroundColor()) & 0xffffff;
}

void cKRWinText::UpdateFontColorsFlag() {
    // The font test must come first, because FontDefaultRGB dereferences mFont.
    const bool defaults = mFont && mColors[0] == FontDefaultRGB(0) && mColors[1] == FontDefaultRGB(1);
    mTextFlags = defaults ? mTextFlags | kKRWinTextFontColors : mTextFlags & ~kKRWinTextFontColors;
}

bool cKRWinText::SetFont(cIKRFont* font) {
    if (font == mFont) return true;
    // The new font is referenced before the old one is let go, so it stays alive even if the old
    // font was what kept it.
    if (font) font->AddRef();
    ReleaseFont();
    mFont = font;
    if (mFont) {
        // Only unset slots take the font's defaults. Once filled they count as set, so a later
        // font leaves both colours alone until ResetColor.
        for (uint32_t index : {0u, 1u})
            if (mColors[index] == kUnsetColor)
                SetDeviceColor(index, index == 0 ? mFont->GetTextColor() : mFont->GetBackgroundColor());
    }
    // Storing each colour over itself looks idle, but it recomputes kKRWinTextFontColors against
    // the new font.
    SetColor(0, mColors[0]);
    SetColor(1, mColors[1]);
    UpdateLayout();
    Invalidate();
    return true;
}

bool cKRWinText::SetFontId(uint32_t id) {
    // The id is stored even before initialization, when no lookup happens; Init then resolves it.
    mFontId = id;
    if (TestFlag(kKRWinFlagInitialized)) {
        // An id the control manager does not know leaves the font as it is.
        if (cIKRFont* font = LookUpFont(id)) SetFont(font);
    }
    return true;
}

bool cKRWinText::SetFillDeviceColor(uint32_t color) {
    cKRWin::SetFillDeviceColor(color);
    Invalidate();
    return true;
}

// --- drawing and messages -----------------------------------------------------------

bool cKRWinText::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    const cKRRect whole = *LocalRect();
    // The canvas may be null: background and frame are then skipped, while the text still goes to
    // the target buffer.
    if (canvas && (mTextFlags & kKRWinTextOpaque)) {
        canvas->SetColor0(GetColorWordOpaque());
        canvas->FillRect(&whole);
    }
    const char* text = GetCaption();
    if (mFont && text[0] != '\0') {
        const bool own = (mTextFlags & kKRWinTextFontColors) != 0;
        const uint32_t colour = own ? kKRFontOwnColor : MakeDeviceColorRGB(mColors[0]);
        const uint32_t background = own ? kKRFontOwnColor : MakeDeviceColorRGB(mColors[1]);
        cKRFontUTF8Scope utf8(mFont);
        mFont->DrawTextInRect(GetTargetBuffer(), mTextRect, text, uint32_t(std::strlen(text)), int32_t(mJustification),
                              colour, background, &whole, nullptr);
    }
    if (canvas && (mTextFlags & kKRWinTextDebugFrame) && !whole.IsEmpty()) {
        canvas->SetColor0(mDebugFrameColor);
        // Four strips one pixel thick, with right and bottom exclusive: in a window 20 high the
        // bottom strip covers 19 to 20.
        const cKRRect edges[] = {{whole.left, whole.top, whole.right, whole.top + 1},
                                 {whole.left, whole.bottom - 1, whole.right, whole.bottom},
                                 {whole.left, whole.top, whole.left + 1, whole.bottom},
                                 {whole.right - 1, whole.top, whole.right, whole.bottom}};
        for (const cKRRect& edge : edges) canvas->FillRect(&edge);
    }
    return true;
}

// The control manager's defaults: the house font in its own text colour, one line at the
// left middle, not opaque, sized to its text.
void cKRWinText::ApplyHouseSettings(const sKRWinHouseSettings& settings) {
    // The order matters. The font comes first, so that its defaults fill unset colours before the
    // house colour replaces the text colour, and AutoFit comes last because it measures with the
    // font and wrapping chosen above.
    if (settings.font) SetFont(settings.font);
    if (settings.colorCount > 0) SetDeviceColor(0, settings.colors[0]);
    SetAlign(kKRWinTextLeftCenter);
    SetTextFlag(kKRWinTextOpaque, false);
    SetTextFlag(kKRWinTextWrapped, false);
    AutoFit(false, false);
}

bool cKRWinText::DoMessage(cKRMessage* message) {
    if (!message) return false;
    if (message->type == kKRWinHouseSettings) {
        const auto* settings = reinterpret_cast<const sKRWinHouseSettings*>(message->param1);
        // Settings meant for another kind of control are ignored, yet the message still counts as
        // handled.
        if (settings && settings->control == eKRWinHouseControl::Text) ApplyHouseSettings(*settings);
        return true;
    }
    // Keys leave here before the notify test, so that flag has no effect on them.
    if (message->type == kKRWinKeyDown || message->type == kKRWinKeyUp) return cKRWin::DoMessage(message);
    // Everything else is either passed through to the parent or dropped.
    if ((mTextFlags & kKRWinTextNotify) && GetParent()) return KRWinPassToParent(this, message);
    return false;
}

bool cKRWinText::OnKeyDown(uint32_t key, uintptr_t a, uintptr_t) {
    // The last argument is not forwarded; the target receives 0 in its place.
    return SendMessage(GetNotifyTarget(), kKRWinKeyDown, key, a, 0);
}

bool cKRWinText::OnKeyUp(uint32_t key, uintptr_t a, uintptr_t) {
    return SendMessage(GetNotifyTarget(), kKRWinKeyUp, key, a, 0);
}

// --- the interface part's getters and plain setters -----------------------------------

bool cKRWinText::cPart::GetDeviceColor(uint32_t index, uint32_t* device) {
    uint32_t rgb = 0;
    // An unset colour or a bad index fails here, leaving the caller's variable untouched.
    if (!mOwner->GetColor(index, &rgb)) return false;
    if (device) *device = mOwner->MakeDeviceColorRGB(rgb);
    return true;
}

bool cKRWinText::cPart::GetFontId(uint32_t* id) {
    // Id 0 means that none was chosen, so this fails even though the window may be showing the
    // default font.
    if (mOwner->mFontId == 0) return false;
    if (id) *id = mOwner->mFontId;
    return true;
}

bool cKRWinText::cPart::GetAlign(uint32_t* alignment) {
    if (alignment) *alignment = mOwner->mAlignment;
    return true;
}

bool cKRWinText::cPart::SetGutters(int8_t x, int8_t y) {
    // Each gutter applies on both sides: x = 4 in a window 100 wide leaves 92 for wrapped text.
    mOwner->mGutterX = x, mOwner->mGutterY = y;
    mOwner->UpdateLayout();
    return true;
}

bool cKRWinText::cPart::GetGutters(int8_t* x, int8_t* y) {
    if (x) *x = mOwner->mGutterX;
    if (y) *y = mOwner->mGutterY;
    return true;
}

bool cKRWinText::cPart::SetTextOffsets(int8_t x, int8_t y) {
    mOwner->mTextOffsetX = x, mOwner->mTextOffsetY = y;
    return true;
}

bool cKRWinText::cPart::GetTextOffsets(int8_t* x, int8_t* y) {
    if (x) *x = mOwner->mTextOffsetX;
    if (y) *y = mOwner->mTextOffsetY;
    return true;
}

bool cKRWinText::cPart::SetDebugFrame(bool on, uint32_t colour) {
    // The colour is stored even when the frame is switched off, and GetDebugFrame reports it
    // either way.
    mOwner->mTextFlags = on ? mOwner->mTextFlags | kKRWinTextDebugFrame : mOwner->mTextFlags & ~kKRWinTextDebugFrame;
    mOwner->mDebugFrameColor = colour;
    return true;
}

bool cKRWinText::cPart::GetDebugFrame(bool* on, uint32_t* colour) {
    if (on) *on = (mOwner->mTextFlags & kKRWinTextDebugFrame) != 0;
    if (colour) *colour = mOwner->mDebugFrameColor;
    return true;
}
