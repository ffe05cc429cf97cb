/*
 * Sorts collections and bin entries by first copying the values to compare into temporary items,
 * then sorting those and moving the references back into the list. The getters are thus called
 * once per element and not in every comparison. NQProductRank supplies the leading value of all
 * three sorts.
 */
#include "characters/collections/NQCollectionOrder.h"

#include "characters/collections/INQBinCatalog.h"
#include "characters/collections/INQCollection.h"

#include <algorithm>
#include <tuple>

namespace {

constexpr uint16_t kOrderPlayerProduct = 0;
constexpr uint16_t kOrderUnknownProduct = 0xffff;

struct sEntrySortItem {
    uint32_t productRank;
    // The sort index as compared: complemented for product 0, which sorts it descending.
    uint32_t sortValue;
    cKRResKey bin;
    cKRResKey key;
    cKRAutoRef<cINQBinCatalog> entry;
};

sEntrySortItem EntrySortItemOf(cINQBinCatalog* entry) {
    const uint16_t product = entry->GetProduct();
    const uint32_t sortIndex = entry->GetSortIndex();
    // Complementing turns larger into smaller: index 9 becomes 0xFFFFFFF6 and sorts before index
    // 5, which becomes 0xFFFFFFFA. Complemented and plain values never meet, since the product
    // rank is compared first.
    sEntrySortItem item{NQProductRank(product), product == kOrderPlayerProduct ? ~sortIndex : sortIndex,
                        *entry->GetBinKey(), {}, {}};
    entry->GetKey(&item.key);
    item.entry = entry;
    return item;
}

}  // namespace

// Products 1 to 0xFFFE get the ranks 0xFFFF down to 2, so neither 0 nor 0x10000 is shared with
// them.
uint32_t NQProductRank(uint16_t product) {
    if (product == kOrderPlayerProduct) return 0;
    if (product == kOrderUnknownProduct) return 0x10000;
    return 0x10000u - product;
}

void NQSortCollections(tNQCollectionList& collections) {
    struct sCollectionSortItem {
        uint32_t productRank;
        uint32_t sortIndex;
        cKRResKey key;
        cKRAutoRef<cINQCollection> collection;
    };
    std::vector<sCollectionSortItem> items;
    items.reserve(collections.size());
    for (auto& collection : collections) {
        sCollectionSortItem item{NQProductRank(collection->GetProduct()), collection->GetSortIndex(), {}, collection};
        collection->GetKey(&item.key);
        items.push_back(std::move(item));
    }
    std::sort(items.begin(), items.end(), [](const sCollectionSortItem& a, const sCollectionSortItem& b) {
        return std::tie(a.productRank, a.sortIndex, a.key) < std::tie(b.productRank, b.sortIndex, b.key);
    });
    for (size_t i = 0; i < items.size(); ++i) collections[i] = std::move(items[i].collection);
}

void NQSortBinEntries(tNQBinEntryList::iterator first, tNQBinEntryList::iterator last) {
    std::vector<sEntrySortItem> items;
    for (auto entry = first; entry != last; ++entry) items.push_back(EntrySortItemOf(*entry));
    std::sort(items.begin(), items.end(), [](const sEntrySortItem& a, const sEntrySortItem& b) {
        return std::tie(a.productRank, a.sortValue, a.key) < std::tie(b.productRank, b.sortValue, b.key);
    });
    // The items hold their own references, so overwriting the range cannot release an entry still
    // to be placed.
    for (auto& item : items) *first++ = std::move(item.entry);
}

void NQSortBinEntriesRanked(tNQBinEntryList& entries, std::map<cKRResKey, uint32_t>& ranks) {
    struct sRankedItem {
        uint32_t binRank;
        sEntrySortItem item;
    };
    std::vector<sRankedItem> items;
    items.reserve(entries.size());
    for (auto& entry : entries) {
        sEntrySortItem item = EntrySortItemOf(entry);
        // Adds missing bins to the caller's map, so ranks may have grown on return.
        const uint32_t rank = ranks.try_emplace(item.bin, 0).first->second;
        items.push_back({rank, std::move(item)});
    }
    std::sort(items.begin(), items.end(), [](const sRankedItem& a, const sRankedItem& b) {
        // The bin key stands before the sort value to keep two bins of equal rank from mixing.
        // Product outweighs bin rank: a product 0 entry in a bin of rank 5 precedes a product 2
        // entry in a bin of rank 1.
        return std::tie(a.item.productRank, a.binRank, a.item.bin, a.item.sortValue, a.item.key) <
               std::tie(b.item.productRank, b.binRank, b.item.bin, b.item.sortValue, b.item.key);
    });
    for (size_t i = 0; i < items.size(); ++i) entries[i] = std::move(items[i].item.entry);
}
