/*
 * Reads and writes references to resource keys in a property set, either spelled out as properties
 * or as an index into a key list.
 */
#include "characters/collections/NQCollectionRecordKeys.h"

#include "catalogs/parts/NQPartResourceKey.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "catalogs/records/NQResKeyProperties.h"

bool NQReadRecordKeyTriple(cIKRPropertySet& set, const char* name, cIKRDBSegment* segment, cKRResKey& out) {
    uint32_t type = 0;
    if (!NQReadUint32(set, cNQPropertyName(name, "restypeid").c_str(), type)) return false;
    cKRResKey key;
    // Filled in a local key, so out changes only after the type was found.
    ReadPartResourceKey(key, name, set, segment);
    out = key;
    return true;
}

bool NQReadRecordKeyIndex(cIKRPropertySet& set, const char* name, const cKRResKeyList* keys, cKRResKey& out) {
    uint32_t index = 0;
    if (!keys || !NQReadUint32(set, cNQPropertyName(name, "idx").c_str(), index) || index >= keys->size())
        return false;
    out = (*keys)[index];
    return true;
}

void NQWriteRecordKeyIndex(cIKRPropertySet& set, const char* name, const cKRResKey& key, cKRResKeyList* keys) {
    // May append to the list, so the list must be stored after this call for the index to resolve.
    NQWriteUint32(set, cNQPropertyName(name, "idx").c_str(), FindOrAddResourceKey(key, keys));
}
