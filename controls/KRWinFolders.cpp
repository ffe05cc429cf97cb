/*
 * Keeps a list of named folders and shows them as tabs in overlapping rows, each row a child
 * window. Changes to the list, font or picture only mark the control dirty; Layout later throws
 * the rows away and builds new ones, from Init, a paint or a selection by name or data. The first
 * entry of mRows is the front row, and its selection is the control's selection. A click goes
 * first to the row, which picks the tab, then to the control, which clears the other rows, brings
 * that row to the front and notifies its target.
 */
#include "controls/KRWinFolders.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "controls/KRFontUTF8Scope.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRServiceLookups.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

#include <algorithm>
#include <cstring>

// A half width of 64 gives caps of 8 and 40 gives 5; anything below 40 gives 4, including 0 when
// there is no picture.
int32_t KRWinFolderCapWidth(int32_t halfWidth) {
    // Narrow pictures keep caps of 4 pixels, so that the rounded ends still show.
    constexpr int32_t kCapDivisor = 8, kSmallestCap = 5, kNarrowCap = 4;
    const int32_t cap = halfWidth / kCapDivisor;
    return cap >= kSmallestCap ? cap : kNarrowCap;
}

cIKRUnknown* cKRWinFolders::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinFolders);
}

cKRWinFolders::cKRWinFolders() {
    SetArea(16, 16, 32, 32);
}

cKRWinFolders::~cKRWinFolders() {
    // Runs this class's own Shutdown while its members still exist; the base destructor could no
    // longer reach it.
    Shutdown();
}

bool cKRWinFolders::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinFolders::kIID) return KRAnswerInterface<cIKRWinFolders>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

bool cKRWinFolders::Init() {
    if (TestFlag(kKRWinFlagInitialized)) return true;
    if (!cKRWin::Init()) return false;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    // A font set before Init is kept. Otherwise the stored id picks one, with 0 standing for the
    // default font.
    if (!mFont && controls) SetFont(controls->GetFont(mFontId ? mFontId : cIKRWinCtrlMgr::kDefaultFontID));
    if (!mTabImage && controls) SetTabImage(controls->GetImage(kDefaultTabImageID));
    // A failed layout does not fail Init: mDirty stays set, and the next paint or search tries
    // again.
    if (mDirty) Layout();
    return true;
}

bool cKRWinFolders::Shutdown() {
    mTabImage.Reset();
    mFont.Reset();
    DestroyRows();
    return cKRWin::Shutdown();
}

// The rows stay as they are until Layout runs, so several changes in a row cost one rebuild.
void cKRWinFolders::Touch() {
    mDirty = true;
    Invalidate();
}

cKRWinFolderRow* cKRWinFolders::GetRow(int32_t index) const {
    return index >= 0 && size_t(index) < mRows.size() ? mRows[size_t(index)].Get() : nullptr;
}

// --- folders ------------------------------------------------------------------------

bool cKRWinFolders::AddFolder(const char* name, uint32_t data) {
    return InsertFolder(int32_t(mFolders.size()), name, data);
}

bool cKRWinFolders::InsertFolder(int32_t index, const char* name, uint32_t data) {
    sKRWinFolderTab folder;
    folder.name = cKRString(name);
    folder.data = data;
    // A negative index inserts at the front, one past the end appends.
    const size_t at = index < 0 ? 0 : std::min(size_t(index), mFolders.size());
    mFolders.insert(mFolders.begin() + ptrdiff_t(at), std::move(folder));
    Touch();
    return true;
}

bool cKRWinFolders::RemoveFolders(int32_t first, int32_t count) {
    if (first < 0 || size_t(first) >= mFolders.size() || count <= 0) return true;
    // With 5 folders, first 3 and count 10 remove just the last two. Adding as size_t keeps a huge
    // count from overflowing int32_t.
    const size_t last = std::min(mFolders.size(), size_t(first) + size_t(count));
    mFolders.erase(mFolders.begin() + first, mFolders.begin() + ptrdiff_t(last));
    Touch();
    return true;
}

void cKRWinFolders::RemoveAllFolders() {
    mFolders.clear();
    Touch();
}

void cKRWinFolders::GetFolderCount(int32_t* out) {
    if (out) *out = int32_t(mFolders.size());
}

bool cKRWinFolders::GetFolder(int32_t index, cKRString* name, uint32_t* data) {
    if (index < 0 || size_t(index) >= mFolders.size()) return false;
    if (name) *name = mFolders[size_t(index)].name;
    if (data) *data = mFolders[size_t(index)].data;
    return true;
}

bool cKRWinFolders::GetFolderName(int32_t index, cKRString* name) {
    return GetFolder(index, name, nullptr);
}

// --- selection ----------------------------------------------------------------------

template <class Match>
bool cKRWinFolders::SelectInRows(Match match) {
    // Pending changes must reach the rows first, or the search would run over outdated tabs.
    if (mDirty) Layout();
    for (size_t i = 0; i < mRows.size(); ++i) {
        if (match(mRows[i].Get())) {
            BringRowToFront(i);
            return true;
        }
        // A failed match leaves the row's old selection standing, so it is cleared here. The old
        // front row, at index 0, is searched first; when no row matches, nothing stays selected.
        mRows[i]->ClearSelection();
    }
    return false;
}

bool cKRWinFolders::SelectFolderByName(const char* name) {
    return SelectInRows([name](cKRWinFolderRow* row) { return row->SelectByName(name); });
}

bool cKRWinFolders::SelectFolderByData(uint32_t data) {
    return SelectInRows([data](cKRWinFolderRow* row) { return row->SelectByData(data); });
}

bool cKRWinFolders::GetSelectedFolderName(cKRString* out) {
    // Asks the front row alone, and answers from the rows as they were last laid out.
    return !mRows.empty() && mRows.front()->GetSelectedName(out);
}

bool cKRWinFolders::GetSelectedFolderData(uint32_t* out) {
    return !mRows.empty() && mRows.front()->GetSelectedData(out);
}

void cKRWinFolders::BringRowToFront(size_t index) {
    if (index >= mRows.size()) return;
    // Moves one row to the front and keeps the order of the others: A B C D with index 2 becomes C
    // A B D.
    std::rotate(mRows.begin(), mRows.begin() + ptrdiff_t(index), mRows.begin() + ptrdiff_t(index) + 1);
    PlaceRows();
    Invalidate();
}

// --- font and image -----------------------------------------------------------------

void cKRWinFolders::SetFont(cIKRFont* font) {
    if (font == mFont.Get()) return;
    mFont = cKRAutoRef<cIKRFont>(font);
    Touch();
}

bool cKRWinFolders::GetFontId(uint32_t* out) {
    if (!mFontId) return false;
    if (out) *out = mFontId;
    return true;
}

bool cKRWinFolders::SetFontId(uint32_t id) {
    mFontId = id;
    // Before Init, and with no font set yet, only the id is stored; Init fetches the font for it.
    if (TestFlag(kKRWinFlagInitialized) || mFont)
        if (cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr())
            SetFont(controls->GetFont(id ? id : cIKRWinCtrlMgr::kDefaultFontID));
    return true;
}

void cKRWinFolders::SetTabImage(cITovBuffer* image) {
    mTabImage = cKRAutoRef<cITovBuffer>(image);
    // The picture holds two tabs side by side, the plain one in the left half and the selected one
    // in the right, so tab sizes come from one half.
    mHalfWidth = image ? image->GetWidth() / 2 : 0;
    mRowHeight = image ? image->GetHeight() : 0;
    Touch();
}

// --- layout -------------------------------------------------------------------------

int32_t cKRWinFolders::TabWidth(const char* name) {
    if (!mFont) return -1;
    cKRFontUTF8Scope utf8(mFont.Get());
    const int32_t text = mFont->MeasureText(name, uint32_t(std::strlen(name)));
    return text + cKRWinFolderRow::kNamePadding + 2 * KRWinFolderCapWidth(mHalfWidth);
}

void cKRWinFolders::DestroyRows() {
    for (auto& row : mRows) {
        row->Shutdown();
        // Asked after the row's Shutdown, so that only a row still attached here is removed.
        if (row->GetParent() == this) RemoveChild(row.Get());
    }
    mRows.clear();
}

// The font, picture and area are set before any tab is added, because tab widths, tab bottoms and
// the fit test come from them. The caller gets a borrowed pointer; mRows keeps the row.
cKRWinFolderRow* cKRWinFolders::AppendRow(bool sortable) {
    cKRAutoRef<cKRWinFolderRow> row;
    row.Adopt(new cKRWinFolderRow);
    row->AddRef();
    row->SetFont(mFont.Get());
    row->SetTabImage(mTabImage.Get());
    row->SetArea(0, 0, GetWidth(), mRowHeight);
    row->SetFlag(kKRWinFlagSortable, sortable);
    if (!AddChild(row.Get())) return nullptr;
    mRows.push_back(row);
    return row.Get();
}

// Needs an initialized control and a font. Each early failure leaves mDirty set, so a later paint
// or search tries again. The rows are new objects, and nothing carries the old selection over to
// them.
bool cKRWinFolders::Layout() {
    if (!mDirty) return true;
    if (!TestFlag(kKRWinFlagInitialized)) return false;
    DestroyRows();
    if (!mFont) return false;  // tabs cannot be measured
    int64_t widest = 0, total = 0;
    for (const auto& folder : mFolders) {
        const int64_t width = TabWidth(folder.name.CStr());
        widest = std::max(widest, width);
        total += width;
    }
    const int64_t width = GetWidth();
    if (total < 0 || widest > width) return false;
    // Rounds up: tabs of 450 pixels in all and a width of 200 give (450 + 199) / 200 = 3 rows. An
    // empty list still gets one row.
    const int64_t rows = width > 0 && total > 0 ? std::max<int64_t>(1, (total + width - 1) / width) : 1;
    for (int64_t i = 0; i < rows; ++i)
        if (!AppendRow(true)) return false;
    size_t next = 0;
    // Deals the tabs out in turn, so that the rows fill evenly: with three rows, tabs that fit go
    // to rows 0, 1, 2, 0 and so on. A full row passes its tab on to the next.
    for (const auto& folder : mFolders) {
        size_t i = next;
        while (!mRows[i]->AddTab(folder.name.CStr(), folder.data)) {
            if (++i < mRows.size()) continue;
            const size_t before = mRows.size();
            if (!AppendRow(false)) return false;
            // A new row takes any tab that fits the control; refusing it would never end.
            if (!mRows[before]->TabFits(folder.name.CStr())) return false;
            // The scan began at next, so the rows before it have not been tried yet. Starting over
            // gives them a chance, and the new row at the end takes the tab if they refuse.
            i = 0;
        }
        next = (i + 1) % mRows.size();
    }
    for (auto& row : mRows) row->SpreadTabs();
    const int32_t n = int32_t(mRows.size());
    // Without a tab image rows have no height; the control never gets a negative one.
    SetHeight(std::max((mRowHeight - kRowOverlap) * n + kRowOverlap, 0));
    PlaceRows();
    mDirty = false;
    Invalidate();
    return true;
}

// The last row of the list at the top, the front row lowest and over the others.
void cKRWinFolders::PlaceRows() {
    const int32_t n = int32_t(mRows.size());
    // With three rows and a step of 20, row 2 goes to y 0, row 1 to 20 and the front row to 40.
    for (int32_t k = 0; k < n; ++k) mRows[size_t(n - 1 - k)]->MoveTo(0, k * (mRowHeight - kRowOverlap));
    // Each row is placed against its neighbour nearer the front, so the walk has to start from the
    // front row.
    for (size_t i = 1; i < mRows.size(); ++i) PlaceChildRelativeTo(mRows[i].Get(), mRows[i - 1].Get(), false);
}

// --- painting and input -------------------------------------------------------------

bool cKRWinFolders::DrawContent() {
    // Paints nothing itself; the rows draw the tabs as child windows, and this only makes sure
    // they are up to date.
    if (mDirty) Layout();
    return true;
}

bool cKRWinFolders::OnLeftDown(int32_t, int32_t y, uint32_t) {
    const int64_t n = int64_t(mRows.size());
    const int64_t step = int64_t(mRowHeight) - kRowOverlap;
    // Rows no higher than their overlap have no place of their own to click.
    if (n == 0 || step <= 0 || y >= n * step + kRowOverlap) return false;
    const int64_t fromTop = y < 0 ? 0 : y / step;
    // Rows are stacked in reverse, so the count from the top is turned round: with three rows and
    // a step of 20, y 45 gives 3 - (2 + 1) = 0, the front row, and y 5 gives row 2. The overlap
    // strip below the last step would give -1 and is clamped to the front row.
    const size_t clicked = size_t(std::clamp<int64_t>(n - (fromTop + 1), 0, n - 1));
    for (size_t i = 0; i < mRows.size(); ++i)
        if (i != clicked) mRows[i]->ClearSelection();
    BringRowToFront(clicked);
    // Sent after the row has come to the front, so a target that asks for the selected folder gets
    // the new one.
    if (cIKRWin* target = GetNotifyTarget()) SendMessage(target, kKRWinCommand, kMessageFolderChanged, GetId(), 0);
    Invalidate();
    return false;
}

// --- one row ------------------------------------------------------------------------

bool cKRWinFolderRow::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinFolderRow::kIID) return KRAnswerInterface<cIKRWinFolderRow>(this, out);
    return cKRWin::QueryInterface(iid, out);
}

bool cKRWinFolderRow::Shutdown() {
    mTabImage.Reset();
    mFont = nullptr;
    return cKRWin::Shutdown();
}

void cKRWinFolderRow::SetTabImage(cITovBuffer* image) {
    mTabImage = cKRAutoRef<cITovBuffer>(image);
    mHalfWidth = image ? image->GetWidth() / 2 : 0;
    mRowHeight = image ? image->GetHeight() : 0;
}

int32_t cKRWinFolderRow::TabWidth(const char* name) {
    if (!mFont) return -1;
    cKRFontUTF8Scope utf8(mFont);
    const int32_t text = mFont->MeasureText(name, uint32_t(std::strlen(name)));
    return text + kNamePadding + 2 * KRWinFolderCapWidth(mHalfWidth);
}

// An empty row also says yes to a name at least as wide as itself, an exception AddTab does not
// make. Layout has turned away tabs wider than the control before it asks.
bool cKRWinFolderRow::TabFits(const char* name) {
    const int32_t width = TabWidth(name);
    if (width < 0) return false;
    if (mTabs.empty() && mFont) {
        cKRFontUTF8Scope utf8(mFont);
        if (mFont->MeasureText(name, uint32_t(std::strlen(name))) >= GetWidth()) return true;
    }
    const int64_t left = mTabs.empty() ? 0 : mTabs.back().right;
    return left + width <= GetWidth();
}

// Tabs lie end to end, each starting at the right edge of the one before. An exact fit is
// accepted; a refusal leaves the row unchanged, and Layout tries another row.
bool cKRWinFolderRow::AddTab(const char* name, uint32_t data) {
    const int32_t width = TabWidth(name);
    if (width < 0) return false;
    const int64_t left = mTabs.empty() ? 0 : mTabs.back().right;
    if (left + width > GetWidth()) return false;
    sKRWinFolderTab tab;
    tab.name = cKRString(name);
    tab.left = int32_t(left);
    tab.right = int32_t(left + width);
    tab.bottom = mRowHeight;
    tab.data = data;
    mTabs.push_back(std::move(tab));
    return true;
}

void cKRWinFolderRow::SpreadTabs() {
    if (mTabs.empty()) return;
    // Hands out the free pixels one at a time from the left, pushing the later tabs along so that
    // no gap opens. Three tabs of 30 in a width of 95 have 5 to share and end up 32, 32 and 31
    // wide.
    int64_t spare = int64_t(GetWidth()) - mTabs.back().right;
    for (size_t turn = 0; spare > 0; ++turn, --spare) {
        const size_t grown = turn % mTabs.size();
        mTabs[grown].right += 1;
        for (size_t i = grown + 1; i < mTabs.size(); ++i) mTabs[i].left += 1, mTabs[i].right += 1;
    }
}

bool cKRWinFolderRow::GetSelectedName(cKRString* out) {
    if (mSelected < 0 || size_t(mSelected) >= mTabs.size()) return false;
    if (out) *out = mTabs[size_t(mSelected)].name;
    return true;
}

bool cKRWinFolderRow::GetSelectedData(uint32_t* out) {
    if (mSelected < 0 || size_t(mSelected) >= mTabs.size()) return false;
    if (out) *out = mTabs[size_t(mSelected)].data;
    return true;
}

bool cKRWinFolderRow::SelectByData(uint32_t data) {
    // With duplicate data the leftmost tab wins. Without a match the old selection stays, and the
    // caller has to clear it.
    for (size_t i = 0; i < mTabs.size(); ++i)
        if (mTabs[i].data == data) {
            mSelected = int32_t(i);
            return true;
        }
    return false;
}

bool cKRWinFolderRow::SelectByName(const char* name) {
    // The name must not be null. Names match byte for byte, so upper and lower case differ.
    const uint32_t length = uint32_t(std::strlen(name));
    for (size_t i = 0; i < mTabs.size(); ++i)
        if (mTabs[i].name.Length() == length && std::memcmp(mTabs[i].name.CStr(), name, length) == 0) {
            mSelected = int32_t(i);
            return true;
        }
    return false;
}

bool cKRWinFolderRow::DrawContent() {
    const int32_t count = int32_t(mTabs.size());
    // The selected tab grows over its neighbours, so it is drawn last.
    for (int32_t i = 0; i < count; ++i)
        if (i != mSelected) DrawTab(mTabs[size_t(i)], false, i == 0, i == count - 1);
    if (mSelected >= 0 && mSelected < count) DrawTab(mTabs[size_t(mSelected)], true, mSelected == 0, mSelected == count - 1);
    return true;
}

void cKRWinFolderRow::DrawTab(const sKRWinFolderTab& tab, bool selected, bool first, bool last) {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    const cKRRect local = *LocalRect();
    cKRRect box{local.left + tab.left, local.top + tab.top, local.left + tab.right, local.top + tab.bottom};
    if (selected) {
        // The outer side of the first and last tab does not grow, which keeps the picture inside
        // the row.
        if (!first) box.left -= kSelectedGrowth;
        if (!last) box.right += kSelectedGrowth;
    }
    const int32_t p = KRWinFolderCapWidth(mHalfWidth);
    if (canvas && mTabImage && mHalfWidth > 0) {
        const int32_t x0 = selected ? mHalfWidth : 0;
        // With a half width of 64 the caps are 8 wide: left 0 to 8, right 56 to 64, and the slice
        // from 8 to 16 is stretched between them. A selected tab reads the same places 64 further
        // right.
        const cKRRect leftCap{x0, 0, x0 + p, mRowHeight}, middle{x0 + p, 0, x0 + 2 * p, mRowHeight},
            rightCap{x0 + mHalfWidth - p, 0, x0 + mHalfWidth, mRowHeight};
        const cKRRect leftDest{box.left, box.top, box.left + p, box.top + mRowHeight},
            middleDest{box.left + p, box.top, box.right - p, box.top + mRowHeight},
            rightDest{box.right - p, box.top, box.right, box.top + mRowHeight};
        canvas->StretchBlit(mTabImage.Get(), &leftCap, &leftDest);
        if (middleDest.right > middleDest.left) canvas->StretchBlit(mTabImage.Get(), &middle, &middleDest);
        canvas->StretchBlit(mTabImage.Get(), &rightCap, &rightDest);
        canvas->Flush();  // the name goes straight into the buffer, over the picture
    }
    cITovBuffer* target = GetTargetBuffer();
    if (!mFont || !target) return;
    cKRFontUTF8Scope utf8(mFont);
    // The name is centred in the tab's own bounds, not in the grown box, so it does not shift when
    // the tab is selected.
    const int32_t top = tab.top + (tab.bottom - tab.top - mFont->GetLineHeight()) / 2;
    const cKRRect rect{local.left + tab.left, local.top + top, local.left + tab.right,
                       local.top + top + mFont->GetLineHeight()};
    constexpr int32_t kCentred = 1;
    mFont->DrawTextInRect(target, rect, tab.name.CStr(), tab.name.Length(), kCentred, kKRFontOwnColor, kKRFontOwnColor,
                          &local, nullptr);
}

bool cKRWinFolderRow::OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) {
    // Both ends count as inside, so a click on a shared border picks the left tab. A click outside
    // the tabs keeps the old selection but is still passed on.
    for (size_t i = 0; i < mTabs.size(); ++i)
        if (mTabs[i].left <= x && x <= mTabs[i].right) {
            mSelected = int32_t(i);
            break;
        }
    cIKRWin* folders = GetParent();
    if (!folders) return false;
    int32_t fx = x, fy = y;
    // The control finds the clicked row from y in its own coordinates, so the point is converted
    // before it is sent. mSelected is already set by then, and the control leaves the clicked
    // row's selection alone.
    ConvertPoint(folders, &fx, &fy);
    return SendMessage(folders, kKRWinLeftDown, uintptr_t(uint16_t(fx)), uintptr_t(uint16_t(fy)),
                       uintptr_t(modifiers) << 16);
}
