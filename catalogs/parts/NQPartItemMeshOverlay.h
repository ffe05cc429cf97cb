/*
 * Keeps the fields of one mesh overlay, serves them through the kind interface's getters and
 * changes them through setters that only this class offers. CopyFrom sees the other item through
 * those getters alone, so a new field needs a getter there as well as a line in Write, Read and
 * CopyFrom.
 */
#pragma once
#include "catalogs/parts/NQPartItem.h"
#include "catalogs/parts/NQPartOverride.h"

// A mesh overlay: a mesh worn over the body (glasses, hats ...), with the mask mesh that
// fits it to the face, and its overrides.
class cNQPartItemMeshOverlay final : public cNQPartItemOfKind<cINQPartMeshOverlay, kNQPartKindMeshOverlay> {
public:
    uint32_t GetSubtype() override { return mSubtype; }
    // Points at the item's own field: a later SetFamily shows through it, and it must not be used
    // after the item is gone.
    const cNQGUID* GetFamily() override { return &mFamily; }
    uint32_t GetBin() override { return mBin; }
    const cNQGUID* GetSkinTone() override { return &mSkinTone; }
    const cNQGUID* GetHairTone() override { return &mHairTone; }
    uint16_t GetCategory() override { return mCategory; }
    cKRResKey GetResourceKey() override { return mResource; }
    cKRResKey GetShapeKey() override { return mShape; }
    cKRResKey GetMaskResourceKey() override { return mMaskResource; }
    cKRResKey GetMaskShapeKey() override { return mMaskShape; }
    // Passes out the list's own entries, not copies.
    void GetOverrides(tNQPartOverrides& out) override { mOverrides.Get(out); }

    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) override;
    void CopyFrom(cINQPartItem* other) override;

    void SetSubtype(uint32_t value) { mSubtype = value; }
    void SetFamily(const cNQGUID& guid) { mFamily = guid; }
    void SetBin(uint32_t value) { mBin = value; }
    void SetSkinTone(const cNQGUID& guid) { mSkinTone = guid; }
    void SetHairTone(const cNQGUID& guid) { mHairTone = guid; }
    void SetCategory(uint16_t value) { mCategory = value; }
    // Touches no key list; the key gets its index when the item is written.
    void SetResourceKey(const cKRResKey& key) { mResource = key; }
    void SetShapeKey(const cKRResKey& key) { mShape = key; }
    void SetMaskResourceKey(const cKRResKey& key) { mMaskResource = key; }
    void SetMaskShapeKey(const cKRResKey& key) { mMaskShape = key; }
    void AddOverride(cINQPartOverride* entry) { mOverrides.Add(entry); }

private:
    // Private, so outside code can neither delete an item nor place one on the stack.
    ~cNQPartItemMeshOverlay() override = default;
    cNQGUID mFamily;
    cNQGUID mSkinTone;
    cNQGUID mHairTone;
    uint32_t mBin = 0;
    // Half as wide as the property it is stored in.
    uint16_t mCategory = 0;
    uint32_t mSubtype = 0;
    cKRResKey mResource;
    cKRResKey mShape;
    cKRResKey mMaskResource;
    cKRResKey mMaskShape;
    cNQPartOverrideList mOverrides;
};
