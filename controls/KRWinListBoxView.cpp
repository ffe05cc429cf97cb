// The list box's vertical scroll bar, its fitting in drop mode, and its drawing.
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/IKRWinSlider.h"
#include "controls/KRCanvasDraw.h"
#include "controls/KRFontUTF8Scope.h"
#include "controls/KRWinListBox.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>
#include <climits>
#include <iterator>

namespace {

// Bytes of a colour prefix: "#" and six hexadecimal digits.
constexpr uint32_t kColorPrefixLength = 7;

// Gives 0 to 15 for a digit in either case and -1 for anything else, so a caller can test and
// convert with the same call.
int32_t HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The colour of a prefix of at least seven bytes as 0x00RRGGBB: each channel reads up to two
// hexadecimal digits; reading stops at the first channel without one, and what was not read
// is 0.
uint32_t ReadColorPrefix(const char* text) {
    uint32_t rgb = 0;
    uint32_t at = 1;
    for (int channel = 0; channel < 3; ++channel) {
        // A channel with one digit takes that digit as its whole value. For "#1g2030" the first
        // channel reads 1 and stops at g, the second finds no digit and ends the loop, so the
        // result is 0x010000.
        int32_t value = 0, digits = 0;
        while (digits < 2 && at < kColorPrefixLength && HexDigit(text[at]) >= 0) {
            value = value * 16 + HexDigit(text[at++]);
            ++digits;
        }
        if (digits == 0) break;
        rgb |= uint32_t(value) << (16 - 8 * channel);
    }
    return rgb;
}

// Positions and sizes below are summed in 64 bits and brought back through here, so a large item
// count or row height ends at the int32_t limit instead of wrapping round.
int32_t Clamp32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// A vertical scroll bar from the control manager: a window creator that makes scroll bars
// (an application's own look) gets the first say, then the manager's scroll-bar maker.
cKRAutoRef<cIKRWinScrollbar> MakeVerticalScrollbar(uint32_t id) {
    cKRAutoRef<cIKRWinScrollbar> bar;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!controls) return bar;
    if (!controls->CreateWindow(cIKRWinCtrlMgr::kScrollbarCLSID, cIKRWinScrollbar::kIID, bar.ReceiveVoid()) || !bar)
        controls->CreateScrollbar(id, cIKRWinSlider::kVertical, 0, 0, 0, bar.ReceiveVoid());
    if (!bar || !bar->GetWindow()) return {};
    bar->SetDirection(cIKRWinSlider::kVertical);
    // The id is set on both paths, since the first one was not given it and GetVerticalScrollbar
    // finds the bar by this id alone.
    bar->GetWindow()->SetId(id);
    return bar;
}

}  // namespace

// --- the scroll bar -------------------------------------------------------------------------

cIKRWinScrollbar* cKRWinListBox::GetVerticalScrollbar() {
    // The bar is looked up by id on each call. The pointer returned carries no reference of its
    // own and is good only until the child is deleted, as DestroyScrollbars does.
    cIKRWin* child = FindChild(kVerticalScrollbarID);
    cIKRWinScrollbar* bar = nullptr;
    if (!child || !child->QueryInterface(cIKRWinScrollbar::kIID, reinterpret_cast<void**>(&bar)) || !bar)
        return nullptr;
    bar->Release();  // the child list keeps the window
    return bar;
}

// Makes the vertical bar only; the second argument is ignored. False means that no bar was added,
// which includes the case that one is already there, so FitHeightToItems can call it without a
// check.
bool cKRWinListBox::CreateScrollbar(bool vertical, bool) {
    if (!vertical || !mWantVertical || FindChild(kVerticalScrollbarID)) return false;
    cKRAutoRef<cIKRWinScrollbar> bar = MakeVerticalScrollbar(kVerticalScrollbarID);
    if (!bar) return false;
    if (mScrollbarImage) {
        cKRRect rect = mScrollbarImageRect;
        if (rect.IsEmpty()) mScrollbarImage->GetRect(&rect);
        bar->SetImage(&rect, mScrollbarImage, 0);
    }
    cIKRWin* window = bar->GetWindow();
    window->SetWidth(kScrollbarWidth);
    window->SetFlag(kKRWinFlagEnabled, IsEnabled());
    if (!AddChild(window)) return false;
    BringChildToTop(window);
    // Both calls find the bar through the child list, so they must come after AddChild.
    PositionScrollbar();
    UpdateScrollbar();
    return true;
}

bool cKRWinListBox::DestroyScrollbars(bool vertical, bool horizontal) {
    if (vertical) {
        if (cIKRWin* bar = FindChild(kVerticalScrollbarID)) DeleteChild(bar);
        mScrollbarTracking = false;
    }
    if (horizontal && mWantHorizontal) {
        if (cIKRWin* bar = FindChild(kHorizontalScrollbarID)) DeleteChild(bar);
    }
    return true;
}

bool cKRWinListBox::PositionScrollbar() {
    cIKRWinScrollbar* bar = GetVerticalScrollbar();
    if (!bar) return false;
    cIKRWin* window = bar->GetWindow();
    const int32_t width = window->GetWidth();
    return window->SetArea(GetWidth() - width, 0, GetWidth(), GetHeight());
}

// The range is the number of rows that do not fit: 25 items with 10 visible rows give 0 to 15 and
// a page count of 25 / 10 + 1 = 3. With no visible rows the method stops before that division.
bool cKRWinListBox::UpdateScrollbar() {
    cIKRWinScrollbar* bar = GetVerticalScrollbar();
    if (!bar || mVisibleRows <= 0) return false;
    const int32_t range = std::max(mItemCount - mVisibleRows, 0);
    bar->SetMinMax(0, range);
    bar->SetLinePageCount(uint32_t(range), mItemCount / mVisibleRows + 1);
    // DrawContent takes the top row from this value, so while the bar exists a change of mTopIndex
    // that is not written here is lost at the next drawing.
    bar->SetValue(mTopIndex);
    return true;
}

// Image and rectangle are kept for CreateScrollbar as well as given to a bar that exists. An empty
// or missing rectangle means the whole image, and a null image leaves the present bar as it is.
bool cKRWinListBox::SetScrollbarImage(cITovBuffer* image, const cKRRect* rect) {
    mScrollbarImage = image;
    mScrollbarImageRect = rect ? *rect : cKRRect{};
    cIKRWinScrollbar* bar = GetVerticalScrollbar();
    if (bar && image) {
        cKRRect whole = mScrollbarImageRect;
        if (whole.IsEmpty()) image->GetRect(&whole);
        bar->SetImage(&whole, image, 0);
    }
    return true;
}

// --- drop-mode fitting ----------------------------------------------------------------------

bool cKRWinListBox::FitHeightToItems() {
    if (!mDropMode) return false;
    mAutoHeight = true;
    // The list only grows.
    if (mItemCount < mVisibleRows || mItemCount == 0) return false;
    const int64_t gutters = 2 * int64_t(mGutterY);
    const int64_t needed = int64_t(mRowHeight) * mItemCount + gutters;
    cIKRWin* parent = GetParent();
    // Two pixels stay free under the list. With a parent 100 high and the list at 20 the limit is
    // 78; five rows of 16 with gutters of 2 need 84, so the list is cut to 78, counts (78 - 4) /
    // 16 = 4 visible rows and asks for a scroll bar.
    const int64_t limit = int64_t(parent ? parent->GetHeight() : INT32_MAX) - GetTop() - 2;
    if (needed <= limit) {
        SetHeight(Clamp32(needed));
        mVisibleRows = mItemCount;
        SetTopIndex(0);
        DestroyScrollbars(true, false);
    } else {
        SetHeight(Clamp32(std::max<int64_t>(limit, 0)));
        mVisibleRows = mRowHeight > 0 ? Clamp32(std::max<int64_t>((limit - gutters) / mRowHeight, 0)) : 0;
        CreateScrollbar(true, false);
        FitHeightToRows();
    }
    // The height may have changed since the bar was placed, and a bar that was there before was
    // not placed at all. Where the bar was destroyed, both calls return false and do nothing.
    PositionScrollbar();
    UpdateScrollbar();
    Invalidate();
    return true;
}

bool cKRWinListBox::FitWidthToItems() {
    if (!mDropMode) return false;
    mAutoWidth = true;
    if (mItemCount > 0 && !mFont) {
        if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr()) SetFont(controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID));
    }
    int64_t widest = 1;
    if (mFont) {
        cKRFontUTF8Scope utf8(mFont);
        for (const sKRWinListItem& item : mItems)
            widest = std::max<int64_t>(widest, mFont->MeasureText(item.text.Data(), item.text.Length()));
    }
    return SetWidth(Clamp32(widest + 2 * int64_t(mGutterX)));
}

// --- drawing --------------------------------------------------------------------------------

bool cKRWinListBox::DrawContent() {
    cKRRect area = *LocalRect();
    // While the scroll bar exists its value is the top row: dragging it scrolls the list.
    if (cIKRWinScrollbar* bar = GetVerticalScrollbar()) {
        area.right -= bar->GetWindow()->GetWidth() + mScrollbarGutterX;
        mTopIndex = bar->GetValue();
    }
    if (cITovShapeRenderer* canvas = GetTargetCanvas()) {
        if (mBackgroundImage) {
            cKRRect whole;
            mBackgroundImage->GetRect(&whole);
            const cKRRect at{area.left, area.top, area.left + int32_t(whole.Width()), area.top + int32_t(whole.Height())};
            canvas->StretchBlit(mBackgroundImage, &whole, &at);
        } else {
            KRCanvasFill(canvas, area, GetColorWordOpaque());
        }
        if (mDropMode && mDropBackground)
            KRCanvasNineGrid(canvas, mDropBackground, mDropBackground->GetWidth() / 3,
                             mDropBackground->GetHeight() / 3, area, false);
        // A translucent highlight is not drawn at all; only the selected text's colour shows.
        if (mHighlightSelection && mHighlightAlpha == 1.0f && mSelection != -1 && IsItemVisible(mSelection) &&
            Color(kKRListBoxColorHighlight) != kUnsetColor) {
            // With a top gutter of 2, rows of 16, top row 5 and row 7 selected, the bar starts 2 +
            // 2 * 16 = 34 below the area's top.
            const int64_t top = int64_t(area.top) + mGutterY + int64_t(mSelection - mTopIndex) * mRowHeight;
            const cKRRect bar{area.left + 1, Clamp32(top), area.right - 1,
                              Clamp32(std::min<int64_t>(top + mRowHeight, area.bottom))};
            KRCanvasFill(canvas, bar, 0xff000000u | Color(kKRListBoxColorHighlight));
        }
    }
    if (!mFont) return true;
    DrawRows(area);
    DrawFrame(area);
    return true;
}

void cKRWinListBox::DrawRows(const cKRRect& area) {
    // std::next must not go past the end of the list, so a top index outside the items draws no
    // row; an empty list ends here too.
    if (mTopIndex < 0 || mTopIndex >= mItemCount) return;
    cKRFontUTF8Scope utf8(mFont);
    // Centres a line of text in its row: a row of 20 with a line of 14 gives 3. The offset is
    // negative when the line is taller than the row.
    const int64_t offset = (int64_t(mRowHeight) - mFont->GetLineHeight()) / 2;
    auto item = std::next(mItems.begin(), mTopIndex);
    for (int32_t row = 0; row < mVisibleRows && item != mItems.end(); ++row, ++item) {
        const int64_t top = int64_t(area.top) + mGutterY + offset + int64_t(row) * mRowHeight;
        const cKRRect box{area.left + mGutterX, Clamp32(top), area.right - mGutterX,
                          Clamp32(std::min<int64_t>(top + mRowHeight, area.bottom))};
        DrawRow(*item, mTopIndex + row, box);
    }
}

// Being disabled outranks being selected. An unset entry gives device colour 0.
uint32_t cKRWinListBox::RowDeviceColor(int32_t index) {
    uint32_t word = Color(kKRListBoxColorDisabledText);
    if (IsEnabled())
        word = index == mSelection && mHighlightSelection ? Color(kKRListBoxColorSelectedText)
                                                          : Color(kKRListBoxColorText);
    return word == kUnsetColor ? 0 : MakeDeviceColorRGB(word);
}

void cKRWinListBox::DrawRow(const sKRWinListItem& item, int32_t index, const cKRRect& box) {
    const char* text = item.text.Data();
    uint32_t length = item.text.Length();
    uint32_t colour = RowDeviceColor(index);
    // "##5" shows "#5", and "#ff0000Hot" shows "Hot" in red. A longer text that begins with a
    // single # loses its first seven bytes whether or not they are digits.
    if (length > 0 && text[0] == '#') {
        if (length > 1 && text[1] == '#') {
            ++text, --length;  // "##" shows one "#"
        } else if (length >= kColorPrefixLength) {
            const uint32_t rgb = ReadColorPrefix(text);
            text += kColorPrefixLength, length -= kColorPrefixLength;
            // The prefix is cut off in a disabled list too, but there the disabled colour stays.
            if (IsEnabled()) colour = MakeDeviceColorRGB(rgb);
        } else {
            return;  // a prefix too short to read draws nothing
        }
    }
    const int32_t fitting = int32_t(mFont->FitChars(text, length, box.right - box.left, nullptr));
    mFont->DrawText(GetTargetBuffer(), box.left, box.top, text, uint32_t(fitting), colour, kKRFontOwnColor, nullptr,
                    nullptr);
}

void cKRWinListBox::DrawFrame(const cKRRect& area) {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    // The light colour is needed for either kind of frame. A sunken list without a dark colour
    // falls back to the plain outline if that is on.
    const uint32_t light = Color(kKRListBoxColorFrameLight), dark = Color(kKRListBoxColorFrameDark);
    if (!canvas || area.IsEmpty() || light == kUnsetColor) return;
    if (mSunken && dark != kUnsetColor)
        KRCanvasBevel(canvas, area, 0xff000000u | light, 0xff000000u | dark);
    else if (mOutline)
        KRCanvasFrame(canvas, area, 0xff000000u | light, 1);
}
