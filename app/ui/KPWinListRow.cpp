/*
 * Holds the cells of one list row, paints them and passes the user's input up to the parent
 * window. Changing a cell's text or width just clears its fitted flag; the shortened text is made
 * again when the cell is drawn or fetched through the non-const Cell. A press does not select the
 * row by itself: it goes up through Report, and the list calls SetSelected, whose flag DrawContent
 * reads when it picks the background. One window can serve several rows in turn, with Shutdown and
 * removal from the parent coming before Reuse.
 */
#include "app/ui/KPWinListRow.h"

#include "app/ui/KPUTF8Scope.h"
#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "fonts/IKRFont.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinCtrlMgr.h"

#include <cstring>
#include <utility>

namespace {

constexpr uint32_t kRowModifiers = kKRWinModShift | kKRWinModControl;

// The left of content of the width inside a cell, by the alignment.
int32_t AlignedLeft(int32_t cellLeft, int32_t cellWidth, int32_t contentWidth, int32_t alignment) {
    // For a cell at 100, 80 wide, with content 30 wide: 1 aligns right and gives 150, 2 centres
    // and gives 125, and other values align left at 100.
    switch (alignment) {
        case 1: return cellLeft + cellWidth - contentWidth;
        case 2: return cellLeft + (cellWidth - contentWidth) / 2;
        default: return cellLeft;
    }
}

}  // namespace

bool cKPWinListRow::Init() {
    const bool result = cKRWin::Init();
    SetFlag(kKRWinFlagAlphaBlend, true);
    return result;
}

bool cKPWinListRow::Shutdown() {
    // Clearing the cells releases their font and image references but keeps the vector's storage.
    // mUsedWidth has to go to zero with them, or AddCell would count the width of cells that are
    // gone.
    mCells.clear();
    mUsedWidth = 0;
    return cKRWin::Shutdown();
}

void cKPWinListRow::Reuse(int32_t data) {
    KR_ASSERT(!GetParent() && !TestFlag(kKRWinFlagInitialized));
    mCells.clear();
    mUsedWidth = 0;
    mFillColour = mHighlightColour = mDisabledColour = mNormalColour = kDefaultColour;
    mData = data;
    mAddSequence = 0;
    mSelected = mHighlighted = mDisabled = false;
    mFillOn = mHighlightOn = mNormalOn = mDisabledOn = false;
    // Otherwise a press on the window's previous row could count as the first half of a double
    // click on the new one.
    mPressWatch.Reset();
    // A new window is shown; Shutdown hid this one.
    Show();
    Invalidate();
}

// --- cells --------------------------------------------------------------------------------

std::string cKPWinListRow::Fit(const sKPListCell& cell) {
    if (!cell.font || cell.fullText.empty()) return cell.fullText;
    cIKRFont* font = cell.font.Get();
    cKPUTF8Scope utf8(font);
    cKRString text(cell.fullText.c_str()), suffix(kEllipsis);
    // The font shortens a copy, so fullText stays whole for sorting and for fitting again after a
    // width change. If the call reports failure, the full text is used.
    if (!font->EllipsizeText(text, suffix, cKRRect{0, 0, cell.width, GetHeight()}, false)) return cell.fullText;
    return std::string(text.CStr());
}

void cKPWinListRow::EnsureFitted(sKPListCell& cell) {
    if (cell.fitted) return;
    cell.fittedText = Fit(cell);
    cell.fitted = true;
}

bool cKPWinListRow::AddCell(sKPListCell&& cell, bool invalidate) {
    // Summed in 64 bits so that a huge width cannot wrap. With 150 of 200 pixels used, a cell of
    // 50 fits and one of 51 is refused. A refused cell has not been moved from, so the caller
    // still has it intact.
    if (int64_t(mUsedWidth) + cell.width > GetWidth()) return false;
    // The caller's cell may carry a text shortened for another width.
    cell.fitted = false;
    mUsedWidth += cell.width;
    mCells.push_back(std::move(cell));
    if (invalidate)
        Invalidate();
    else
        MarkDirty();
    return true;
}

const sKPListCell* cKPWinListRow::Cell(int32_t column) const {
    if (column < 0 || column >= GetCellCount()) return nullptr;
    return &mCells[size_t(column)];
}

// The pointer leads into mCells, so do not keep it across AddCell, which may move the cells, or
// across Shutdown and Reuse.
sKPListCell* cKPWinListRow::CellUnfitted(int32_t column) {
    if (column < 0 || column >= GetCellCount()) return nullptr;
    return &mCells[size_t(column)];
}

sKPListCell* cKPWinListRow::Cell(int32_t column) {
    sKPListCell* cell = CellUnfitted(column);
    if (cell) EnsureFitted(*cell);
    return cell;
}

void cKPWinListRow::SetCellText(int32_t column, const char* text) {
    sKPListCell* cell = CellUnfitted(column);
    if (!cell) return;
    cell->fullText = text ? text : "";
    cell->fitted = false;
    Invalidate();
}

void cKPWinListRow::SetCellWidth(int32_t column, int32_t width) {
    sKPListCell* cell = CellUnfitted(column);
    if (!cell) return;
    // Keeps mUsedWidth the sum of the cell widths that AddCell checks: going from 40 to 60 adds
    // 20.
    mUsedWidth += width - cell->width;
    cell->width = width;
    cell->fitted = false;
    Invalidate();
}

void cKPWinListRow::SetTextColours(const uint32_t colours[4]) {
    for (sKPListCell& cell : mCells) std::copy(colours, colours + 4, cell.colours);
    Invalidate();
}

void cKPWinListRow::SetSelected(bool on) {
    // The list may set the same state repeatedly while it rebuilds a selection; an unchanged row
    // is not repainted.
    if (mSelected == on) return;
    mSelected = on;
    Invalidate();
}

void cKPWinListRow::SetRowEnabled(bool on) {
    if (mDisabled == !on) return;
    mDisabled = !on;
    Invalidate();
}

// --- input --------------------------------------------------------------------------------

bool cKPWinListRow::Report(uint32_t event, uint32_t modifiers) {
    // The id is the row's index in the list, so the list must renumber its rows when their order
    // changes, as Sort does.
    return SendMessage(GetParent(), kMessageRowEvent, event, GetId(), modifiers & kRowModifiers);
}

bool cKPWinListRow::IsSecondPress() {
    const uint32_t interval = KRWinDoubleClickInterval();
    // The elapsed time has to be read before the watch is reset. With an interval of 500 ms,
    // presses at 0, 300 and 600 ms report a press, a double click and a press.
    const bool second = mPressWatch.IsRunning() && mPressWatch.GetElapsed() < interval;
    // The press after a double click starts a new one.
    mPressWatch.Reset();
    if (!second) mPressWatch.Start();
    return second;
}

bool cKPWinListRow::OnLeftDown(int32_t, int32_t, uint32_t modifiers) {
    Report(IsSecondPress() ? kEventDoubleClick : kEventLeftPress, modifiers);
    return true;
}

bool cKPWinListRow::OnRightDown(int32_t, int32_t, uint32_t modifiers) {
    Report(kEventRightPress, modifiers);
    return true;
}

bool cKPWinListRow::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) {
    return SendMessage(GetParent(), kKRWinKeyDown, key, modifiers, repeat);
}

bool cKPWinListRow::OnMouseWheel(intptr_t p1, intptr_t p2, uint32_t modifiers, int32_t delta) {
    // Packs the modifiers above the low 16 bits, which hold the signed delta: modifiers 4 and
    // delta -120 give 0x4FF88. Without the cast to uint16_t, a negative delta would extend its
    // sign over the modifiers.
    const uintptr_t word = uintptr_t(modifiers) << 16 | uint16_t(int16_t(delta));
    return SendMessage(GetParent(), kKRWinMouseWheel, uintptr_t(p1), uintptr_t(p2), word);
}

bool cKPWinListRow::OnMouseEnter(cIKRWin*) {
    mHighlighted = true;
    Invalidate();
    return false;
}

bool cKPWinListRow::OnMouseExit(cIKRWin*) {
    // Two presses with the mouse on another row between them are no double click.
    mPressWatch.Reset();
    mHighlighted = false;
    Invalidate();
    return false;
}

// --- painting -----------------------------------------------------------------------------

bool cKPWinListRow::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    cKRRect back = *LocalRect();
    if (!canvas || back.IsEmpty()) return true;
    // The first state that holds and has had its colour set wins, so a selected row without a fill
    // colour can still show the highlight. With no match, no background is painted.
    const uint32_t* colour = mDisabled && mDisabledOn      ? &mDisabledColour
                             : mSelected && mFillOn        ? &mFillColour
                             : mHighlighted && mHighlightOn ? &mHighlightColour
                             : mNormalOn                   ? &mNormalColour
                                                           : nullptr;
    // Rows drawn on the normal colour keep a one-pixel gap above and below.
    if (mNormalOn) back.top += 1, back.bottom -= 1;
    if (colour && !back.IsEmpty()) {
        canvas->SetColor0(*colour);
        canvas->FillRect(&back);
    }
    int32_t left = 0;
    for (sKPListCell& cell : mCells) {
        // A cell that draws nothing still takes up its width, which keeps the following columns in
        // place.
        DrawCell(cell, left);
        left += cell.width;
    }
    return true;
}

void cKPWinListRow::DrawCell(sKPListCell& cell, int32_t left) {
    const int32_t rowHeight = GetHeight();
    if (cell.image) {
        const int32_t w = cell.image->GetWidth(), h = cell.image->GetHeight();
        // An image larger than the cell or the row is left out, not scaled or cut; the blit below
        // therefore runs at the image's own size.
        if (w > cell.width || h > rowHeight) return;
        cITovShapeRenderer* canvas = GetTargetCanvas();
        const int32_t x = AlignedLeft(left, cell.width, w, cell.alignment), y = (rowHeight - h) / 2;
        const cKRRect source{0, 0, w, h}, dest{x, y, x + w, y + h};
        canvas->SetColor0(0xffffffffu);
        canvas->StretchBlit(cell.image.Get(), &source, &dest);
        return;
    }
    if (!cell.font) return;
    EnsureFitted(cell);
    if (cell.fittedText.empty()) return;
    cIKRFont* font = cell.font.Get();
    cKPUTF8Scope utf8(font);
    const auto length = uint32_t(cell.fittedText.size());
    const int32_t w = font->MeasureText(cell.fittedText.data(), length), h = font->GetCellHeight();
    // Measured again because Fit can hand back the full text unshortened, and because the font may
    // be taller than the row.
    if (w > cell.width || h > rowHeight) return;
    const int32_t x = AlignedLeft(left, cell.width, w, cell.alignment), y = (rowHeight - h) / 2;
    const cKRRect clip{left, 0, left + cell.width, rowHeight};
    font->DrawText(GetTargetBuffer(), x, y, cell.fittedText.data(), length, MakeDeviceColorRGB(cell.colours[0] & 0xffffffu),
                   kKRFontOwnColor, &clip, nullptr);
}
