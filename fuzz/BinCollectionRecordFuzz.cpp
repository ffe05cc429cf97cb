// Reads a binary property-set record made of arbitrary bytes as a bin-catalog entry and as
// a collection, with and without a companion key list, and writes each back: nothing may
// fail as a whole or run out of bounds, an index takes only keys inside the list, and a
// write adds no more keys than the record refers to.
#include "properties/KRPropertySetSerializer.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "characters/collections/NQBinCatalog.h"
#include "characters/collections/NQCollection.h"
#include "framework/com/KRAutoRef.h"
#include "framework/text/KRPropertySet.h"
#include "resdb/segments/KRDBMemoryRecord.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kEntryKeyCount = 4;
constexpr size_t kCollectionKeyCount = 2;

cKRAutoRef<cKRPropertySetString> NewFuzzSet() {
    cKRAutoRef<cKRPropertySetString> set;
    set.Adopt(static_cast<cKRPropertySetString*>(cKRPropertySetString::Create()));
    set->AddRef();
    return set;
}

// A key that no triple names comes from the list, or stays empty.
void CheckListed(cIKRPropertySet& set, const char* triple, const cKRResKey& key, const cKRResKeyList& keys) {
    uint32_t type = 0;
    if (NQReadUint32(set, triple, type)) return;
    if (key != cKRResKey() && std::find(keys.begin(), keys.end(), key) == keys.end()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto set = NewFuzzSet();
    cKRAutoRef<cKRPropertySetStringBinarySerializer> serializer(new cKRPropertySetStringBinarySerializer);
    cKRAutoRef<cKRDBMemoryRecord> record(new cKRDBMemoryRecord);
    if (size) record->WriteBytes(data, uint32_t(size));
    record->SetPosition(0);
    serializer->Read(record->GetIStream(), set.Get());
    const cKRResKeyList given = {{0x856ddbac, 0x1c4f0001, 1}, {0x6c4f359d, 0x1c4f0001, 2}, {0, 0, 0}};
    for (bool withKeys : {false, true}) {
        cKRResKeyList keys = given;
        cKRAutoRef<cNQBinCatalog> entry(new cNQBinCatalog);
        entry->Read(*set, withKeys ? &keys : nullptr, nullptr);
        if (withKeys) {
            CheckListed(*set, "iconrestypeid", *entry->GetIconKey(), keys);
            CheckListed(*set, "binrestypeid", *entry->GetBinKey(), keys);
        }
        entry->SetProduct(1);
        auto out = NewFuzzSet();
        entry->Write(*out, &keys);
        if (keys.size() > given.size() + kEntryKeyCount) std::abort();

        cKRResKeyList collectionKeys = given;
        cKRAutoRef<cNQCollection> collection(new cNQCollection);
        collection->Read(*set, withKeys ? &collectionKeys : nullptr, nullptr);
        auto written = NewFuzzSet();
        collection->Write(*written, &collectionKeys);
        if (collectionKeys.size() > given.size() + kCollectionKeyCount) std::abort();
        // What was written reads back to the same kind.
        cKRAutoRef<cNQCollection> again(new cNQCollection);
        again->Read(*written, &collectionKeys, nullptr);
        if (again->GetKind() != collection->GetKind()) std::abort();
    }
    return 0;
}
