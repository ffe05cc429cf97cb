#pragma once
#include "framework/types/KRResKey.h"

#include <cstdint>

class cIKRDBSegment;
class cIKRPropertySet;

// A resource key kept in a property set as three AnyUint32 properties: the prefix
// followed by "restypeid", "groupid" and "id". The high instance word is not stored.

// Takes each of the three words whose property is present as an AnyUint32; the others
// stay as they were (callers zero the key first). True.
bool ReadResKeyProperties(cKRResKey& key, const char* prefix, cIKRPropertySet& set);
// Sets the three properties, replacing existing values. True.
bool WriteResKeyProperties(const cKRResKey& key, const char* prefix, cIKRPropertySet& set);

// The index of the key in the list (all four words equal), appending it when absent.
// Without a list: 0, and nothing changes.
uint32_t FindOrAddResourceKey(const cKRResKey& key, cKRResKeyList* list);

// Type of the companion key list of a record (same group and instance words).
inline constexpr uint32_t kNQResKeyListType = 0xac506764;

// After the record of key was deleted from the segment: deletes its companion key list
// unless another record of the segment with the same group and instance words still
// loads as a part item, character description, bin entry or collection. The result of
// the deletion, or false when the list stays.
bool DeleteUnusedResourceKeyList(cIKRDBSegment* segment, const cKRResKey& key);
