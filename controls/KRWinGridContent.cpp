// The grid's content operations: setting and clearing cells with their insertion modes,
// cell styles and data, deleting, moving and copying whole columns and rows, sorting and
// finding text.
#include "buffers2d/ITovBuffer.h"
#include "controls/KRWinGrid.h"
#include "controls/KRWinGridEdit.h"
#include "fonts/IKRFont.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <set>
#include <string_view>

namespace {

// Changes what the grid's cells hold and where they stand. The setters of text, images and windows
// resolve a shortcut address, check it against the counts, make room by the insertion mode and
// fill the record, then mark the layout and repaint. Shifts, moves and sorts take records out of
// the indexes, change their addresses and index them again; ShiftRun and Sort unindex the affected
// cells of a line before the first one goes back, so that no cell lands on a key still in use.
// Window cells also have an entry in mWindowCells, which these paths handle themselves.
constexpr int32_t kShortcut = cKRWinGrid::kUnbounded;
// The last valid index of a style's colors, not their number: SetCellDeviceColor accepts 0 to 5.
constexpr uint32_t kMaxColorIndex = 5;

// The text's length: up to the terminating zero for -1, 0 or any negative length, and never
// past a terminator inside the given length.
size_t TextLength(const char* text, int32_t length) {
    // For "abcdef" a length of 3 gives 3 and a length of 0 gives 6; for "ab" a length of 5 gives
    // 2. The text must not be null.
    return length <= 0 ? std::strlen(text) : strnlen(text, size_t(length));
}

// Returns an array from new[] with its own terminator, which DeleteContent frees with delete[].
// The text needs no terminator of its own, but length bytes of it must be readable.
char* CopyText(const char* text, size_t length) {
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Negative, zero or positive like strcmp. A shorter text sorts before a longer one that starts
// with it: "ab" against "ABC" passes two equal pairs and then compares 0 with 'c'. The casts keep
// characters above 127 from reaching tolower as negative numbers.
int32_t CompareNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const int ca = std::tolower(static_cast<unsigned char>(*a)), cb = std::tolower(static_cast<unsigned char>(*b));
        if (ca != cb || ca == 0) return ca - cb;
    }
}

// Two text cells by their texts without regard to case; any other pair is equal.
int32_t DefaultCompare(const cKRWinGridCell* a, const cKRWinGridCell* b) {
    if (a->kind != cKRWinGridCell::kText || b->kind != cKRWinGridCell::kText) return 0;
    return CompareNoCase(static_cast<const char*>(a->content), static_cast<const char*>(b->content));
}

}  // namespace

// --- addresses ---------------------------------------------------------------------------------

void cKRWinGrid::ResolveAddress(int32_t* column, int32_t* row) {
    // One past the last used index of a line, 0 for an empty line.
    const auto nextOn = [this](int axis, int32_t other) {
        const std::vector<cKRWinGridCell*> cells = LineCells(axis, other);
        // Gaps are not filled: cells at 0 and 5 give 6. The sum is made in 64 bits and capped,
        // since adding 1 to INT32_MAX would overflow.
        return cells.empty() ? 0 : int32_t(std::min<int64_t>(int64_t(IndexOf(*cells.back(), axis)) + 1, INT32_MAX));
    };
    // With both shortcuts the cell goes after the last one of the highest used column: if that is
    // column 4 with cells in rows 0 and 2, the address becomes column 4, row 3. The column is
    // resolved first because the row is looked up in it.
    if (*column == kShortcut && *row == kShortcut) {
        *column = UsedHigh(kColumns);
        *row = nextOn(kRows, *column);
    } else if (*column == kShortcut) {
        *column = nextOn(kColumns, *row);
    } else if (*row == kShortcut) {
        *row = nextOn(kRows, *column);
    }
}

// --- shifting ----------------------------------------------------------------------------------

bool cKRWinGrid::ShiftCells(int axis, int32_t mode, int32_t column, int32_t row, int32_t n) {
    // MakeRoomForContent passes n = 1 to free the address, DeleteLines a negative n to close the
    // gap its deleted lines left. The row's measured height is dropped before the mode is looked
    // at, so this happens even when an unknown mode then answers false.
    ResetAutoSize(kRows, row);
    // Mode 1 shifts nothing: a positive n takes the record at the address away, and a negative one
    // leaves the gap open.
    if (mode == 1) {
        if (n > 0) {
            if (cKRWinGridCell* cell = FindCell(column, row)) {
                UnindexCell(cell);
                RecycleCell(cell);
            }
        }
        MarkLayoutDirty();
        return true;
    }
    // Modes 4 and 5 move cells to higher indexes, 2 and 3 to lower ones, whatever the sign of n.
    // The sign decides which side of the address moves: the cells that have to make way, or those
    // that close up.
    const bool away = mode == 4 || mode == 5;
    if (!(mode >= 2 && mode <= 5)) return false;
    const int32_t other = axis == kColumns ? row : column;
    const int32_t at = axis == kColumns ? column : row;
    const std::vector<cKRWinGridCell*> cells = LineCells(axis, other);
    if (cells.empty()) {
        MarkLayoutDirty();
        return true;
    }
    // LineCells is ordered, so its ends are the line's lowest and highest used index. They are
    // held in 64 bits because the sums below may leave the 32-bit range.
    const int64_t first = IndexOf(*cells.front(), axis), last = IndexOf(*cells.back(), axis);
    // Each run below is the destinations [low, high], each receiving the cell delta places
    // before it.
    const int64_t step = std::abs(int64_t(n));
    // Opening a place towards higher indexes: with a count of -1, n = 1 at 2 and cells at 2 and 3,
    // the destinations are 3 to 4 with delta 1. The cell at 2 goes to 3, the one at 3 goes to 4,
    // and 2 is free.
    if (away && n > 0) {
        int64_t top = last + n;
        if (mAxes[axis].count != -1) top = std::min<int64_t>(top, mAxes[axis].count);
        ShiftRun(axis, other, int64_t(at) + n, top, n);
    } else if (away) {
        ShiftRun(axis, other, first + step, int64_t(at) - 1 + step, step);
    } else if (n > 0) {
        // Opening a place towards lower indexes: with n = 1 at 3 and cells 0 to 3, the
        // destinations are 0 to 2 with delta -1. The cells at 1, 2 and 3 go to 0, 1 and 2; the one
        // at 0 would land on -1 and is dropped by ShiftRun.
        ShiftRun(axis, other, std::max<int64_t>(0, first - n), int64_t(at) - 1, -int64_t(n));
    } else {
        ShiftRun(axis, other, at, last - step, -step);
    }
    MarkLayoutDirty();
    return true;
}

// Moves the cells of one line so that every destination in [low, high] holds what stood
// delta places before it (or nothing), as cell-by-cell moves would, but walking only the
// cells there are: a sparse line with far-apart cells costs its cells, not its span.
void cKRWinGrid::ShiftRun(int axis, int32_t other, int64_t low, int64_t high, int64_t delta) {
    // The run is empty when no cell stands on the side that would move, for example after a
    // deletion behind the line's last cell.
    if (low > high) return;
    // The span covers sources and destinations alike, since cells standing on a destination are
    // affected too: destinations 3 to 4 with delta 1 have the sources 2 to 3, so the span is 2 to
    // 4.
    const int64_t spanLow = std::min(low, low - delta), spanHigh = std::max(high, high - delta);
    std::vector<cKRWinGridCell*> cells;
    for (cKRWinGridCell* cell : LineCells(axis, other)) {
        const int64_t index = IndexOf(*cell, axis);
        if (index >= spanLow && index <= spanHigh) cells.push_back(cell);
    }
    // The cells leave the indexes together, while their addresses still match their keys. Moving
    // them one at a time would let a cell overwrite the key of a neighbour that has yet to move.
    for (cKRWinGridCell* cell : cells) {
        UnindexCell(cell);
        mWindowCells.erase({cell->row, cell->column});
    }
    auto& records = mAxes[axis].records;
    for (auto it = records.lower_bound(int32_t(std::max<int64_t>(low, INT32_MIN)));
         it != records.end() && it->first <= high; ++it)
        it->second.autoSize = -1;
    // Needed even if no record lay in the run, because sizes are read from the cells as well.
    InvalidateSizes(axis);
    for (cKRWinGridCell* cell : cells) {
        // With destinations 3 to 4 and delta 1, cells at 2 and 3 arrive at 3 and 4, while a cell
        // at 4 would go to 5, outside the run; its place is taken by the cell from 3, so it is
        // recycled.
        const int64_t source = IndexOf(*cell, axis), destination = source + delta;
        const bool arrives = destination >= low && destination <= high && destination >= INT32_MIN &&
                             destination <= INT32_MAX && InRange(axis, int32_t(destination));
        if (!arrives) {
            // Overwritten, or moved out of the counts.
            RecycleCell(cell);
            continue;
        }
        (axis == kColumns ? cell->column : cell->row) = int32_t(destination);
        IndexCell(cell);
        if (cell->kind == cKRWinGridCell::kWindow) mWindowCells[{cell->row, cell->column}] = cell;
    }
}

// Makes the destination match the source, so an absent source empties it. A move hands over the
// record itself with its style and user data; a copy builds new content and style and leaves the
// user data behind. The layout and repaint marks are left to the caller, MoveLines.
bool cKRWinGrid::MoveCell(int32_t c1, int32_t r1, int32_t c2, int32_t r2, bool move) {
    if (!IsCellInRange(c1, r1)) return false;
    if (c1 == c2 && r1 == r2) return true;
    cKRWinGridCell* source = FindCell(c1, r1);
    const auto erase = [this](cKRWinGridCell* cell) {
        if (!cell) return;
        UnindexCell(cell);
        RecycleCell(cell);
    };
    // Moving a cell out of the counts deletes it; copying it there changes nothing. Both count as
    // success.
    if (!IsCellInRange(c2, r2)) {
        if (move) erase(source);
        return true;
    }
    cKRWinGridCell* destination = FindCell(c2, r2);
    if (!source) {
        // Nothing arrives: the destination ends up empty.
        erase(destination);
        return true;
    }
    if (move) {
        // The order matters. The source leaves the indexes under its old address before that
        // changes, and the destination is recycled before the source's window entry is written,
        // because DeleteContent erases the entry at the destination's address.
        UnindexCell(source);
        mWindowCells.erase({r1, c1});
        erase(destination);
        source->column = c2;
        source->row = r2;
        IndexCell(source);
        if (source->kind == cKRWinGridCell::kWindow) mWindowCells[{r2, c2}] = source;
        return true;
    }
    // The record is emptied but stays indexed, so that FindOrAddCell below finds and refills it.
    // Its style and user data go with the content.
    if (destination) DeleteContent(destination);
    if (source->kind == cKRWinGridCell::kWindow) {
        // A child window cannot sit in two cells.
        erase(destination);
        return true;
    }
    destination = FindOrAddCell(c2, r2);
    destination->kind = source->kind;
    destination->flags = source->flags;
    if (source->kind == cKRWinGridCell::kText) {
        const char* text = static_cast<const char*>(source->content);
        destination->content = CopyText(text, std::strlen(text));
    } else if (source->kind == cKRWinGridCell::kImage) {
        // Both cells share one image, each with a reference of its own that DeleteContent gives
        // back.
        destination->content = source->content;
        static_cast<cITovBuffer*>(source->content)->AddRef();
    }
    if (source->style) {
        destination->style = NewStyle();
        CopyStyle(destination->style, *source->style);
    }
    return true;
}

// --- setting cells -------------------------------------------------------------------------------

void cKRWinGrid::ClearWindowCell(int32_t column, int32_t row) {
    const cKRWinGridCell* cell = FindCell(column, row);
    // Cells of other kinds are left alone, so this can be called before a text is set, whatever
    // the cell holds.
    if (cell && cell->kind == cKRWinGridCell::kWindow) ClearCell(column, row);
}

// Makes room for new content by the insertion mode, then empties the cell at the address
// of its old content while keeping its style and user data.
cKRWinGridCell* cKRWinGrid::MakeRoomForContent(int32_t column, int32_t row, int32_t mode) {
    // Modes 3 and 5 shift along the column, the others along the row. The record is looked up only
    // after the shift, which may have moved or recycled the one that stood at the address.
    ShiftCells(mode == 3 || mode == 5 ? kRows : kColumns, mode, column, row, 1);
    cKRWinGridCell* cell = FindOrAddCell(column, row);
    cKRWinGridStyle* style = std::exchange(cell->style, nullptr);
    const uintptr_t data = std::exchange(cell->userData, 0);
    DeleteContent(cell);
    cell->style = style, cell->userData = data;
    return cell;
}

// An editable cell holds a text edit as a child window instead of a plain text. If the cell's
// window already accepts the text, it is kept, and neither the mode nor the last set cell comes
// into play. On the plain path a null text clears the cell. A mode of 0 means 1.
bool cKRWinGrid::SetCellText(int32_t column, int32_t row, const char* text, int32_t length, int32_t mode,
                             bool editable) {
    if (mode == 0) mode = 1;
    if (editable) {
        const cKRWinGridCell* cell = FindCell(column, row);
        if (cell && cell->kind == cKRWinGridCell::kWindow &&
            KRWinGridSetEditText(static_cast<cIKRWin*>(cell->content), text, length))
            return true;
        ClearWindowCell(column, row);
        if (cIKRWin* edit = KRWinGridCreateEdit()) {
            KRWinGridSetEditText(edit, text, length);
            // SetCellWindow resolves the address and records the last set cell itself. A cell that
            // takes the edit adds its own reference, so the one held here is released in either
            // case.
            SetCellWindow(column, row, edit, true, true, 1);
            edit->Release();
            return true;
        }
        // Without the text edit class the cell keeps a plain text.
    } else {
        ClearWindowCell(column, row);
    }
    ResolveAddress(&column, &row);
    if (!IsCellInRange(column, row)) {
        ClearCell(column, row);
        return true;
    }
    if (text) {
        // Copied before room is made, since the caller may pass a pointer to the cell's own text,
        // which MakeRoomForContent can free.
        char* copy = CopyText(text, TextLength(text, length));
        cKRWinGridCell* cell = MakeRoomForContent(column, row, mode);
        cell->kind = cKRWinGridCell::kText;
        cell->content = copy;
        MarkLayoutDirty();
        Repaint();
    } else {
        ClearCell(column, row);
    }
    // The resolved address is remembered, not the shortcut, and this also happens when a null text
    // has cleared the cell.
    mLastSetColumn = column, mLastSetRow = row;
    return true;
}

// Answers for text cells and for windows that are text edits; a missing cell or another kind gives
// false. A text too long for the buffer is cut and still counts as success: "hello" with a
// capacity of 4 gives "hel". With a null buffer or a capacity of 0 the call only tests whether
// there is a text.
bool cKRWinGrid::GetCellText(int32_t column, int32_t row, char* out, uint32_t capacity) {
    const cKRWinGridCell* cell = FindCell(column, row);
    if (!cell) return false;
    std::string text;
    if (cell->kind == cKRWinGridCell::kText)
        text = static_cast<const char*>(cell->content);
    else if (cell->kind != cKRWinGridCell::kWindow || !KRWinGridGetEditText(static_cast<cIKRWin*>(cell->content), &text))
        return false;
    if (out && capacity > 0) {
        const size_t n = std::min<size_t>(text.size(), capacity - 1);
        std::memcpy(out, text.data(), n);
        out[n] = '\0';
    }
    return true;
}

bool cKRWinGrid::SetCellImage(int32_t column, int32_t row, cITovBuffer* image, int32_t mode) {
    if (mode == 0) mode = 1;
    ResolveAddress(&column, &row);
    if (!IsCellInRange(column, row)) {
        ClearCell(column, row);
        return false;
    }
    if (image) {
        // The reference is taken before the old content goes, because the cell may hold this very
        // image and own its last reference.
        image->AddRef();
        cKRWinGridCell* cell = MakeRoomForContent(column, row, mode);
        cell->kind = cKRWinGridCell::kImage;
        cell->content = image;
        MarkLayoutDirty();
        Repaint();
    } else {
        ClearCell(column, row);
    }
    mLastSetColumn = column, mLastSetRow = row;
    return true;
}

// The caller receives a reference of its own and must release it. With a null out the call only
// tests for an image.
bool cKRWinGrid::GetCellImage(int32_t column, int32_t row, cITovBuffer** out) {
    const cKRWinGridCell* cell = FindCell(column, row);
    if (!cell || cell->kind != cKRWinGridCell::kImage) return false;
    if (out) {
        *out = static_cast<cITovBuffer*>(cell->content);
        (*out)->AddRef();
    }
    return true;
}

bool cKRWinGrid::SetCellWindow(int32_t column, int32_t row, cIKRWin* window, bool fitWidth, bool fitHeight,
                               int32_t mode) {
    if (mode == 0) mode = 1;
    // A window can sit in one cell at a time, so one that the grid already holds is refused, even
    // for the same address. The test comes before any change to the grid.
    if (window && FindCellWindow(window, 0, nullptr, nullptr)) return false;
    ResolveAddress(&column, &row);
    if (!IsCellInRange(column, row)) {
        ClearCell(column, row);
        return false;
    }
    if (window) {
        cKRWinGridCell* cell = MakeRoomForContent(column, row, mode);
        cell->kind = cKRWinGridCell::kWindow;
        cell->flags = (fitWidth ? cKRWinGridCell::kFitWidth : 0) | (fitHeight ? cKRWinGridCell::kFitHeight : 0);
        cell->content = window;
        window->AddRef();
        if (cIKRWin* parent = window->GetParent()) parent->BringChildToTop(window);
        window->SetFlag(kKRWinFlagSortable, false);
        AddChild(window);
        mWindowCells[{row, column}] = cell;
        // The window is placed at once instead of waiting for the next layout. It counts as in
        // range only when the grid is initialized and the cell is visible, and the visibility is
        // not asked for before initialization.
        PlaceCellWindow(*cell, TestFlag(kKRWinFlagInitialized) && IsCellVisible(column, row));
        MarkLayoutDirty();
        Repaint();
    } else {
        ClearCell(column, row);
    }
    mLastSetColumn = column, mLastSetRow = row;
    return true;
}

// Like GetCellImage: the caller owns the reference it receives, and a null out only tests the
// kind.
bool cKRWinGrid::GetCellWindow(int32_t column, int32_t row, cIKRWin** out) {
    const cKRWinGridCell* cell = FindCell(column, row);
    if (!cell || cell->kind != cKRWinGridCell::kWindow) return false;
    if (out) {
        *out = static_cast<cIKRWin*>(cell->content);
        (*out)->AddRef();
    }
    return true;
}

// Searches by pointer if a window is given, and by id only if it is null. The map is ordered by
// row, then column, so among windows with the same id the one in the lowest row, then the lowest
// column, wins. Either output may be null, and both stay untouched when nothing is found.
bool cKRWinGrid::FindCellWindow(cIKRWin* window, uint32_t id, int32_t* column, int32_t* row) {
    for (const auto& [key, cell] : mWindowCells) {
        auto* held = static_cast<cIKRWin*>(cell->content);
        if (window ? held != window : held->GetId() != id) continue;
        if (column) *column = cell->column;
        if (row) *row = cell->row;
        return true;
    }
    return false;
}

// --- clearing --------------------------------------------------------------------------------------

bool cKRWinGrid::ClearCell(int32_t column, int32_t row) {
    // The selection is kept by address, apart from the records, so it is dropped even where no
    // cell exists, and that alone is reason enough to repaint.
    bool changed = SelectCell(column, row, false);
    if (cKRWinGridCell* cell = FindCell(column, row)) {
        ResetAutoSize(kRows, row);
        UnindexCell(cell);
        RecycleCell(cell);
        MarkLayoutDirty();
        changed = true;
    }
    if (changed) Repaint();
    return true;
}

bool cKRWinGrid::ClearCells(int32_t column, int32_t row, int32_t columns, int32_t rows) {
    if (columns <= 0 || rows <= 0) return true;
    cKRRect used;
    GetUsedRange(&used);
    // Cutting the rectangle to the used range keeps a huge request cheap. The ends are inclusive,
    // so column 2 with 3 columns gives 2 to 4, and are computed in 64 bits because the sum may
    // pass INT32_MAX.
    const int64_t c0 = std::max<int64_t>(column, used.left);
    const int64_t c1 = std::min<int64_t>(int64_t(column) + columns - 1, used.right);
    const int64_t r0 = std::max<int64_t>(row, used.top);
    const int64_t r1 = std::min<int64_t>(int64_t(row) + rows - 1, used.bottom);
    if (c0 > c1 || r0 > r1) return true;
    // Every cell of the rectangle is deselected (under the rule, that drops whole rows or
    // columns of the selection) and every record in it cleared; only the records are walked.
    std::erase_if(mSelection, [&](const cKRWinGridPlace& p) {
        // Under rule 1, clearing column 2 in rows 3 to 4 drops each selected place in those rows,
        // whatever its column; rule 0 does the same by column, and other rules need both to match.
        const bool inColumns = p.column >= c0 && p.column <= c1, inRows = p.row >= r0 && p.row <= r1;
        return mSelectionRule == 0 ? inColumns : mSelectionRule == 1 ? inRows : inColumns && inRows;
    });
    // The cells are gathered first because ClearCell erases from the index being walked.
    std::vector<cKRWinGridCell*> doomed;
    for (auto it = mCells[kRows].lower_bound({int32_t(c0), INT_MIN});
         it != mCells[kRows].end() && it->first.first <= c1; ++it)
        if (it->first.second >= r0 && it->first.second <= r1) doomed.push_back(it->second);
    for (cKRWinGridCell* cell : doomed) ClearCell(cell->column, cell->row);
    Repaint();
    return true;
}

bool cKRWinGrid::ClearAll() {
    if (mCells[kColumns].empty()) return true;
    cKRRect used;
    GetUsedRange(&used);
    // The right and bottom of the used range are the last used indexes themselves, so 1 is added
    // to turn the distance into a count.
    ClearCells(used.left, used.top, int32_t(std::min<int64_t>(used.Width() + 1, INT32_MAX)),
               int32_t(std::min<int64_t>(used.Height() + 1, INT32_MAX)));
    ClearSelection();
    Repaint();
    return true;
}

// --- styles and data of cells ----------------------------------------------------------------------

cKRWinGridStyle* cKRWinGrid::CellStyleFor(int32_t column, int32_t row) {
    // Creates the record and its style on demand, so a cell can exist for its style alone. Null
    // means that the address is out of range. The style stays owned by the cell.
    if (!IsCellInRange(column, row)) return nullptr;
    cKRWinGridCell* cell = FindOrAddCell(column, row);
    if (!cell->style) cell->style = NewStyle();
    return cell->style;
}

// An index of -1 widens the target: both -1 set the grid's default style, while column -1 with row
// 3 sets the style of the whole row 3. The style is copied, so the caller keeps its own.
bool cKRWinGrid::SetCellStyle(int32_t column, int32_t row, const cKRWinGridStyle* style) {
    if (!style) return false;
    if (column == -1 && row == -1) {
        CopyStyle(&mDefaultStyle, *style);
    } else if (column == -1 || row == -1) {
        const int axis = column == -1 ? kRows : kColumns;
        cKRWinGridLineStyle& record = Record(axis, column == -1 ? row : column);
        CopyStyle(&record.style, *style);
        // A line style also resets the line's own size along with the measured one, so a caller
        // who wants both has to set the size afterwards.
        record.size = record.autoSize = -1;
    } else {
        cKRWinGridStyle* own = CellStyleFor(column, row);
        if (!own) return false;
        CopyStyle(own, *style);
    }
    MarkLayoutDirty();
    Repaint();
    return true;
}

bool cKRWinGrid::ClearCellStyle(int32_t column, int32_t row) {
    cKRWinGridCell* cell = FindCell(column, row);
    if (cell && cell->style) {
        RecycleStyle(std::exchange(cell->style, nullptr));
        // A record that held nothing but its style has no reason to stay; one with content or user
        // data is kept.
        if (cell->kind == cKRWinGridCell::kEmpty && cell->userData == 0) {
            UnindexCell(cell);
            RecycleCell(cell);
        }
    }
    MarkLayoutDirty();
    Repaint();
    return true;
}

bool cKRWinGrid::SetCellFont(int32_t column, int32_t row, cIKRFont* font) {
    cKRWinGridStyle* style = CellStyleFor(column, row);
    if (!style) return false;
    HoldFont(&style->font, font);
    // A font affects the size of text, so the layout is marked as well. The setters for colors,
    // flags, alignment and the extra below ask only for a repaint.
    MarkLayoutDirty();
    Repaint();
    return true;
}

bool cKRWinGrid::SetCellDeviceColor(int32_t column, int32_t row, uint32_t index, uint32_t color) {
    if (index > kMaxColorIndex) return false;
    cKRWinGridStyle* style = CellStyleFor(column, row);
    if (!style) return false;
    style->colors[index] = color;
    Repaint();
    return true;
}

bool cKRWinGrid::SetCellStyleFlags(int32_t column, int32_t row, uint8_t flags) {
    cKRWinGridStyle* style = CellStyleFor(column, row);
    if (!style) return false;
    style->flags = flags;
    Repaint();
    return true;
}

bool cKRWinGrid::SetCellAlign(int32_t column, int32_t row, uint8_t horizontal, uint8_t vertical) {
    cKRWinGridStyle* style = CellStyleFor(column, row);
    if (!style) return false;
    style->horizontalAlign = horizontal;
    style->verticalAlign = vertical;
    Repaint();
    return true;
}

bool cKRWinGrid::SetCellExtra(int32_t column, int32_t row, uint8_t extra, uint32_t color) {
    cKRWinGridStyle* style = CellStyleFor(column, row);
    if (!style) return false;
    style->extra = extra;
    style->extraColor = color;
    Repaint();
    return true;
}

bool cKRWinGrid::SetCellData(int32_t column, int32_t row, uintptr_t value) {
    if (mUserDataMode == 2) {
        // Values and objects never mix: the cells' objects are let go first.
        for (auto& [key, cell] : mCells[kColumns])
            if (cell->userData) reinterpret_cast<cIKRUnknown*>(std::exchange(cell->userData, 0))->Release();
    }
    // The mode tells DeleteContent whether userData has to be released, so it changes only once
    // the objects are gone. The switch also takes place when the address then proves out of range.
    mUserDataMode = 1;
    if (!IsCellInRange(column, row)) return false;
    // A new record starts with 0, so storing 0 where no cell exists creates none.
    if (cKRWinGridCell* cell = FindCell(column, row))
        cell->userData = value;
    else if (value != 0)
        FindOrAddCell(column, row)->userData = value;
    return true;
}

bool cKRWinGrid::SetCellDataObject(int32_t column, int32_t row, cIKRUnknown* object) {
    // Plain values are zeroed before the mode changes; in mode 2 DeleteContent would otherwise
    // call Release on a number.
    if (mUserDataMode == 1) {
        for (auto& [key, cell] : mCells[kColumns]) cell->userData = 0;
    }
    mUserDataMode = 2;
    if (!IsCellInRange(column, row)) return false;
    cKRWinGridCell* cell = FindOrAddCell(column, row);
    // The new reference comes before the old one is released, so setting the same object again
    // cannot destroy it in between.
    if (object) object->AddRef();
    if (cell->userData) reinterpret_cast<cIKRUnknown*>(cell->userData)->Release();
    cell->userData = reinterpret_cast<uintptr_t>(object);
    return true;
}

// --- whole columns and rows --------------------------------------------------------------------------

bool cKRWinGrid::DeleteLines(int axis, int32_t first, int32_t count, int32_t mode) {
    const int32_t toward = axis == kColumns ? 2 : 3, away = axis == kColumns ? 4 : 5;
    if (mode == 0) mode = toward;
    // Modes of the other axis are not translated: DeleteRows with mode 2 or 4 falls back to 1,
    // which clears the rows and leaves the gap open.
    if (mode != 1 && mode != toward && mode != away) mode = 1;
    if (count < 0) return false;
    if (count == 0) return true;
    const int64_t last = int64_t(first) + count - 1;
    // The cells of the lines, found through the index keyed by this axis first.
    std::vector<cKRWinGridCell*> doomed;
    tCellIndex& byAxis = mCells[Other(axis)];
    for (auto it = byAxis.lower_bound({first, INT_MIN}); it != byAxis.end() && it->first.first <= last; ++it)
        doomed.push_back(it->second);
    // UnindexCell erases from the index walked above, which is why the cells were gathered first.
    for (cKRWinGridCell* cell : doomed) {
        UnindexCell(cell);
        RecycleCell(cell);
    }
    if (mode == 1) {
        ResetAutoSize(axis, first);
    } else {
        auto& records = mAxes[axis].records;
        for (auto& [index, record] : records)
            if (mode == toward ? index >= first : (index >= 0 && index <= first)) record.autoSize = -1;
        InvalidateSizes(axis);
        // Every used line across the axis closes up.
        std::set<int32_t> lines;
        // The line numbers are collected beforehand because ShiftCells changes this index, and the
        // set holds a line once however many cells it has.
        for (const auto& [key, cell] : mCells[axis]) lines.insert(key.first);
        for (int32_t line : lines) {
            if (axis == kColumns)
                ShiftCells(kColumns, mode, first, line, -count);
            else
                ShiftCells(kRows, mode, line, first, -count);
        }
    }
    MarkLayoutDirty();
    Repaint();
    return true;
}

bool cKRWinGrid::DeleteColumns(int32_t first, int32_t count, int32_t mode) {
    return DeleteLines(kColumns, first, count, mode);
}

bool cKRWinGrid::DeleteRows(int32_t first, int32_t count, int32_t mode) { return DeleteLines(kRows, first, count, mode); }

bool cKRWinGrid::MoveLines(int axis, int32_t from, int32_t to, int32_t count, bool move) {
    if (from == to || count <= 0) return true;
    const bool downward = to > from && int64_t(to) < int64_t(from) + count;
    sAxis& a = mAxes[axis];
    // Only lines holding cells, values or headings change anything: a long run over an
    // empty stretch costs nothing.
    const int64_t runEnd = int64_t(from) + count;
    std::set<int32_t> occupied;
    const tCellIndex& byAxis = mCells[Other(axis)];
    for (auto it = byAxis.lower_bound({from, INT_MIN}); it != byAxis.end() && it->first.first < runEnd; ++it)
        occupied.insert(it->first.first);
    for (auto it = a.values.lower_bound(from); it != a.values.end() && it->first < runEnd; ++it) occupied.insert(it->first);
    for (auto it = a.headings.lower_bound(from); it != a.headings.end() && it->first < runEnd; ++it)
        occupied.insert(it->first);
    std::vector<int32_t> order(occupied.begin(), occupied.end());
    if (downward) std::reverse(order.begin(), order.end());
    for (const int32_t s : order) {
        const int64_t d64 = int64_t(to) + (int64_t(s) - from);
        if (d64 > INT32_MAX || d64 < INT32_MIN) continue;
        const int32_t d = int32_t(d64);
        const std::vector<cKRWinGridCell*> sources = LineCells(Other(axis), s);
        if (!sources.empty()) {
            // Destination cells between the first and last source cell are visited too, so that
            // MoveCell empties those without a counterpart. Source cells at 1 and 4 over
            // destination cells at 0, 2 and 6 give the positions 1, 2 and 4: the cell at 2 is
            // removed, while 0 and 6 stay.
            const int32_t low = IndexOf(*sources.front(), Other(axis)), high = IndexOf(*sources.back(), Other(axis));
            std::set<int32_t> positions;
            for (const cKRWinGridCell* cell : sources) positions.insert(IndexOf(*cell, Other(axis)));
            for (const cKRWinGridCell* cell : LineCells(Other(axis), d)) {
                const int32_t p = IndexOf(*cell, Other(axis));
                if (p >= low && p <= high) positions.insert(p);
            }
            for (int32_t p : positions) {
                ResetAutoSize(Other(axis), p);
                if (axis == kColumns)
                    MoveCell(s, p, d, p, move);
                else
                    MoveCell(p, s, p, d, move);
            }
        }
        for (auto* map : {&a.values}) {
            if (auto it = map->find(s); it != map->end()) {
                (*map)[d] = it->second;
                if (move) map->erase(s);
            }
        }
        // As with the values above, a line without a heading leaves the destination's heading in
        // place. Since from and to differ, s and d do too, so erasing the old entry cannot drop
        // the new one.
        if (auto it = a.headings.find(s); it != a.headings.end()) {
            a.headings[d] = it->second;
            if (move) a.headings.erase(s);
        }
    }
    MarkLayoutDirty();
    Repaint();
    return true;
}

bool cKRWinGrid::MoveColumns(int32_t from, int32_t to, int32_t count, bool move) {
    return MoveLines(kColumns, from, to, count, move);
}

bool cKRWinGrid::MoveRows(int32_t from, int32_t to, int32_t count, bool move) {
    return MoveLines(kRows, from, to, count, move);
}

// --- sorting -------------------------------------------------------------------------------------------

// Renumbers the lines along the axis (rows for a sort of rows) by the order of the key
// line's cells; axis is the axis being renumbered.
void cKRWinGrid::Sort(int axis, int32_t key, bool descending, bool all, tKRWinGridCompare compare) {
    if (!compare) compare = &DefaultCompare;
    // The key line's cells in order of their index along the axis.
    std::vector<cKRWinGridCell*> keyed = LineCells(axis, key);
    // Descending order flips the test instead of reversing the result, so the stable sort keeps
    // cells that compare equal in their former order in both directions.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const cKRWinGridCell* a, const cKRWinGridCell* b) {
        const int32_t order = compare(a, b);
        return descending ? order > 0 : order < 0;
    });
    // Maps an old index to its new one, packed from 0. Key cells in rows 2, 5 and 7 with the texts
    // c, a and b give 5 to 0, 7 to 1 and 2 to 2.
    std::map<int32_t, int32_t> sortedPosition;
    for (size_t i = 0; i < keyed.size(); ++i) sortedPosition[IndexOf(*keyed[i], axis)] = int32_t(i);
    const int32_t sortedCount = int32_t(keyed.size());

    std::vector<int32_t> lines;
    if (all) {
        // The index is ordered by line first, so comparing with the last entry is enough to list
        // each line once.
        for (const auto& [index, cell] : mCells[axis])
            if (lines.empty() || lines.back() != index.first) lines.push_back(index.first);
    } else {
        lines.push_back(key);
    }
    for (int32_t line : lines) {
        std::vector<cKRWinGridCell*> cells = LineCells(axis, line);
        std::vector<int32_t> others;  // indices of this line's cells outside the sorted list
        for (cKRWinGridCell* cell : cells) {
            // The whole line leaves the indexes before a cell is renumbered, since new indexes may
            // equal old ones of its neighbours. The cells come in ascending order, which leaves
            // others sorted for the binary search below.
            UnindexCell(cell);
            mWindowCells.erase({cell->row, cell->column});
            if (!sortedPosition.count(IndexOf(*cell, axis))) others.push_back(IndexOf(*cell, axis));
        }
        const auto renumber = [&](int32_t index) {
            if (auto it = sortedPosition.find(index); it != sortedPosition.end()) return it->second;
            // An index without a key cell goes behind the sorted ones, by its rank among the
            // line's other cells: with three sorted positions, others at 1 and 9 become 3 and 4.
            return int32_t(sortedCount + (std::lower_bound(others.begin(), others.end(), index) - others.begin()));
        };
        for (cKRWinGridCell* cell : cells) {
            (axis == kRows ? cell->row : cell->column) = renumber(IndexOf(*cell, axis));
            IndexCell(cell);
            if (cell->kind == cKRWinGridCell::kWindow) mWindowCells[{cell->row, cell->column}] = cell;
        }
        // The selection holds addresses, so it is renumbered by the same rule; otherwise it would
        // mark different content after the sort.
        for (cKRWinGridPlace& place : mSelection) {
            if ((axis == kRows ? place.column : place.row) != line) continue;
            int32_t& index = axis == kRows ? place.row : place.column;
            index = renumber(index);
        }
    }
    // Row heights are measured from the content at its column's width, so they are reset for a
    // sort of columns as well as of rows.
    ResetAllAutoSizes(kRows);
    MarkLayoutDirty();
    Repaint();
}

void cKRWinGrid::SortRowsByColumn(int32_t column, bool descending, bool allColumns, tKRWinGridCompare compare) {
    Sort(kRows, column, descending, allColumns, compare);
}

void cKRWinGrid::SortColumnsByRow(int32_t row, bool descending, bool allRows, tKRWinGridCompare compare) {
    Sort(kColumns, row, descending, allRows, compare);
}

// --- finding ---------------------------------------------------------------------------------------------

bool cKRWinGrid::FindText(const char* text, int32_t length, int32_t firstColumn, int32_t columns, int32_t firstRow,
                          int32_t rows, int32_t* column, int32_t* row, bool whole) {
    if (!text) return false;
    const std::string_view wanted(text, TextLength(text, length));
    const auto inside = [](int32_t index, int32_t first, int32_t count) {
        // A count of kUnbounded means no upper end. For other counts the end is summed in 64 bits,
        // as first + count may overflow.
        return count == kShortcut ? index >= first : index >= first && int64_t(index) < int64_t(first) + count;
    };
    // The walk is row by row, so the match in the lowest row, and there in the lowest column, is
    // found first.
    for (auto it = mCells[kColumns].lower_bound({firstRow, INT_MIN}); it != mCells[kColumns].end(); ++it) {
        const cKRWinGridCell* cell = it->second;
        if (!inside(cell->row, firstRow, rows)) {
            // Rows only grow along this index, so the search can stop at the first row past the
            // range. A column outside its range merely skips the cell, because later rows may
            // still match.
            if (rows != kShortcut && int64_t(cell->row) >= int64_t(firstRow) + rows) break;
            continue;
        }
        if (cell->kind != cKRWinGridCell::kText || !inside(cell->column, firstColumn, columns)) continue;
        const std::string_view have(static_cast<const char*>(cell->content));
        // The comparison respects case, unlike the default sort order. For a whole match equal
        // sizes are enough once the text is contained: "Total" is found in "Totals" but, with
        // whole set, rejected because 6 differs from 5.
        if (have.find(wanted) == std::string_view::npos || (whole && have.size() != wanted.size())) continue;
        if (column) *column = cell->column;
        if (row) *row = cell->row;
        return true;
    }
    return false;
}
