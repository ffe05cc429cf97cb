/*
 * Moves a skin between its fields, a property set and another item, after the base class has done
 * the shared part. Read also widens the ages of certain old records, a step that depends on the
 * outfit and the creator and so has a fixed place in the order. The mesh keys and the override
 * keys share one companion list, which Write extends and Read looks up.
 */
#include "catalogs/parts/NQPartItemSkin.h"

#include "catalogs/parts/NQPartResourceKey.h"
#include "catalogs/records/NQCatalogProperties.h"

namespace {

// Version-1 player-made skins for the first outfit (0x01) that teens (0x08) wear also
// fit young adults (0x40).
constexpr uint8_t kVersion1YoungAdultOutfit = 0x01;

}  // namespace

void cNQPartItemSkin::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    cNQPartItem::Write(set, keys);
    WriteOwnType(set, kKind);
    NQWriteGUID(set, "family", mFamily);
    NQWriteGUID(set, "skintone", mSkinTone);
    NQWriteGUID(set, "hairtone", mHairTone);
    NQWriteUint32(set, "outfit", mOutfit);
    NQWriteUint32(set, "category", mCategory);
    NQWriteUint32(set, "shoe", mShoe);
    NQWriteUint32(set, "fitness", mFitness);
    WritePartKeyRefs({{"resource", &mResource}, {"shape", &mShape}}, set, keys);
    mOverrides.Write(set, keys);
}

void cNQPartItemSkin::Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) {
    cNQPartItem::Read(set, keys, segment);
    uint32_t value = 0;
    if (NQReadUint32(set, "outfit", value)) mOutfit = uint8_t(value);
    // Runs after "outfit" is read because it tests the field. The match is exact: 0x01 passes,
    // 0x03 does not, and a new item whose record has no outfit stays at 0 and is not extended.
    if (mOutfit == kVersion1YoungAdultOutfit && !GetCreator()->IsNull()) ExtendVersion1TeenAge();
    if (NQReadUint32(set, "category", value)) mCategory = uint16_t(value);
    NQReadUint32(set, "shoe", mShoe);
    NQReadUint32(set, "fitness", mFitness);
    // Both keys follow the form found for "resource".
    ReadPartKeyRefs({{"resource", &mResource}, {"shape", &mShape}}, set, keys, segment);
    NQReadGUID(set, "family", mFamily);
    NQReadGUID(set, "skintone", mSkinTone);
    NQReadGUID(set, "hairtone", mHairTone);
    mOverrides.Read(set, keys, segment);
}

void cNQPartItemSkin::CopyFrom(cINQPartItem* other) {
    cNQPartItem::CopyFrom(other);
    auto kind = KindOf(other);
    // Without the skin interface only the base part is copied.
    if (!kind || kind.Get() == this) return;
    SetFamily(*kind->GetFamily());
    SetSkinTone(*kind->GetSkinTone());
    SetHairTone(*kind->GetHairTone());
    SetOutfit(kind->GetOutfit());
    SetCategory(kind->GetCategory());
    SetShoe(kind->GetShoe());
    SetFitness(kind->GetFitness());
    SetResourceKey(kind->GetResourceKey());
    SetShapeKey(kind->GetShapeKey());
    tNQPartOverrides entries;
    kind->GetOverrides(entries);
    mOverrides.CopyFrom(entries);
}
