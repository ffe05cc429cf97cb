#pragma once
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <initializer_list>

class cIKRDBSegment;
class cIKRPropertySet;

// The two stored forms of a key a part item refers to.

// The triple form: the prefix followed by "restypeid", "groupid" and "id", each taken
// when present as an AnyUint32 (callers zero the key first; the high word is never set).
// A group whose top byte is 0x7F names the record's own package by the CRC-24 of its
// lower-cased base name in the low 24 bits: when the segment maps keys and its file's
// name gives that hash, the group becomes the segment's own group. True.
bool ReadPartResourceKey(cKRResKey& key, const char* prefix, cIKRPropertySet& set, cIKRDBSegment* segment);

// The index form: the AnyUint32 property holds an index into the companion key list.
// True, with the key, only when there is a list and the index is inside it.
bool ReadPartKeyIndex(cKRResKey& key, const char* name, cIKRPropertySet& set, const cKRResKeyList* keys);

// Writes the index of the key in the list (added when absent) under the name.
void WritePartKeyIndex(const cKRResKey& key, const char* name, cIKRPropertySet& set, cKRResKeyList* keys);

// Top byte of a group that names the package a record lives in.
inline constexpr uint32_t kNQLocalGroupMark = 0x7f000000;

// One reference of a kind: its name ("shape" is stored as "shapekeyidx" or the triple
// "shaperestypeid", "shapegroupid", "shapeid") and the field it fills.
struct sNQPartKeyRef {
    const char* name;
    cKRResKey* key;
};

// Reads a kind's references together: when the triple form of the first is present, all
// are read in triple form (each from a zero key); otherwise each index in range sets its
// key. Older records name their keys directly, and such a record does so for all of them.
void ReadPartKeyRefs(std::initializer_list<sNQPartKeyRef> refs, cIKRPropertySet& set, const cKRResKeyList* keys,
                     cIKRDBSegment* segment);
// Reads one reference: the triple form when present, then the index form, which wins.
void ReadPartKeyRef(const sNQPartKeyRef& ref, cIKRPropertySet& set, const cKRResKeyList* keys,
                    cIKRDBSegment* segment);
// Writes each reference's index, adding the keys to the list in the given order.
void WritePartKeyRefs(std::initializer_list<sNQPartKeyRef> refs, cIKRPropertySet& set, cKRResKeyList* keys);
