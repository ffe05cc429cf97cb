// The line input's drawing and mouse: the visible run from the scroll position, the caret,
// the selection band and the outline; presses place the caret, drags move the selection end.
#include "controls/KRCanvasDraw.h"
#include "controls/KRFontUTF8Scope.h"
#include "controls/KRWinLineInput.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRWinMessage.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>

namespace {

constexpr uint32_t kCaretColor = 0xff000000;

}  // namespace

// Paints from back to front: fill, selection band, text, caret, and the outline last so that it
// covers text reaching the edge. With no canvas there is nothing to do, and that still counts as
// success.
bool cKRWinLineInput::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    const cKRRect whole{0, 0, GetWidth(), GetHeight()};
    if (mFilled) KRCanvasFill(canvas, whole, GetColorWordOpaque());
    if (mFont) {
        cKRFontUTF8Scope utf8(mFont.Get());
        const int32_t x = mGutters[0];
        const int32_t inner = GetHeight() - mGutters[1] - mGutters[3];
        // Centres the line between the top and bottom gutters: height 20, no gutters and a line
        // height of 16 give y = 2.
        const int32_t y = mGutters[1] + (inner - mLineHeight) / 2;
        // A deletion can leave the scroll position beyond the text until ScrollToCaret runs, so it
        // is capped before it is used as an offset.
        const int32_t from = std::min(mScroll, Length());
        const int32_t visible = int32_t(
            mFont->FitChars(mText.Data() + from, uint32_t(Length() - from), std::max(AvailableWidth(), 0), nullptr));
        const int32_t to = from + visible;
        const uint32_t normal = IsEnabled() ? mColors[0] : mColors[1];
        const int32_t low = std::min(mAnchor, mEnd), high = std::max(mAnchor, mEnd);
        if (HasFocus() && low != high) {
            // Only the visible part of the selection is drawn. With bytes 4 to 12 on show, a
            // selection of 2 to 7 is cut to 4 to 7, and one wholly outside becomes empty.
            const int32_t a = std::clamp(low, from, to), b = std::clamp(high, from, to);
            const int32_t left = x + TextWidth(from, a), right = x + TextWidth(from, b);
            if (mHiliteAlpha == 1.0f && mHiliteColor != kUnsetColor && right > left)
                KRCanvasFill(canvas, {left, y, right, y + mLineHeight}, 0xff000000u | DeviceColorToRGB(mHiliteColor));
            // The whole run is drawn first and the selected part again on top in its own colour,
            // so the text need not be split into three pieces.
            DrawRun(x, y, from, to, mColors[0]);
            DrawRun(left, y, a, b, mColors[2]);
        } else {
            DrawRun(x, y, from, to, normal);
            // A caret scrolled off to the left is not drawn.
            if (HasFocus() && mEditable && mCaret >= mScroll) {
                const bool thick = mLineHeight >= kThickCaretLineHeight;
                const int32_t thickness = thick ? 2 : 1;
                // The caret sits just left of the boundary it marks: two pixels wide and starting
                // 2 before it for tall lines, one pixel wide and starting 1 before it otherwise.
                // In an empty field with a left gutter of 2 the thin caret is at x = 1.
                const int32_t cx = x + TextWidth(from, mCaret) - 2 + (thick ? 0 : 1);
                KRCanvasFill(canvas, {cx, y + thickness, cx + thickness, y + mLineHeight - thickness}, kCaretColor);
            }
        }
    }
    DrawOutline();
    return true;
}

// Called only from DrawContent, which has already checked the canvas and the font; neither is
// checked again here.
void cKRWinLineInput::DrawRun(int32_t x, int32_t y, int32_t from, int32_t to, uint32_t colour) {
    cITovBuffer* target = GetTargetBuffer();
    if (!target || to <= from) return;
    // The text drawer writes to the target directly: what the canvas holds goes first.
    GetTargetCanvas()->Flush();
    const cKRRect clip{0, 0, GetWidth(), GetHeight()};
    // An unset colour lets the font draw in its own colours.
    mFont->DrawText(target, x, y, mText.Data() + from, uint32_t(to - from),
                    colour == kUnsetColor ? kKRFontOwnColor : colour, kKRFontOwnColor, &clip, nullptr);
}

void cKRWinLineInput::DrawOutline() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    const cKRRect whole{0, 0, GetWidth(), GetHeight()};
    switch (mOutlineMode) {
        case kKRLineInputOutlineFlat: KRCanvasFrame(canvas, whole, mOutlineColors[0], 1); break;
        case kKRLineInputOutline3DEx:
            // The inner bevel lies one pixel in and uses colours 2 and 3; falling through then
            // adds the outer one with colours 0 and 1.
            KRCanvasBevel(canvas, {1, 1, whole.right - 1, whole.bottom - 1}, mOutlineColors[2], mOutlineColors[3]);
            [[fallthrough]];
        case kKRLineInputOutline3D: KRCanvasBevel(canvas, whole, mOutlineColors[0], mOutlineColors[1]); break;
        default: break;
    }
}

// --- mouse ------------------------------------------------------------------------------

int32_t cKRWinLineInput::IndexAtX(int32_t x) {
    x -= mGutters[0];
    if (x <= 0) return std::min(mScroll, Length());
    int32_t previous = std::min(mScroll, Length()), previousWidth = 0;
    while (previous < Length()) {
        const int32_t next = NextChar(previous);
        // The run is measured from the scroll position each time, as DrawContent measures it,
        // rather than by adding up single character widths.
        const int32_t width = TextWidth(mScroll, next);
        if (width > x) return x - previousWidth < width - x ? previous : next;
        previous = next, previousWidth = width;
    }
    return Length();
}

bool cKRWinLineInput::OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) {
    if (!mEditable) {
        // Inside a combo box the field is its face: a press opens the combo's list.
        cIKRWin* parent = GetParent();
        cKRAutoRef<cIKRUnknown> combo;
        if (!parent || !parent->QueryInterface(kComboIID, combo.ReceiveVoid())) return false;
        cIKRWin* target = GetNotifyTarget();
        if (!target) return false;
        ConvertPoint(target, &x, &y);
        // The coordinates, now relative to the target, are packed as 16-bit values, so -1 travels
        // as 65535, and the modifiers go into the upper half of the last parameter.
        cKRWinMessage press{kKRWinLeftDown, uintptr_t(uint16_t(x)), uintptr_t(uint16_t(y)),
                            uintptr_t(modifiers) << 16};
        return SendMessage(target, &press);
    }
    // The capture keeps moves and the release coming here when the pointer leaves the field;
    // OnMouseMove and OnLeftUp act only while it is held.
    if (GetWinMgr()) GetWinMgr()->SetCapture(this);
    // Shift keeps the anchor: with the anchor at 2, a press at 6 selects 2 to 6. A plain press
    // collapses the selection at the new position.
    if (modifiers & kShift)
        mCaret = IndexAtX(x);
    else
        Collapse(IndexAtX(x));
    mEnd = mCaret;
    ScrollToCaret();
    Invalidate();
    return true;
}

bool cKRWinLineInput::OnMouseMove(int32_t x, int32_t, uint32_t) {
    if (!HasCapture()) return false;
    // Only the selection end follows the pointer; the anchor stays where the press put it, so
    // dragging left puts the end before the anchor.
    const int32_t end = IndexAtX(x);
    if (end != mEnd) {
        mEnd = end;
        Invalidate();
    }
    return true;
}

bool cKRWinLineInput::OnLeftUp(int32_t x, int32_t, uint32_t) {
    if (!HasCapture()) return false;
    // HasCapture has just shown that there is a window manager, so it needs no check of its own.
    GetWinMgr()->ReleaseCapture(this);
    mEnd = IndexAtX(x);
    Invalidate();
    return true;
}
