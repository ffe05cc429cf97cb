// The tree view's layout (expanded nodes to rows), its two scroll bars, and drawing: rows go
// into the content buffer, which holds the rows shown plus one, and the part that fits the
// client area is copied into the window.
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovBufferCanvas.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/IKRWinSlider.h"
#include "controls/KRCanvasDraw.h"
#include "controls/KRWinColors.h"
#include "controls/KRWinTreeView.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>
#include <utility>

namespace {

// Saturates instead of wrapping. The layout arithmetic runs in 64 bits, so a coordinate of
// 3000000000 becomes 2147483647 rather than a negative number.
int32_t Clamp32(int64_t value) {
    return int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Rounds up for either sign, with b above zero: 17 over 16 gives 2, 0 gives 0, and -17 over 16
// gives -1.
int64_t CeilDiv(int64_t a, int64_t b) {
    return a >= 0 ? (a + b - 1) / b : -((-a) / b);
}

// Rounds down where plain division would cut toward zero: -6 over 16 gives -1, not 0.
// DecideScrollbars needs this because the height less the gutters can be negative.
int64_t FloorDiv(int64_t a, int64_t b) {
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}

// The fonts of one pass read UTF-8 (node texts are UTF-8); each gets its own encoding back
// at the end. Most trees use one or two fonts, so a short list is enough.
class cUTF8Fonts {
public:
    cUTF8Fonts() = default;
    cUTF8Fonts(const cUTF8Fonts&) = delete;
    cUTF8Fonts& operator=(const cUTF8Fonts&) = delete;
    // The fonts are held as plain pointers, so they must outlive this object.
    ~cUTF8Fonts() {
        for (auto& [font, encoding] : mSwitched) font->SetTextEncoding(encoding);
    }
    // The check of the last font makes runs of nodes with the same font cheap. A font that already
    // reads UTF-8, or cannot tell its encoding, is left as it is and not recorded.
    void Prepare(cIKRFont* font) {
        if (font == mLast) return;
        mLast = font;
        if (std::any_of(mSwitched.begin(), mSwitched.end(), [&](const auto& s) { return s.first == font; })) return;
        int32_t encoding = kKRFontEncodingUTF8;
        if (font->GetTextEncoding(&encoding) && encoding != kKRFontEncodingUTF8) {
            font->SetTextEncoding(kKRFontEncodingUTF8);
            // The search above lets a font in only once, so the encoding saved here is the one it
            // had before the pass.
            mSwitched.emplace_back(font, encoding);
        }
    }

private:
    cIKRFont* mLast = nullptr;
    std::vector<std::pair<cIKRFont*, int32_t>> mSwitched;
};

// Returns 0 for a node without a font. The font stays switched to UTF-8 until the cUTF8Fonts
// object goes, and DrawLabel counts on that when it draws the text after measuring it.
int32_t MeasureNode(cUTF8Fonts& fonts, const cKRWinTreeView::sNode* node) {
    if (!node->font) return 0;
    fonts.Prepare(node->font);
    return node->font->MeasureText(node->text.Data(), node->text.Length());
}

// Answers null for a null buffer or one without this interface. The result is a borrowed pointer:
// the local reference ends on return, so it must not be used after the buffer is released.
cITovBufferCanvas* CanvasOf(cITovBuffer* buffer) {
    cKRAutoRef<cITovBufferCanvas> canvas;
    if (!buffer || !buffer->QueryInterface(cITovBufferCanvas::kIID, canvas.ReceiveVoid())) return nullptr;
    return canvas.Get();  // the buffer keeps it
}

// Covers x0 up to but not including x1 and grows downward from y by the width. It paints in the
// canvas's current colour, and a width of 0 draws nothing.
void HLine(cITovShapeRenderer* canvas, int64_t x0, int64_t x1, int64_t y, uint32_t width) {
    const cKRRect r{Clamp32(x0), Clamp32(y), Clamp32(x1), Clamp32(y + width)};
    if (!r.IsEmpty()) canvas->FillRect(&r);
}

// The upright counterpart: it covers y0 up to but not including y1 and grows to the right from x.
void VLine(cITovShapeRenderer* canvas, int64_t x, int64_t y0, int64_t y1, uint32_t width) {
    const cKRRect r{Clamp32(x), Clamp32(y0), Clamp32(x + width), Clamp32(y1)};
    if (!r.IsEmpty()) canvas->FillRect(&r);
}

}  // namespace

// Half of what an icon is wider than the expand box, rounded down: icon 16 and box 9 give 3. The
// comparison also keeps the unsigned subtraction from wrapping when the box is the wider one.
uint32_t cKRWinTreeView::Pad() const {
    return (mStyle & kKRTreeNodeIcons) && mIconWidth > mBoxSize ? (mIconWidth - mBoxSize) / 2 : 0;
}

// The left edge of the expand box at this depth. With box 9, gutter 4 and pad 3 a level is 16
// wide, so depth 0 is at 3 and depth 2 at 35. DrawTreeLines repeats this step for its ancestor
// lines, so the two must change together.
int64_t cKRWinTreeView::NodeX(uint32_t depth) const {
    const int64_t pad = Pad();
    return int64_t(depth) * (int64_t(mBoxSize) + mIconGutter + pad) + pad;
}

uint32_t cKRWinTreeView::ToArgb(uint32_t device) const {
    uint8_t r = 0, g = 0, b = 0;
    KRWinSplitDeviceColor(device, &r, &g, &b);
    return KRWinOpaqueColor(r, g, b);
}

// --- layout -------------------------------------------------------------------------

void cKRWinTreeView::EnsureLayout() {
    // Layout clears the flag, so repeated calls cost nothing until something marks the layout
    // dirty again.
    if (mLayoutDirty) Layout();
}

// Walks the open nodes in display order with its own stack, so a deep tree does not use up the
// call stack. It appends to mRows and only ever raises *widest, so the caller has to empty the one
// and set the other first.
void cKRWinTreeView::LayoutRows(int64_t* widest) {
    // One frame per open parent: the children still to lay out and their depth.
    struct sFrame {
        // Points into the node's own child list, which therefore must not change during the walk.
        const std::vector<sNode*>* children;
        size_t next;
        uint32_t depth;
    };
    const bool showRoot = (mStyle & kKRTreeDisplayRoot) != 0;
    // What a row needs beside its text: the gutter, the icon column and the 3 pixels that
    // DrawLabel leaves before the text.
    const int64_t fixed = int64_t(mIconGutter) + mIconWidth + 3;
    cUTF8Fonts fonts;
    std::vector<sFrame> stack;
    int32_t counter = 0;
    const auto visit = [&](sNode* node, uint32_t depth) {
        // A hidden root takes no row, and its children are laid out at depth 0 even when the root
        // itself is not expanded.
        if (node->root && !showRoot) {
            if (!node->children.empty()) stack.push_back({&node->children, 0, 0});
            return;
        }
        // Only nodes that get a row advance the counter, so node->row is also the node's index in
        // mRows.
        node->row = counter++;
        node->laidOut = true;
        mRows.push_back(node);
        // The root has no box column, so its label starts at 0. DrawNodes works out the same
        // position; if the two differ, the content width no longer fits what is drawn.
        const int64_t label = node->root ? 0 : NodeX(depth) + mBoxSize + mIconGutter;
        *widest = std::max(*widest, label + fixed + MeasureNode(fonts, node));
        if (node->expanded && !node->children.empty())
            stack.push_back({&node->children, 0, node->root ? depth : depth + 1});
    };
    if (mRoot) visit(mRoot, 0);
    while (!stack.empty()) {
        sFrame& frame = stack.back();
        if (frame.next == frame.children->size()) {
            stack.pop_back();
            continue;
        }
        sNode* child = (*frame.children)[frame.next++];
        // The depth is copied into the call before visit can push a frame and move the stack's
        // storage. The frame reference must not be used after this.
        visit(child, frame.depth);
    }
}

// The order of the steps matters: the rows give the content size, that size decides the bars, the
// bars set the offsets and take room from the client area, and the height left gives the number of
// rows to draw.
void cKRWinTreeView::Layout() {
    // Cleared before the work, so a call of EnsureLayout reached from inside this pass returns at
    // once.
    mLayoutDirty = false;
    // Only the nodes of the last layout have rows.
    for (sNode* node : mRows) node->laidOut = false, node->row = -1;
    mRows.clear();
    mRows.reserve(mNodes.size());
    int64_t widest = 0;
    LayoutRows(&widest);
    mRowCount = uint32_t(mRows.size());
    // At least 1, because the row counts below divide by it.
    const int64_t rowHeight = std::max<uint32_t>(mRowHeight, 1);
    // The buffer holds what the window shows plus one row; a side the 2D library cannot hold
    // is cut to its limit.
    const int64_t contentWidth = std::min<int64_t>(widest, kMaxBufferSide);
    // With 100 rows of 16 and a window 200 high this is min(1600, 216) = 216, so a row cut off by
    // the lower edge still has its full height in the buffer.
    const int64_t contentHeight =
        std::clamp<int64_t>(std::min<int64_t>(int64_t(mRowCount) * rowHeight, int64_t(GetHeight()) + rowHeight), 0,
                            kMaxBufferSide);
    if (mRowCount == 0)
        ResizeContent(1, 1);
    else
        ResizeContent(int32_t(std::max<int64_t>(contentWidth, 1)), int32_t(std::max<int64_t>(contentHeight, 1)));
    DecideScrollbars(contentWidth);
    UpdateScrollRanges(contentWidth);
    // Without a bar nothing could scroll the content back, so the offset returns to the left edge.
    if (!mHorizontal) mHorizontalOffset = 0;
    if (!mVertical) {
        mFirstRow = 0;
        mLastRow = mRowCount - 1;
    }
    // Taken from the buffer that exists, not from the size asked for: without a buffer both sides
    // are 0, the source rectangle is empty and DrawContent copies nothing.
    const int64_t bufferWidth = mContent ? mContent->GetWidth() : 0;
    const int64_t bufferHeight = mContent ? mContent->GetHeight() : 0;
    const int64_t width = std::clamp<int64_t>(int64_t(GetWidth()) - 2 * int64_t(mGutterX) -
                                                  (mVertical ? int64_t(mScrollbarThickness) : 0),
                                              0, bufferWidth);
    const int64_t height = std::clamp<int64_t>(int64_t(GetHeight()) - 2 * int64_t(mGutterY) -
                                                   (mHorizontal ? int64_t(mScrollbarThickness) : 0),
                                               0, bufferHeight);
    mClientRect = {Clamp32(mGutterX), Clamp32(mGutterY), Clamp32(int64_t(mGutterX) + width),
                   Clamp32(int64_t(mGutterY) + height)};
    // Has the same size as the client rectangle, so the copy into the window does not scale.
    mSourceRect = {0, 0, int32_t(width), int32_t(height)};
    // Whole rows only, used as the limit for scrolling, while mPageRows also counts a row cut off
    // at the bottom and decides how many are drawn. A height of 200 with rows of 16 gives 12 and
    // 13.
    mFitRows = uint32_t(height / rowHeight);
    mPageRows = uint32_t(CeilDiv(height, rowHeight));
    // A client area without height shows no row; the last row never wraps below the first.
    mLastRow = mPageRows > 0 ? mFirstRow + mPageRows - 1 : mFirstRow;
}

// A buffer of the right size is kept. Layout ignores the result and looks at mContent instead,
// which is null after a failure.
bool cKRWinTreeView::ResizeContent(int32_t width, int32_t height) {
    if (mContent && mContent->GetWidth() == width && mContent->GetHeight() == height) return true;
    if (mContent) {
        mContent->Shutdown();
        std::exchange(mContent, nullptr)->Release();
    }
    // A buffer that cannot be made leaves the tree without one: it then draws nothing.
    mContent = MakeBuffer(width, height);
    return mContent != nullptr;
}

// --- scroll bars --------------------------------------------------------------------

cIKRWinScrollbar* cKRWinTreeView::CreateScrollbar(uint32_t id, int32_t direction) {
    cKRAutoRef<cIKRWinScrollbar> bar;
    // A child that already has this id is taken over with mScrollbarThickness left as it is; one
    // that is not a scroll bar gives null. Either way a bar returned carries a reference, which
    // DropScrollbar later releases.
    if (cIKRWin* existing = FindChild(id)) {
        if (!existing->QueryInterface(cIKRWinScrollbar::kIID, bar.ReceiveVoid())) return nullptr;
        return bar.Detach();
    }
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    if (!controls || !controls->CreateScrollbar(id, direction, 0, 0, 0, bar.ReceiveVoid()) || !bar) return nullptr;
    cIKRWin* window = bar->GetWindow();
    const bool horizontal = direction == cIKRWinSlider::kHorizontal;
    cKRRect frame;
    cITovBuffer* image = nullptr;
    uintptr_t unused = 0;
    // A bar with an image sets the thickness by its own size across its direction, and one without
    // is given the plain thickness. Both bars share this one value, so the bar created last
    // decides it.
    if (bar->GetImage(&frame, &image, &unused)) {
        mScrollbarThickness = uint32_t(std::max(horizontal ? window->GetHeight() : window->GetWidth(), 0));
    } else {
        mScrollbarThickness = kPlainScrollbarThickness;
        if (horizontal)
            window->SetHeight(int32_t(kPlainScrollbarThickness));
        else
            window->SetWidth(int32_t(kPlainScrollbarThickness));
    }
    if (!AddChild(window)) return nullptr;
    return bar.Detach();
}

void cKRWinTreeView::DropScrollbar(cIKRWinScrollbar*& bar) {
    if (!bar) return;
    // The member is cleared first, so code that runs during DeleteChild finds no bar. Our own
    // reference keeps the object valid until the release at the end.
    cIKRWinScrollbar* dropped = std::exchange(bar, nullptr);
    DeleteChild(dropped->GetWindow());
    dropped->Release();
}

// Only adds bars that are missing and removes none, which lets DecideScrollbars call it once
// before and once after it knows how the two affect each other.
void cKRWinTreeView::CreateNeededScrollbars(bool horizontal, bool vertical) {
    if (horizontal && !mHorizontal)
        mHorizontal = CreateScrollbar(cIKRWinTreeView::kHorizontalScrollbarID, cIKRWinSlider::kHorizontal);
    if (vertical && !mVertical)
        mVertical = CreateScrollbar(cIKRWinTreeView::kVerticalScrollbarID, cIKRWinSlider::kVertical);
}

void cKRWinTreeView::DecideScrollbars(int64_t contentWidth) {
    const int64_t width = GetWidth(), height = GetHeight();
    const int64_t rowHeight = std::max<uint32_t>(mRowHeight, 1);
    const int64_t overflowX = contentWidth + 2 * int64_t(mGutterX) - width;
    const int64_t fit = FloorDiv(height - 2 * int64_t(mGutterY), rowHeight);
    const int64_t overflowRows = int64_t(mRowCount) - fit;
    bool needH = overflowX > 0, needV = overflowRows > 0;
    // Must come before the thickness is read, because creating a bar is what sets it.
    CreateNeededScrollbars(needH, needV);
    const int64_t thickness = mScrollbarThickness;
    // One bar takes room from the other direction. Twelve rows of 16 just fit a height of 200
    // without gutters, but a horizontal bar 16 thick costs one row, so 0 + 1 > 0 and the vertical
    // bar is needed too.
    if (needH && !needV)
        needV = overflowRows + CeilDiv(thickness, rowHeight) > 0;
    else if (needV && !needH)
        needH = thickness + overflowX > 0;
    CreateNeededScrollbars(needH, needV);
    if (!needH) DropScrollbar(mHorizontal);
    if (!needV) DropScrollbar(mVertical);
    const int32_t t = int32_t(mScrollbarThickness);
    // Where both bars exist each stops short of the shared corner. In a window of 300 by 200 with
    // thickness 16 the vertical bar is 184 high at x 284, and the horizontal one is 284 wide at y
    // 184.
    if (mVertical) {
        cIKRWin* window = mVertical->GetWindow();
        window->SetHeight(Clamp32(height - (mHorizontal ? t : 0)));
        window->MoveTo(Clamp32(width - t), 0);
    }
    if (mHorizontal) {
        cIKRWin* window = mHorizontal->GetWindow();
        window->SetWidth(Clamp32(width - (mVertical ? t : 0)));
        window->MoveTo(0, Clamp32(height - t));
    }
}

void cKRWinTreeView::UpdateScrollRanges(int64_t contentWidth) {
    const int64_t width = GetWidth(), height = GetHeight();
    const int64_t rowHeight = std::max<uint32_t>(mRowHeight, 1);
    const int64_t thickness = mScrollbarThickness;
    // A range is reset only when its end moved; the bar keeps the value within it.
    const auto apply = [](cIKRWinScrollbar* bar, int64_t end, int64_t pages) {
        const int32_t d = Clamp32(std::max<int64_t>(end, 0));
        int32_t min = 0, max = 0;
        bar->GetMinMax(&min, &max);
        if (max == d) return;
        bar->SetMinMax(0, d);
        bar->SetLinePageCount(uint32_t(d), Clamp32(pages));
        if (bar->GetValue() > d) bar->SetValue(d);
    };
    if (mHorizontal) {
        // The largest useful offset, at which the right edge of the content meets the edge of the
        // client area: content 500 in a window of 300, with no gutters and a vertical bar of 16,
        // gives 216.
        const int64_t d = contentWidth + 2 * int64_t(mGutterX) - width + (mVertical ? thickness : 0);
        apply(mHorizontal, d, std::max<int64_t>(d, 0));
        mHorizontalOffset = std::max(mHorizontal->GetValue(), 0);
    }
    if (mVertical) {
        const int64_t fit = (height - 2 * int64_t(mGutterY)) / rowHeight;
        // The highest first row. With 100 rows, 12 that fit and a horizontal bar costing one row
        // it is 89, and rows 89 to 99 then fill the 11 places left.
        const int64_t d = int64_t(mRowCount) - fit + (mHorizontal ? CeilDiv(thickness, rowHeight) : 0);
        // The number of pages, 9 for 100 rows at 12 a page. When not even one row fits, the range
        // itself is used, which also avoids dividing by zero.
        apply(mVertical, d, fit > 0 ? CeilDiv(mRowCount, fit) : std::max<int64_t>(d, 0));
        mFirstRow = uint32_t(std::max(mVertical->GetValue(), 0));
    }
}

// The sender is the id of the bar. A command that arrives after its bar was dropped matches
// neither branch and causes no repaint.
void cKRWinTreeView::OnScrollCommand(uintptr_t sender) {
    if (sender == cIKRWinTreeView::kHorizontalScrollbarID && mHorizontal) {
        mHorizontalOffset = std::max(mHorizontal->GetValue(), 0);
    } else if (sender == cIKRWinTreeView::kVerticalScrollbarID && mVertical) {
        mFirstRow = uint32_t(std::max(mVertical->GetValue(), 0));
        const int64_t last = int64_t(mFirstRow) + mPageRows - 1;
        // Held to the rows that exist. With no page rows and first row 0 the sum is -1, which must
        // be raised to 0 before the unsigned conversion.
        mLastRow = uint32_t(std::max<int64_t>(std::min<int64_t>(last, int64_t(mRowCount) - 1), 0));
    } else {
        return;
    }
    // Scrolling needs no new layout, since drawing starts from mFirstRow and copies from
    // mHorizontalOffset.
    Invalidate();
}

// A scroll command is handled here and still passed on, so the base class sees every message.
bool cKRWinTreeView::DoMessage(cKRMessage* message) {
    if (message && message->type == kKRWinCommand && message->param1 == cIKRWinSlider::kMessageValueChanged)
        OnScrollCommand(message->param2);
    return cKRWin::DoMessage(message);
}

// Only sets the bar's value; mFirstRow follows in OnScrollCommand when the bar reports the change.
// The wheel counts as handled even if nothing can scroll.
bool cKRWinTreeView::OnMouseWheel(intptr_t, intptr_t, uint32_t, int32_t delta) {
    if (!mVertical) return true;
    // One row whatever the size of the step.
    if (delta < 0) {
        // Stops once the last row is wholly visible: with 100 rows and 12 that fit, row 88 is the
        // last to become the first row this way.
        if (int64_t(mFirstRow) + mFitRows < int64_t(mRowCount)) mVertical->SetValue(int32_t(mFirstRow + 1));
    } else if (mFirstRow != 0) {
        mVertical->SetValue(int32_t(mFirstRow - 1));
    }
    return true;
}

bool cKRWinTreeView::EnsureNodeVisible(uint32_t id) {
    EnsureLayout();
    sNode* node = FindNode(id);
    if (!node) return false;
    if (!node->laidOut) {
        // Ids are collected instead of pointers, and the node is looked up again after the loop,
        // so nothing here depends on a node surviving the calls of SetExpanded.
        std::vector<uint32_t> collapsed;
        for (sNode* up = node->parent; up; up = up->parent)
            if (!up->expanded) collapsed.push_back(up->id);
        // From the top down, each reported.
        for (auto it = collapsed.rbegin(); it != collapsed.rend(); ++it) SetExpanded(*it, true);
        // Called directly, so the rows are rebuilt whatever the dirty flag says.
        Layout();
        node = FindNode(id);
        if (!node || !node->laidOut) return false;
    }
    if (mVertical) {
        // Scrolls no further than needed: a row above the view becomes the first row, one below it
        // the last whole row. Row 30 with 12 rows that fit gives first row 19, which shows 19 to
        // 30.
        const int64_t row = node->row;
        if (row < int64_t(mFirstRow))
            mVertical->SetValue(int32_t(row));
        else if (row >= int64_t(mFirstRow) + mFitRows)
            mVertical->SetValue(Clamp32(row - mFitRows + 1));
    }
    return true;
}

// --- drawing ------------------------------------------------------------------------

bool cKRWinTreeView::DrawContent() {
    EnsureLayout();
    cITovShapeRenderer* canvas = GetTargetCanvas();
    const uint32_t background = mBackground | 0xff000000u;
    if (canvas && (mStyle & kKRTreeFillBackground)) KRCanvasFill(canvas, *LocalRect(), background);
    // Leaves after the background fill, so an empty tree still clears its window.
    if (mRows.empty()) return true;
    if (mPurgePending) PurgeSelection();
    cITovBufferCanvas* content = CanvasOf(mContent);
    if (!content) return true;
    if (cITovShapeRenderer* renderer = content->BeginCanvas()) {
        // DrawNodes counts from the buffer's top left corner, so an origin or clip left from
        // earlier use would shift or cut the rows.
        renderer->SetOrigin(0, 0);
        renderer->ResetClip();
        if (mStyle & kKRTreeFillBackground) {
            cKRRect whole;
            mContent->GetRect(&whole);
            KRCanvasFill(renderer, whole, background);
        }
        DrawNodes(renderer);
        content->EndCanvas();
    }
    if (canvas && !mSourceRect.IsEmpty()) {
        // Only the horizontal offset moves the source. Vertical scrolling is already in the
        // buffer, whose top row is mFirstRow.
        const cKRRect source{mSourceRect.left + mHorizontalOffset, mSourceRect.top,
                             mSourceRect.right + mHorizontalOffset, mSourceRect.bottom};
        canvas->StretchBlit(mContent, &source, &mClientRect);
    }
    return true;
}

// Depth first over the rows from the first row to the last, with a stack of frames and of
// has-more-siblings marks instead of recursion.
void cKRWinTreeView::DrawNodes(cITovShapeRenderer* canvas) {
    struct sFrame {
        sNode* node;
        uint32_t childDepth;
        size_t next;
    };
    const bool showRoot = (mStyle & kKRTreeDisplayRoot) != 0;
    const int64_t rowHeight = mRowHeight;
    std::vector<sFrame> stack;
    std::vector<bool> marks;
    int64_t counter = 0;
    bool done = false;
    const auto visit = [&](sNode* node, uint32_t depth) {
        // The three rectangles count only when this pass draws them again, so a node passed over
        // above the first row is left with none valid.
        node->boxValid = node->textValid = node->iconValid = false;
        if (node->root && !showRoot) {
            stack.push_back({node, 0, 0});
            return;
        }
        // Rows above the view are walked and counted but not drawn. The counter has to follow the
        // order of LayoutRows, or mFirstRow would point at a different node here.
        if (counter >= int64_t(mFirstRow)) {
            const int64_t y = (counter - int64_t(mFirstRow)) * rowHeight;
            const int64_t x = node->root ? 0 : NodeX(depth);
            if (mStyle & kKRTreeLines) DrawTreeLines(canvas, node, Clamp32(x), Clamp32(y), depth, marks);
            const int64_t label = node->root ? 0 : x + mBoxSize + mIconGutter;
            DrawLabel(mContent, canvas, node, Clamp32(label), Clamp32(y));
        }
        ++counter;
        // Tested after the increment, so the row mLastRow itself is still drawn before the walk
        // ends.
        if (counter > int64_t(mLastRow)) {
            done = true;
            return;
        }
        if (node->expanded && !node->children.empty()) stack.push_back({node, node->root ? 0 : depth + 1, 0});
    };
    if (mRoot) visit(mRoot, 0);
    while (!stack.empty() && !done) {
        sFrame& frame = stack.back();
        // Each frame keeps one mark for its current child, so the previous child's mark goes
        // before the next is pushed or the frame is left.
        if (frame.next > 0) marks.pop_back();
        if (frame.next == frame.node->children.size()) {
            stack.pop_back();
            continue;
        }
        sNode* child = frame.node->children[frame.next++];
        const uint32_t depth = frame.childDepth;
        // Pushed before the visit, so the last mark belongs to the node being drawn and the mark
        // at index i to its ancestor at depth i.
        marks.push_back(frame.next < frame.node->children.size());
        visit(child, depth);
    }
}

void cKRWinTreeView::DrawTreeLines(cITovShapeRenderer* canvas, sNode* node, int32_t x, int32_t y, uint32_t depth,
                                   const std::vector<bool>& marks) {
    const int64_t B = mBoxSize, G = mIconGutter, H = mRowHeight, pad = Pad();
    const uint32_t w = mLineWidth;
    canvas->SetColor0(ToArgb(mLineColor));
    // A line through the whole row for each ancestor that has siblings still to come, in the
    // middle of that ancestor's box column. The node's own mark, at index depth, is left out.
    for (uint32_t i = 0; i < depth && i < marks.size(); ++i)
        if (marks[i]) VLine(canvas, B / 2 + int64_t(i) * (B + G + pad) + pad, y, y + H, w);
    // Centres the box in the row: height 16 and box 9 put its top at y + 3 and its middle at y +
    // 7.
    const int64_t g = y + (H - B) / 2;
    const int64_t mid = g + B / 2;
    if (!node->children.empty()) {
        const cKRRect box{Clamp32(x), Clamp32(g), Clamp32(x + B), Clamp32(g + B)};
        if (w > 0 && !box.IsEmpty()) KRCanvasFrame(canvas, box, ToArgb(mLineColor), int32_t(w));
        node->boxRect = box;
        node->boxValid = true;
        // The length of the sign's strokes and their distance from the box edge: a box of 9 gives
        // 4 and 2, a box of 11 gives 4 and 3.
        const int64_t l = (B % 4 == 1 || B % 4 == 2) ? B / 2 : B / 2 - 1;
        const int64_t m = (B - l) / 2;
        HLine(canvas, x + m, x + m + l, mid, w);
        if (!node->expanded) VLine(canvas, x + B / 2, g + m, g + m + l, w);
        // An expanded node starts the line toward its children one level to the right. The end is
        // rounded down to an even height, so a row of 17 stops at y + 16.
        if (node->expanded) VLine(canvas, x + B + G + pad + B / 2, y + H / 2, y + (H & ~int64_t(1)), w);
        return;
    }
    // With icons the line stops where the label begins; without them it runs on for another box
    // width.
    const int64_t end = (mStyle & kKRTreeNodeIcons) ? x + B + G : x + B + G + B;
    HLine(canvas, x + B / 2, x + B, mid, w);
    HLine(canvas, x + B, end, mid, w);
    const bool moreSiblings = !marks.empty() && marks.back();
    // The line up to the row above is left out only for row 0 under a hidden root, where nothing
    // lies above.
    if ((mStyle & kKRTreeDisplayRoot) || node->row != 0) {
        VLine(canvas, x + B / 2, y, g, w);
        VLine(canvas, x + B / 2, g, mid, w);
    }
    // Continues to the bottom of the row only if a sibling follows, so the last child ends in a
    // corner.
    if (moreSiblings) {
        VLine(canvas, x + B / 2, mid, g + B, w);
        VLine(canvas, x + B / 2, g + B, y + H, w);
    }
}

void cKRWinTreeView::DrawLabel(cITovBuffer* target, cITovShapeRenderer* canvas, sNode* node, int32_t lx, int32_t y) {
    const bool toContent = target == mContent;
    const int64_t H = mRowHeight, W = mIconWidth;
    if (mStyle & kKRTreeNodeIcons) {
        // An expanded node without children counts as closed. Icons 0 and 1 are the closed pair
        // and 2 and 3 the open pair, the second of each for a selected node, where -1 keeps the
        // first.
        const bool open = node->expanded && !node->children.empty();
        int32_t index = open ? node->icons[2] : node->icons[0];
        const int32_t selectedIndex = open ? node->icons[3] : node->icons[1];
        if (node->selected && selectedIndex != -1) index = selectedIndex;
        // An index out of range or a slot without an image draws no icon, but the text keeps its
        // place because the icon column is added anyway.
        if (index >= 0 && size_t(index) < mIcons.size() && mIcons[size_t(index)].image) {
            const sIcon& icon = mIcons[size_t(index)];
            const int64_t left = lx + (W - icon.rect.Width()) / 2, top = y + (H - icon.rect.Height()) / 2;
            const cKRRect place{Clamp32(left), Clamp32(top), Clamp32(left + icon.rect.Width()),
                                Clamp32(top + icon.rect.Height())};
            target->Blit(icon.image, &icon.rect, &place, nullptr);
            if (toContent) {
                node->iconRect = place;
                node->iconValid = true;
            }
        }
    }
    // Has to live until the end of the method: MeasureNode switches the font to UTF-8, and
    // DrawText below must read the text the same way.
    cUTF8Fonts fonts;
    const int64_t left = int64_t(lx) + mIconGutter + W;
    const cKRRect box{Clamp32(left), y, Clamp32(left + MeasureNode(fonts, node) + 3), Clamp32(int64_t(y) + H)};
    uint32_t textColor = node->colors[0], backColor = node->colors[2];
    if (node->selected) {
        if (mDropBetween) {
            // The target row lightened, and a band over its upper quarter where the drop goes.
            const uint32_t a = ToArgb(mDefaultColors[1]), b = ToArgb(mDefaultColors[3]);
            uint32_t mixed = 0xff000000u;
            // Averages each colour channel separately, so no carry runs into the next one: 0xff
            // and 0x80 give 0xbf.
            for (int shift : {0, 8, 16}) mixed |= (((a >> shift & 0xff) + (b >> shift & 0xff)) / 2) << shift;
            KRCanvasFill(canvas, box, mixed);
            cKRRect band;
            target->GetRect(&band);
            band.top = box.top;
            band.bottom = Clamp32((3 * int64_t(box.top) + box.bottom + 2) / 4);
            KRCanvasFill(canvas, band, b);
        } else {
            KRCanvasFill(canvas, box, ToArgb(mDefaultColors[3]));
        }
        textColor = node->colors[1], backColor = node->colors[3];
    }
    if (node->font && node->text.Length() > 0)
        node->font->DrawText(target, box.left + 3, y + 1, node->text.Data(), node->text.Length(), textColor, backColor,
                             nullptr, nullptr);
    // Drawing into another buffer leaves the recorded rectangles alone. Those kept are in content
    // buffer coordinates, so comparing them with a window point has to allow for the gutters and
    // mHorizontalOffset.
    if (toContent) {
        node->textRect = box;
        node->textValid = true;
    }
}
