/*
 * Holds a collection's data and converts it to and from a property set. The kind is a bit in
 * memory but a name in the record, and one table translates both ways. Icon and title keys are
 * written as indices into the key list passed in, so the set can only be understood together with
 * that list.
 */
#include "characters/collections/NQCollection.h"

#include "catalogs/records/NQCatalogProperties.h"
#include "characters/collections/NQCollectionRecordKeys.h"

#include <cstring>

namespace {

// Pairs a kind's bit with its stored text. The text is part of the record format: a changed name
// would no longer match records already saved.
struct sCollectionKindName {
    const char* name;
    uint32_t kind;
};
// In the order a stored name is matched.
constexpr sCollectionKindName kCollectionKindNames[] = {
    {"archetype", kNQCollectionArchetype},     {"clothing", kNQCollectionClothing},
    {"cosmetics", kNQCollectionCosmetics},     {"gamehead", kNQCollectionGameHead},
    {"gamezum", kNQCollectionGameZum},         {"genetics", kNQCollectionGenetics},
    {"toolmodifier", kNQCollectionToolModifier}, {"modifier", kNQCollectionModifier},
    {"toolzum", kNQCollectionToolZum},         {"collection", kNQCollectionCollection},
    {"communitylotcollection", kNQCollectionCommunityLot}, {"gamenpczum", kNQCollectionGameNpcZum},
};
// Absent from the table on purpose of lookup, so it reads back as kind 0. A combined mask such as
// 0x0003 equals no single entry, is stored under this name too, and also comes back as 0.
constexpr const char* kCollectionNoKind = "none";

}  // namespace

cIKRUnknown* cNQCollection::Create() { return static_cast<cINQCollection*>(new cNQCollection); }

bool cNQCollection::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistResource::kIID || iid == cINQCollection::kIID)
        return KRAnswerInterface<cINQCollection>(this, out);
    *out = nullptr;
    return false;
}

// The creator is examined when the product is set, not when it is asked for, so a creator assigned
// later leaves the product as it was.
void cNQCollection::SetProduct(uint16_t product) { mProduct = mCreator.IsNull() ? product : uint16_t(0); }

const char* cNQCollection::KindName(uint32_t kind) {
    for (const sCollectionKindName& entry : kCollectionKindNames)
        if (entry.kind == kind) return entry.name;
    return kCollectionNoKind;
}

uint32_t cNQCollection::KindOfName(const char* name) {
    // The null test comes before strcmp, so a null name matches nothing and gives 0.
    for (const sCollectionKindName& entry : kCollectionKindNames)
        if (name && std::strcmp(entry.name, name) == 0) return entry.kind;
    return 0;
}

void cNQCollection::Read(cIKRPropertySet& set, const cKRResKeyList* keys, cIKRDBSegment* segment) {
    // Unlike the other fields, the kind does not keep its earlier value when its property is
    // absent.
    mKind = 0;
    std::string type;
    if (NQReadString(set, "type", type)) mKind = KindOfName(type.c_str());
    NQReadRecordKeyTriple(set, "icon", segment, mIcon);
    NQReadRecordKeyTriple(set, "stringset", segment, mStringSet);
    // The index forms are read after the triples so that they win when a set holds both.
    NQReadRecordKeyIndex(set, "icon", keys, mIcon);
    NQReadRecordKeyIndex(set, "stringset", keys, mStringSet);
    NQReadGUID(set, "creatorid", mCreator);
    NQReadUint32(set, "sortindex", mSortIndex);
    NQReadUint32(set, "flags", mFlags);
    uint32_t stringIndex = 0;
    if (NQReadUint32(set, "stringindex", stringIndex)) mStringIndex = uint16_t(stringIndex);
}

void cNQCollection::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    NQWriteString(set, "type", KindName(mKind));
    NQWriteRecordKeyIndex(set, "icon", mIcon, keys);
    NQWriteRecordKeyIndex(set, "stringset", mStringSet, keys);
    NQWriteGUID(set, "creatorid", mCreator);
    NQWriteUint32(set, "sortindex", mSortIndex);
    NQWriteUint32(set, "flags", mFlags);
    NQWriteUint32(set, "stringindex", mStringIndex);
}
