/*
 * Holds one bin entry's data and moves it to and from a property set, with one table of key fields
 * driving both directions. The product is not part of the set: it is worked out from the object
 * key on first request and then cached. Loading goes through the same setters as other callers, so
 * a newly read object key also makes the cached product stale.
 */
#include "characters/collections/NQBinCatalog.h"

#include "catalogs/parts/INQPartItem.h"
#include "catalogs/records/NQCatalogProperties.h"
#include "characters/builder/INQCharacterBuilder.h"
#include "characters/builder/NQCharacterServices.h"
#include "characters/collections/NQCollectionRecordKeys.h"

namespace {

constexpr uint32_t kBinCharacterType = 0xac598eac;
constexpr uint16_t kBinUnknownProduct = 0xffff;

// The four keys an entry refers to, in the order they are read and written.
struct sBinKeyField {
    const char* name;
    void (cINQBinCatalog::*set)(const cKRResKey&);
    const cKRResKey* (cINQBinCatalog::*get)();
};
constexpr sBinKeyField kBinKeyFields[] = {
    {"icon", &cINQBinCatalog::SetIconKey, &cINQBinCatalog::GetIconKey},
    {"stringset", &cINQBinCatalog::SetStringSetKey, &cINQBinCatalog::GetStringSetKey},
    {"bin", &cINQBinCatalog::SetBinKey, &cINQBinCatalog::GetBinKey},
    {"object", &cINQBinCatalog::SetObjectKey, &cINQBinCatalog::GetObjectKey},
};

}  // namespace

cIKRUnknown* cNQBinCatalog::Create() { return static_cast<cINQBinCatalog*>(new cNQBinCatalog); }

bool cNQBinCatalog::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistResource::kIID || iid == cINQBinCatalog::kIID)
        return KRAnswerInterface<cINQBinCatalog>(this, out);
    *out = nullptr;
    return false;
}

void cNQBinCatalog::SetObjectKey(const cKRResKey& key) {
    // The comparison has to come before the assignment. Setting an equal key keeps the settled
    // product, even one given through SetProduct.
    if (key != mObject) mProductStale = true;
    mObject = key;
}

void cNQBinCatalog::SetProduct(uint16_t product) {
    mProduct = product;
    mProductStale = false;
}

uint16_t cNQBinCatalog::GetProduct() {
    // A failed lookup is settled too: 0xFFFF is cached and the object is not searched for again
    // until its key changes or SetProduct is called.
    if (mProductStale) SetProduct(DeriveProduct(mObject));
    return mProduct;
}

uint16_t cNQBinCatalog::DeriveProduct(const cKRResKey& object) {
    // Character descriptions are loaded as resources of their own; every other type is looked up
    // in the part catalog.
    if (object.mType == kBinCharacterType) {
        auto character = NQLoadCharacterResource<cINQCharacterBuilder>(object);
        return character ? character->GetProduct() : kBinUnknownProduct;
    }
    auto catalog = NQCharacterPartCatalog();
    cKRAutoRef<cINQPartItem> item;
    if (!catalog || !catalog->FindItem(&object, cINQPartItem::kIID, item.ReceiveVoid()) || !item)
        return kBinUnknownProduct;
    return uint16_t(item->GetProduct());
}

void cNQBinCatalog::Read(cIKRPropertySet& set, const cKRResKeyList* keys, cIKRDBSegment* segment) {
    for (const sBinKeyField& field : kBinKeyFields) {
        cKRResKey key;
        if (NQReadRecordKeyTriple(set, field.name, segment, key)) (this->*field.set)(key);
    }
    // Runs second so that a key stored as a list index replaces one stored as a triple when the
    // set has both. The local key keeps a failed read from touching the field.
    for (const sBinKeyField& field : kBinKeyFields) {
        cKRResKey key;
        if (NQReadRecordKeyIndex(set, field.name, keys, key)) (this->*field.set)(key);
    }
    NQReadGUID(set, "creatorid", mCreator);
    NQReadUint32(set, "sortindex", mSortIndex);
    uint32_t stringIndex = 0;
    // The property is 32 bits wide and the field 16, so only the low half is kept: 0x10005 becomes
    // 5.
    if (NQReadUint32(set, "stringindex", stringIndex)) mStringIndex = uint16_t(stringIndex);
}

void cNQBinCatalog::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    for (const sBinKeyField& field : kBinKeyFields)
        NQWriteRecordKeyIndex(set, field.name, *(this->*field.get)(), keys);
    NQWriteGUID(set, "creatorid", mCreator);
    NQWriteUint32(set, "sortindex", mSortIndex);
    NQWriteUint32(set, "stringindex", mStringIndex);
}
