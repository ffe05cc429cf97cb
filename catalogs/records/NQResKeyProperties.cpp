/*
 * Moves resource keys between property sets and key lists, and removes a companion key list that
 * no record needs any more. Reading and writing build the same three property names from a prefix,
 * so a key written under one prefix reads back under it, apart from the high instance word.
 * Deletion first searches the segment for a record that still needs the list, loading the
 * candidates through the resource manager, and only then asks the persist system to delete it.
 */
#include "catalogs/records/NQResKeyProperties.h"

#include "catalogs/records/NQCatalogProperties.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRResKeyFilter.h"
#include "resdb/packagesets/INQPersistSystem.h"
#include "resdb/segments/KRDBSegment.h"
#include "resdb/persist/KRPersistResource.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRStringSetResource.h"

#include <algorithm>
#include <string>

namespace {

// A key list at this instance is shared by the game's own records and never deleted.
constexpr uint32_t kSharedKeyListInstance = 0x486d;

// The records that keep their resource keys in a companion list: part items, character
// descriptions, bin-catalog entries and collections.
constexpr uint32_t kKeyListUserIIDs[] = {0x8c1571d6, 0xac598ea8, 0x0c560f33, 0x6c4f3599};

// A null prefix counts as an empty one, which gives the plain names "restypeid", "groupid" and
// "id".
std::string Name(const char* prefix, const char* suffix) { return std::string(prefix ? prefix : "") + suffix; }

// Whether the record of the key loads as a resource that uses a companion key list.
bool UsesKeyList(cIKRPersistResourceManager& manager, const cKRResKey& key) {
    cKRAutoRef<cIKRPersistResource> resource;
    // A record that does not load counts as no user, so it cannot keep a list alive.
    if (!manager.GetResource(key, cIKRPersistResource::kIID, resource.ReceiveVoid(), 0, 0)) return false;
    for (uint32_t iid : kKeyListUserIIDs) {
        cKRAutoRef<cIKRUnknown> answer;
        // The interfaces the loaded object answers decide here, not the type word of its key.
        if (resource->QueryInterface(iid, answer.ReceiveVoid())) return true;
    }
    return false;
}

}  // namespace

bool ReadResKeyProperties(cKRResKey& key, const char* prefix, cIKRPropertySet& set) {
    NQReadUint32(set, Name(prefix, "restypeid").c_str(), key.mType);
    NQReadUint32(set, Name(prefix, "groupid").c_str(), key.mGroup);
    NQReadUint32(set, Name(prefix, "id").c_str(), key.mInstance);
    return true;
}

bool WriteResKeyProperties(const cKRResKey& key, const char* prefix, cIKRPropertySet& set) {
    NQWriteUint32(set, Name(prefix, "restypeid").c_str(), key.mType);
    NQWriteUint32(set, Name(prefix, "groupid").c_str(), key.mGroup);
    NQWriteUint32(set, Name(prefix, "id").c_str(), key.mInstance);
    return true;
}

uint32_t FindOrAddResourceKey(const cKRResKey& key, cKRResKeyList* list) {
    if (!list) return 0;
    auto found = std::find(list->begin(), list->end(), key);
    // Positions serve as indices, so entries must keep their order once an index is stored. With
    // {A, B} in the list, B gives 1, while a new C is appended and gives 2.
    if (found != list->end()) return uint32_t(found - list->begin());
    list->push_back(key);
    return uint32_t(list->size() - 1);
}

bool DeleteUnusedResourceKeyList(cIKRDBSegment* segment, const cKRResKey& key) {
    if (!segment || key.mInstance == kSharedKeyListInstance) return false;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    if (!KRGetResourceManager(manager.Receive())) return false;
    cKRResKeyList keys;
    segment->GetRecordKeys(&keys, nullptr);
    for (const cKRResKey& other : keys) {
        // Neither the record itself nor a key list counts as a user of the list.
        if (other == key || other.mType == kNQResKeyListType) continue;
        // The cheap comparison of words comes before the load in UsesKeyList, so only records that
        // share all three words are loaded.
        if (other.mGroup != key.mGroup || other.mInstance != key.mInstance || other.mHighInstance != key.mHighInstance)
            continue;
        if (UsesKeyList(*manager, other)) return false;
    }
    cINQPersistSystem* game = nullptr;
    if (!NQGetPersistSystem(&game)) return false;
    cKRAutoRef<cINQPersistSystem> hold;
    hold.Adopt(game);
    // The list's key differs from the record's in the type word alone: a record {T, 5, 9, 0} has
    // its list at {kNQResKeyListType, 5, 9, 0}.
    return game->DeleteResource(cKRResKey(kNQResKeyListType, key.mGroup, key.mInstance, key.mHighInstance));
}
