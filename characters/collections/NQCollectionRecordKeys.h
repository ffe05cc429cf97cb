#pragma once
#include "framework/types/KRResKey.h"

class cIKRDBSegment;
class cIKRPropertySet;

// The two stored forms of a key that a bin entry or a collection refers to. Both read
// only what is there: a missing or mistyped property, or an index outside the list,
// answers false and leaves out as it was.

// The triple "<name>restypeid", "<name>groupid", "<name>id", read from an all-zero key
// when "<name>restypeid" is present (a local group resolved through the segment).
bool NQReadRecordKeyTriple(cIKRPropertySet& set, const char* name, cIKRDBSegment* segment, cKRResKey& out);
// "<name>idx": the list's entry at that index.
bool NQReadRecordKeyIndex(cIKRPropertySet& set, const char* name, const cKRResKeyList* keys, cKRResKey& out);
// Writes "<name>idx" with the key's index in the list (appended when absent).
void NQWriteRecordKeyIndex(cIKRPropertySet& set, const char* name, const cKRResKey& key, cKRResKeyList* keys);
