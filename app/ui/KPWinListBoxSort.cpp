// Sorting the list's rows by its sort keys.
#include "app/ui/KPWinListBox.h"

#include <algorithm>
#include <string>

namespace {

unsigned char FoldCase(unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a') : c;
}

// Byte by byte, ignoring the case of ASCII letters: negative, 0 or positive.
int CompareIgnoringCase(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int d = int(FoldCase(static_cast<unsigned char>(a[i]))) - int(FoldCase(static_cast<unsigned char>(b[i])));
        if (d != 0) return d;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

}  // namespace

bool cKPWinListBox::AddSortKey(int32_t column, bool ascending, tKPListCompare compare) {
    mSortKeys.push_back({column, ascending, compare});
    mSortDirty = true;
    return true;
}

bool cKPWinListBox::RowBefore(cKPWinListRow* a, cKPWinListRow* b) const {
    for (const sSortKey& key : mSortKeys) {
        const sKPListCell* cellA = a->Cell(key.column);
        const sKPListCell* cellB = b->Cell(key.column);
        if (key.compare) {
            const int32_t order = key.compare(cellA ? cellA->data : 0, cellB ? cellB->data : 0, a->GetData(),
                                              b->GetData(), key.ascending);
            if (order != 0) return order < 0;
            continue;
        }
        // A missing or empty text never decides.
        if (!cellA || !cellB || cellA->fullText.empty() || cellB->fullText.empty()) continue;
        const int order = CompareIgnoringCase(cellA->fullText, cellB->fullText);
        if (order != 0) return key.ascending ? order < 0 : order > 0;
    }
    return false;
}

// Empty texts that never decide make the order intransitive, which an introsort may answer
// with reads outside the range; a merge sort stays within it whatever the order says.
void cKPWinListBox::Sort() {
    mSortDirty = false;
    if (mSortKeys.empty() || mRows.empty()) return;
    mSelection.clear();
    std::stable_sort(mRows.begin(), mRows.end(),
                     [this](const cKRAutoRef<cKPWinListRow>& a, const cKRAutoRef<cKPWinListRow>& b) {
                         return RowBefore(a.Get(), b.Get());
                     });
    RebuildDataMap();
    for (size_t i = 0; i < mRows.size(); ++i)
        if (mRows[i]->IsSelected()) mSelection.push_back(int32_t(i));
    mLayoutDirty = true;
    Invalidate();
}
