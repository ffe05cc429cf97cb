// Sorting the list's rows by its sort keys.
#include "app/ui/KPWinListBox.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

unsigned char FoldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Byte by byte, ignoring the case of ASCII letters: negative, 0 or positive.
int CompareIgnoringCase(std::string_view a, std::string_view b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = int(FoldCase(static_cast<unsigned char>(a[i]))) - int(FoldCase(static_cast<unsigned char>(b[i])));
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// The first eight bytes folded, as one number that orders like them (zero past the end).
uint64_t FoldedPrefix(std::string_view text) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < 8; ++i)
        prefix = prefix << 8 | (i < text.size() ? FoldCase(static_cast<unsigned char>(text[i])) : 0u);
    return prefix;
}

}  // namespace

bool cKPWinListBox::AddSortKey(int32_t column, bool ascending, tKPListCompare compare) {
    mSortKeys.push_back({column, ascending, compare});
    mSortDirty = true;
    return true;
}

// One key's say on two rows: negative puts a first, positive b, 0 leaves it to the next key.
// textA and textB are the key column's full texts.
int32_t cKPWinListBox::KeyOrder(const sSortKey& key, cKPWinListRow* a, cKPWinListRow* b, std::string_view textA,
                                std::string_view textB) const {
    if (key.compare) {
        const sKPListCell* cellA = std::as_const(*a).Cell(key.column);
        const sKPListCell* cellB = std::as_const(*b).Cell(key.column);
        return key.compare(cellA ? cellA->data : 0, cellB ? cellB->data : 0, a->GetData(), b->GetData(),
                           key.ascending);
    }
    // A missing or empty text never decides.
    if (textA.empty() || textB.empty()) return 0;
    const int order = CompareIgnoringCase(textA, textB);
    if (order == 0) return 0;
    return (key.ascending ? order < 0 : order > 0) ? -1 : 1;
}

namespace {

std::string_view CellText(cKPWinListRow* row, int32_t column) {
    const sKPListCell* cell = std::as_const(*row).Cell(column);
    return cell ? std::string_view(cell->fullText) : std::string_view();
}

}  // namespace

bool cKPWinListBox::RowBefore(cKPWinListRow* a, cKPWinListRow* b, std::string_view firstA, std::string_view firstB,
                              size_t fromKey) const {
    for (size_t k = fromKey; k < mSortKeys.size(); ++k) {
        const sSortKey& key = mSortKeys[k];
        const int32_t order = k == 0 ? KeyOrder(key, a, b, firstA, firstB)
                                     : KeyOrder(key, a, b, CellText(a, key.column), CellText(b, key.column));
        if (order != 0) return order < 0;
    }
    return false;
}

// The rows are sorted as entries holding the first key's text, so that comparing touches
// the texts and not the rows. Empty texts that never decide make the order intransitive,
// which an introsort may answer with reads outside the range; a merge sort stays within it
// whatever the order says.
void cKPWinListBox::Sort() {
    mSortDirty = false;
    if (mSortKeys.empty() || mRows.empty()) return;
    struct sEntry {
        cKPWinListRow* row;
        uint32_t index;
        std::string_view first;
        uint64_t prefix;  // orders like the first text's first eight bytes
    };
    std::vector<sEntry> entries;
    entries.reserve(mRows.size());
    const int32_t firstColumn = mSortKeys.front().column;
    for (size_t i = 0; i < mRows.size(); ++i) {
        const std::string_view text = CellText(mRows[i].Get(), firstColumn);
        entries.push_back({mRows[i].Get(), uint32_t(i), text, FoldedPrefix(text)});
    }
    const sSortKey& first = mSortKeys.front();
    if (first.compare) {
        std::stable_sort(entries.begin(), entries.end(), [this](const sEntry& a, const sEntry& b) {
            return RowBefore(a.row, b.row, a.first, b.first, 0);
        });
    } else {
        // The first key's texts compared in place; the other keys only on a tie.
        const bool ascending = first.ascending;
        std::stable_sort(entries.begin(), entries.end(), [this, ascending](const sEntry& a, const sEntry& b) {
            if (!a.first.empty() && !b.first.empty()) {
                // Differing prefixes decide as the whole texts would; equal ones need the rest.
                if (a.prefix != b.prefix) return ascending ? a.prefix < b.prefix : a.prefix > b.prefix;
                if (const int order = CompareIgnoringCase(a.first, b.first); order != 0)
                    return ascending ? order < 0 : order > 0;
            }
            return mSortKeys.size() > 1 && RowBefore(a.row, b.row, a.first, b.first, 1);
        });
    }
    // The selection in row order: the selected rows' new places, sorted.
    std::vector<int32_t> moved(mRows.size());
    std::vector<cKRAutoRef<cKPWinListRow>> sorted;
    sorted.reserve(mRows.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        moved[entries[i].index] = int32_t(i);
        entries[i].row->SetId(uint32_t(i));
        sorted.push_back(std::move(mRows[entries[i].index]));
    }
    mRows = std::move(sorted);
    for (int32_t& selected : mSelection) selected = moved[size_t(selected)];
    std::sort(mSelection.begin(), mSelection.end());
    // Rebuilt when next asked for.
    mDataMapDirty = true;
    mLayoutDirty = true;
    Invalidate();
}
