/*
 * Keeps the fields of one skin and answers the kind interface from them. Scalars and keys are
 * returned by value, while the GUID getters point into the item and the overrides stay owned by
 * the list. The setters store what they are given without checks, and Read fills the same fields
 * from a record.
 */
#pragma once
#include "catalogs/parts/NQPartItem.h"
#include "catalogs/parts/NQPartOverride.h"

// A skin: the body part a character wears in an outfit, with its mesh and overrides.
class cNQPartItemSkin final : public cNQPartItemOfKind<cINQPartSkin, kNQPartKindSkin> {
public:
    // Stays tied to the item: it shows later changes to the family and ends with the item.
    const cNQGUID* GetFamily() override { return &mFamily; }
    const cNQGUID* GetSkinTone() override { return &mSkinTone; }
    const cNQGUID* GetHairTone() override { return &mHairTone; }
    uint8_t GetOutfit() override { return mOutfit; }
    uint16_t GetCategory() override { return mCategory; }
    uint32_t GetShoe() override { return mShoe; }
    uint32_t GetFitness() override { return mFitness; }
    cKRResKey GetResourceKey() override { return mResource; }
    cKRResKey GetShapeKey() override { return mShape; }
    // The vector is emptied before the entries go in.
    void GetOverrides(tNQPartOverrides& out) override { mOverrides.Get(out); }

    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) override;
    void CopyFrom(cINQPartItem* other) override;

    void SetFamily(const cNQGUID& guid) { mFamily = guid; }
    void SetSkinTone(const cNQGUID& guid) { mSkinTone = guid; }
    void SetHairTone(const cNQGUID& guid) { mHairTone = guid; }
    void SetOutfit(uint8_t outfit) { mOutfit = outfit; }
    void SetCategory(uint16_t category) { mCategory = category; }
    void SetShoe(uint32_t shoe) { mShoe = shoe; }
    void SetFitness(uint32_t fitness) { mFitness = fitness; }
    void SetResourceKey(const cKRResKey& key) { mResource = key; }
    void SetShapeKey(const cKRResKey& key) { mShape = key; }
    // Appends a copy, so later changes to the given entry do not reach this skin.
    void AddOverride(cINQPartOverride* entry) { mOverrides.Add(entry); }
    // Copies of the entries replace the list.
    void SetOverrides(const tNQPartOverrides& entries) { mOverrides.CopyFrom(entries); }

private:
    // Private, so outside code cannot end an item's life with delete.
    ~cNQPartItemSkin() override = default;
    cNQGUID mFamily;
    cNQGUID mSkinTone;
    cNQGUID mHairTone;
    // Only the low 8 bits of the stored "outfit" fit: 0x101 is read as 0x01.
    uint8_t mOutfit = 0;
    uint16_t mCategory = 0;
    uint32_t mShoe = 0;
    uint32_t mFitness = 0;
    cKRResKey mResource;
    cKRResKey mShape;
    cNQPartOverrideList mOverrides;
};
