#pragma once
#include "characters/collections/INQCollectionManager.h"

#include <cstdint>
#include <map>

// The orders collections and bin entries are served in. Products first: 0 (player-made)
// first, 0xFFFF (unknown) last, otherwise the larger product first. Every order is total:
// where the rules below leave two items equal, their resource keys decide, so a sort
// gives the same list on every machine.

// Rank of a product in that order (smaller first).
uint32_t NQProductRank(uint16_t product);

// Collections: product, then the smaller sort index.
void NQSortCollections(tNQCollectionList& collections);
// Entries: product, then for product 0 the larger sort index, else the smaller. Each
// entry's product is taken once (it may have to be derived).
void NQSortBinEntries(tNQBinEntryList::iterator first, tNQBinEntryList::iterator last);
// Ranked: product, then entries of one bin as above; entries of different bins by the
// rank of their bin (a bin missing from ranks is entered with rank 0), then by bin key.
void NQSortBinEntriesRanked(tNQBinEntryList& entries, std::map<cKRResKey, uint32_t>& ranks);
