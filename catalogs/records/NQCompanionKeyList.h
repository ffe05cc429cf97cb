#pragma once
// A catalog record's companion key list: the key-list resource under the record's own key,
// in the record's package, whose entries the record's properties name by index. Part items,
// bins, collections and character descriptions all keep one.
#include "framework/com/KRAutoRef.h"
#include "framework/files/KRStream.h"
#include "framework/text/KRPropertySet.h"
#include "properties/KRPropertySetSerializerInterface.h"
#include "catalogs/records/NQReusedPropertySet.h"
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


// A catalog record as its factory reads it: the record's property set, its companion key
// list (null when there is none) and the record's package.
struct sNQCompanionRecordRead {
    cKRAutoRef<cIKRPropertySet> set;
    cKRAutoRef<cIKRResKeyList> list;
    cKRAutoRef<cIKRDBSegment> segment;

    // False when the record's property set does not read; a missing list is no failure.
    // The set is read into reused when one is given, else into a new set.
    bool Read(cIKRDBRecord* record, cNQReusedPropertySet* reused = nullptr);
    cKRResKeyList* Keys() const { return list ? &list->GetKeys() : nullptr; }
};

// A catalog record as its factory writes it: a fresh property set for the item to fill and
// the companion key list it names, saved beside the record in the record's package.
struct sNQCompanionRecordWrite {
    cKRAutoRef<cIKROStream> out;
    cKRAutoRef<cIKRPropertySet> set;
    cKRAutoRef<cIKRPropertySetSerializer> serializer;
    cKRAutoRef<cIKRDBSegment> segment;
    cKRAutoRef<cIKRPersistResourceManager> manager;
    cKRAutoRef<cIKRResKeyList> list;
    cKRResKey key;

    // False without the record's output stream, its package or a resource manager, or when
    // no list is found or made. The list is looked for in the record's package when
    // listInPackage, else wherever the manager finds it.
    bool Begin(cIKRDBRecord* record, bool listInPackage);
    // Saves the list, then writes the set in its binary or text form.
    bool Finish(bool binary);
};
