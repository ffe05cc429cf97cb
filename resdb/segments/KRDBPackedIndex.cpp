/*
 * Translates between an in-memory index and the word layouts stored in a packed file, and lists
 * keys for the index forms. Everything passes through cKRDBPackedEntry28: reading fills a list for
 * BuildFromEntries, and writing starts from ExportEntries, so these routines need to know nothing
 * of how a form holds its data.
 */
#include "resdb/segments/KRDBPackedIndex.h"

#include "resdb/segments/KRDBPackedFormat.h"
#include "resdb/managers/KRResKeyMapping.h"

#include <algorithm>

// The caller must supply at least count times the entry width in words, as nothing here checks the
// length.
bool cIKRDBPackedIndex::BuildFromRaw(const uint32_t* words, uint32_t count, cIKRResKeyConverter* converter,
                                     uint32_t indexMinor) {
    const uint32_t width = KRPackedIndexEntryWords(indexMinor);
    std::vector<cKRDBPackedEntry28> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t* w = words + size_t(i) * width;
        cKRDBPackedEntry28& e = entries[i];
        e.mKey = cKRResKey(w[0], w[1], w[2], width == 6 ? w[3] : 0);
        // Offset and stored size are the last two words in both layouts: words 3 and 4 of five, or
        // 4 and 5 of six, where word 3 is the high instance.
        e.mOffset = w[width - 2];
        e.mStoredSize = w[width - 1];
        // Until the directory says otherwise a record is plain: decompressed = stored.
        e.mSizeWord = (e.mStoredSize & kKRPackedSizeMask) | kKRPackedCommittedBit;
    }
    return BuildFromEntries(entries.data(), count, converter);
}

void cIKRDBPackedIndex::ExportRaw(std::vector<uint32_t>& out, cIKRResKeyConverter* converter,
                                  uint32_t indexMinor) const {
    std::vector<cKRDBPackedEntry28> entries;
    ExportEntries(entries, converter);
    const bool wide = indexMinor == 2;
    out.reserve(out.size() + entries.size() * KRPackedIndexEntryWords(indexMinor));
    for (const auto& e : entries) {
        out.push_back(e.mKey.mType);
        out.push_back(e.mKey.mGroup);
        out.push_back(e.mKey.mInstance);
        if (wide) out.push_back(e.mKey.mHighInstance);
        out.push_back(e.mOffset);
        out.push_back(e.mStoredSize);
    }
}

void cIKRDBPackedIndex::BuildDirectory(std::vector<uint32_t>& out, cIKRResKeyConverter* converter,
                                       uint32_t indexMinor) const {
    std::vector<cKRDBPackedEntry28> entries;
    ExportEntries(entries, converter);
    const bool wide = indexMinor == 2;
    for (const auto& e : entries) {
        const uint32_t decompressed = e.mSizeWord & kKRPackedSizeMask;
        // Only records that shrank get a row: stored 300 with decompressed 1000 is written, 300
        // with 300 is not. A reader can therefore take a record without a row as plain.
        if (e.mStoredSize >= decompressed) continue;
        out.push_back(e.mKey.mType);
        out.push_back(e.mKey.mGroup);
        out.push_back(e.mKey.mInstance);
        if (wide) out.push_back(e.mKey.mHighInstance);
        out.push_back(decompressed);
    }
}

uint32_t KRPackedListKeys(const std::vector<cKRDBPackedEntry28>& entries, cKRResKeyList* list,
                          cIKRResKeyFilter* filter) {
    // Pointers are sorted instead of 28-byte entries; they stay valid because entries is not
    // changed during the call.
    std::vector<const cKRDBPackedEntry28*> kept;
    kept.reserve(entries.size());
    for (const auto& e : entries) {
        // Tested before the filter, so the directory's own record is left out whatever the filter
        // would say.
        if (e.mKey.mType == kKRPackedDirectoryType) continue;
        if (!KRResKeyFilterAccepts(filter, e.mKey)) continue;
        kept.push_back(&e);
    }
    // Without a list only the count matters, so the sort is skipped.
    if (list) {
        // Ties broken by key so that every index form lists in the same order.
        std::sort(kept.begin(), kept.end(), [](const cKRDBPackedEntry28* a, const cKRDBPackedEntry28* b) {
            if (a->mOffset != b->mOffset) return a->mOffset < b->mOffset;
            return a->mKey < b->mKey;
        });
        list->reserve(list->size() + kept.size());
        for (const auto* e : kept) list->push_back(e->mKey);
    }
    return uint32_t(kept.size());
}
