// The grid's cell store: two ordered indexes over one set of records, recycled records
// and styles, and the deletion of a cell's content.
#include "buffers2d/ITovBuffer.h"
#include "controls/KRWinGrid.h"
#include "fonts/IKRFont.h"

#include <climits>
#include <utility>

// Finds, creates, indexes and retires the cell records that the grid's content operations work on.
// A record's own row and column form its keys in both indexes, so an address may change only
// between UnindexCell and IndexCell, and both of these also invalidate the sizes of the two axes.
// To delete a cell, call UnindexCell first and then RecycleCell, which empties the record into the
// free list that FindOrAddCell draws on. Window cells have a third index, mWindowCells, which
// IndexCell and UnindexCell leave to their callers.
cKRWinGridCell* cKRWinGrid::FindCell(int32_t column, int32_t row) const {
    const auto it = mCells[kColumns].find({row, column});
    return it == mCells[kColumns].end() ? nullptr : it->second;
}

void cKRWinGrid::IndexCell(cKRWinGridCell* cell) {
    mCells[kColumns][{cell->row, cell->column}] = cell;
    mCells[kRows][{cell->column, cell->row}] = cell;
    InvalidateSizes(kColumns);
    InvalidateSizes(kRows);
}

void cKRWinGrid::UnindexCell(cKRWinGridCell* cell) {
    mCells[kColumns].erase({cell->row, cell->column});
    mCells[kRows].erase({cell->column, cell->row});
    InvalidateSizes(kColumns);
    InvalidateSizes(kRows);
}

cKRWinGridCell* cKRWinGrid::FindOrAddCell(int32_t column, int32_t row) {
    if (cKRWinGridCell* cell = FindCell(column, row)) return cell;
    cKRWinGridCell* cell;
    if (mFreeCells.empty()) {
        cell = new cKRWinGridCell;
    } else {
        cell = mFreeCells.back();
        mFreeCells.pop_back();
    }
    *cell = cKRWinGridCell{};
    // IndexCell reads its keys from the record, so the address must be filled in first.
    cell->column = column;
    cell->row = row;
    IndexCell(cell);
    return cell;
}

cKRWinGridStyle* cKRWinGrid::NewStyle() {
    if (mFreeStyles.empty()) return new cKRWinGridStyle;
    cKRWinGridStyle* style = mFreeStyles.back();
    mFreeStyles.pop_back();
    *style = cKRWinGridStyle{};
    return style;
}

void cKRWinGrid::RecycleStyle(cKRWinGridStyle* style) {
    if (!style) return;
    // NewStyle overwrites a pooled style as a whole, so the font slot is emptied through HoldFont
    // beforehand.
    HoldFont(&style->font, nullptr);
    mFreeStyles.push_back(style);
}

void cKRWinGrid::DeleteContent(cKRWinGridCell* cell) {
    switch (cell->kind) {
        case cKRWinGridCell::kWindow: {
            auto* window = static_cast<cIKRWin*>(cell->content);
            mWindowCells.erase({cell->row, cell->column});
            RemoveChild(window);
            window->Release();
            break;
        }
        case cKRWinGridCell::kText: delete[] static_cast<char*>(cell->content); break;
        case cKRWinGridCell::kImage: static_cast<cITovBuffer*>(cell->content)->Release(); break;
        default: break;
    }
    cell->kind = cKRWinGridCell::kEmpty;
    cell->content = nullptr;
    cell->flags = 0;
    RecycleStyle(std::exchange(cell->style, nullptr));
    // In mode 2 userData is an object reference owned by the cell; otherwise there is nothing to
    // release.
    if (mUserDataMode == 2 && cell->userData) reinterpret_cast<cIKRUnknown*>(cell->userData)->Release();
    cell->userData = 0;
}

// Takes the record out of the indexes and keeps it for reuse; its content must be gone.
void cKRWinGrid::RecycleCell(cKRWinGridCell* cell) {
    // The record must already be out of both indexes, but still carry its address, which
    // DeleteContent uses to drop a window entry.
    DeleteContent(cell);
    mFreeCells.push_back(cell);
}

std::vector<cKRWinGridCell*> cKRWinGrid::LineCells(int axis, int32_t other) const {
    std::vector<cKRWinGridCell*> cells;
    const tCellIndex& index = mCells[axis];
    // INT_MIN sorts before every other index, so the walk starts at the line's lowest one. The
    // result is a copy, which callers can walk while they reindex the cells.
    for (auto it = index.lower_bound({other, INT_MIN}); it != index.end() && it->first.first == other; ++it)
        cells.push_back(it->second);
    return cells;
}

void cKRWinGrid::ResetAutoSize(int axis, int32_t index) {
    auto& records = mAxes[axis].records;
    if (auto it = records.find(index); it != records.end()) it->second.autoSize = -1;
    InvalidateSizes(axis);
}

void cKRWinGrid::ResetAllAutoSizes(int axis) {
    for (auto& [index, record] : mAxes[axis].records) record.autoSize = -1;
    InvalidateSizes(axis);
}
