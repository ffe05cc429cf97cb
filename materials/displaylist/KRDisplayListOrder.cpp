/*
 * Orders display list entries by small keys instead of comparing the entries themselves. The two
 * sorts build a key per entry, sort the keys with their source positions and then gather the
 * entries in that order. Single insertion instead searches a sequence that must already be in
 * order A, building keys as it goes.
 */
#include "materials/displaylist/KRDisplayListOrder.h"

#include "scenegraph/api/SGMaterialsInterfaces.h"

#include <algorithm>
#include <utility>

namespace {

// The keys sorted with the entries' positions; the entries are then moved once.
template <class tBefore>
void DisplayListSortByKeys(cKRDisplayListEntry* entries, size_t count, tBefore before) {
    if (count < 2) return;
    std::vector<std::pair<sKRDisplayListSortKey, uint32_t>> keys(count);
    for (size_t i = 0; i < count; ++i) keys[i] = {KRDisplayListSortKeyOf(entries[i]), uint32_t(i)};
    std::sort(keys.begin(), keys.end(), [&before](const auto& a, const auto& b) { return before(a.first, b.first); });
    std::vector<cKRDisplayListEntry> sorted(count);
    // The pair's second member says where the entry for place i stood. Gathering goes into a
    // separate array because writing straight into entries would overwrite some that are still to
    // be read.
    for (size_t i = 0; i < count; ++i) sorted[i] = entries[keys[i].second];
    std::copy(sorted.begin(), sorted.end(), entries);
}

}  // namespace

sKRDisplayListSortKey KRDisplayListSortKeyOf(const cKRDisplayListEntry& entry) {
    sKRDisplayListSortKey key;
    key.layer = entry.layer;
    key.depth = entry.depth;
    key.alphaSortKey = entry.alphaSortKey;
    // A missing shader gets serial 0, so the key can be built without one.
    key.shader = entry.shader ? entry.shader->GetCreationSerial() : 0;
    key.geometry = entry.geometry ? entry.geometry->GetCreationSerial() : 0;
    key.part = entry.partIndex;
    return key;
}

bool KRDisplayListBeforeA(const sKRDisplayListSortKey& a, const sKRDisplayListSortKey& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    // Depth alone decides here: equal depths count as equivalent, so the unstable sort may leave
    // them either way round.
    if (a.layer & 1) return a.depth > b.depth;
    if (a.shader != b.shader) return a.shader < b.shader;
    if (a.geometry != b.geometry) return a.geometry < b.geometry;
    return a.part < b.part;
}

bool KRDisplayListBeforeB(const sKRDisplayListSortKey& a, const sKRDisplayListSortKey& b) {
    if (a.layer != b.layer) return a.layer < b.layer;
    if (a.layer & 1) {
        if (a.alphaSortKey != b.alphaSortKey) return a.alphaSortKey > b.alphaSortKey;
        return a.depth > b.depth;
    }
    if (a.shader != b.shader) return a.shader < b.shader;
    return a.part < b.part;
}

void KRSortViewEntries(cKRDisplayListEntry* entries, size_t count) {
    DisplayListSortByKeys(entries, count, KRDisplayListBeforeA);
}

void KRSortGeometryEntries(cKRDisplayListEntry* entries, size_t count) {
    DisplayListSortByKeys(entries, count, KRDisplayListBeforeB);
}

void KRInsertViewEntry(std::vector<cKRDisplayListEntry>& entries, const cKRDisplayListEntry& entry) {
    const sKRDisplayListSortKey key = KRDisplayListSortKeyOf(entry);
    // The search is valid only while entries is in order A. An equivalent entry already present
    // stays ahead of the new one.
    auto at = std::upper_bound(entries.begin(), entries.end(), key,
                               [](const sKRDisplayListSortKey& k, const cKRDisplayListEntry& e) {
                                   return KRDisplayListBeforeA(k, KRDisplayListSortKeyOf(e));
                               });
    entries.insert(at, entry);
}
