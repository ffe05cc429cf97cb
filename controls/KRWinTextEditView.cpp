// The text edit's view: widths and hit testing, following the caret, scrolling, the scroll
// bars, and drawing.
#include "controls/KRWinTextEdit.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/IKRWinScrollbar2.h"
#include "controls/IKRWinSlider.h"
#include "controls/KRCanvasDraw.h"
#include "fonts/IKRFont.h"
#include "framework/text/KRTextEncoding.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>

namespace {

// A new own bar gets this as its length along the scrolling axis; PlaceScrollBars sets the real
// length afterwards.
constexpr int32_t kBarThicknessWithoutSize = 16;
// The mouse may stray this many pixels outside before scrolling starts: y = -2 does nothing, y =
// -3 scrolls up.
constexpr int32_t kAutoScrollMargin = 2;
constexpr uint32_t kThickCaretLineHeight = 24;

// The font reads UTF-8 for the span of one operation and gets its own encoding back.
class cUTF8Scope {
public:
    explicit cUTF8Scope(cIKRFont* font) : mFont(font) {
        // Nothing is switched back when the font is null, reports no encoding or already reads
        // UTF-8. Scopes can therefore nest: the inner one finds UTF-8 and leaves it for the outer
        // one to undo.
        mRestore = mFont && mFont->GetTextEncoding(&mSaved) && mSaved != kKRFontEncodingUTF8;
        if (mRestore) mFont->SetTextEncoding(kKRFontEncodingUTF8);
    }
    ~cUTF8Scope() {
        if (mRestore) mFont->SetTextEncoding(mSaved);
    }
    // A copy would put the saved encoding back a second time, perhaps in the middle of another
    // operation.
    cUTF8Scope(const cUTF8Scope&) = delete;
    cUTF8Scope& operator=(const cUTF8Scope&) = delete;

private:
    cIKRFont* mFont;
    int32_t mSaved = kKRFontEncodingUTF8;
    bool mRestore = false;
};

// Positions are summed in 64 bits and cut to the 32-bit range here, so a far scrolled line ends up
// at the limit instead of wrapping round to the other side.
int32_t Clamp32(int64_t value) { return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

}  // namespace

// --- the shown text ---------------------------------------------------------------------------

const cKRString& cKRWinTextEdit::ShownText() {
    if (!TestFlags(kKRTextEditPasswordMode)) return mText;
    const uint32_t characters = CountChars(mText.Data(), mText.Length());
    // The mask depends on the number of characters, not on which they are, so replacing "abc" by
    // "xyz" keeps it, while typing a fourth character rebuilds it.
    if (mMaskedText.Length() != characters) {
        mMaskedText.Clear();
        mMaskedText.Reserve(characters);
        for (uint32_t n = 0; n < characters; ++n) mMaskedText += mPasswordChar;
    }
    return mMaskedText;
}

// An offset of the text as an offset of the shown text, and back.
uint32_t cKRWinTextEdit::ToShown(uint32_t offset) const {
    // The mask holds one byte for each character, so a shown offset is a character count. If the
    // second character of a text takes two bytes, text offset 3 becomes shown offset 2. Outside
    // password mode both offsets are the same.
    return TestFlags(kKRTextEditPasswordMode) ? CountChars(mText.Data(), std::min(offset, mText.Length())) : offset;
}

uint32_t cKRWinTextEdit::FromShown(uint32_t offset) const {
    return TestFlags(kKRTextEditPasswordMode) ? CharsToBytes(mText.Data(), mText.Length(), offset) : offset;
}

// Width of bytes of the text from a line start (text offsets; the mask in password mode).
int32_t cKRWinTextEdit::WidthOf(uint32_t lineStart, uint32_t bytes) {
    // Both ends are given in text offsets and converted separately, because a byte count of the
    // text is not a byte count of the mask. A missing font measures as 0, which lets callers go on
    // without checking for one.
    if (!mFont || bytes == 0) return 0;
    const cKRString& shown = ShownText();
    const uint32_t from = ToShown(lineStart), to = ToShown(lineStart + bytes);
    if (to <= from) return 0;
    cUTF8Scope utf8(mFont);
    return mFont->MeasureText(shown.Data() + from, to - from);
}

int32_t cKRWinTextEdit::HorizontalOffset() {
    // A multi-line edit scrolls by pixels in mHScroll. A single-line edit scrolls by whole
    // characters, so its pixel offset is the width of the text hidden before mFirstVisibleByte.
    if (!TestFlags(kKRTextEditSingleLine)) return mHScroll;
    return WidthOf(0, std::min(mFirstVisibleByte, mText.Length()));
}

int32_t cKRWinTextEdit::CaretX() {
    // The result counts from the start of the caret's line, with neither gutter nor scrolling in
    // it; callers subtract HorizontalOffset to get a place in the view.
    if (mLineStarts.empty()) return 0;
    return WidthOf(mLineStarts[mCaretLine], mCaretColumn);
}

// --- hit testing --------------------------------------------------------------------------------

bool cKRWinTextEdit::LineColAtPoint(uint32_t* line, uint32_t* column, int32_t x, int32_t y) {
    uint32_t l = 0, c = 0;
    if (y >= 0 && !mLineStarts.empty()) {
        x = std::max(x, 0);
        // With mTopLine 10, a line height of 20 and y = 45, the line is 10 + 2 = 12. The sum is
        // made in 64 bits so that it cannot wrap before the limit is applied.
        l = uint32_t(std::min<uint64_t>(uint64_t(mTopLine) + uint32_t(y) / mLineHeight, mLineStarts.size() - 1));
        // The point is moved into the line's own coordinates: x = 50 with 30 pixels scrolled away
        // and a gutter of 4 gives 76.
        const int64_t target = int64_t(x) + HorizontalOffset() - mGutterX;
        const uint32_t start = mLineStarts[l];
        const uint32_t length = LineLength(l);
        // This stays in force when the walk finds no character, so a point right of the text lands
        // at the line's end.
        c = length;
        int64_t left = 0;
        for (uint32_t at = 0; at < length;) {
            // A character length of 0 would keep the loop on the same spot forever, so each step
            // covers at least one byte.
            const uint32_t size = std::max<uint32_t>(CharLength(start + at), 1);
            // Widths add up character by character, so a long line is walked once.
            const int64_t right = left + WidthOf(start + at, size);
            // For a character from 10 to 20, target 15 compares 4 < 5 and gives the place before
            // it, while target 16 compares 5 < 4 and gives the place after it.
            if (right >= target) {
                // The nearer boundary; the earlier one on a tie.
                c = target - left - 1 < right - target ? at : at + size;
                break;
            }
            left = right;
            at += size;
        }
    }
    if (line) *line = l;
    // The step past the last character may overshoot the line when its size reaches beyond the
    // end, so the column is limited once more.
    if (column) *column = std::min(c, LineLength(l));
    return true;
}

bool cKRWinTextEdit::OffsetAtPoint(uint32_t* offset, int32_t x, int32_t y) {
    if (!offset) return false;
    if (mText.IsEmpty()) {
        *offset = 0;
        return true;
    }
    uint32_t line = 0, column = 0;
    LineColAtPoint(&line, &column, x, y);
    return OffsetFromLineCol(line, column, offset);
}

// Unlike LineColAtPoint this gives the character under x, not the nearest boundary. With
// characters 10 wide and a target of 17 the result is the start of the second character, where
// LineColAtPoint would give the place after it.
bool cKRWinTextEdit::ColumnAtX(uint32_t line, uint32_t* column, int32_t x) {
    if (!column) return false;
    *column = 0;
    if (mLineStarts.empty()) return true;
    line = std::min<uint32_t>(line, uint32_t(mLineStarts.size()) - 1);
    const int64_t target = int64_t(x) + HorizontalOffset() - mGutterX;
    // Points in the gutter or left of the text keep column 0.
    if (target < 1) return true;
    const uint32_t start = mLineStarts[line], length = LineLength(line);
    int64_t right = 0;
    for (uint32_t at = 0; at < length;) {
        const uint32_t size = std::max<uint32_t>(CharLength(start + at), 1);
        right += WidthOf(start + at, size);
        // The character that x falls inside: its right edge lies beyond x.
        if (right > target) {
            *column = at;
            return true;
        }
        at += size;
    }
    *column = length;
    return true;
}

// The inverse of the hit test. The point is not limited to the view: scrolled-away places come out
// negative or beyond the window's size.
bool cKRWinTextEdit::PointAtLineCol(uint32_t line, uint32_t column, int32_t* x, int32_t* y) {
    int64_t px = int64_t(mGutterX) - HorizontalOffset(), py = mGutterY;
    if (!mLineStarts.empty()) {
        line = std::min<uint32_t>(line, uint32_t(mLineStarts.size()) - 1);
        const uint32_t start = mLineStarts[line];
        column = std::min(column, mText.Length() - start);
        px += WidthOf(start, column);
        py += (int64_t(line) - mTopLine) * mLineHeight;
    }
    if (x) *x = Clamp32(px);
    if (y) *y = Clamp32(py);
    return true;
}

// --- following the caret, scrolling ----------------------------------------------------------------

void cKRWinTextEdit::FollowCaret() {
    // The old position is kept so that the scroll bars are updated just when something moved; with
    // a horizontal bar that update measures every line.
    const uint32_t oldTop = mTopLine, oldFirst = mFirstVisibleByte;
    const int32_t oldScroll = mHScroll;
    if (mCaretLine < mTopLine)
        mTopLine = mCaretLine;
    else if (mVisibleLines > 0 && uint64_t(mCaretLine) >= uint64_t(mTopLine) + mVisibleLines)
        mTopLine = mCaretLine - mVisibleLines + 1;
    if (TestFlags(kKRTextEditSingleLine)) {
        const int32_t area = mTextAreaWidth;
        if (mCaretColumn > mFirstVisibleByte && int64_t(CaretX()) - HorizontalOffset() > area) {
            // Scrolling starts when the caret passes the full width but goes on until it is left
            // of three quarters. In an area 200 wide it starts above 200 and stops below 150, so
            // typing on does not scroll at each character.
            while (mFirstVisibleByte < mCaretColumn && int64_t(CaretX()) - HorizontalOffset() >= int64_t(area) * 3 / 4)
                mFirstVisibleByte += std::max<uint32_t>(CharLength(mFirstVisibleByte), 1);
        } else if (mCaretColumn <= mFirstVisibleByte) {
            // Text that fits is shown from its start. Otherwise the view begins one character
            // before the caret, so that what lies to its left can be seen.
            const bool fits = WidthOf(0, mText.Length()) <= area;
            mFirstVisibleByte = fits || mCaretColumn == 0 ? 0 : mCaretColumn - PrevCharLength(mCaretColumn);
        }
    } else if (TestFlags(kKRTextEditHScrollBar) || !TestFlags(kKRTextEditWrapped)) {
        // With CaretX 350, mHScroll 100 and a width of 200, x is 250 and mHScroll becomes 150,
        // which puts the caret at the right edge. A caret left of the view becomes the new left
        // edge.
        const int64_t x = int64_t(CaretX()) - mHScroll;
        if (x < 0)
            mHScroll = Clamp32(mHScroll + x);
        else if (x >= mTextAreaWidth)
            mHScroll = Clamp32(mHScroll + x - mTextAreaWidth);
    }
    if (oldTop != mTopLine || oldFirst != mFirstVisibleByte || oldScroll != mHScroll) UpdateScrollRanges();
}

// The line is taken as it comes; the scroll methods below keep it within the line count before
// they call.
void cKRWinTextEdit::SetTopLine(uint32_t line) {
    mTopLine = line;
    UpdateScrollRanges();
    Invalidate();
}

bool cKRWinTextEdit::ScrollLineUp() {
    if (mTopLine == 0) return false;
    SetTopLine(mTopLine - 1);
    return true;
}

bool cKRWinTextEdit::ScrollLineDown() {
    // The last line is already in view, so there is nothing to scroll; AutoScroll relies on this
    // result to leave the selection alone.
    if (uint64_t(mTopLine) + mVisibleLines >= GetLineCount()) return false;
    SetTopLine(mTopLine + 1);
    return true;
}

bool cKRWinTextEdit::ScrollToTop() {
    if (mTopLine == 0 && mFirstVisibleByte == 0) return false;
    mFirstVisibleByte = 0;
    mHScroll = 0;
    SetTopLine(0);
    return true;
}

bool cKRWinTextEdit::ScrollToBottom() {
    if (uint64_t(mTopLine) + mVisibleLines >= GetLineCount()) return false;
    mFirstVisibleByte = 0;
    mHScroll = 0;
    // The check above has shown that more lines exist than are visible, so this subtraction cannot
    // wrap below zero.
    SetTopLine(GetLineCount() - mVisibleLines);
    return true;
}

bool cKRWinTextEdit::ScrollPageUp() {
    if (mTopLine == 0) return false;
    SetTopLine(mTopLine > mVisibleLines ? mTopLine - mVisibleLines : 0);
    return true;
}

bool cKRWinTextEdit::ScrollPageDown() {
    const uint32_t count = GetLineCount();
    // Paging may go on until the last line stands at the top, further than ScrollLineDown goes.
    // With 100 lines, 30 visible and mTopLine 80, the new top is 99, while line scrolling stops at
    // 70.
    if (count == 0 || mTopLine + 1 >= count) return false;
    SetTopLine(uint32_t(std::min<uint64_t>(uint64_t(mTopLine) + mVisibleLines, count - 1)));
    return true;
}

bool cKRWinTextEdit::ScrollLeft() {
    if (TestFlags(kKRTextEditSingleLine)) {
        // Stepping by the length of the previous character keeps mFirstVisibleByte on a
        // character's first byte.
        if (mFirstVisibleByte > 0) mFirstVisibleByte -= PrevCharLength(mFirstVisibleByte);
    } else if (!TestFlags(kKRTextEditWrapped) || mOwnBars[1] || mOutsideBars[1]) {
        // One step is a line height in pixels, and the left end of the text is the limit.
        mHScroll = std::max<int32_t>(mHScroll - int32_t(mLineHeight), 0);
        UpdateScrollRanges();
    }
    Invalidate();
    return true;
}

bool cKRWinTextEdit::ScrollRight() {
    if (TestFlags(kKRTextEditSingleLine)) {
        if (mCaretOffset < mText.Length() && mFirstVisibleByte < mText.Length())
            mFirstVisibleByte += CharLength(mFirstVisibleByte);
    } else if ((!TestFlags(kKRTextEditWrapped) || mOwnBars[1] || mOutsideBars[1]) && mHScroll <= mTextAreaWidth) {
        mHScroll = std::min<int32_t>(Clamp32(int64_t(mHScroll) + mLineHeight), mTextAreaWidth);
        UpdateScrollRanges();
    }
    Invalidate();
    return true;
}

// --- scroll bars ----------------------------------------------------------------------------------

cIKRWin* cKRWinTextEdit::BarWindow(bool vertical) {
    // Index 0 is the vertical and 1 the horizontal side in mOutsideBars, mOwnBars and
    // mScrollImages. A bar supplied from outside takes precedence over an own one.
    const int side = vertical ? 0 : 1;
    if (mOutsideBars[side]) return mOutsideBars[side]->GetWindow();
    return mOwnBars[side].Get();
}

bool cKRWinTextEdit::IsScrollBarVisible(bool vertical) {
    cIKRWin* bar = BarWindow(vertical);
    return bar && bar->IsVisible();
}

// A hidden bar takes no room, so the drawing area grows back to the full size when the bar goes.
int32_t cKRWinTextEdit::BarWidth() { return IsScrollBarVisible(true) ? BarWindow(true)->GetWidth() : 0; }

int32_t cKRWinTextEdit::BarHeight() { return IsScrollBarVisible(false) ? BarWindow(false)->GetHeight() : 0; }

// Every line is measured on each call, so the cost grows with the whole text, not with the visible
// part.
int32_t cKRWinTextEdit::WidestLine() {
    int32_t widest = 0;
    for (uint32_t line = 0; line < mLineStarts.size(); ++line)
        widest = std::max(widest, WidthOf(mLineStarts[line], LineLength(line)));
    return widest;
}

void cKRWinTextEdit::PlaceScrollBars() {
    const int32_t width = GetWidth(), height = GetHeight();
    cIKRWin* vertical = IsScrollBarVisible(true) ? BarWindow(true) : nullptr;
    cIKRWin* horizontal = IsScrollBarVisible(false) ? BarWindow(false) : nullptr;
    // Each bar stops where the other begins, leaving the corner free. In a 300 by 200 window with
    // bars 16 thick, the vertical one covers 284,0 to 300,184 and the horizontal one 0,184 to
    // 284,200.
    const int32_t across = vertical ? vertical->GetWidth() : 0;
    const int32_t down = horizontal ? horizontal->GetHeight() : 0;
    if (vertical) vertical->SetArea(width - across, 0, width, height - down);
    if (horizontal) horizontal->SetArea(0, height - down, width - across, height);
}

void cKRWinTextEdit::UpdateScrollRanges() {
    for (int side = 0; side < 2; ++side) {
        const bool vertical = side == 0;
        // The vertical side counts in lines and the horizontal one in pixels. Widths are measured
        // just when a horizontal bar exists, because WidestLine is costly.
        const int32_t count = vertical ? int32_t(std::min<uint32_t>(GetLineCount(), INT32_MAX))
                                       : (mOwnBars[1] || mOutsideBars[1] ? WidestLine() : 0);
        const int32_t visible = vertical ? int32_t(std::min<uint32_t>(mVisibleLines, INT32_MAX)) : mTextAreaWidth;
        const int32_t value = vertical ? int32_t(std::min<uint32_t>(mTopLine, INT32_MAX)) : mHScroll;
        if (cIKRWinScrollbar2* bar = mOutsideBars[side].Get()) {
            bar->SetMin(0, false);
            bar->SetMax(count, false);
            bar->SetVisibleRange(visible, false);
            bar->SetIncrement(1);
            bar->SetValue(value, false);
        } else if (mOwnBars[side]) {
            cKRAutoRef<cIKRWinScrollbar> own;
            if (mOwnBars[side]->QueryInterface(cIKRWinScrollbar::kIID, own.ReceiveVoid())) {
                // An outside bar is told the count and the visible part separately, but an own bar
                // gets the last scroll position as its maximum: 100 lines with 30 visible end at
                // 70. Text that fits gives 0.
                own->SetMinMax(0, std::max(count - visible, 0));
                own->SetValue(value);
            }
        }
    }
}

// The result says whether the bar appeared or went away, which UpdateScrollBars takes as the sign
// to lay out again. Outside bars are shown and hidden, while own bars are created and deleted.
bool cKRWinTextEdit::ShowBar(bool vertical, bool show) {
    const int side = vertical ? 0 : 1;
    if (cIKRWinScrollbar2* outside = mOutsideBars[side].Get()) {
        cIKRWin* window = outside->GetWindow();
        if (window->IsVisible() == show) return false;
        show ? window->Show() : window->Hide();
        return true;
    }
    if (!show) {
        if (!mOwnBars[side]) return false;
        DeleteChild(mOwnBars[side]);
        mOwnBars[side].Reset();
        return true;
    }
    if (mOwnBars[side]) return false;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cKRAutoRef<cIKRWinScrollbar> bar;
    const int32_t direction = vertical ? cIKRWinSlider::kVertical : cIKRWinSlider::kHorizontal;
    const uint32_t id = vertical ? kVerticalBarId : kHorizontalBarId;
    if (!controls || !controls->CreateScrollbar(id, direction, 0, 100, 0, bar.ReceiveVoid()) || !bar) {
        // No bar can be made: the edit goes on without one.
        mEditFlags &= ~(vertical ? kKRTextEditVScrollBar : kKRTextEditHScrollBar);
        // With the flag cleared, later calls of UpdateScrollBars no longer want this bar, so the
        // creation is not tried again on each update.
        return false;
    }
    bar->SetMinMax(0, 100);
    bar->SetValue(0);
    // An image set while no bar existed has been waiting in mScrollImages. An empty rectangle is
    // passed on as null.
    if (mScrollImages[side].image) {
        const cKRRect& rect = mScrollImages[side].rect;
        bar->SetImage(rect.IsEmpty() ? nullptr : &rect, mScrollImages[side].image.Get(), 0);
    }
    int32_t minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
    bar->GetPreferredSize(&minWidth, &minHeight, &maxWidth, &maxHeight);
    const int32_t thickness = std::max(vertical ? minWidth : minHeight, 1);
    cIKRWin* window = bar->GetWindow();
    window->SetSize(vertical ? thickness : kBarThicknessWithoutSize, vertical ? kBarThicknessWithoutSize : thickness);
    window->SetNotifyTarget(this);
    AddChild(window);
    window->Init();
    window->Show();
    mOwnBars[side] = window;
    return true;
}

void cKRWinTextEdit::UpdateScrollBars() {
    // Bars wait until the window is initialized; SetOutsideScrollBar makes the same check.
    if (!TestFlag(kKRWinFlagInitialized)) return;
    const bool wantVertical =
        TestFlags(kKRTextEditVScrollBar) && GetLineCount() > mVisibleLines && mTextAreaHeight > 0 && mTextAreaWidth > 0;
    const bool wantHorizontal =
        TestFlags(kKRTextEditHScrollBar) && !TestFlags(kKRTextEditWrapped) && WidestLine() > mTextAreaWidth;
    bool changed = ShowBar(true, wantVertical || (mOutsideBars[0] && wantVertical));
    // ShowBar stands before the || on purpose: with the operands swapped, a changed vertical bar
    // would skip the horizontal one.
    changed = ShowBar(false, wantHorizontal) || changed;
    if (!changed) return;
    // During a layout just the text area is worked out again, so that Layout is not entered a
    // second time from within itself.
    if (mInLayout) {
        UpdateTextArea();
    } else {
        Layout();
    }
    PlaceScrollBars();
    // Ranges come last, because they read the visible lines and the text width, which the new
    // layout may have changed.
    UpdateScrollRanges();
}

void cKRWinTextEdit::OnBarValue(bool vertical, int32_t value) {
    // Negative values are raised to 0 before the cast, which would otherwise turn them into huge
    // line numbers.
    value = std::max(value, 0);
    if (vertical) {
        // A value that matches the present position ends here without a repaint, so a bar that
        // reports back what UpdateScrollRanges has set causes no further work.
        if (uint32_t(value) == mTopLine) return;
        mTopLine = uint32_t(value);
    } else {
        if (value == mHScroll) return;
        mHScroll = value;
    }
    Invalidate();
}

bool cKRWinTextEdit::GetScrollImage(bool vertical, cITovBuffer** image, cKRRect* rect) {
    const sScrollImage& entry = mScrollImages[vertical ? 0 : 1];
    if (image) *image = entry.image.Get();
    if (rect) *rect = entry.rect;
    return true;
}

bool cKRWinTextEdit::SetScrollImage(bool vertical, cITovBuffer* image, const cKRRect* rect) {
    const int side = vertical ? 0 : 1;
    mScrollImages[side].image = image;
    mScrollImages[side].rect = rect ? *rect : cKRRect{};
    // Without an own bar the image is just stored, and ShowBar applies it when it creates one.
    if (mOwnBars[side] && image) {
        cKRAutoRef<cIKRWinScrollbar> bar;
        if (mOwnBars[side]->QueryInterface(cIKRWinScrollbar::kIID, bar.ReceiveVoid()))
            bar->SetImage(mScrollImages[side].rect.IsEmpty() ? nullptr : &mScrollImages[side].rect, image, 0);
    }
    return true;
}

// A side has one bar at most: the previous outside bar and any own bar go first, even when the new
// bar is null. A null bar thus leaves the side empty until UpdateScrollBars makes an own one.
bool cKRWinTextEdit::SetOutsideScrollBar(bool vertical, cIKRWinScrollbar2* bar) {
    const int side = vertical ? 0 : 1;
    if (mOutsideBars[side]) {
        RemoveChild(mOutsideBars[side]->GetWindow());
        mOutsideBars[side].Reset();
    }
    if (mOwnBars[side]) {
        DeleteChild(mOwnBars[side]);
        mOwnBars[side].Reset();
    }
    if (!bar) return true;
    cIKRWin* window = bar->GetWindow();
    if (!window) return false;
    // Removing the window from its old parent may drop the last other reference, so this one keeps
    // it alive until it has been added here.
    cKRAutoRef<cIKRWin> hold(window);
    if (cIKRWin* parent = window->GetParent()) parent->RemoveChild(window);
    if (!AddChild(window)) return false;
    window->SetId(vertical ? kVerticalBarId : kHorizontalBarId);
    window->SetNotifyTarget(this);
    // The bar starts hidden, and UpdateScrollBars shows it if the text needs it.
    window->Hide();
    // The bar is stored after AddChild has succeeded, so a failure leaves no entry for a window
    // that is not a child.
    mOutsideBars[side] = bar;
    if (TestFlag(kKRWinFlagInitialized)) UpdateScrollBars();
    return true;
}

// --- drawing ----------------------------------------------------------------------------------------

bool cKRWinTextEdit::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    const int32_t width = GetWidth(), height = GetHeight();
    const cKRRect whole{0, 0, width, height};
    // The part left free by visible bars; the text is clipped to it, while a plain background
    // covers the whole window.
    const cKRRect inner{0, 0, width - BarWidth(), height - BarHeight()};
    const bool focused = HasFocus();
    if (TestFlags(kKRTextEditOpaque)) {
        if (cITovBuffer* image = mBackgroundImage.Get()) {
            const int32_t w = image->GetWidth(), h = image->GetHeight();
            const cKRRect source{0, 0, w, h};
            // The first part is a third of the image each way, so an image of 48 by 48 gives 16 by
            // 16.
            if (mFrameDrawing)
                KRCanvasNinePart(canvas, image, {0, 0, w / 3, h / 3}, w, h, inner);
            else
                canvas->StretchBlit(image, &source, &whole);
        } else {
            canvas->SetColor0(GetColorWordOpaque());
            canvas->FillRect(&whole);
        }
    }
    if (mTextAreaWidth != 0 && mFont) {
        const cKRRect clip{mGutterX, 0, inner.right - mGutterX, inner.bottom};
        // Lines are drawn from the top one until one would start below the inner area, so a last
        // line that is partly visible is still drawn and the cost does not grow with the text's
        // length.
        int64_t y = mGutterY;
        for (uint32_t line = mTopLine; line < mLineStarts.size() && y < inner.bottom; ++line, y += mLineHeight)
            DrawLine(line, int32_t(y), clip, focused);
    }
    // The caret and then the outline come after the text, so that they are drawn over it.
    if (mCaretShown && focused) DrawCaret(width, height);
    if (TestFlags(kKRTextEditOutline) && focused) KRCanvasFrame(canvas, whole, mColors[8], 1);
    return true;
}

// The line is drawn in normal colors first, then its selected part again over a filled band. The
// font must exist, which DrawContent checks before calling.
void cKRWinTextEdit::DrawLine(uint32_t line, int32_t y, const cKRRect& clip, bool focused) {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    cITovBuffer* target = GetTargetBuffer();
    if (!target || clip.IsEmpty()) return;
    uint32_t start = mLineStarts[line];
    uint32_t end = LineEnd(line);
    // The line break belongs to the line's bytes but is not drawn.
    if (end > start && mText[end - 1] == '\n') --end;
    int64_t x = int64_t(mGutterX) - HorizontalOffset();
    if (TestFlags(kKRTextEditSingleLine)) {
        // Drawing begins at the first visible character, so x is the gutter itself; subtracting
        // the horizontal offset too would scroll twice.
        start = std::min(mFirstVisibleByte, end);
        x = mGutterX;
    }
    if (end <= start) return;
    const cKRString& shown = ShownText();
    const uint32_t from = ToShown(start), to = ToShown(end);
    // The program's fonts draw through the text drawer, which follows the window's place in
    // its target: positions and the clip are the window's own.
    auto draw = [&](int64_t at, uint32_t a, uint32_t b, uint32_t text, uint32_t back) {
        // The font writes to the target buffer directly, past the canvas. Shapes still waiting in
        // the canvas, such as the selection band, have to land first or they would cover the text.
        canvas->Flush();
        cUTF8Scope utf8(mFont);
        mFont->DrawText(target, Clamp32(at), y, shown.Data() + a, b - a, MakeDeviceColorRGB(text & 0xFFFFFF),
                        MakeDeviceColorRGB(back & 0xFFFFFF), &clip, nullptr);
    };
    draw(x, from, to, mColors[0], mColors[1]);
    // The selection may run backwards, with the anchor behind its end, so the two are sorted
    // before they are converted to shown offsets.
    const uint32_t low = ToShown(std::min(mSelAnchor, mSelEnd)), high = ToShown(std::max(mSelAnchor, mSelEnd));
    const bool showSelection = focused || TestFlags(kKRTextEditShowUnfocusedSelection);
    if (!showSelection || low >= high || high <= from || low >= to) return;
    // The selection is cut to this line: shown bytes 10 to 20 with a selection from 15 to 40 leave
    // 15 to 20.
    const uint32_t a = std::max(low, from), b = std::min(high, to);
    cUTF8Scope utf8(mFont);
    const int64_t sx = x + mFont->MeasureText(shown.Data() + from, a - from);
    const int32_t sw = mFont->MeasureText(shown.Data() + a, b - a);
    // The fill takes no clip rectangle as the text does, so the band's left and right edges are
    // limited here.
    const cKRRect band{Clamp32(std::max<int64_t>(sx, clip.left)), y, Clamp32(std::min<int64_t>(sx + sw, clip.right)),
                       Clamp32(int64_t(y) + mLineHeight)};
    if (!band.IsEmpty()) KRCanvasFill(canvas, band, mColors[7]);
    draw(sx, a, b, mColors[4], mColors[5]);
}

void cKRWinTextEdit::DrawCaret(int32_t width, int32_t height) {
    // This also ensures that the subtraction of mTopLine below cannot wrap.
    if (mCaretLine < mTopLine || (mVisibleLines > 0 && mCaretLine >= uint64_t(mTopLine) + mVisibleLines)) return;
    const int32_t thickness = mLineHeight >= kThickCaretLineHeight ? 2 : 1;
    int64_t x = int64_t(mGutterX) + CaretX() - HorizontalOffset();
    if (x < mGutterX) return;
    // In wrapped text a caret beyond the window is pulled back inside. With width 100, gutter 4
    // and thickness 1, x = 120 becomes 95, which just passes the next check.
    if (TestFlags(kKRTextEditWrapped) && x >= width) x = int64_t(width) - thickness - mGutterX;
    if (x >= int64_t(width) - mGutterX) return;
    // The caret keeps off the first and last pixel rows, where the focus outline is drawn.
    const int64_t y1 = std::max<int64_t>(int64_t(mCaretLine - mTopLine) * mLineHeight + mGutterY, 1);
    const int64_t y2 = std::min<int64_t>(y1 + mLineHeight, int64_t(height) - 1);
    if (y2 <= y1) return;
    KRCanvasFill(GetTargetCanvas(), {int32_t(x), int32_t(y1), int32_t(x + thickness), int32_t(y2)}, mColors[6]);
}

// --- auto-scroll ------------------------------------------------------------------------------------

void cKRWinTextEdit::AutoScroll() {
    // Each call scrolls at most one step in each direction, so steady scrolling needs repeated
    // calls while the mouse is held.
    if (!HasCapture()) return;
    int32_t x = 0, y = 0;
    if (!GetWinMgr()->GetMousePosIn(this, &x, &y)) return;
    const int32_t half = int32_t(mLineHeight / 2);
    if (y < -kAutoScrollMargin) {
        // The move is reported half a line inside the edge after scrolling, so the hit test finds
        // the line that has just come into view: half a line height divided by the line height is
        // 0, which is mTopLine.
        if (ScrollLineUp()) OnMouseMove(x, half, 0);
    } else if (y > GetHeight() + kAutoScrollMargin) {
        if (ScrollLineDown()) OnMouseMove(x, GetHeight() - half, 0);
    }
    if (x < -kAutoScrollMargin) {
        ScrollLeft();
        OnMouseMove(0, y, 0);
    } else if (x > GetWidth() + kAutoScrollMargin) {
        ScrollRight();
        OnMouseMove(GetWidth(), y, 0);
    }
    // The moves above may have changed the caret, so the view is matched to it at the end.
    FollowCaret();
}
