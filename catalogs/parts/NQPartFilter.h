#pragma once
#include "catalogs/records/NQCatalogGUID.h"

#include <cstdint>

// The tests a part catalog search applies to one item, one per kind of filter.
namespace nNQPartFilter {

// Life stages and genders: the item must share a bit (a filter of 0 matches nothing).
inline bool SharesBit(uint32_t filter, uint32_t value) { return (filter & value) != 0; }
// Species, outfit, category and flags: 0 on either side matches anything.
inline bool Compatible(uint32_t filter, uint32_t value) { return filter == 0 || value == 0 || (filter & value) != 0; }
// Skin and hair tones: an item without a tone (the null GUID) suits every tone.
inline bool ToneMatches(const cNQGUID* filter, const cNQGUID* value) {
    return !filter || !value || value->IsNull() || *value == *filter;
}
// Family and creator: only the same GUID matches.
inline bool SameGUID(const cNQGUID* filter, const cNQGUID* value) { return !filter || (value && *value == *filter); }

}  // namespace nNQPartFilter
