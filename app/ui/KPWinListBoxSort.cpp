// Sorting the list's rows by its sort keys.
#include "app/ui/KPWinListBox.h"

#include <algorithm>
#include <bit>
#include <cstring>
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

constexpr size_t kWordBytes = 8;
// How many words of each text a sort entry holds.
constexpr size_t kEntryWords = 2;
// How many rows apart the stages of the loops over the rows run.
constexpr size_t kStageRows = 8;
// The folded texts' buffer is first made for texts of about this length (names, kinds).
constexpr size_t kExpectedTextBytes = 24;

// Up to eight bytes of a folded text from `at` on, as one number that orders like them (zero
// past the end, remaining > 0). It loads eight bytes: the buffer's padding keeps that inside it.
uint64_t WordAt(const char* at, size_t remaining) {
    uint64_t word;
    std::memcpy(&word, at, kWordBytes);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return remaining >= kWordBytes ? word : word & ~(~uint64_t(0) >> (8 * remaining));
}

// The folded text's word from `at` on (zero past the end).
uint64_t WordOf(std::string_view folded, size_t at) {
    return at < folded.size() ? WordAt(folded.data() + at, folded.size() - at) : 0;
}

// Two folded texts whose first `from` bytes (a multiple of eight, zeros past an end) are equal,
// ordered as std::string_view::compare orders them: byte by byte with zeros past the shorter
// end, then the shorter first.
int CompareFrom(std::string_view a, std::string_view b, size_t from) {
    const size_t longer = std::max(a.size(), b.size());
    for (size_t at = from; at < longer; at += kWordBytes) {
        const uint64_t wordA = WordOf(a, at), wordB = WordOf(b, at);
        if (wordA != wordB) return wordA < wordB ? -1 : 1;
    }
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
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

namespace {

// One row in the sort: what orders it by the first key, and where it was.
struct sSortEntry {
    uint64_t words[kEntryWords];  // order like the folded text's first sixteen bytes
    uint32_t index;               // the row's place before the sort
    uint32_t hasText;             // an empty text never decides
};

// The first key's texts of all rows folded to lower case into one buffer, followed by eight
// zero bytes of padding; text i runs from starts[i] to starts[i + 1].
struct sFoldedTexts {
    std::string bytes;
    std::vector<size_t> starts;

    std::string_view Text(uint32_t index) const {
        return std::string_view(bytes.data() + starts[index], starts[index + 1] - starts[index]);
    }
};

// Two entries' folded texts in order: negative, 0 or positive. Differing words decide as the
// whole texts would; equal ones need the rest.
int CompareEntries(const sSortEntry& a, const sSortEntry& b, const sFoldedTexts& folded) {
    for (size_t w = 0; w < kEntryWords; ++w)
        if (a.words[w] != b.words[w]) return a.words[w] < b.words[w] ? -1 : 1;
    return CompareFrom(folded.Text(a.index), folded.Text(b.index), kEntryWords * kWordBytes);
}

}  // namespace

// The rows are sorted as small entries holding the first sixteen bytes of the first key's text
// folded to lower case, the whole folded texts in one buffer, so that comparing is a plain
// byte compare that touches neither the rows nor their cells. Empty texts that never decide
// make the order intransitive, which an introsort may answer with reads outside the range; a
// merge sort stays within it whatever the order says.
void cKPWinListBox::Sort() {
    mSortDirty = false;
    if (mSortKeys.empty() || mRows.empty()) return;
    const size_t count = mRows.size();
    const sSortKey& first = mSortKeys.front();
    const int32_t firstColumn = first.column;
    sFoldedTexts folded;
    folded.starts.resize(count + 1);
    folded.bytes.reserve(count * kExpectedTextBytes + kWordBytes);
    // Each row's window, cell table, cell and text lie apart in memory: a row's cell table is
    // asked for three stages ahead of reading its text, its cell two and its text one, so that
    // the waits of many rows overlap.
    for (size_t i = 0; i < count; ++i) {
        if (i + 3 * kStageRows < count) mRows[i + 3 * kStageRows]->PrefetchCellTable();
        if (i + 2 * kStageRows < count) mRows[i + 2 * kStageRows]->PrefetchCell(firstColumn);
        if (i + kStageRows < count) __builtin_prefetch(CellText(mRows[i + kStageRows].Get(), firstColumn).data());
        const std::string_view text = CellText(mRows[i].Get(), firstColumn);
        const size_t offset = folded.bytes.size();
        folded.starts[i] = offset;
        folded.bytes.append(text);
        char* const own = folded.bytes.data() + offset;
        for (size_t k = 0; k < text.size(); ++k) own[k] = char(FoldCase(static_cast<unsigned char>(own[k])));
    }
    folded.starts[count] = folded.bytes.size();
    folded.bytes.append(kWordBytes, '\0');
    std::vector<sSortEntry> entries(count);
    for (uint32_t i = 0; i < uint32_t(count); ++i) {
        const std::string_view text = folded.Text(i);
        entries[i] = {{WordOf(text, 0), WordOf(text, kWordBytes)}, i, text.empty() ? 0u : 1u};
    }
    if (first.compare) {
        // A compare function reads the cells' data, not their texts.
        std::stable_sort(entries.begin(), entries.end(), [this](const sSortEntry& a, const sSortEntry& b) {
            return RowBefore(mRows[a.index].Get(), mRows[b.index].Get(), {}, {}, 0);
        });
    } else {
        // The first key's folded texts compared in place; the other keys only on a tie.
        const bool ascending = first.ascending;
        const bool moreKeys = mSortKeys.size() > 1;
        std::stable_sort(entries.begin(), entries.end(), [&](const sSortEntry& a, const sSortEntry& b) {
            if (a.hasText && b.hasText) {
                const int order = CompareEntries(a, b, folded);
                if (order != 0) return ascending ? order < 0 : order > 0;
            }
            return moreKeys && RowBefore(mRows[a.index].Get(), mRows[b.index].Get(), {}, {}, 1);
        });
    }
    // Each row's new place; the rows learn theirs in their old order, each row's window asked
    // for rows ahead of writing its id, which lies in the window's first bytes (the row class
    // is final: SetId is a direct call that waits on no table of the row's).
    std::vector<int32_t> moved(count);
    for (size_t i = 0; i < count; ++i) moved[entries[i].index] = int32_t(i);
    for (size_t j = 0; j < count; ++j) {
        if (j + kStageRows < count) __builtin_prefetch(mRows[j + kStageRows].Get(), 1);
        mRows[j]->SetId(uint32_t(moved[j]));
    }
    std::vector<cKRAutoRef<cKPWinListRow>> sorted;
    sorted.reserve(count);
    for (const sSortEntry& entry : entries) sorted.push_back(std::move(mRows[entry.index]));
    mRows = std::move(sorted);
    // The selection in row order: the selected rows' new places, sorted.
    for (int32_t& selected : mSelection) selected = moved[size_t(selected)];
    std::sort(mSelection.begin(), mSelection.end());
    // Rebuilt when next asked for.
    mDataMapDirty = true;
    mLayoutDirty = true;
    Invalidate();
}
