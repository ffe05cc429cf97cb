#pragma once
#include "buffers2d/ITovBuffer.h"
#include "fonts/IKRFont.h"
#include "framework/com/KRAutoRef.h"
#include "framework/threads/BQTimer.h"
#include "windows/KRWin.h"

#include <cstdint>
#include <string>
#include <vector>

// One cell of a list row: a text (kept whole and shortened to the cell) or an image.
// The shortened text is made when the cell is first drawn or asked for, not when it is
// added: a list of thousands of rows shows a few dozen of them.
struct sKPListCell {
    std::string fittedText;
    bool fitted = false;
    std::string fullText;
    cKRAutoRef<cITovBuffer> image;
    int32_t data = 0;
    cKRAutoRef<cIKRFont> font;
    int32_t width = 0;
    uint32_t colours[4] = {0xff000000u, 0xff000000u, 0xff000000u, 0xff000000u};
    int32_t alignment = 0;
};

// A row of the application's list: a child window of the list holding one cell per column.
// Its window id is its index in the list. Presses are reported to the list (kMessageRowEvent,
// p1 the event, p2 the row's id, p3 the shift and control bits); keys and the wheel go on to it.
// The window system carries no double-click message: a second left press on the same row
// within the control manager's double-click interval is reported as the double click.
class cKPWinListRow final : public cKRWin {
public:
    static constexpr uint32_t kMessageRowEvent = 0x7D850941;
    static constexpr uint32_t kEventLeftPress = 0x3D850945;
    static constexpr uint32_t kEventRightPress = 0x9D91EE6D;
    static constexpr uint32_t kEventDoubleClick = 0x6952DA1B;
    static constexpr uint32_t kDefaultColour = 0xff000000u;
    static constexpr const char* kEllipsis = "...";

    explicit cKPWinListRow(int32_t data) : mData(data) {}

    // Back to the state of a new row with the data word, after Shutdown and out of any
    // parent: the list fills the windows of its removed rows again rather than making new
    // ones. The cells' storage stays for the cells to come.
    void Reuse(int32_t data);
    void ReserveCells(size_t count) { mCells.reserve(count); }
    // When the list added the row, by its own count of rows added.
    uint64_t GetAddSequence() const { return mAddSequence; }
    void SetAddSequence(uint64_t sequence) { mAddSequence = sequence; }

    bool Init() override;
    bool Shutdown() override;
    bool DrawContent() override;
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t repeat) override;
    bool OnLeftDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnRightDown(int32_t x, int32_t y, uint32_t modifiers) override;
    bool OnMouseWheel(intptr_t p1, intptr_t p2, uint32_t modifiers, int32_t delta) override;
    bool OnMouseEnter(cIKRWin* from) override;
    bool OnMouseExit(cIKRWin* to) override;

    // Appends the cell when its width still fits the row; the text is shortened to the cell
    // (in the cell's font, which must be set for a text cell). Without invalidate only the row
    // is marked for repainting: for the list, which invalidates itself (and so what the row
    // would) once for many cells.
    bool AddCell(sKPListCell&& cell, bool invalidate = true);
    int32_t GetCellCount() const { return int32_t(mCells.size()); }
    // The cell with its text shortened; the const form leaves the shortening to later.
    sKPListCell* Cell(int32_t column);
    const sKPListCell* Cell(int32_t column) const;
    // The cell for its full text, data and image: a change of its text or width goes
    // through SetCellText and SetCellWidth, which shorten it again.
    sKPListCell* CellUnfitted(int32_t column);
    // A sort reads one cell of every row, each row, cell table and text an allocation of its
    // own: it asks memory for the row's cell table, then for the cell, rows ahead of reading them.
    void PrefetchCellTable() const { __builtin_prefetch(&mCells); }
    void PrefetchCell(int32_t column) const {
        if (column >= 0 && size_t(column) < mCells.size()) __builtin_prefetch(&mCells[size_t(column)].fullText);
    }
    // A new text for the cell, shortened again.
    void SetCellText(int32_t column, const char* text);
    void SetCellWidth(int32_t column, int32_t width);
    void SetTextColours(const uint32_t colours[4]);

    int32_t GetData() const { return mData; }
    bool IsSelected() const { return mSelected; }
    void SetSelected(bool on);
    bool IsHighlighted() const { return mHighlighted; }
    bool IsRowEnabled() const { return !mDisabled; }
    void SetRowEnabled(bool on);
    // Background colours and their switches, as the list gives them.
    void SetFillColour(uint32_t colour) { mFillColour = colour, mFillOn = true; }
    void SetHighlightColour(uint32_t colour) { mHighlightColour = colour, mHighlightOn = true; }
    void SetDisabledColour(uint32_t colour) { mDisabledColour = colour, mDisabledOn = true; }
    void SetNormalColour(uint32_t colour) { mNormalColour = colour, mNormalOn = true; }

private:
    bool Report(uint32_t event, uint32_t modifiers);
    // Whether this left press is the second of a double click; times the next one.
    bool IsSecondPress();
    // The text shortened to the cell's width and the row's height in its font.
    std::string Fit(const sKPListCell& cell);
    void EnsureFitted(sKPListCell& cell);
    void DrawCell(sKPListCell& cell, int32_t left);

    // Reuse sets every member below back to its first value.
    std::vector<sKPListCell> mCells;
    uint32_t mFillColour = kDefaultColour;
    uint32_t mHighlightColour = kDefaultColour;
    uint32_t mDisabledColour = kDefaultColour;
    uint32_t mNormalColour = kDefaultColour;
    int32_t mData = 0;
    uint64_t mAddSequence = 0;
    int32_t mUsedWidth = 0;
    bool mSelected = false;
    bool mHighlighted = false;
    bool mDisabled = false;
    bool mFillOn = false;
    bool mHighlightOn = false;
    bool mNormalOn = false;
    bool mDisabledOn = false;
    // Runs from a first left press until the second, or until the mouse leaves the row.
    cBQTimer mPressWatch{cBQTimer::kMilliseconds};
};
