// The grid's painting: background, grid lines, headings, cell backgrounds and contents,
// the corner between the scroll bars and the outlines, with the draw hook asked before
// each grid line and cell.
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "windows/IKRWinMessageHandler.h"
#include "controls/IKRWinSlider.h"
#include "controls/KRCanvasDraw.h"
#include "controls/KRWinGrid.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Stands for a colour that was not given. Backgrounds and grid lines in this colour are left out,
// and text in it is drawn with kKRFontOwnColor instead.
constexpr uint32_t kUnset = cKRWinGridStyle::kUnsetColor;

// The font reads UTF-8 for the span of one drawing and gets its own encoding back.
class cUTF8Font {
public:
    // The font must not be null; the callers test it first. The encoding is switched when the font
    // reports one other than UTF-8. If the query fails the font is left as it is, since there
    // would be no known value to put back.
    explicit cUTF8Font(cIKRFont* font) : mFont(font) {
        mRestore = mFont->GetTextEncoding(&mSaved) && mSaved != kKRFontEncodingUTF8;
        if (mRestore) mFont->SetTextEncoding(kKRFontEncodingUTF8);
    }
    ~cUTF8Font() {
        if (mRestore) mFont->SetTextEncoding(mSaved);
    }
    // A copy would put the saved encoding back a second time, possibly while the first object's
    // drawing is still going on.
    cUTF8Font(const cUTF8Font&) = delete;
    cUTF8Font& operator=(const cUTF8Font&) = delete;

private:
    cIKRFont* mFont;
    int32_t mSaved = kKRFontEncodingUTF8;
    bool mRestore = false;
};

cKRRect Moved(const cKRRect& r, int32_t dx, int32_t dy) { return {r.left + dx, r.top + dy, r.right + dx, r.bottom + dy}; }

cKRRect Cut(const cKRRect& a, const cKRRect& b) {
    cKRRect out;
    out.Intersect(a, b);
    return out;
}

}  // namespace

// An opaque canvas colour from a device colour.
static uint32_t Argb(cKRWin* window, uint32_t device) { return window->DeviceColorToRGB(device) | 0xff000000u; }

// True means that the grid goes on with its own drawing. That is also the answer when no hook is
// set or when the hook does not offer the message handler interface. The message carries plain
// addresses of the grid and of the caller's info, which lives on the caller's stack, so a handler
// must not keep the info after it returns.
bool cKRWinGrid::OfferToHook(uint32_t kind, cKRWinGridDrawInfo* info) {
    if (!mDrawHook) return true;
    cKRAutoRef<cIKRWinMessageHandler> handler;
    if (!mDrawHook->QueryInterface(cIKRWinMessageHandler::kIID, handler.ReceiveVoid()) || !handler) return true;
    cKRWinMessage message{kind, reinterpret_cast<uintptr_t>(static_cast<cIKRWinGrid*>(this)),
                          reinterpret_cast<uintptr_t>(info), 0};
    return handler->DoMessage(this, &message);
}

cKRRect cKRWinGrid::ShiftedBackground(const cKRRect& rect, const cKRRect& clip) {
    const bool columnLines = HasStyle(kColGrid) && mLineColors[0] != kUnset;
    const bool rowLines = HasStyle(kRowGrid) && mLineColors[1] != kUnset;
    return Cut(Moved(rect, columnLines ? mLineWidths[0] : 0, rowLines ? mLineWidths[1] : 0), clip);
}

// Under kHighlightCellData a selected cell gets no fill here, because PaintCell then colours just
// the extent of its text. An unset colour leaves the window background showing.
void cKRWinGrid::PaintBackground(cITovShapeRenderer* canvas, const cKRRect& rect, const cKRRect& clip,
                                 const cKRWinGridStyle& style, bool selected) {
    uint32_t color = kUnset;
    if (selected)
        color = HasStyle(kHighlightCellData) ? kUnset : style.colors[5];
    else
        color = style.colors[1];
    if (color == kUnset) return;
    const cKRRect fill = ShiftedBackground(rect, clip);
    if (fill.IsEmpty()) return;
    canvas->SaveState();
    KRCanvasFill(canvas, fill, Argb(this, color));
    canvas->RestoreState();
}

// Turns a style into what the font needs: a rectangle, an alignment code and a colour pair. The
// rectangle is narrowed in place, so callers pass a copy. Vertical 5 keeps it whole, 6 centres one
// line, and other values put one line at the bottom. From 10 to 40 with a line height of 12,
// centring gives 19 to 31 and the bottom case 28 to 40. Either colour may come back as kUnset,
// which the callers translate.
void cKRWinGrid::PlaceText(const char* text, const cKRWinGridStyle& style, bool selected, cKRRect* rect,
                           int32_t* align, uint32_t* color, uint32_t* background) {
    const int32_t lineHeight = style.font ? style.font->GetLineHeight() : 0;
    *align = style.horizontalAlign == 3 ? 1 : style.horizontalAlign == 4 ? 2 : 0;
    if (style.verticalAlign == 6) {
        rect->top = (rect->top + rect->bottom) / 2 - lineHeight / 2;
        rect->bottom = rect->top + lineHeight;
    } else if (style.verticalAlign != 5) {
        rect->top = rect->bottom - lineHeight;
    }
    // Selection wins over the disabled look: pair 4 and 5 when selected, 0 and 1 when enabled, 2
    // and 3 when disabled.
    const int pair = selected ? 4 : IsEnabled() ? 0 : 2;
    *color = style.colors[pair];
    *background = style.colors[pair + 1];
    (void)text;
}

void cKRWinGrid::PaintCell(cKRWinGridDrawInfo& info) {
    cITovShapeRenderer* canvas = info.canvas;
    const cKRWinGridStyle& style = *info.style;
    // With kCellOverlap the backgrounds were already painted in a pass of their own by
    // DrawContent. Filling here would cover an image that reaches in from a cell further left, as
    // columns are painted from left to right.
    if (!HasStyle(kCellOverlap)) PaintBackground(canvas, info.cell, info.clip, style, info.selected);
    const cKRWinGridCell* cell = info.record;
    // A cell with no record still has its background, so this test must stay after the fill.
    if (!cell) return;
    const cKRRect& rect = info.cell;
    cKRRect content{rect.left + mMargins[0], rect.top + mMargins[1], rect.right - mMargins[2], rect.bottom - mMargins[3]};
    if (cell->kind == cKRWinGridCell::kText && style.font) {
        const char* text = static_cast<const char*>(cell->content);
        const uint32_t length = uint32_t(std::strlen(text));
        if (HasStyle(kCellOverlap)) content.right = info.area.right;
        int32_t align;
        uint32_t color, background;
        cKRRect placed = content;
        PlaceText(text, style, info.selected, &placed, &align, &color, &background);
        // Set up before the measuring below, so that FitWords and DrawTextInRect read the bytes in
        // the same encoding.
        cUTF8Font utf8(style.font);
        if (background != kUnset && HasStyle(kHighlightCellData) && length > 0) {
            // Only the text's lines are highlighted.
            const int32_t width = int32_t(content.Width());
            uint32_t offset = 0;
            canvas->SaveState();
            while (offset < length) {
                int32_t lineWidth = 0;
                const uint32_t taken = style.font->FitWords(text + offset, length - offset, width, &lineWidth, 2);
                const cKRRect line = Cut({content.left, content.top, content.left + lineWidth, content.bottom}, info.clip);
                if (!line.IsEmpty()) KRCanvasFill(canvas, line, Argb(this, background));
                // With nothing taken the offset would stand still and the loop would never end.
                if (taken == 0) break;
                offset += taken;
            }
            canvas->RestoreState();
        }
        // The font draws into the target buffer and not through the canvas. Shapes the canvas
        // still holds must go out first, or they could land on top of the text.
        canvas->Flush();
        style.font->DrawTextInRect(GetTargetBuffer(), placed, text, length, align,
                                   color == kUnset ? kKRFontOwnColor : color,
                                   background == kUnset ? kKRFontOwnColor : background, &info.clip, nullptr);
    } else if (cell->kind == cKRWinGridCell::kImage) {
        // The kind decides what content points to, so the two must agree: characters ending in a
        // null for kText, a buffer for kImage.
        auto* image = static_cast<cITovBuffer*>(cell->content);
        cKRRect source;
        image->GetRect(&source);
        // The image keeps its own size, so source and destination are equally large. With content
        // starting at 10 and 100 wide, an image 40 wide is centred at 10 + 60 / 2 = 40. Alignments
        // not named below leave it at the left and top.
        const int32_t w = int32_t(source.Width()), h = int32_t(source.Height());
        int32_t x = content.left, y = content.top;
        if (style.horizontalAlign == 3) x = content.left + int32_t(content.Width() - w) / 2;
        if (style.horizontalAlign == 4) x = content.right - w;
        if (style.verticalAlign == 6) y = content.top + int32_t(content.Height() - h) / 2;
        if (style.verticalAlign == 7) y = content.bottom - h;
        // The clip is the visible part of the cell, without the margins, so a large image may
        // cover the margins but not the neighbours. With kCellOverlap it may run on to the right
        // edge of the cell area; the other three sides stay.
        cKRRect clip = info.clip;
        if (HasStyle(kCellOverlap)) clip.right = info.area.right;
        const cKRRect destination{x, y, x + w, y + h};
        // The clip belongs to the view, not to the state: both are given back, so that the
        // next cell is not cut to this one.
        canvas->SaveView();
        canvas->SaveState();
        canvas->SetClip(&clip);
        canvas->StretchBlit(image, &source, &destination);
        canvas->RestoreState();
        canvas->RestoreView();
    }
}

// Must run before the cells are painted, since ShiftedBackground leaves room for lines that are
// already there. Lines are drawn where one visible column or row ends and the next begins, so the
// last visible one gets none at its far side.
void cKRWinGrid::PaintGridLines(cITovShapeRenderer* canvas, const cKRRect& area) {
    const bool columnLines = HasStyle(kColGrid) && mLineColors[0] != kUnset;
    const bool rowLines = HasStyle(kRowGrid) && mLineColors[1] != kUnset;
    if (!columnLines && !rowLines) return;
    // The ends of the lines: at the last usable row or column when that comes first.
    const auto lastEdge = [&](int axis, int32_t areaStart, int32_t areaEnd) {
        int32_t edge = areaEnd - 1;
        // The area's own end stands when the axis may go past the last used index and its count is
        // -1. Otherwise the line stops with the last usable index. For an area from 0 to 100,
        // first visible 2, last used 4 and sizes of 20, the end is 5, three sizes add up to 60 and
        // the edge is 59. The clamp gives a count of 0 when the view begins beyond the end.
        if (mAxes[axis].count != -1 || !PastLast(axis)) {
            const int64_t end = PastLast(axis) ? int64_t(mAxes[axis].count) : int64_t(UsedHigh(axis)) + 1;
            const int32_t count = int32_t(std::clamp<int64_t>(end - mAxes[axis].firstVisible, 0, INT32_MAX));
            edge = std::min(edge, areaStart + SizesSum(axis, mAxes[axis].firstVisible, count) - 1);
        }
        return edge;
    };
    const int32_t lower = columnLines ? lastEdge(kRows, area.top, area.bottom) : area.bottom - 1;
    const int32_t rightEnd = rowLines ? lastEdge(kColumns, area.left, area.right) : area.right - 1;
    cKRWinGridDrawInfo info;
    info.grid = this;
    info.area = area;
    info.target = info.canvas = canvas;
    info.enabled = IsEnabled();
    const auto visibleEnd = [&](int axis) {
        // Computed in 64 bits so that the sum cannot overflow. The result is one past the last
        // index: from 3 with 5 visible it is 8, but with 6 as the last used index it drops to 7.
        int64_t end = int64_t(mAxes[axis].firstVisible) + CeilVisible(axis);
        if (!PastLast(axis) && end >= UsedHigh(axis)) end = int64_t(UsedHigh(axis)) + 1;
        return end;
    };
    const int64_t columnsEnd = visibleEnd(kColumns), rowsEnd = visibleEnd(kRows);
    bool firstStep = true;
    int64_t x = area.left;
    for (int64_t c = mAxes[kColumns].firstVisible; c + 1 < columnsEnd; ++c) {
        x += Prefix(kColumns, c + 1) - Prefix(kColumns, c);
        if (columnLines) {
            info.column = int32_t(c), info.row = 0;
            // The rectangle's right and bottom are exclusive while lower is the last pixel of the
            // line, hence the added ones. It is one wide whatever the line width is.
            info.cell = info.clip = {int32_t(x), area.top, int32_t(x) + 1, lower + 1};
            if (OfferToHook(kDrawColumnLine, &info)) {
                canvas->SetColor0(Argb(this, mLineColors[0]));
                canvas->SetLineWidth(float(mLineWidths[0]));
                canvas->DrawLine(int32_t(x), area.top, int32_t(x), lower);
                // The width is canvas state and would otherwise carry over into later line
                // drawing.
                canvas->SetLineWidth(1.0f);
            }
        }
        if (firstStep && rowLines) {
            int64_t y = area.top;
            for (int64_t r = mAxes[kRows].firstVisible; r + 1 < rowsEnd; ++r) {
                y += Prefix(kRows, r + 1) - Prefix(kRows, r);
                info.column = int32_t(c), info.row = 0;
                info.cell = info.clip = {area.left, int32_t(y), rightEnd + 1, int32_t(y) + 1};
                // The position was advanced above, so a line refused by the hook does not move the
                // ones after it.
                if (!OfferToHook(kDrawRowLine, &info)) continue;
                canvas->SetColor0(Argb(this, mLineColors[1]));
                canvas->SetLineWidth(float(mLineWidths[1]));
                canvas->DrawLine(area.left, int32_t(y), rightEnd, int32_t(y));
                canvas->SetLineWidth(1.0f);
            }
        }
        firstStep = false;
    }
}

// Paints the headings from the first visible index on, with one more than the wholly visible count
// so that a partly visible one is included. The heading rectangles are relative to the window; the
// shifts move them to its place on the target.
void cKRWinGrid::PaintHeadings(int axis, cITovShapeRenderer* canvas, int32_t shiftX, int32_t shiftY) {
    sAxis& a = mAxes[axis];
    const int64_t last = int64_t(a.firstVisible) + WholeVisible(axis);
    for (int64_t i = a.firstVisible; i <= last; ++i) {
        const int32_t index = int32_t(i);
        std::string& text = a.headings[index];
        // The label is written through the reference into the stored headings, so the next paint
        // finds it there and does not build it again. Index 3 gives "Column #3" or "Row #3".
        if (text.empty() && HasStyle(kNumberedHeadings)) {
            char numbered[32];
            std::snprintf(numbered, sizeof numbered, axis == kColumns ? "Column #%d" : "Row #%d", index);
            text = numbered;
        }
        cKRRect rect, strip;
        if (axis == kColumns) {
            GetColumnHeadingRect(index, &rect);
            // Index -1 asks for the whole strip, which serves as the limit for the single heading.
            GetColumnHeadingRect(-1, &strip);
        } else {
            GetRowHeadingRect(index, &rect);
            GetRowHeadingRect(-1, &strip);
        }
        // A heading partly past the strip's end is cut there, not drawn outside the window.
        rect = Moved(Cut(rect, strip), shiftX, shiftY);
        if (rect.IsEmpty()) continue;
        // The heading is its own clip, so the fill moved by the line widths cannot spill into the
        // next one.
        PaintBackground(canvas, rect, rect, mHeadingStyle, false);
        if (text.empty() || !mHeadingStyle.font) continue;
        cKRRect placed = rect;
        int32_t align;
        uint32_t color, background;
        PlaceText(text.c_str(), mHeadingStyle, false, &placed, &align, &color, &background);
        cUTF8Font utf8(mHeadingStyle.font);
        canvas->Flush();
        mHeadingStyle.font->DrawTextInRect(GetTargetBuffer(), placed, text.c_str(), uint32_t(text.size()), align,
                                           color == kUnset ? kKRFontOwnColor : color,
                                           background == kUnset ? kKRFontOwnColor : background, &rect, nullptr);
    }
}

// The order is what makes the layers right: window background, grid lines, headings, cells, the
// corner, then the outlines. Having no canvas is not a failure and also returns true.
bool cKRWinGrid::DrawContent() {
    // The rectangles and visible ranges read below depend on the layout, so it has to be current
    // first.
    if (mLayoutDirty) ComputeLayout();
    // Cleared before the drawing and not after it, so that a request raised meanwhile, for
    // instance from the draw hook, is not wiped out.
    mRepaintPending = false;
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return true;
    const cKRRect window = *LocalRect();
    const int32_t shiftX = window.left, shiftY = window.top;
    cKRRect area;
    GetCellAreaRect(&area);
    area = Moved(area, shiftX, shiftY);

    if (HasStyle(kOpaqueBackground)) {
        if (mBackgroundImage) {
            cKRRect source;
            mBackgroundImage->GetRect(&source);
            canvas->StretchBlit(mBackgroundImage, &source, &window);
        } else {
            KRCanvasFill(canvas, window, GetColorWordOpaque());
        }
    }
    PaintGridLines(canvas, area);
    if (HasStyle(kColHeading)) PaintHeadings(kColumns, canvas, shiftX, shiftY);
    if (HasStyle(kRowHeading)) PaintHeadings(kRows, canvas, shiftX, shiftY);

    // The visible cells, columns outer; the edges accumulate along the walk.
    const auto visibleEnd = [&](int axis) {
        int64_t end = int64_t(mAxes[axis].firstVisible) + CeilVisible(axis);
        if (!PastLast(axis) && end >= UsedHigh(axis)) end = int64_t(UsedHigh(axis)) + 1;
        return end;
    };
    const int64_t columnsEnd = visibleEnd(kColumns), rowsEnd = visibleEnd(kRows);
    cKRWinGridDrawInfo info;
    info.grid = this;
    info.area = area;
    info.target = info.canvas = canvas;
    info.enabled = IsEnabled();
    // Fills the shared info with position, cell and clip, then calls the visitor. It also stops at
    // the area's edge. The cell keeps its full size while the clip is cut: with the area ending at
    // 100, a cell from 90 to 130 gets a clip from 90 to 100, and its contents are still aligned to
    // the full 40.
    const auto walk = [&](auto&& visit) {
        int64_t left = area.left;
        for (int64_t c = mAxes[kColumns].firstVisible; c < columnsEnd && left < area.right; ++c) {
            const int64_t right = left + Prefix(kColumns, c + 1) - Prefix(kColumns, c);
            int64_t top = area.top;
            for (int64_t r = mAxes[kRows].firstVisible; r < rowsEnd && top < area.bottom; ++r) {
                const int64_t bottom = top + Prefix(kRows, r + 1) - Prefix(kRows, r);
                info.column = int32_t(c), info.row = int32_t(r);
                info.cell = {int32_t(left), int32_t(top), int32_t(right), int32_t(bottom)};
                info.clip = Cut(info.cell, area);
                visit();
                top = bottom;
            }
            left = right;
        }
    };
    // All backgrounds go down before any contents, so that an image reaching into the next cells
    // is not painted over. The hook is not asked in this pass, so a cell it refuses later has its
    // background all the same.
    if (HasStyle(kCellOverlap)) {
        walk([&] {
            const cKRWinGridStyle style = EffectiveStyle(info.column, info.row);
            PaintBackground(canvas, info.cell, info.clip, style, IsSelected(info.column, info.row));
        });
    }
    walk([&] {
        const cKRWinGridStyle style = EffectiveStyle(info.column, info.row);
        info.style = &style;
        info.record = FindCell(info.column, info.row);
        info.selected = IsSelected(info.column, info.row);
        // The style, record and selection are set before this call because the hook may read them.
        // PaintCell gets the same info, so changes made by the hook carry over into the grid's own
        // drawing.
        if (OfferToHook(kDrawCell, &info)) PaintCell(info);
        // The style is a local of this visit; the pointer is cleared before it goes out of scope.
        info.style = nullptr;
    });

    if (mVBar && mHBar && HasStyle(kOpaqueBackground)) {
        // Leaves the outermost pixel to the outline. With the window's right at 200, a bar 16 wide
        // and an outline, the corner runs from 184 to 199.
        const int32_t inset = HasStyle(kOutline) ? 1 : 0;
        const cKRRect corner{window.right - mVBar->GetWindow()->GetWidth(), window.bottom - mHBar->GetWindow()->GetHeight(),
                             window.right - inset, window.bottom - inset};
        if (mBackgroundImage) {
            cKRRect source;
            mBackgroundImage->GetRect(&source);
            canvas->SaveView();
            canvas->SaveState();
            canvas->SetClip(&corner);
            // Stretched over the whole window and clipped to the corner, so that this piece lines
            // up with the background image drawn at the start.
            canvas->StretchBlit(mBackgroundImage, &source, &window);
            canvas->RestoreState();
            canvas->RestoreView();
        } else {
            KRCanvasFill(canvas, corner, GetColorWordOpaque());
        }
    }
    // The frames come last so that no cell, heading or corner fill covers them.
    if (HasStyle(kGridOutline)) KRCanvasFrame(canvas, area, Argb(this, mOutlineColor), 1);
    if (HasStyle(kOutline)) KRCanvasFrame(canvas, window, Argb(this, mOutlineColor), 1);
    return true;
}
