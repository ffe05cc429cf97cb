/*
 * Keeps a face modifier's own values beside the shared part fields and answers its kind interface
 * straight from them. Read and CopyFrom fill the values, and Write stores them under named
 * properties. The image list is the one field of variable length, and its indexes run from 0
 * without holes, unset entries being 0.
 */
#pragma once
#include "catalogs/parts/INQPartKinds.h"
#include "catalogs/parts/NQPartItem.h"

#include <vector>

// A face modifier: a morph of the face (a slider), with its scales and limits and the
// images that show it.
class cNQPartItemFaceModifier final : public cNQPartItemOfKind<cINQPartFaceModifier, kNQPartKindFaceModifier> {
public:
    cKRResKey GetShapeKey() override { return mShape; }
    uint32_t GetGroupIndex() override { return mGroupIndex; }
    uint16_t GetCompareAge() override { return mCompareAge; }
    uint16_t GetCompareGender() override { return mCompareGender; }
    // Points into the item, so it lasts no longer than the item and shows a later SetFamily.
    const cNQGUID* GetFamily() override { return &mFamily; }
    uint32_t GetImageCount() override { return uint32_t(mImages.size()); }
    // An index past the end gives 0, just like an unset entry; GetImageCount tells the two apart.
    uint32_t GetImage(uint32_t index) override { return index < mImages.size() ? mImages[index] : 0; }
    float GetPositiveScale() override { return mPositiveScale; }
    float GetNegativeScale() override { return mNegativeScale; }
    float GetPositiveLimit() override { return mPositiveLimit; }
    float GetNegativeLimit() override { return mNegativeLimit; }

    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) override;
    void CopyFrom(cINQPartItem* other) override;

    void SetShapeKey(const cKRResKey& key) { mShape = key; }
    void SetFamily(const cNQGUID& guid) { mFamily = guid; }
    // Grows the list to index + 1 (new entries 0) when needed.
    void SetImage(uint32_t index, uint32_t id);
    void SetGroupIndex(uint32_t value) { mGroupIndex = value; }
    void SetCompareAge(uint16_t value) { mCompareAge = value; }
    void SetCompareGender(uint16_t value) { mCompareGender = value; }
    void SetPositiveScale(float value) { mPositiveScale = value; }
    void SetNegativeScale(float value) { mNegativeScale = value; }
    void SetPositiveLimit(float value) { mPositiveLimit = value; }
    void SetNegativeLimit(float value) { mNegativeLimit = value; }

private:
    // Being private, it rules out local variables and a direct delete of this class by outside
    // code.
    ~cNQPartItemFaceModifier() override = default;
    cKRResKey mShape;
    cNQGUID mFamily;
    std::vector<uint32_t> mImages;
    // The record stores these two as 32-bit values and Read keeps the low 16 bits: 0x10003 becomes
    // 3.
    uint16_t mCompareAge = 0;
    uint16_t mCompareGender = 0;
    float mPositiveScale = 1.0f;
    float mNegativeScale = 1.0f;
    float mPositiveLimit = 1.5f;
    // The negative limit carries its own sign, so a new item ranges from -1.5 to 1.5.
    float mNegativeLimit = -1.5f;
    uint32_t mGroupIndex = 0;
};
