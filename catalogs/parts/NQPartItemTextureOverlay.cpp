/*
 * Moves a texture overlay between its fields, a property set and another item, with the base class
 * going first. Its single key, the material, is written as an index into the companion list, but
 * Read accepts both stored forms. CopyFrom takes everything through the kind interface's getters.
 */
#include "catalogs/parts/NQPartItemTextureOverlay.h"

#include "catalogs/parts/NQPartResourceKey.h"
#include "catalogs/records/NQCatalogProperties.h"

void cNQPartItemTextureOverlay::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    cNQPartItem::Write(set, keys);
    WriteOwnType(set, kKind);
    NQWriteUint32(set, "subtype", mSubtype);
    NQWriteGUID(set, "family", mFamily);
    NQWriteGUID(set, "skintone", mSkinTone);
    NQWriteGUID(set, "hairtone", mHairTone);
    NQWriteUint32(set, "outfit", mOutfit);
    NQWriteUint32(set, "category", mCategory);
    NQWriteUint32(set, "layer", mLayer);
    NQWriteUint32(set, "bin", mBin);
    WritePartKeyRefs({{"material", &mMaterial}}, set, keys);
}

void cNQPartItemTextureOverlay::Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) {
    cNQPartItem::Read(set, keys, segment);
    NQReadUint32(set, "subtype", mSubtype);
    NQReadUint32(set, "bin", mBin);
    NQReadUint32(set, "layer", mLayer);
    uint32_t value = 0;
    // Read through a 32-bit local because the field is narrower; the cast keeps the low 8 bits,
    // and a missing property leaves the field alone.
    if (NQReadUint32(set, "outfit", value)) mOutfit = uint8_t(value);
    if (NQReadUint32(set, "category", value)) mCategory = uint16_t(value);
    ExtendVersion1TeenAge();
    // Unlike the group read of the other kinds, this tries both forms: an index inside the list
    // replaces a key read from "materialrestypeid" and its companions.
    ReadPartKeyRef({"material", &mMaterial}, set, keys, segment);
    NQReadGUID(set, "family", mFamily);
    NQReadGUID(set, "skintone", mSkinTone);
    NQReadGUID(set, "hairtone", mHairTone);
}

void cNQPartItemTextureOverlay::CopyFrom(cINQPartItem* other) {
    cNQPartItem::CopyFrom(other);
    auto kind = KindOf(other);
    if (!kind || kind.Get() == this) return;
    SetSubtype(kind->GetSubtype());
    SetFamily(*kind->GetFamily());
    SetLayer(kind->GetLayer());
    SetBin(kind->GetBin());
    SetSkinTone(*kind->GetSkinTone());
    SetHairTone(*kind->GetHairTone());
    SetMaterialKey(kind->GetMaterialKey());
    SetOutfit(kind->GetOutfit());
    SetCategory(kind->GetCategory());
}
