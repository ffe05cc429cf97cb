// The grid's object and data: construction, styles, colours, fonts, counts, headings,
// per-line values and user data.
#include "buffers2d/ITovBuffer.h"
#include "controls/IKRWinSlider.h"
#include "controls/KRWinGrid.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "platform/Clock.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The highest valid index, not a count: styles hold six colours, 0 to 5.
constexpr uint32_t kMaxColorIndex = 5;
constexpr uint32_t kMaxSoundIndex = 2;
constexpr int32_t kSoundValueOffset = 500;
constexpr int32_t kDefaultColumnWidth = 100;
constexpr int32_t kDefaultRowHeight = 20;
// The most column or row records one range operation creates: a range from a layout or a
// caller never sizes an allocation by itself.
constexpr int64_t kMaxRecordRun = int64_t(1) << 18;

uint64_t MonotonicClock() { return platform::MonotonicMilliseconds(); }

// Copies text into a caller's buffer of capacity bytes, always terminated.
void CopyOut(const std::string& text, char* out, uint32_t capacity) {
    // A capacity of 0 must leave here, since capacity - 1 would wrap to a huge length below.
    if (!out || capacity == 0) return;
    // One byte is kept for the terminator, so "heading" copied into a buffer of 4 bytes becomes
    // "hea".
    const size_t n = std::min<size_t>(text.size(), capacity - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

}  // namespace

cKRWinGrid::cKRWinGrid() : mClock(&MonotonicClock) {
    mAxes[kColumns].defaultSize = kDefaultColumnWidth;
    mAxes[kRows].defaultSize = kDefaultRowHeight;
}

// Shutdown comes first because it still needs the cells to delete their content. Both indexes
// refer to the same cells, so only one is walked; walking the second as well would recycle each
// cell twice. The free lists are emptied last, since recycling may add to them.
cKRWinGrid::~cKRWinGrid() {
    Shutdown();
    for (auto& [key, cell] : mCells[kColumns]) RecycleCell(cell);
    mCells[kColumns].clear();
    mCells[kRows].clear();
    for (cKRWinGridCell* cell : mFreeCells) delete cell;
    for (cKRWinGridStyle* style : mFreeStyles) delete style;
}

// Without a window manager no grid is made and the caller gets null.
cIKRUnknown* cKRWinGrid::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWinGrid*>(new cKRWinGrid);
}

bool cKRWinGrid::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // The grid answers for its own interface here and leaves other ids to the base class.
    if (iid == cIKRWinGrid::kIID) return KRAnswerInterface<cIKRWinGrid>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

// --- lifecycle ---------------------------------------------------------------------------

cIKRFont* cKRWinGrid::ManagerFont(uint32_t id) {
    cIKRWinCtrlMgr* manager = KRGetWinCtrlMgr();
    // Id 0 stands for the default font. The result is null when there is no control manager, so
    // callers must cope with having no font.
    return manager ? manager->GetFont(id == 0 ? kDefaultFontId : id) : nullptr;
}

// Fills the unset parts of the default cell style and the heading style.
void cKRWinGrid::ApplyDefaults() {
    // Fills only fields that still hold their unset mark, so fonts, colours and alignments chosen
    // before Init survive it. Cells and headings share the code and differ in their colour table
    // and vertical alignment.
    const auto device = [this](uint32_t r, uint32_t g, uint32_t b) { return MakeDeviceColor(r, g, b); };
    const auto fill = [&](cKRWinGridStyle& style, const uint32_t (&rgb)[6][3], uint8_t vertical) {
        // The font goes through HoldFont so that the style owns a reference, which Shutdown gives
        // back.
        if (!style.font) HoldFont(&style.font, ManagerFont(kDefaultFontId));
        for (uint32_t i = 0; i < cKRWinGridStyle::kColorCount; ++i)
            if (style.colors[i] == cKRWinGridStyle::kUnsetColor) style.colors[i] = device(rgb[i][0], rgb[i][1], rgb[i][2]);
        if (style.flags == cKRWinGridStyle::kUnsetFlags) style.flags = 1;
        if (style.horizontalAlign == 0) style.horizontalAlign = 2;
        if (style.verticalAlign == 0) style.verticalAlign = vertical;
        if (style.extraColor == cKRWinGridStyle::kUnsetColor) style.extraColor = device(0, 0, 0);
    };
    static constexpr uint32_t kCellColors[6][3] = {{0, 0, 0},       {255, 255, 255}, {192, 192, 192},
                                                   {255, 255, 255}, {255, 255, 255}, {0, 0, 0}};
    static constexpr uint32_t kHeadingColors[6][3] = {{0, 0, 0},       {255, 255, 255}, {128, 128, 128},
                                                      {220, 220, 220}, {0, 0, 0},       {220, 220, 255}};
    fill(mDefaultStyle, kCellColors, 5);
    fill(mHeadingStyle, kHeadingColors, 6);
}

bool cKRWinGrid::Init() {
    // A second call returns here and leaves the styles and the layout as they are.
    if (TestFlag(kKRWinFlagInitialized)) return true;
    cKRWin::Init();
    ApplyDefaults();
    mOutlineColor = MakeDeviceColor(0, 0, 0);
    mLineColors[0] = mLineColors[1] = 0xff000000u;
    // A font id stored before Init counts only when the house has no default font.
    if (!mDefaultStyle.font) HoldFont(&mDefaultStyle.font, ManagerFont(mFontId));
    // The sizes are invalidated before the first layout so that it does not use sums built before
    // the default font was in place.
    MarkLayoutDirty();
    ComputeLayout();
    return true;
}

bool cKRWinGrid::Shutdown() {
    // This list is emptied before the content is deleted, so a later layout cannot place windows
    // that are gone. DeleteContent deals with what the cells hold; the cell objects stay until the
    // destructor.
    mWindowCells.clear();
    for (auto& [key, cell] : mCells[kColumns]) DeleteContent(cell);
    HoldFont(&mDefaultStyle.font, nullptr);
    HoldFont(&mHeadingStyle.font, nullptr);
    // Exchanging the member for null before the release means a second Shutdown, which the
    // destructor may cause, finds nothing left to release.
    if (mBackgroundImage) std::exchange(mBackgroundImage, nullptr)->Release();
    if (mDrawHook) std::exchange(mDrawHook, nullptr)->Release();
    // The bars are children of this window, so they are detached while the base class is still
    // running.
    for (bool vertical : {true, false}) EnsureBar(vertical, false);
    for (cITovBuffer*& image : mBarImages)
        if (image) std::exchange(image, nullptr)->Release();
    // Only mode 2 holds a counted object. In mode 1 the value is a plain number and must not be
    // treated as a pointer.
    if (mUserDataMode == 2 && mUserData) reinterpret_cast<cIKRUnknown*>(std::exchange(mUserData, 0))->Release();
    for (auto& axis : mAxes)
        for (auto& [index, record] : axis.records) HoldFont(&record.style.font, nullptr);
    return cKRWin::Shutdown();
}

// --- style word -------------------------------------------------------------------------------

uint32_t cKRWinGrid::AddStyle(uint32_t mask) {
    // Any bit of the mask already set leaves the word as it is.
    if ((mStyle & mask) == 0) SetStyleWord(mStyle | mask);
    return mStyle;
}

uint32_t cKRWinGrid::RemoveStyle(uint32_t mask) {
    // One set bit is enough here, and the whole mask is then cleared, whereas AddStyle does
    // nothing in that case.
    if ((mStyle & mask) != 0) SetStyleWord(mStyle & ~mask);
    return mStyle;
}

// Stores the word and then acts on the bits that differ, so setting the same style again costs
// nothing. The setters that write mStyle directly do not pass through here and must mark the
// layout themselves where it matters.
uint32_t cKRWinGrid::SetStyleWord(uint32_t style) {
    if (style == mStyle) return mStyle;
    // The exclusive or leaves exactly the bits that were switched on or off.
    const uint32_t changed = style ^ mStyle;
    mStyle = style;
    if (changed & (kHScroll | kVScroll)) {
        // A bar whose style goes is removed at once. A newly allowed bar is not created here: the
        // next layout decides in UpdateScrollbars whether it is needed.
        if (!(style & kVScroll)) EnsureBar(true, false);
        if (!(style & kHScroll)) EnsureBar(false, false);
        MarkLayoutDirty();
        Repaint();
    }
    // These styles change the row heights or the size of the cell area, so cached sizes no longer
    // hold.
    if (changed & (kCellWrap | kCellOverlap | kColHeading | kRowHeading)) MarkLayoutDirty();
    if ((changed & kDropDownMenu) && GetWinMgr()) {
        cIKRWinMgr* manager = GetWinMgr();
        // Comparing with the current holder keeps the grid from taking the capture twice and from
        // releasing one that belongs to another window.
        const bool held = manager->GetCapture() == this;
        if ((style & kDropDownMenu) && !held) manager->SetCapture(this);
        if (!(style & kDropDownMenu) && held) manager->ReleaseCapture(this);
    }
    return mStyle;
}

uint32_t cKRWinGrid::SetFlag(uint32_t mask, bool on) {
    // The state is read before and after the base call, so the bars are touched only when the
    // enabled state really changed and not merely because the mask names it.
    const bool wasEnabled = IsEnabled();
    const uint32_t flags = cKRWin::SetFlag(mask, on);
    if ((mask & kKRWinFlagEnabled) && wasEnabled != IsEnabled())
        for (cIKRWinScrollbar* bar : {mVBar, mHBar})
            if (bar) bar->GetWindow()->SetFlag(kKRWinFlagEnabled, IsEnabled());
    return flags;
}

bool cKRWinGrid::EnableDropDownMode() {
    AddStyle(kDropDownMenu);
    return true;
}

bool cKRWinGrid::SetTextWrapping(bool on) {
    if (on == HasStyle(kCellWrap)) return true;
    // Writes the word directly because neither bars nor capture depend on this bit; the row
    // heights do, hence the layout mark below.
    mStyle = on ? mStyle | kCellWrap : mStyle & ~kCellWrap;
    MarkLayoutDirty();
    Repaint();
    return true;
}

// Asks for no repaint. PlaceBars reads the outline bit, so the bars shift by their extra pixel at
// the next layout.
void cKRWinGrid::SetOutline(bool on, uint32_t color) {
    mStyle = on ? mStyle | kOutline : mStyle & ~kOutline;
    mOutlineColor = color;
}

bool cKRWinGrid::GetOutlineColorOut(uint32_t* out) {
    if (out) *out = mOutlineColor;
    return true;
}

bool cKRWinGrid::SetOutlineColor(uint32_t color) {
    mOutlineColor = color;
    return true;
}

bool cKRWinGrid::SetHeadings(bool columns, bool rows) {
    mStyle = columns ? mStyle | kColHeading : mStyle & ~kColHeading;
    mStyle = rows ? mStyle | kRowHeading : mStyle & ~kRowHeading;
    MarkLayoutDirty();
    Repaint();
    // Callers rely on the answer being false.
    return false;
}

// --- repaint and layout bookkeeping ------------------------------------------------------------

void cKRWinGrid::Repaint() {
    // Further requests are dropped while one is pending, so a run of setters causes a single
    // Invalidate. Whatever does the painting has to clear the flag, or no later call would get
    // through.
    if (mRepaintPending) return;
    mRepaintPending = true;
    Invalidate();
}

// For changes to records, content or the window itself: the sizes of both axes have to be read
// again, which costs more than MarkDefaultSizeDirty.
void cKRWinGrid::MarkLayoutDirty() {
    mLayoutDirty = true;
    InvalidateSizes(kColumns);
    InvalidateSizes(kRows);
}

void cKRWinGrid::MarkDefaultSizeDirty() {
    mLayoutDirty = true;
    // The size arrays hold a mark for default lines, not the number, so they stay valid when a
    // default changes and only the sums are rebuilt.
    mAxes[kColumns].prefixValid = mAxes[kRows].prefixValid = false;
}

int32_t cKRWinGrid::LockLayout(bool lock) {
    // Locks nest: two locks need two unlocks before ComputeLayout works again. Unlocking does not
    // start a layout; it only returns the new depth.
    mLayoutLock += lock ? 1 : -1;
    return mLayoutLock;
}

// --- fonts and colours -----------------------------------------------------------------------

void cKRWinGrid::HoldFont(cIKRFont** slot, cIKRFont* font) {
    // Swaps a counted font in a slot; null empties it. The new font gains its reference before the
    // old one loses its own, so releasing the old font cannot destroy something the new one
    // depends on.
    if (*slot == font) return;
    if (font) font->AddRef();
    if (*slot) (*slot)->Release();
    *slot = font;
}

bool cKRWinGrid::SetFont(cIKRFont* font) {
    HoldFont(&mDefaultStyle.font, font);
    // Text height comes from the font's line height, so cached row sizes go stale with a new font.
    MarkLayoutDirty();
    Repaint();
    return true;
}

bool cKRWinGrid::SetFontId(uint32_t id) {
    mFontId = id;
    // Before Init, with no font set, only the id is kept and Init picks it up. Afterwards the font
    // is fetched and applied at once.
    if (TestFlag(kKRWinFlagInitialized) || mDefaultStyle.font) SetFont(ManagerFont(id));
    return true;
}

bool cKRWinGrid::GetFontId(uint32_t* out) {
    if (out) *out = mFontId;
    return true;
}

bool cKRWinGrid::SetColor(uint32_t index, uint32_t rgb) {
    if (index > kMaxColorIndex) return false;
    // Takes an RGB value and converts it, while SetDeviceColor stores its value as given. The two
    // also take index and colour in opposite order; both are uint32_t, so swapped arguments still
    // compile.
    mDefaultStyle.colors[index] = MakeDeviceColorRGB(rgb);
    Repaint();
    return true;
}

bool cKRWinGrid::SetDeviceColor(uint32_t color, uint32_t index) {
    if (index > kMaxColorIndex) return false;
    mDefaultStyle.colors[index] = color;
    Repaint();
    return true;
}

bool cKRWinGrid::GetColor(uint32_t index, uint32_t* rgb) {
    if (index > kMaxColorIndex || !rgb) return false;
    *rgb = DeviceColorToRGB(mDefaultStyle.colors[index]);
    return true;
}

bool cKRWinGrid::GetDeviceColor(uint32_t* out, uint32_t index) {
    if (index > kMaxColorIndex || !out) return false;
    *out = mDefaultStyle.colors[index];
    return true;
}

bool cKRWinGrid::RecordRun(int axis, int32_t first, int32_t count, int64_t* end) {
    // A bounded axis cuts the run at its count; an unbounded one refuses an overlong run.
    *end = int64_t(first) + std::max(count, 0);
    // With a count of 50, a run of 100 from index 40 ends at 50 and covers ten lines. A run that
    // starts past the count gets an end below its start, so the callers' loops do nothing and the
    // call still succeeds.
    if (!Unbounded(axis)) *end = std::min<int64_t>(*end, mAxes[axis].count);
    // The limit is 262144 lines and is checked after the cut, so a huge count on a short fixed
    // axis is accepted.
    return *end - first <= kMaxRecordRun;
}

bool cKRWinGrid::SetLineDeviceColor(int axis, uint32_t color, uint32_t index, int32_t first, int32_t count) {
    int64_t end;
    // Index and run are checked before the first write, so a refused call leaves no line half
    // changed. The order of the test also means end is set whenever the loop is reached.
    if (index > kMaxColorIndex || !RecordRun(axis, first, count, &end)) return false;
    for (int64_t i = first; i < end; ++i) Record(axis, int32_t(i)).style.colors[index] = color;
    Repaint();
    return true;
}

bool cKRWinGrid::SetColumnDeviceColor(uint32_t color, uint32_t index, int32_t first, int32_t count) {
    return SetLineDeviceColor(kColumns, color, index, first, count);
}

bool cKRWinGrid::SetRowDeviceColor(uint32_t color, uint32_t index, int32_t first, int32_t count) {
    return SetLineDeviceColor(kRows, color, index, first, count);
}

bool cKRWinGrid::SetFillDeviceColor(uint32_t color) {
    cKRWin::SetFillDeviceColor(color);
    // The fill colour matters to the grid's look only with an opaque background, so otherwise no
    // repaint is asked for.
    if (HasStyle(kOpaqueBackground)) Repaint();
    return true;
}

bool cKRWinGrid::SetBackgroundImage(cITovBuffer* image) {
    // The new reference is taken first, so setting the current image again does not destroy it.
    if (image) image->AddRef();
    if (mBackgroundImage) mBackgroundImage->Release();
    mBackgroundImage = image;
    Repaint();
    return true;
}

// The no-colour marker stays itself: converted, it would become black and draw the lines
// its caller asked to leave out.
static uint32_t LineColor(cKRWin* window, uint32_t device) {
    if (device == cKRWinGridStyle::kUnsetColor) return device;
    return window->MakeDeviceColorRGB(window->DeviceColorToRGB(device));
}

bool cKRWinGrid::SetGridLineColors(uint32_t column, uint32_t row) {
    // Slot 0 belongs to the column lines and slot 1 to the row lines; GetGridLineColors reads them
    // in the same order.
    mLineColors[0] = LineColor(this, column);
    mLineColors[1] = LineColor(this, row);
    Repaint();
    return true;
}

bool cKRWinGrid::GetGridLineColors(uint32_t* column, uint32_t* row) {
    if (column) *column = mLineColors[0];
    if (row) *row = mLineColors[1];
    return true;
}

bool cKRWinGrid::SetTextAlign(int32_t value) {
    mTextAlign = value;
    return true;
}

bool cKRWinGrid::SetColumnAlign(int32_t first, int32_t count, uint8_t alignment) {
    int64_t end;
    if (!RecordRun(kColumns, first, count, &end)) return false;
    // An alignment of 0 removes the column's own choice, because LayOver treats 0 as not set and
    // lets the lower layers show.
    for (int64_t i = first; i < end; ++i) Record(kColumns, int32_t(i)).style.horizontalAlign = alignment;
    Repaint();
    return true;
}

bool cKRWinGrid::SetRowAlign(int32_t first, int32_t count, uint8_t alignment) {
    int64_t end;
    if (!RecordRun(kRows, first, count, &end)) return false;
    // Where a row and a column both set an alignment, the column's wins, since EffectiveStyle lays
    // it over the row's.
    for (int64_t i = first; i < end; ++i) Record(kRows, int32_t(i)).style.horizontalAlign = alignment;
    Repaint();
    return true;
}

// --- gutters, margins, headings ----------------------------------------------------------------

bool cKRWinGrid::GetGutters(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    int32_t* outs[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (outs[i]) *outs[i] = mGutters[i];
    return true;
}

bool cKRWinGrid::SetGutters(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The order is left, top, right, bottom, and the margins use the same one; the layout code
    // reads both arrays by these positions.
    mGutters[0] = left, mGutters[1] = top, mGutters[2] = right, mGutters[3] = bottom;
    MarkLayoutDirty();
    Repaint();
    return true;
}

bool cKRWinGrid::GetCellMargins(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
    int32_t* outs[4] = {left, top, right, bottom};
    for (int i = 0; i < 4; ++i)
        if (outs[i]) *outs[i] = mMargins[i];
    return true;
}

bool cKRWinGrid::SetCellMargins(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    mMargins[0] = left, mMargins[1] = top, mMargins[2] = right, mMargins[3] = bottom;
    return true;
}

bool cKRWinGrid::GetHeadingSizes(int32_t* columnHeadingHeight, int32_t* rowHeadingWidth) {
    if (columnHeadingHeight) *columnHeadingHeight = mColumnHeadingHeight;
    if (rowHeadingWidth) *rowHeadingWidth = mRowHeadingWidth;
    return true;
}

bool cKRWinGrid::SetHeadingSizes(int32_t columnHeadingHeight, int32_t rowHeadingWidth) {
    mColumnHeadingHeight = columnHeadingHeight;
    mRowHeadingWidth = rowHeadingWidth;
    // The headings are cut out of the cell area, so both visible counts may change with them.
    MarkLayoutDirty();
    Repaint();
    return true;
}

void cKRWinGrid::CopyStyle(cKRWinGridStyle* to, const cKRWinGridStyle& from) {
    // A plain assignment would copy the font pointer without counting it. The old pointer is
    // therefore put back after the copy, and HoldFont makes the change with the references in
    // order. Copying a style onto itself is harmless for the same reason.
    cIKRFont* old = to->font;
    *to = from;
    to->font = old;
    HoldFont(&to->font, from.font);
}

bool cKRWinGrid::SetHeadingStyle(const cKRWinGridStyle* style) {
    // A null style keeps the current one, but the layout and the repaint are still requested.
    if (style) CopyStyle(&mHeadingStyle, *style);
    MarkLayoutDirty();
    Repaint();
    return true;
}

bool cKRWinGrid::GetHeading(int axis, int32_t index, char* out, uint32_t capacity) {
    const auto& headings = mAxes[axis].headings;
    const auto it = headings.find(index);
    // A line without a heading yields an empty string and still returns true, so the answer does
    // not tell whether one was set.
    CopyOut(it == headings.end() ? std::string() : it->second, out, capacity);
    return true;
}

bool cKRWinGrid::GetColumnHeading(int32_t column, char* out, uint32_t capacity) {
    return GetHeading(kColumns, column, out, capacity);
}

bool cKRWinGrid::GetRowHeading(int32_t row, char* out, uint32_t capacity) {
    return GetHeading(kRows, row, out, capacity);
}

bool cKRWinGrid::SetColumnHeading(int32_t column, const char* text) {
    // Null text stores an empty heading instead of removing the entry.
    mAxes[kColumns].headings[column] = text ? text : "";
    Repaint();
    return true;
}

bool cKRWinGrid::SetRowHeading(int32_t row, const char* text) {
    mAxes[kRows].headings[row] = text ? text : "";
    Repaint();
    return true;
}

bool cKRWinGrid::ClearRowHeadings() {
    mAxes[kRows].headings.clear();
    Repaint();
    return true;
}

bool cKRWinGrid::ClearColumnHeadings() {
    mAxes[kColumns].headings.clear();
    Repaint();
    return true;
}

// --- sizes ------------------------------------------------------------------------------------

void cKRWinGrid::SetDefaultColumnWidth(int32_t width) {
    // A negative width becomes 0. FindBeyond depends on this, since its search needs offsets that
    // do not fall as the index grows.
    mAxes[kColumns].defaultSize = std::max(width, 0);
    MarkDefaultSizeDirty();
    Repaint();
}

void cKRWinGrid::SetDefaultRowHeight(int32_t height) {
    mAxes[kRows].defaultSize = std::max(height, 0);
    MarkDefaultSizeDirty();
    Repaint();
}

bool cKRWinGrid::SetLineSize(int axis, int32_t first, int32_t count, int32_t size) {
    // Sizes are 16-bit in the records; negative ones are stored as 0.
    const int16_t stored = int16_t(std::clamp(size, 0, 0x7FFF));
    int64_t end;
    if (!RecordRun(axis, first, count, &end)) return false;
    // The explicit size takes precedence over an automatic one in SizeOf. A stored 0 collapses the
    // line, and because of the clamp the value cannot become -1, which would mean not set.
    for (int64_t i = first; i < end; ++i) Record(axis, int32_t(i)).size = stored;
    MarkLayoutDirty();
    Repaint();
    return true;
}

bool cKRWinGrid::SetColumnWidth(int32_t first, int32_t count, int32_t width) {
    return SetLineSize(kColumns, first, count, width);
}

bool cKRWinGrid::SetRowHeight(int32_t first, int32_t count, int32_t height) {
    return SetLineSize(kRows, first, count, height);
}

// --- counts and ranges -------------------------------------------------------------------------

bool cKRWinGrid::InRange(int axis, int32_t index) const {
    // On an unbounded axis any index passes, negative ones included.
    return Unbounded(axis) || (index >= 0 && index < mAxes[axis].count);
}

bool cKRWinGrid::SetFixedCounts(bool columns, bool rows) {
    mStyle = columns ? mStyle | kFixedColumnCount : mStyle & ~kFixedColumnCount;
    mStyle = rows ? mStyle | kFixedRowCount : mStyle & ~kFixedRowCount;
    // Giving up a fixed count makes the axis unbounded again. Turning the fixed count on leaves
    // the number alone, so SetCounts has to supply it.
    if (!columns) mAxes[kColumns].count = -1;
    if (!rows) mAxes[kRows].count = -1;
    return true;
}

bool cKRWinGrid::SetCounts(int32_t columns, int32_t rows) {
    // Any negative count means unbounded, like -1: a count never divides or sizes anything
    // below zero.
    mAxes[kColumns].count = std::max(columns, -1);
    mAxes[kRows].count = std::max(rows, -1);
    return true;
}

bool cKRWinGrid::GetCounts(int32_t* columns, int32_t* rows) {
    if (columns) *columns = mAxes[kColumns].count;
    if (rows) *rows = mAxes[kRows].count;
    return true;
}

bool cKRWinGrid::UsedSpan(int axis, int32_t* low, int32_t* high) const {
    // mCells[Other(axis)] is keyed by the index along this axis first.
    const tCellIndex& index = mCells[Other(axis)];
    if (index.empty()) {
        *low = *high = 0;
        return false;
    }
    *low = index.begin()->first.first;
    *high = index.rbegin()->first.first;
    return true;
}

// Gives 0 for an empty grid, so callers that add 1 to get a line count treat it as having one
// line.
int32_t cKRWinGrid::UsedHigh(int axis) const {
    int32_t low, high;
    UsedSpan(axis, &low, &high);
    return high;
}

bool cKRWinGrid::GetUsedRange(cKRRect* out) {
    cKRRect range;
    // The bounds are inclusive: cells in columns 2 and 5 give left 2 and right 5. The result is
    // false when no cell exists.
    const bool any = UsedSpan(kColumns, &range.left, &range.right);
    UsedSpan(kRows, &range.top, &range.bottom);
    if (out) *out = range;
    return any;
}

bool cKRWinGrid::GetVisibleRange(cKRRect* out) {
    // Right and bottom are the first index plus the whole visible count, and users compare them
    // inclusively. With first 0 and 5 whole lines the range is 0 to 5, which takes in a partly
    // shown sixth line.
    if (!out) return true;
    *out = {mAxes[kColumns].firstVisible, mAxes[kRows].firstVisible,
            int32_t(int64_t(mAxes[kColumns].firstVisible) + WholeVisible(kColumns)),
            int32_t(int64_t(mAxes[kRows].firstVisible) + WholeVisible(kRows))};
    return true;
}

bool cKRWinGrid::GetLastSetCell(int32_t* column, int32_t* row) {
    if (column) *column = mLastSetColumn;
    if (row) *row = mLastSetRow;
    // A column of -1 means that no cell has been recorded as set.
    return mLastSetColumn != -1;
}

bool cKRWinGrid::GetFirstVisible(int32_t* column, int32_t* row) {
    if (column) *column = mAxes[kColumns].firstVisible;
    if (row) *row = mAxes[kRows].firstVisible;
    return true;
}

bool cKRWinGrid::SetFirstVisible(int32_t column, int32_t row) {
    if (column == mAxes[kColumns].firstVisible && row == mAxes[kRows].firstVisible) return true;
    // The indexes are stored as given, with no limit at either end; Scroll and SetFirstVisibleOf
    // are the calls that respect the last line.
    mAxes[kColumns].firstVisible = column;
    mAxes[kRows].firstVisible = row;
    MarkScrollDirty();
    Repaint();
    return true;
}

bool cKRWinGrid::GetVisibleCounts(float* columns, float* rows) {
    if (columns) *columns = mAxes[kColumns].visible;
    if (rows) *rows = mAxes[kRows].visible;
    return true;
}

// --- styles -------------------------------------------------------------------------------------

void cKRWinGrid::LayOver(cKRWinGridStyle& base, const cKRWinGridStyle& over) {
    // Copies only the fields that over really sets. Each has its own mark for not set: null for
    // the font, kUnsetColor, kUnsetFlags, and 0 for the alignments and extra, so an upper layer
    // cannot use 0 to reset one of those.
    if (over.font) base.font = over.font;
    for (uint32_t i = 0; i < cKRWinGridStyle::kColorCount; ++i)
        if (over.colors[i] != cKRWinGridStyle::kUnsetColor) base.colors[i] = over.colors[i];
    if (over.flags != cKRWinGridStyle::kUnsetFlags) base.flags = over.flags;
    if (over.horizontalAlign != 0) base.horizontalAlign = over.horizontalAlign;
    if (over.verticalAlign != 0) base.verticalAlign = over.verticalAlign;
    if (over.extra != 0) base.extra = over.extra;
    if (over.extraColor != cKRWinGridStyle::kUnsetColor) base.extraColor = over.extraColor;
}

cKRWinGridStyle cKRWinGrid::EffectiveStyle(int32_t column, int32_t row) {
    // Layers go from general to specific: default, row, column, cell. If a row sets a colour and
    // its column sets the same one, the column's shows unless the cell has its own. The font in
    // the result is borrowed without a new reference, so it must not be released or kept beyond
    // the styles that hold it.
    cKRWinGridStyle style = mDefaultStyle;
    const auto& rows = mAxes[kRows].records;
    const auto& columns = mAxes[kColumns].records;
    if (auto it = rows.find(row); it != rows.end()) LayOver(style, it->second.style);
    if (auto it = columns.find(column); it != columns.end()) LayOver(style, it->second.style);
    if (const cKRWinGridCell* cell = FindCell(column, row); cell && cell->style) LayOver(style, *cell->style);
    return style;
}

bool cKRWinGrid::GetCellStyle(int32_t column, int32_t row, cKRWinGridStyle* out) {
    if (out) *out = EffectiveStyle(column, row);
    return true;
}

bool cKRWinGrid::GetColumnStyle(int32_t column, cKRWinGridLineStyle* out) {
    const auto& records = mAxes[kColumns].records;
    const auto it = records.find(column);
    // Only lines with a record have an answer; on false, out is left untouched. A record may exist
    // merely because SizeOf stored an automatic size in it.
    if (it == records.end()) return false;
    if (out) *out = it->second;
    return true;
}

bool cKRWinGrid::GetRowStyle(int32_t row, cKRWinGridLineStyle* out) {
    const auto& records = mAxes[kRows].records;
    const auto it = records.find(row);
    if (it == records.end()) return false;
    if (out) *out = it->second;
    return true;
}

bool cKRWinGrid::HasColumnOrRowStyle(int32_t column, int32_t row, cKRWinGridLineStyle* out) {
    // The row is asked only if the column has no record, so out holds the column's values when
    // both have one.
    return GetColumnStyle(column, out) || GetRowStyle(row, out);
}

bool cKRWinGrid::GetCell(int32_t column, int32_t row, cKRWinGridCell* out) {
    const cKRWinGridCell* cell = FindCell(column, row);
    if (!cell) return false;
    if (out) *out = *cell;
    return true;
}

// --- per-line values and user data ---------------------------------------------------------------

uintptr_t cKRWinGrid::GetCellData(int32_t column, int32_t row) {
    const cKRWinGridCell* cell = FindCell(column, row);
    return cell ? cell->userData : 0;
}

bool cKRWinGrid::SetColumnData(int32_t column, uint32_t value) {
    mUserDataMode = 1;
    // On a bounded axis an index outside the count is refused before the map is touched, so no
    // entry is made for it.
    if (!InRange(kColumns, column)) return false;
    mAxes[kColumns].values[column] = value;
    return true;
}

uint32_t cKRWinGrid::GetColumnData(int32_t column) {
    const auto& values = mAxes[kColumns].values;
    const auto it = values.find(column);
    // A column without a value reads as 0, which cannot be told from a stored 0.
    return it == values.end() ? 0 : it->second;
}

bool cKRWinGrid::SetRowData(int32_t row, uint32_t value) {
    mUserDataMode = 1;
    if (!InRange(kRows, row)) return false;
    mAxes[kRows].values[row] = value;
    return true;
}

uint32_t cKRWinGrid::GetRowData(int32_t row) {
    const auto& values = mAxes[kRows].values;
    const auto it = values.find(row);
    return it == values.end() ? 0 : it->second;
}

bool cKRWinGrid::SetUserData(uintptr_t value) {
    // An object held from an earlier SetUserDataObject is released before its pointer is
    // overwritten. The new value is a plain number, and mode 1 records that no reference belongs
    // to it.
    if (mUserDataMode == 2 && mUserData) reinterpret_cast<cIKRUnknown*>(mUserData)->Release();
    mUserData = value;
    mUserDataMode = 1;
    return true;
}

bool cKRWinGrid::SetUserDataObject(cIKRUnknown* object) {
    // The new object is counted before the old one is released, so passing the object already held
    // does not destroy it. Mode 2 marks the value as a counted pointer for Shutdown and the next
    // setter.
    if (object) object->AddRef();
    if (mUserDataMode == 2 && mUserData) reinterpret_cast<cIKRUnknown*>(mUserData)->Release();
    mUserData = reinterpret_cast<uintptr_t>(object);
    mUserDataMode = 2;
    return true;
}

bool cKRWinGrid::QueryUserData(uint32_t iid, void** out) {
    // The mode test protects the cast: in any other mode the value may be a number that is no
    // pointer.
    if (mUserDataMode != 2 || !mUserData) return false;
    return reinterpret_cast<cIKRUnknown*>(mUserData)->QueryInterface(iid, out);
}

bool cKRWinGrid::QueryCellData(int32_t column, int32_t row, uint32_t iid, void** out) {
    const cKRWinGridCell* cell = FindCell(column, row);
    // A cell has no mode of its own. Its value is taken as an interface pointer whenever the
    // grid-wide mode is 2, so plain numbers and objects must not be mixed among the cells.
    if (mUserDataMode != 2 || !cell || !cell->userData) return false;
    return reinterpret_cast<cIKRUnknown*>(cell->userData)->QueryInterface(iid, out);
}

bool cKRWinGrid::SetDrawHook(cIKRUnknown* hook) {
    // The grid keeps a counted reference until the hook is replaced or Shutdown runs; null removes
    // the hook.
    if (hook) hook->AddRef();
    if (mDrawHook) mDrawHook->Release();
    mDrawHook = hook;
    Repaint();
    return true;
}

bool cKRWinGrid::GetDrawContext(cITovShapeRenderer** target, cKRRect* area) {
    if (target) *target = GetTargetCanvas();
    if (area) *area = *LocalRect();
    return true;
}

// --- sounds --------------------------------------------------------------------------------------

bool cKRWinGrid::SetSound(uint32_t index, uint32_t soundId) {
    // Valid indexes are 0 to 2, and a larger one is refused without a change.
    if (index > kMaxSoundIndex) return false;
    mSounds[index] = soundId;
    return true;
}

bool cKRWinGrid::PlaySound(uint32_t index) {
    // No module of this program registers an audio service, so a sound never plays.
    (void)index;
    return false;
}

bool cKRWinGrid::StoreOffsetValue(int32_t value, int32_t* out) {
    // The offset is added in 64 bits, so the sum itself cannot overflow before it is narrowed; a
    // value of 20 is written as 520.
    if (out) *out = int32_t(int64_t(value) + kSoundValueOffset);
    return true;
}
