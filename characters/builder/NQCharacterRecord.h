#pragma once
#include "catalogs/records/NQCatalogGUID.h"
#include "framework/types/KRResKey.h"

#include <array>
#include <cstdint>
#include <map>
#include <vector>

class cIKRPropertySet;

// The record half of a character description: its fields, its part lists and how they
// are written to and read from the description's property set. A list is stored under
// the list key (category << 16) | slot; the byte form of a slot is its low 8 bits
// shifted left by 8.
class cNQCharacterRecord {
public:
    static constexpr uint32_t kDefaultPackageGroup = 0x1c0532fa;
    // The six part slots: 0x01 hair, 0x02 body, 0x04 top, 0x08 full body, 0x10 bottom, 0x20.
    static constexpr uint32_t kSlotCount = 6;
    static constexpr uint32_t kAllSlots = 0x3f;
    using tPartLists = std::map<uint32_t, std::vector<cKRResKey>>;

    // Derived first when stale from the key of the description: 0 for player-made
    // characters, else the product of the package that holds it (0xFFFF when unknown).
    uint16_t GetProduct(const cKRResKey& key);
    // Keeps the value only while the creator is null (else 0); the product is settled.
    void SetProductValue(uint16_t product);
    void MarkProductStale() { mProductStale = true; }
    // A key change leaves a product of 0 (player-made) alone and marks any other stale.
    void KeyChanged();
    const cNQGUID& GetCreatorId() const { return mCreator; }
    // A non-null creator makes the product 0 (and settled).
    void SetCreatorId(const cNQGUID& creator);

    bool HasAllAspects() const;
    uint16_t GetValidParts() const { return mValidParts; }
    void SetValidParts(uint16_t parts) { mValidParts = parts; }
    uint8_t GetAge() const { return mAge; }
    void SetAge(uint8_t age) { mAge = age; }
    uint8_t GetGender() const { return mGender; }
    void SetGender(uint8_t gender) { mGender = gender; }
    uint8_t GetSpecies() const { return mSpecies; }
    void SetSpecies(uint8_t species) { mSpecies = species; }
    float GetStretch() const { return mStretch; }
    void SetStretch(float stretch) { mStretch = stretch; }
    const cNQGUID& GetSkinColor() const { return mSkinColor; }
    void SetSkinColor(const cNQGUID& color) { mSkinColor = color; }
    const cNQGUID& GetHairColor() const { return mHairColor; }
    void SetHairColor(const cNQGUID& color) { mHairColor = color; }
    const cNQGUID& GetEyeColor() const { return mEyeColor; }
    void SetEyeColor(const cNQGUID& color) { mEyeColor = color; }
    const cKRResKey& GetSkeletonKey() const { return mSkeleton; }
    void SetSkeletonKey(const cKRResKey& key) { mSkeleton = key; }
    // The skeleton key and stretch of the life stage.
    void ChooseSkeleton();
    uint32_t GetFitness() const { return mFitness; }
    void SetFitness(uint32_t fitness) { mFitness = fitness; }
    uint16_t GetActiveCategory() const { return mActiveCategory; }
    void SetActiveCategory(uint16_t category) { mActiveCategory = category; }
    uint32_t GetPackageGroup() const { return mPackageGroup; }
    void SetPackageGroup(uint32_t group) { mPackageGroup = group; }
    bool GetPreferByteLists() const { return mPreferByteLists; }
    void SetPreferByteLists(bool on) { mPreferByteLists = on; }

    // The fallback category of the lowest set slot bit; 0 above 0x20 or without a bit.
    uint32_t GetFallbackCategory(uint32_t slotBit) const;
    // Bits 0 means all six slots; category -1 means 128. Returns the category stored.
    uint32_t SetFallbackCategory(uint32_t bits, int32_t category);
    // Every given slot bit is among the default-part flags.
    bool WantsDefaultPart(uint32_t bits) const { return (mDefaultParts & bits) == bits; }
    // Bits 0 means all six slots.
    void SetWantsDefaultPart(uint32_t bits, bool on);

    // The list of (category, slot), both taken as 16 bits, or null.
    const std::vector<cKRResKey>* FindPartList(uint32_t slot, uint32_t category) const;
    // Every list in ascending list-key order.
    const tPartLists& GetPartLists() const { return mPartLists; }
    // Appends the key to the list of (category, slot). A category that combines several
    // of the part catalog's categories adds to each; nothing is added without the catalog.
    void AddPart(uint32_t slot, uint32_t category, const cKRResKey& key);
    void AddPartByte(uint32_t slot, uint32_t category, const cKRResKey& key);
    void RemovePartList(uint32_t slot, uint32_t category);
    void RemovePartListByte(uint32_t slot, uint32_t category);
    void ClearPartLists() { mPartLists.clear(); }
    // The list of exactly (category, slot part), with no catalog in between: replaced,
    // dropped, or appended to.
    void StoreList(uint32_t slotPart, uint32_t category, const std::vector<cKRResKey>& keys);
    void DropList(uint32_t slotPart, uint32_t category);
    void AppendToList(uint32_t slotPart, uint32_t category, const cKRResKey& key);

    // Sets the description's properties; keys go into the list as indices.
    void Write(cIKRPropertySet& set, cKRResKeyList* keys, const cKRResKey& ownKey);
    // Takes the fields from the set. Never fails: absent or mistyped properties and
    // entries outside the key list leave what is there.
    void Read(cIKRPropertySet& set, cKRResKeyList* keys);

private:
    // Adds to or removes from the lists of a slot already in its list-key form; a
    // combined category recurses through add / remove for each category it holds.
    void AddToList(uint32_t slotPart, uint32_t category, const cKRResKey& key, bool byteSlot);
    void RemoveList(uint32_t slotPart, uint32_t category, bool byteSlot);
    void ReadPartLists(cIKRPropertySet& set, const cKRResKeyList* keys);

    cKRResKey mSkeleton;
    uint32_t mFitness = 0;
    uint16_t mValidParts = 0xffff;
    uint8_t mAge = 0;
    uint8_t mGender = 0;
    uint8_t mSpecies = 0;
    float mStretch = 1.0f;
    cNQGUID mSkinColor;
    cNQGUID mHairColor;
    cNQGUID mEyeColor;
    tPartLists mPartLists;
    uint16_t mActiveCategory = 1;
    uint32_t mPackageGroup = kDefaultPackageGroup;
    cNQGUID mCreator;
    uint16_t mProduct = 0xffff;
    bool mProductStale = true;
    bool mPreferByteLists = true;
    // Slots 0x01 to 0x10 take the catalog's default part; the sixth does not.
    uint32_t mDefaultParts = 0x1f;
    // Every slot falls back to the naked category, the sixth to none.
    std::array<uint32_t, kSlotCount> mFallbackCategories = {128, 128, 128, 128, 128, 0};
};
