// The grid's geometry: rectangles, column widths and row heights with their prefix sums,
// the visible counts, the scroll bars, scrolling, cell rectangles and the hit test.
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinSlider.h"
#include "controls/KRWinGrid.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"
#include "windows/IKRWinCtrlMgr.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

namespace {

// Layout and scroll-bar changes call each other; two levels are enough for a bar that
// appears or goes away.
int gLayoutNesting = 0;
constexpr int kMaxLayoutNesting = 2;
// A part-shown last line counts only when it shows more than this share of its size. With 20-pixel
// rows, an extent of 101 gives 5.0 visible rows and 102 gives 5.1.
constexpr float kDroppedFraction = 0.05f;
constexpr int32_t kScrollStep = 4;
constexpr int32_t kInitialBarMax = 100;

// Pixel sums run in 64 bits and are cut to the 32-bit limits here, so an offset far along a long
// axis saturates instead of wrapping to the opposite sign.
int32_t Clamp32(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

// --- rectangles ---------------------------------------------------------------------------------

bool cKRWinGrid::GetClientRect(cKRRect* out) {
    if (out) *out = {mGutters[0], mGutters[1], GetWidth() - mGutters[2], GetHeight() - mGutters[3]};
    return true;
}

// Takes the headings off the client rectangle at the top and left and the bars off at the right
// and bottom. A bar counts only while it exists, so creating or removing one changes this area and
// the visible counts with it; ComputeLayout runs a second pass for that reason.
bool cKRWinGrid::GetCellAreaRect(cKRRect* out) {
    cKRRect area;
    GetClientRect(&area);
    if (HasStyle(kColHeading)) area.top += mColumnHeadingHeight;
    if (HasStyle(kRowHeading)) area.left += mRowHeadingWidth;
    if (mVBar) area.right -= mVBar->GetWindow()->GetWidth();
    if (mHBar) area.bottom -= mHBar->GetWindow()->GetHeight();
    if (out) *out = area;
    return true;
}

// Column -1 asks for the whole band. For another column, left and right come from GetCellRect
// while top and bottom stay those of the band. Nothing is clipped, so a column scrolled out gets a
// rectangle beside the band.
bool cKRWinGrid::GetColumnHeadingRect(int32_t column, cKRRect* out) {
    if (!HasStyle(kColHeading)) return false;
    cKRRect rect{mGutters[0], mGutters[1], GetWidth() - mGutters[2], mGutters[1] + mColumnHeadingHeight};
    if (column != -1) {
        cKRRect cell;
        GetCellRect(column, 0, &cell);
        rect.left = cell.left, rect.right = cell.right;
    }
    if (out) *out = rect;
    return true;
}

// Works like GetColumnHeadingRect with the axes swapped: row -1 is the whole band, and another row
// takes its top and bottom from GetCellRect. With the style off, out stays untouched.
bool cKRWinGrid::GetRowHeadingRect(int32_t row, cKRRect* out) {
    if (!HasStyle(kRowHeading)) return false;
    cKRRect rect{mGutters[0], mGutters[1], mGutters[0] + mRowHeadingWidth, GetHeight() - mGutters[3]};
    if (row != -1) {
        cKRRect cell;
        GetCellRect(0, row, &cell);
        rect.top = cell.top, rect.bottom = cell.bottom;
    }
    if (out) *out = rect;
    return true;
}

// --- sizes -------------------------------------------------------------------------------------

int32_t cKRWinGrid::ContentHeight(const cKRWinGridCell& cell, int32_t columnWidth) {
    // The top and bottom margins are added on every path, the fallback included: a default height
    // of 20 with margins of 2 and 2 gives 24.
    const int32_t margins = mMargins[1] + mMargins[3];
    const int32_t fallback = mAxes[kRows].defaultSize;
    int32_t height = fallback;
    switch (cell.kind) {
        case cKRWinGridCell::kWindow: height = static_cast<cIKRWin*>(cell.content)->GetHeight(); break;
        case cKRWinGridCell::kImage: height = static_cast<cITovBuffer*>(cell.content)->GetHeight(); break;
        case cKRWinGridCell::kText: {
            const char* text = static_cast<const char*>(cell.content);
            cIKRFont* font = EffectiveStyle(cell.column, cell.row).font;
            // Empty text or a missing font keeps the default height, so a blank text cell does not
            // shrink its row.
            if (!text[0] || !font) break;
            const int32_t lineHeight = font->GetLineHeight();
            if (lineHeight == 0) break;
            int32_t lines = 1;
            if (!HasStyle(kCellWrap | kCellOverlap))
                lines = std::max(1, font->CountLines(text, uint32_t(std::strlen(text)), columnWidth, true, nullptr));
            height = Clamp32(int64_t(lines) * lineHeight);
            break;
        }
        default: break;
    }
    return Clamp32(int64_t(height) + margins);
}

// Looks for a size in order of authority: the explicit one, the cached automatic one, then the
// default for a line with neither record nor cells. Otherwise it measures the line and stores the
// result in a record, so the next call is a lookup. In both record fields -1 means not set.
int32_t cKRWinGrid::SizeOf(int axis, int32_t index) {
    sAxis& a = mAxes[axis];
    auto it = a.records.find(index);
    if (it != a.records.end()) {
        if (it->second.size != -1) return it->second.size;
        if (it->second.autoSize != -1) return it->second.autoSize;
    }
    // Any cell on the line (a row's cells are a range of the row-major index).
    const tCellIndex& line = mCells[Other(axis)];
    // Keys are ordered by the index along this axis first, so pairing it with INT_MIN lands on the
    // line's first cell, whatever that cell's other index is.
    const auto first = line.lower_bound({index, INT_MIN});
    const bool hasCell = first != line.end() && first->first.first == index;
    if (it == a.records.end() && !hasCell) return a.defaultSize;
    int32_t size = a.defaultSize;
    if (axis == kRows) {
        // A fixed row count shares the cell area among the rows.
        if (!Unbounded(kRows)) size = mAreaHeight / a.count;
        // A row grows to its tallest cell. The nested SizeOf call asks for a column, and columns
        // do not measure content, so the recursion stops there. It may add a column record but
        // leaves the row records, and the iterator into them, alone.
        for (auto c = first; c != line.end() && c->first.first == index; ++c)
            size = std::max(size, ContentHeight(*c->second, SizeOf(kColumns, c->second->column)));
    }
    if (it == a.records.end()) it = a.records.emplace(index, cKRWinGridLineStyle{}).first;
    a.sizesValid = false;
    // The record field has 16 bits, so a height of 40000 is stored as 32767. The lower bound of 0
    // keeps a computed size from being mistaken for the -1 that means not set.
    it->second.autoSize = int16_t(std::clamp(size, 0, 0x7FFF));
    return it->second.autoSize;
}

// Flattens records and cells into one array by index. Lines without a size of their own hold
// kDefaultSizeMark rather than a number, so a change of the default needs new prefix sums but not
// a new array.
void cKRWinGrid::ReadSizes(int axis) {
    sAxis& a = mAxes[axis];
    // Beyond the last record and the last used line every size is the default.
    int64_t end = 0;
    if (!a.records.empty()) end = std::max<int64_t>(end, int64_t(a.records.rbegin()->first) + 1);
    const tCellIndex& byAxis = mCells[Other(axis)];
    if (!byAxis.empty()) end = std::max<int64_t>(end, int64_t(byAxis.rbegin()->first.first) + 1);
    // The array reaches to the highest index in use, so its length follows that index and not the
    // number of cells: a single cell at row 999 makes 1000 entries.
    a.sizes.assign(size_t(end), kDefaultSizeMark);
    // One walk along the records and the lines holding cells; only a size still to be
    // computed goes through SizeOf.
    auto record = a.records.lower_bound(0);
    // Starting at index 0 passes over entries with a negative index, which have no slot in the
    // array.
    auto cell = byAxis.lower_bound({0, INT_MIN});
    for (int64_t i = 0; i < end; ++i) {
        while (record != a.records.end() && record->first < i) ++record;
        while (cell != byAxis.end() && cell->first.first < i) ++cell;
        const bool hasRecord = record != a.records.end() && record->first == i;
        const bool hasCell = cell != byAxis.end() && cell->first.first == i;
        int32_t& size = a.sizes[size_t(i)];
        if (hasRecord && record->second.size != -1)
            size = record->second.size;
        else if (hasRecord && record->second.autoSize != -1)
            size = record->second.autoSize;
        else if (hasRecord || hasCell)
            size = SizeOf(axis, int32_t(i));
    }
    // SizeOf stores what it computes in the records, so the array matches them now.
    a.sizesValid = true;
}

// Entry i holds the total size of the lines before i, so there is one entry more than there are
// sizes. Sizes of 20, default and 30 with a default of 20 give 0, 20, 40, 70.
void cKRWinGrid::BuildPrefix(int axis) {
    sAxis& a = mAxes[axis];
    // The sizes must be read first, because the length of the prefix table is taken from them.
    if (!a.sizesValid) ReadSizes(axis);
    a.prefix.resize(a.sizes.size() + 1);
    const int32_t fallback = a.defaultSize;
    int64_t sum = 0;
    a.prefix[0] = 0;
    for (size_t i = 0; i < a.sizes.size(); ++i) {
        const int32_t size = a.sizes[i];
        sum += size == kDefaultSizeMark ? fallback : size;
        a.prefix[i + 1] = sum;
    }
    a.prefixValid = true;
}

// Gives the pixel offset of an index from index 0, building the table on demand. Past the table
// each line adds the default: with a table ending at index 3 on 70 and a default of 20, index 5
// lies at 110.
int64_t cKRWinGrid::Prefix(int axis, int64_t index) {
    sAxis& a = mAxes[axis];
    if (!a.prefixValid) BuildPrefix(axis);
    // Lines before index 0 count at the default size, so index -2 with a default of 20 lies at
    // -40.
    if (index <= 0) return index * a.defaultSize;
    const int64_t tableEnd = int64_t(a.prefix.size()) - 1;
    if (index <= tableEnd) return a.prefix[size_t(index)];
    return a.prefix.back() + (index - tableEnd) * a.defaultSize;
}

int32_t cKRWinGrid::SizesSum(int axis, int32_t first, int32_t count) {
    if (count <= 0) return 0;
    return Clamp32(Prefix(axis, int64_t(first) + count) - Prefix(axis, first));
}

// Finds the line that contains the pixel limit pixels after the start of first, or end if the
// lines run out before it. For sizes 20, 20, 30 and a limit of 45 from index 0, the first prefix
// above 45 is entry 3 (70), so the answer is index 2. The binary search needs prefix sums that do
// not decrease, hence sizes that are not negative.
int64_t cKRWinGrid::FindBeyond(int axis, int64_t first, int64_t end, int64_t limit) {
    if (first >= end) return end;
    // This call also builds the table when it is stale, so it must come before the direct reads of
    // a.prefix below.
    const int64_t target = Prefix(axis, first) + limit;
    // The smallest k > first with Prefix(k) > target; the index is k - 1.
    sAxis& a = mAxes[axis];
    const int64_t tableEnd = int64_t(a.prefix.size()) - 1;
    int64_t k;
    if (first + 1 <= tableEnd && a.prefix.back() > target) {
        const auto begin = a.prefix.begin() + std::max<int64_t>(first + 1, 0);
        // The comparison is strict, so a point on the border of two lines belongs to the later
        // one, and zero-size lines at that point are passed over.
        k = std::upper_bound(begin, a.prefix.end(), target) - a.prefix.begin();
    } else if (a.defaultSize <= 0) {
        // With a default of 0 the lines past the table take no room, so none of them can reach the
        // target; returning here also keeps the division below from dividing by zero.
        return end;
    } else {
        // Past the table the sizes are equal, so a division replaces the search. With an empty
        // table, a default of 20 and a limit of 45 from index 0, base is 1, over is 25 and k is 3,
        // which gives index 2.
        const int64_t base = std::max(first + 1, tableEnd);
        const int64_t over = target - Prefix(axis, base);
        k = over < 0 ? base : base + over / a.defaultSize + 1;
    }
    return std::min(std::max(k - 1, first), end);
}

int32_t cKRWinGrid::CeilVisible(int axis) const {
    return int32_t(std::ceil(double(mAxes[axis].visible)));
}

// One past the last index the visible count may run to.
int64_t cKRWinGrid::VisibleEnd(int axis) {
    // INT32_MAX stands in for an endless axis. When the view may not run past the used lines, the
    // end is cut to one past the highest used index; UsedHigh is 0 for an empty grid, so one line
    // remains.
    int64_t end = Unbounded(axis) ? int64_t(INT32_MAX) : int64_t(mAxes[axis].count);
    const int64_t used = UsedHigh(axis);
    if (!PastLast(axis) && end >= used) end = used + 1;
    return end;
}

// Returns whole lines plus the shown share of the next one. If the lines run out before the extent
// is filled, FindBeyond returns end and no fraction is added.
float cKRWinGrid::CountVisible(int axis, int32_t extent) {
    const int64_t first = mAxes[axis].firstVisible;
    const int64_t end = VisibleEnd(axis);
    const int64_t over = FindBeyond(axis, first, end, extent);
    float visible = float(over - first);
    if (over < end) {
        const int64_t before = Prefix(axis, over) - Prefix(axis, first);
        const int64_t size = Prefix(axis, over + 1) - Prefix(axis, over);
        const float fraction = size > 0 ? float(double(extent - before) / double(size)) : 0.0f;
        if (std::fabs(fraction) > kDroppedFraction) visible += fraction;
    }
    // When first lies at or past the end, FindBeyond returns the end and the difference can be
    // negative; the count is then 0.
    return std::max(visible, 0.0f);
}

// --- layout ------------------------------------------------------------------------------------

bool cKRWinGrid::UpdateLayout() {
    ComputeLayout();
    mLayoutDirty = true;
    return true;
}

// The order matters: the cell area gives the visible counts, the counts decide which bars are
// needed, and the bars change the cell area. Child windows come last because their rectangles
// depend on the settled result.
void cKRWinGrid::ComputeLayout() {
    if (gLayoutNesting >= kMaxLayoutNesting) return;
    if (mLayoutLock > 0 || !TestFlag(kKRWinFlagInitialized)) {
        mLayoutDirty = false;
        return;
    }
    // The counter is shared by all grids, so a layout started inside another grid's layout counts
    // towards the same limit. Each path that passes this line must reach the matching decrement.
    ++gLayoutNesting;
    cKRRect client, area;
    GetClientRect(&client);
    GetCellAreaRect(&area);
    if (area.Height() != mAreaHeight) mAxes[kRows].prefixValid = false;
    mClientWidth = int32_t(client.Width()), mClientHeight = int32_t(client.Height());
    mAreaWidth = int32_t(area.Width()), mAreaHeight = int32_t(area.Height());
    mAxes[kColumns].visible = CountVisible(kColumns, mAreaWidth);
    mAxes[kRows].visible = CountVisible(kRows, mAreaHeight);
    // A bar that came or went has changed the cell area, so the counts are taken once more. At the
    // second level a further call returns at once, which ends any back and forth between bar and
    // area.
    if (UpdateScrollbars()) ComputeLayout();
    // The nested pass skips this step, so the windows are placed once, after the outer pass has
    // its final counts.
    if (gLayoutNesting == 1) PlaceChildWindows();
    mLayoutDirty = false;
    --gLayoutNesting;
}

// Refreshes the stored extents at once but leaves the visible counts and the bars to the next
// layout. Before Init only the base class takes the new area.
bool cKRWinGrid::SetArea(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    cKRWin::SetArea(left, top, right, bottom);
    if (TestFlag(kKRWinFlagInitialized)) {
        cKRRect client, area;
        GetClientRect(&client);
        GetCellAreaRect(&area);
        mClientWidth = int32_t(client.Width()), mClientHeight = int32_t(client.Height());
        mAreaWidth = int32_t(area.Width()), mAreaHeight = int32_t(area.Height());
        MarkLayoutDirty();
        Repaint();
    }
    return true;
}

// --- scroll bars -------------------------------------------------------------------------------

bool cKRWinGrid::UpdateScrollbars() {
    const bool hadV = mVBar != nullptr, hadH = mHBar != nullptr;
    for (int axis : {kRows, kColumns}) {
        const bool vertical = axis == kRows;
        if (!HasStyle(vertical ? kVScroll : kHScroll)) continue;
        bool needed;
        // An endless axis that may run past the used lines has no last line to fit into the view,
        // so its bar stays.
        if (Unbounded(axis) && PastLast(axis)) {
            needed = true;
        } else {
            const int64_t n = PastLast(axis) ? int64_t(mAxes[axis].count) : int64_t(UsedHigh(axis)) + 1;
            // The fraction matters here: six lines with 5.1 visible still need a bar, because the
            // sixth is only partly shown.
            needed = double(n) > double(mAxes[axis].visible);
        }
        EnsureBar(vertical, needed);
    }
    if (mVBar || mHBar) {
        SetBarRanges();
        PlaceBars();
    }
    return hadV != (mVBar != nullptr) || hadH != (mHBar != nullptr);
}

// Brings the bar into line with needed and does nothing if it already is. The result is false only
// when a bar could not be created.
bool cKRWinGrid::EnsureBar(bool vertical, bool needed) {
    cIKRWinScrollbar*& bar = vertical ? mVBar : mHBar;
    if (needed == (bar != nullptr)) return true;
    if (!needed) {
        // The member is cleared before the child is removed, so code reached through RemoveChild
        // already sees the grid without this bar. The reference goes last because GetWindow is
        // still needed on the line below.
        cIKRWinScrollbar* old = std::exchange(bar, nullptr);
        RemoveChild(old->GetWindow());
        old->Release();
        mLayoutDirty = true;
        return true;
    }
    cIKRWinCtrlMgr* manager = KRGetWinCtrlMgr();
    const uint32_t id = vertical ? kVerticalBarId : kHorizontalBarId;
    const int32_t direction = vertical ? cIKRWinSlider::kVertical : cIKRWinSlider::kHorizontal;
    if (!manager || !manager->CreateScrollbar(id, direction, 0, kInitialBarMax, 0, reinterpret_cast<void**>(&bar)) ||
        !bar) {
        // The grid stops asking for a bar it cannot have.
        bar = nullptr;
        mStyle &= ~(vertical ? kVScroll : kHScroll);
        return false;
    }
    HandBarImage(vertical);
    AddChild(bar->GetWindow());
    // A new bar takes over the grid's enabled state; later changes reach it through SetFlag.
    bar->GetWindow()->SetFlag(kKRWinFlagEnabled, IsEnabled());
    mLayoutDirty = true;
    return true;
}

// The image is kept in mBarImages whether or not a bar exists, so image and bar may arrive in
// either order: both the setters and EnsureBar call this. An empty source rectangle means the
// whole image.
void cKRWinGrid::HandBarImage(bool vertical) {
    cIKRWinScrollbar* bar = vertical ? mVBar : mHBar;
    cITovBuffer* image = mBarImages[vertical ? 1 : 0];
    if (!bar || !image) return;
    cKRRect rect = mBarImageRects[vertical ? 1 : 0];
    if (rect.IsEmpty()) image->GetRect(&rect);
    bar->SetImage(&rect, image, 0);
}

bool cKRWinGrid::SetVerticalScrollbarImage(cITovBuffer* image, uintptr_t) {
    // Taking the new reference before dropping the old one keeps the image alive when the same one
    // is set again.
    if (image) image->AddRef();
    if (mBarImages[1]) mBarImages[1]->Release();
    mBarImages[1] = image;
    HandBarImage(true);
    return true;
}

bool cKRWinGrid::SetHorizontalScrollbarImage(cITovBuffer* image, uintptr_t) {
    if (image) image->AddRef();
    if (mBarImages[0]) mBarImages[0]->Release();
    mBarImages[0] = image;
    HandBarImage(false);
    return true;
}

void cKRWinGrid::SetBarRanges() {
    for (int axis : {kRows, kColumns}) {
        cIKRWinScrollbar* bar = axis == kRows ? mVBar : mHBar;
        if (!bar) continue;
        const sAxis& a = mAxes[axis];
        // With nothing visible the old range stays, which also keeps the page count below from
        // dividing by zero.
        if (a.visible > 0) {
            const int32_t whole = WholeVisible(axis);
            if (Unbounded(axis) && PastLast(axis)) {
                bar->SetMinMax(0, whole);
                bar->SetLinePageCount(0x7FFFFFFF, 0x7FFFFFFF);
            } else {
                const int64_t n = PastLast(axis) ? int64_t(a.count) : int64_t(UsedHigh(axis)) + 1;
                // The range ends at the first index that still shows a full page: 100 lines with 5
                // whole ones visible end at 95. The page count with 5.1 visible is 100 / 5.1 + 1,
                // cut to 20.
                const int32_t max = Clamp32(std::max<int64_t>(n - whole, 0));
                bar->SetMinMax(0, max);
                bar->SetLinePageCount(uint32_t(max), Clamp32(int64_t(double(n) / a.visible + 1.0)));
            }
        }
        bar->SetValue(a.firstVisible);
    }
}

// Each bar stops short of the other, which leaves the corner free. The vertical one starts below
// the column headings, and the outline, when on, moves the start by one more pixel.
void cKRWinGrid::PlaceBars() {
    const int32_t width = GetWidth(), height = GetHeight();
    const int32_t vWidth = mVBar ? mVBar->GetWindow()->GetWidth() : 0;
    const int32_t hHeight = mHBar ? mHBar->GetWindow()->GetHeight() : 0;
    const int32_t outline = HasStyle(kOutline) ? 1 : 0;
    if (mVBar) {
        const int32_t top = HasStyle(kColHeading) ? mColumnHeadingHeight + mGutters[1] + outline : 0;
        mVBar->GetWindow()->SetArea(width - vWidth, top, width, height - hHeight);
    }
    if (mHBar) {
        const int32_t left = HasStyle(kRowHeading) ? mRowHeadingWidth + mGutters[0] + 1 + outline : 0;
        mHBar->GetWindow()->SetArea(left, height - hHeight, width - vWidth, height);
    }
}

bool cKRWinGrid::DoMessage(cKRMessage* message) {
    if (message && message->type == kKRWinCommand && message->param1 == cIKRWinSlider::kMessageValueChanged) {
        const bool vertical = message->param2 == kVerticalBarId;
        cIKRWinScrollbar* bar = vertical ? mVBar : (message->param2 == kHorizontalBarId ? mHBar : nullptr);
        if (bar) {
            int32_t& first = mAxes[vertical ? kRows : kColumns].firstVisible;
            const int32_t value = bar->GetValue();
            // SetBarRanges writes the current index into the bar, so a message that merely echoes
            // that value must not cause another repaint.
            if (value != first) {
                first = value;
                MarkScrollDirty();
                Repaint();
            }
        }
    }
    return cKRWin::DoMessage(message);
}

// --- child windows of cells ------------------------------------------------------------------------

void cKRWinGrid::PlaceCellWindow(const cKRWinGridCell& cell, bool inRange) {
    // The cast relies on the caller passing a cell whose content is a window; PlaceChildWindows
    // takes its cells from mWindowCells.
    auto* window = static_cast<cIKRWin*>(cell.content);
    if (!inRange) {
        window->Hide();
        return;
    }
    cKRRect rect;
    GetCellRect(cell.column, cell.row, &rect);
    rect = {rect.left + mMargins[0], rect.top + mMargins[1], rect.right - mMargins[2], rect.bottom - mMargins[3]};
    window->Show();
    window->MoveTo(rect.left, rect.top);
    // Without the fit flags the window keeps its own size and is only moved to the cell's inner
    // corner.
    if (cell.flags & cKRWinGridCell::kFitWidth) window->SetWidth(int32_t(rect.Width()));
    if (cell.flags & cKRWinGridCell::kFitHeight) window->SetHeight(int32_t(rect.Height()));
}

void cKRWinGrid::PlaceChildWindows() {
    cKRRect range;
    GetVisibleRange(&range);
    for (auto& [key, cell] : mWindowCells) {
        const bool inRange = cell->column >= range.left && cell->column <= range.right && cell->row >= range.top &&
                             cell->row <= range.bottom;
        PlaceCellWindow(*cell, inRange);
    }
}

// Widens the automatic width of the columns in the run to their widest window and does not narrow
// them. Row heights are reset afterwards because text is measured against the column width.
void cKRWinGrid::FitColumnsToWindows(int32_t first, int32_t count) {
    bool changed = false;
    const int64_t end = int64_t(first) + std::max(count, 0);
    for (const auto& [key, cell] : mWindowCells) {
        if (cell->column < first || cell->column >= end) continue;
        const int32_t width = static_cast<cIKRWin*>(cell->content)->GetWidth();
        cKRWinGridLineStyle& record = Record(kColumns, cell->column);
        if (width > record.autoSize) {
            record.autoSize = int16_t(std::min(width, 0x7FFF));
            changed = true;
        }
    }
    if (!changed) return;
    ResetAllAutoSizes(kRows);
    MarkLayoutDirty();
    Repaint();
}

// --- scrolling -------------------------------------------------------------------------------------

bool cKRWinGrid::Scroll(int axis, int32_t delta) {
    // Moves the first visible index and keeps the last page full. With ten rows of 20 and an area
    // of 100, a request for index 8 leaves only 40 pixels, so the search settles on 5, where
    // exactly 100 remain. If everything fits into the area, it ends at 0.
    sAxis& a = mAxes[axis];
    const int32_t old = a.firstVisible;
    int64_t first = int64_t(old) + delta;
    if (!(Unbounded(axis) && PastLast(axis))) {
        const int64_t end = PastLast(axis) ? int64_t(a.count) : int64_t(UsedHigh(axis)) + 1;
        if (first >= end) first = end - 1;
        // This follows the upper limit on purpose: with no lines at all, end - 1 is -1 and has to
        // be raised to 0.
        if (first < 0) first = 0;
        // Step back while the lines from first to the end do not fill the cell area, so that
        // the last page is always full: the largest start whose run to the end fills it.
        const int32_t extent = axis == kRows ? mAreaHeight : mAreaWidth;
        const int64_t total = Prefix(axis, end);
        if (first > 0 && total - Prefix(axis, first) < extent) {
            int64_t low = 0, high = first;  // find the largest s in [0, first] with total - Prefix(s) >= extent
            while (low < high) {
                // Rounding up is what ends the loop: with high one above low, a mid rounded down
                // would equal low and the range would not shrink.
                const int64_t mid = low + (high - low + 1) / 2;
                if (total - Prefix(axis, mid) >= extent)
                    low = mid;
                else
                    high = mid - 1;
            }
            first = low;
        }
    }
    a.firstVisible = Clamp32(std::max<int64_t>(first, 0));
    if (a.firstVisible != old) {
        Repaint();
        MarkScrollDirty();
    }
    return true;
}

void cKRWinGrid::ScrollRowSteps(int32_t n) { ScrollRows(Clamp32(int64_t(kScrollStep) * n)); }
void cKRWinGrid::ScrollColumnSteps(int32_t n) { ScrollColumns(Clamp32(int64_t(kScrollStep) * n)); }

// Unlike Scroll, this limits the index to the last line without pulling it back to fill the page,
// so the end of the view may stay empty.
bool cKRWinGrid::SetFirstVisibleOf(int axis, int32_t index) {
    sAxis& a = mAxes[axis];
    if (index == a.firstVisible) return true;
    int64_t limit = INT64_MAX;
    if (!PastLast(axis))
        limit = int64_t(UsedHigh(axis)) + 1;
    else if (!Unbounded(axis))
        limit = a.count;
    if (index >= limit) index = Clamp32(limit - 1);
    a.firstVisible = index;
    Repaint();
    return true;
}

bool cKRWinGrid::SetFirstVisibleCell(int32_t column, int32_t row) {
    SetFirstVisibleColumn(column);
    SetFirstVisibleRow(row);
    return true;
}

bool cKRWinGrid::IsCellVisible(int32_t column, int32_t row) {
    const auto inside = [this](int axis, int32_t index) {
        const double first = mAxes[axis].firstVisible;
        return first <= double(index) && double(index) < first + double(mAxes[axis].visible);
    };
    return inside(kColumns, column) && inside(kRows, row);
}

bool cKRWinGrid::EnsureCellVisible(int32_t column, int32_t row) {
    // The visibility test reads the visible counts, so a stale layout has to be computed first.
    if (mLayoutDirty) ComputeLayout();
    // The test covers both axes, so the row is moved towards the top even when only the column is
    // out of view. The second test then decides whether the column must move too.
    if (!IsCellVisible(column, row)) ScrollRows(Clamp32(int64_t(row) - mAxes[kRows].firstVisible));
    if (!IsCellVisible(column, row)) ScrollColumns(Clamp32(int64_t(column) - mAxes[kColumns].firstVisible));
    return true;
}

// Offsets are taken relative to the first visible line and are not clipped. With 20-pixel rows,
// first visible row 2 and an area starting at 10, row 4 spans 80 - 40 + 10 = 50 to 70.
bool cKRWinGrid::GetCellRect(int32_t column, int32_t row, cKRRect* out) {
    cKRRect area;
    GetCellAreaRect(&area);
    const int64_t left = Prefix(kColumns, column) - Prefix(kColumns, mAxes[kColumns].firstVisible) + area.left;
    const int64_t top = Prefix(kRows, row) - Prefix(kRows, mAxes[kRows].firstVisible) + area.top;
    const int64_t width = Prefix(kColumns, int64_t(column) + 1) - Prefix(kColumns, column);
    const int64_t height = Prefix(kRows, int64_t(row) + 1) - Prefix(kRows, row);
    if (out) *out = {Clamp32(left), Clamp32(top), Clamp32(left + width), Clamp32(top + height)};
    return true;
}

// --- hit test ------------------------------------------------------------------------------------

int32_t cKRWinGrid::FindVisibleIndex(int axis, int32_t coordinate) {
    cKRRect area;
    GetCellAreaRect(&area);
    const int64_t first = mAxes[axis].firstVisible;
    const int64_t end = first + CeilVisible(axis);
    // The first visible index whose far edge lies beyond the coordinate.
    const int64_t offset = int64_t(coordinate) - (axis == kColumns ? area.left : area.top);
    const int64_t index = FindBeyond(axis, first, end, offset);
    return index < end ? int32_t(index) : 0;
}

// The part codes are 1 outside the client rectangle, 5 in the cell area, 4 where the headings
// cross, 3 in the column headings, 2 in the row headings and 0 for the rest. The result is true
// for 1 as well, so callers must look at the part.
bool cKRWinGrid::HitTest(int32_t x, int32_t y, int32_t* part, cKRWinGridPlace* place) {
    int32_t hit = 0;
    cKRWinGridPlace where{0, 0};
    cKRRect client, area;
    GetClientRect(&client);
    GetCellAreaRect(&area);
    const auto inside = [x, y](const cKRRect& r) { return r.left <= x && x <= r.right && r.top <= y && y <= r.bottom; };
    if (!inside(client)) {
        hit = 1;
    } else if (inside(area)) {
        hit = 5;
    } else if (HasStyle(kColHeading) && HasStyle(kRowHeading)) {
        const bool columnBand = mGutters[1] <= y && y < mGutters[1] + mColumnHeadingHeight;
        const bool rowBand = mGutters[0] <= x && x < mGutters[0] + mRowHeadingWidth;
        hit = columnBand && rowBand ? 4 : columnBand ? 3 : rowBand ? 2 : 0;
    }
    if (hit == 2 || hit == 3 || hit == 5) {
        // A hit in one heading band fills only the index along that band; the other one stays 0.
        if (hit != 2) where.column = FindVisibleIndex(kColumns, x);
        if (hit != 3) where.row = FindVisibleIndex(kRows, y);
    }
    if (part) *part = hit;
    if (place) *place = where;
    return hit != 0;
}
