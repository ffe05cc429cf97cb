#pragma once
#include "scenegraph/api/IGeometryParts.h"

#include <cstddef>
#include <vector>

// The two entry orders. Shaders and geometries stand by their creation serials, so the
// order is the same from run to run.
// Order A (a view's): lower layer first; in an odd layer the greater depth first; in an
// even layer the lower shader, then the lower geometry, then the lower part index.
// Order B (one geometry's entries): lower layer first; in an odd layer the greater alpha
// sort key, then the greater depth; in an even layer the lower shader, then the lower part.
struct sKRDisplayListSortKey {
    int32_t layer = 0;
    float depth = 0.0f;
    int32_t alphaSortKey = 0;
    uint32_t shader = 0;
    uint32_t geometry = 0;
    uint32_t part = 0;
};
sKRDisplayListSortKey KRDisplayListSortKeyOf(const cKRDisplayListEntry& entry);
bool KRDisplayListBeforeA(const sKRDisplayListSortKey& a, const sKRDisplayListSortKey& b);
bool KRDisplayListBeforeB(const sKRDisplayListSortKey& a, const sKRDisplayListSortKey& b);

// Sorts in place (unstable).
void KRSortViewEntries(cKRDisplayListEntry* entries, size_t count);
void KRSortGeometryEntries(cKRDisplayListEntry* entries, size_t count);
// Inserts the entry after the entries that do not come after it in order A.
void KRInsertViewEntry(std::vector<cKRDisplayListEntry>& entries, const cKRDisplayListEntry& entry);
