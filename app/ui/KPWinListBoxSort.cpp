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

constexpr size_t kPrefixBytes = 8;
// How many texts ahead the folding loop asks memory for.
constexpr size_t kFoldAhead = 8;

// The first eight bytes of an already folded text, as one number that orders like them
// (zero past the end).
uint64_t PrefixOf(std::string_view folded) {
    uint64_t prefix = 0;
    for (size_t i = 0; i < kPrefixBytes; ++i)
        prefix = prefix << 8 | (i < folded.size() ? static_cast<unsigned char>(folded[i]) : 0u);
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

// The rows are sorted as entries holding the first key's text folded to lower case, all
// texts in one buffer, so that comparing is a plain byte compare that touches neither the
// rows nor their cells. Empty texts that never decide make the order intransitive, which an
// introsort may answer with reads outside the range; a merge sort stays within it whatever
// the order says.
void cKPWinListBox::Sort() {
    mSortDirty = false;
    if (mSortKeys.empty() || mRows.empty()) return;
    struct sEntry {
        cKPWinListRow* row;
        uint32_t index;
        uint32_t length;   // of the first key's text
        size_t offset;     // of its folded copy in the buffer
        uint64_t prefix;   // orders like the folded text's first eight bytes
    };
    // The texts are gathered first and folded after, so that the loads from rows and cells
    // of neighbouring rows overlap instead of waiting behind each other's folding.
    const int32_t firstColumn = mSortKeys.front().column;
    std::vector<std::string_view> texts(mRows.size());
    size_t total = 0;
    for (size_t i = 0; i < mRows.size(); ++i) {
        texts[i] = CellText(mRows[i].Get(), firstColumn);
        total += texts[i].size();
    }
    std::vector<sEntry> entries;
    entries.reserve(mRows.size());
    std::string folded;
    folded.reserve(total);
    for (size_t i = 0; i < mRows.size(); ++i) {
        // The texts lie apart in memory: ask for a later one while this one is folded.
        if (i + kFoldAhead < texts.size()) __builtin_prefetch(texts[i + kFoldAhead].data());
        const std::string_view text = texts[i];
        const size_t offset = folded.size();
        for (const char c : text) folded.push_back(char(FoldCase(static_cast<unsigned char>(c))));
        const std::string_view own(folded.data() + offset, text.size());
        entries.push_back({mRows[i].Get(), uint32_t(i), uint32_t(text.size()), offset, PrefixOf(own)});
    }
    const sSortKey& first = mSortKeys.front();
    if (first.compare) {
        // A compare function reads the cells' data, not their texts.
        std::stable_sort(entries.begin(), entries.end(), [this](const sEntry& a, const sEntry& b) {
            return RowBefore(a.row, b.row, {}, {}, 0);
        });
    } else {
        // The first key's folded texts compared in place; the other keys only on a tie.
        const bool ascending = first.ascending;
        const char* const bytes = folded.data();
        std::stable_sort(entries.begin(), entries.end(), [&](const sEntry& a, const sEntry& b) {
            if (a.length != 0 && b.length != 0) {
                // Differing prefixes decide as the whole texts would; equal ones need the rest.
                if (a.prefix != b.prefix) return ascending ? a.prefix < b.prefix : a.prefix > b.prefix;
                const int order =
                    std::string_view(bytes + a.offset, a.length).compare(std::string_view(bytes + b.offset, b.length));
                if (order != 0) return ascending ? order < 0 : order > 0;
            }
            return mSortKeys.size() > 1 && RowBefore(a.row, b.row, {}, {}, 1);
        });
    }
    // Each row's new place; the rows learn theirs in their old order, a short loop whose
    // loads from the rows overlap.
    std::vector<int32_t> moved(mRows.size());
    for (size_t i = 0; i < entries.size(); ++i) moved[entries[i].index] = int32_t(i);
    for (size_t j = 0; j < mRows.size(); ++j) mRows[j]->SetId(uint32_t(moved[j]));
    std::vector<cKRAutoRef<cKPWinListRow>> sorted;
    sorted.reserve(mRows.size());
    for (const sEntry& entry : entries) sorted.push_back(std::move(mRows[entry.index]));
    mRows = std::move(sorted);
    // The selection in row order: the selected rows' new places, sorted.
    for (int32_t& selected : mSelection) selected = moved[size_t(selected)];
    std::sort(mSelection.begin(), mSelection.end());
    // Rebuilt when next asked for.
    mDataMapDirty = true;
    mLayoutDirty = true;
    Invalidate();
}
