/*
 * Keeps the fields of one texture overlay and answers the kind interface from them. It has one
 * material key and no override list, so copying the fields copies the whole kind part. The setters
 * are reachable only through this class, and Read and CopyFrom fill the same fields.
 */
#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/parts/NQPartItem.h"

// A texture overlay: a material laid over the skin (make-up, tattoos, eyes ...).
class cNQPartItemTextureOverlay final
    : public cNQPartItemOfKind<cINQPartTextureOverlay, kNQPartKindTextureOverlay> {
public:
    uint32_t GetSubtype() override { return mSubtype; }
    const cNQGUID* GetFamily() override { return &mFamily; }
    uint32_t GetLayer() override { return mLayer; }
    uint32_t GetBin() override { return mBin; }
    // The address of the field itself, so the caller sees later changes and must not outlive the
    // item with it.
    const cNQGUID* GetSkinTone() override { return &mSkinTone; }
    const cNQGUID* GetHairTone() override { return &mHairTone; }
    cKRResKey GetMaterialKey() override { return mMaterial; }
    uint8_t GetOutfit() override { return mOutfit; }
    uint16_t GetCategory() override { return mCategory; }

    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) override;
    void CopyFrom(cINQPartItem* other) override;

    void SetSubtype(uint32_t value) { mSubtype = value; }
    void SetFamily(const cNQGUID& guid) { mFamily = guid; }
    void SetLayer(uint32_t value) { mLayer = value; }
    void SetBin(uint32_t value) { mBin = value; }
    void SetSkinTone(const cNQGUID& guid) { mSkinTone = guid; }
    void SetHairTone(const cNQGUID& guid) { mHairTone = guid; }
    // Keeps the key itself; its list index is worked out on each Write.
    void SetMaterialKey(const cKRResKey& key) { mMaterial = key; }
    void SetOutfit(uint8_t value) { mOutfit = value; }
    void SetCategory(uint16_t value) { mCategory = value; }

private:
    // Private, so an item cannot be a local variable or be deleted from outside.
    ~cNQPartItemTextureOverlay() override = default;
    cNQGUID mFamily;
    cNQGUID mSkinTone;
    cNQGUID mHairTone;
    uint32_t mLayer = 0;
    uint32_t mBin = 0;
    // Narrower than the stored 32-bit values, as is the category; Read drops the high bits.
    uint8_t mOutfit = 0;
    uint16_t mCategory = 0;
    cKRResKey mMaterial;
    uint32_t mSubtype = 0;
};
