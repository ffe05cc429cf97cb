#pragma once
// A catalog record's companion key list: the key-list resource under the record's own key,
// in the record's package, whose entries the record's properties name by index. Part items,
// bins, collections and character descriptions all keep one.
#include "framework/com/KRAutoRef.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "resdb/persist/KRResKeyListResource.h"
#include "resdb/segments/KRDBSegment.h"

class cIKRDBRecord;

cKRResKey NQCompanionKeyListKey(const cKRResKey& recordKey);

// The resource manager, or null while there is none.
cKRAutoRef<cIKRPersistResourceManager> NQCompanionResourceManager();

// The list in segment when one is given, else the one the manager finds; null when none.
cKRAutoRef<cIKRResKeyList> NQFindCompanionKeyList(cIKRPersistResourceManager& manager, const cKRResKey& recordKey,
                                                 cIKRDBSegment* segment);

// The list of the record's own package (another package may hold a record of the same key
// with a list of its own), else the one the manager finds; segment receives the package.
cKRAutoRef<cIKRResKeyList> NQLoadCompanionKeyList(cIKRPersistResourceManager& manager, cIKRDBRecord* record,
                                                 cKRAutoRef<cIKRDBSegment>& segment);

// The list found as NQFindCompanionKeyList finds it, or a new empty one under the record's
// list key, made through the component system; null when neither.
cKRAutoRef<cIKRResKeyList> NQLoadOrMakeCompanionKeyList(cIKRPersistResourceManager& manager,
                                                       const cKRResKey& recordKey, cIKRDBSegment* segment);
