#pragma once
#include "catalogs/records/NQCatalogItem.h"
#include "catalogs/parts/INQPartKinds.h"
#include "characters/builder/INQCharacterBuilder.h"
#include "characters/builder/NQCharacterPartCache.h"
#include "framework/threads/KRRandom.h"

#include <array>
#include <map>
#include <string>

class cIMaterialDefinition;
class cINQFaceSystem;
class cISkinExtension;

// A skin record of a character's package, loaded, with its key.
struct sNQAgingSkin {
    cKRResKey key;
    cKRAutoRef<cINQPartSkin> skin;
};

// The data half of the character builder: a character description, read from and written
// to its record's property set. Created with count 0; Release at 1 or less destroys it,
// so callers hold it by reference.
class cNQCharacterBuilder final : public cNQCatalogItem<cINQCharacterBuilder> {
public:
    static constexpr uint32_t kCLSID = 0xac598eac;
    // Asked with this id, the object answers itself without a reference, so one builder
    // recognises another behind an interface.
    static constexpr uint32_t kSelfIID = 0x8ceacd31;
    static constexpr uint32_t kDefaultPackageGroup = 0x1c0532fa;

    cNQCharacterBuilder();
    // Class factory: a new description with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Key changes leave a product of 0 (player-made) alone and mark any other stale.
    bool SetKey(const cKRResKey& key) override;
    bool SetType(uint32_t type) override;
    bool SetGroup(uint32_t group) override;
    bool SetInstance(uint32_t instance) override;

    void SetPreferByteLists(bool on) override { mPreferByteLists = on; }
    uint16_t GetProduct() override;
    const cNQGUID* GetCreatorId() override { return &mCreator; }
    bool IsPlayerMade() override { return GetProduct() == 0; }
    bool GetPreferByteLists() override { return mPreferByteLists; }
    bool HasAllAspects() override;
    uint16_t GetValidParts() override { return mValidParts; }
    uint8_t GetAge() override { return mAge; }
    uint8_t GetGender() override { return mGender; }
    uint8_t GetSpecies() override { return mSpecies; }
    float GetStretch() override { return mStretch; }
    const cNQGUID* GetSkinColor() override { return &mSkinColor; }
    const cNQGUID* GetHairColor() override { return &mHairColor; }
    const cNQGUID* GetEyeColor() override { return &mEyeColor; }
    const cKRResKey* GetSkeletonKey() override { return &mSkeleton; }
    uint32_t GetFitness() override { return mFitness; }
    uint16_t GetActiveCategory() override { return mActiveCategory; }
    const std::vector<cKRResKey>* FindPartList(uint32_t slot, uint32_t category) override;
    uint32_t GetFallbackCategory(uint32_t slotBit) override;
    bool WantsDefaultPart(uint32_t bits) override { return (mDefaultParts & bits) == bits; }
    void SetCreatorId(const cNQGUID& creator) override;
    void SetAge(uint8_t age) override { mAge = age; }
    void SetGender(uint8_t gender) override { mGender = gender; }
    void SetSpecies(uint8_t species) override { mSpecies = species; }
    void SetStretch(float stretch) override { mStretch = stretch; }
    // A different colour empties the part cache (its skins wear the old one).
    void SetSkinColor(const cNQGUID& color) override;
    void SetHairColor(const cNQGUID& color) override { mHairColor = color; }
    void SetEyeColor(const cNQGUID& color) override { mEyeColor = color; }
    void SetSkeletonKey(const cKRResKey& key) override { mSkeleton = key; }
    void SetFitness(uint32_t fitness) override { mFitness = fitness; }
    void SetValidParts(uint16_t parts) override { mValidParts = parts; }
    void SetActiveCategory(uint16_t category) override { mActiveCategory = category; }
    void AddPart(uint32_t slot, uint32_t category, const cKRResKey& key) override;
    void AddPartByte(uint32_t slot, uint32_t category, const cKRResKey& key) override;
    void RemovePartList(uint32_t slot, uint32_t category) override;
    void RemovePartListByte(uint32_t slot, uint32_t category) override;
    void ClearPartLists() override { mPartLists.clear(); }
    void Write(cIKRPropertySet& set, cKRResKeyList* keys) override;
    void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) override;
    void MergeFrom(cINQCharacterBuilder* other) override;
    void PickDefaultParts() override;
    bool ArePartsAvailable(const std::vector<cKRResKey>& keys) override;
    void PreloadParts(int32_t category, int32_t slots) override;
    bool PreloadPartTextures(uint32_t category, uint32_t slot) override;
    void BuildBaseNode(cICompositionTreeNode** out) override;
    void ChooseSkeleton() override;
    void AssembleParts(cICompositionTreeNode* node, int32_t category, int32_t slots, bool replace,
                       bool bypass) override;
    void ApplyFatMorphs(cICompositionTreeNode* node) override;
    void AttachSkin(cICompositionTreeNode* target, cICompositionTreeNode* source, cIKRUnknown* shape, uint32_t kind,
                    const char* name, bool replace) override;
    void SetCacheEnabled(bool on) override;
    void SetModelObject(cICompositionTreeNode* node) override;
    void CopyPartCache(cINQCharacterBuilder* other) override;
    void RemoveSkinsOfKind(cICompositionTreeNode* node, uint32_t kind) override;
    void LoadSkeleton(cICompositionTreeNode* node) override;
    void SetPackageGroup(uint32_t group) override { mPackageGroup = group; }
    uint32_t SetFallbackCategory(uint32_t bits, int32_t category) override;
    void SetWantsDefaultPart(uint32_t bits, bool on) override;
    void BuildStageModels(int32_t ageCode, int32_t genderCode,
                          std::vector<cKRAutoRef<cICompositionTreeNode>>& out) override;
    bool SaveModels(const std::vector<cKRAutoRef<cICompositionTreeNode>>& models, cIKRDBSegment* segment,
                    const char* name, uint32_t group) override;
    void Randomize(uint32_t wanted, uint32_t excluded) override;
    bool ExportStageSkins(cIKRDBSegment* segment, uint32_t group, bool temporaryArchetype, bool singleStage,
                          const cNQGUID* hairTone, const cNQGUID* skinOverride, uint32_t faceInstance) override;
    bool AgeCharacter(uint8_t stage, cINQCharacterBuilder* target, bool redress) override;

    uint32_t GetPackageGroup() const { return mPackageGroup; }
    // Saves the model's shapes, their geometry levels and its root under the base name in
    // group into the segment; false when one of them is not saved.
    bool SaveModelNode(cICompositionTreeNode* node, cIKRDBSegment* segment, const std::string& base, uint32_t group);
    // The face system's age codes ExportStageSkins goes through from a start stage, in
    // order; the baby's is left out when the catalog has no baby hair for this character.
    std::vector<int32_t> ExportStageCodes(uint8_t stage);
    // Restarts the builder's random sequence (tests fix it; by default it starts once from
    // the monotonic clock).
    void SeedRandom(uint32_t seed) { mRandom.Seed(seed); }

    // Part selection. A list exists under (category, slot), or its byte form.
    bool HasPartList(uint32_t category, uint32_t slot, bool byteForm);
    // The keys a slot resolves to: its own list (byte form first while preferred), else the
    // fallback category's, else a catalog default. fromFallback (when given) tells that the
    // keys came from the fallback category or a default.
    bool GetSlotParts(uint32_t category, uint32_t slot, bool append, std::vector<cKRResKey>& out,
                      bool* fromFallback);
    // The catalog's default part for the slot (item flag 0x04), appended to out.
    bool FindDefaultPart(uint32_t category, uint32_t slot, std::vector<cKRResKey>& out, bool append);
    // The first skin of the family wanted among those the catalog finds (any species);
    // null when none. No reference is added (the catalog holds it).
    cINQPartSkin* FindPartWithTone(uint8_t age, uint8_t gender, const cNQGUID* skinTone, const cNQGUID* hairTone,
                                   const cNQGUID& family, uint32_t slot, uint32_t category);
    // The first skin not flagged 0x01, else the naked category's first; null when none.
    cINQPartSkin* FindUsablePart(uint8_t age, uint8_t gender, const cNQGUID* skinTone, const cNQGUID* hairTone,
                                 uint32_t slot, uint32_t category);
    // Model assembly. The slot bits AssembleParts assembles when slots are asked for:
    // full body or top plus bottom as the description's lists decide.
    uint32_t ChooseAssemblySlots(uint32_t category, uint32_t slots);
    void AssembleSlot(cICompositionTreeNode* node, uint32_t category, uint32_t slot, bool replace, bool bypass);
    // Attaches the parts of keys whose categories pass the filter (0x400 passes all) as
    // skins named by their running count; the last skin attached, or null.
    cISkinExtension* AttachPartList(const std::vector<cKRResKey>& keys, cICompositionTreeNode* node,
                                    uint32_t categoryFilter, uint32_t slot, bool bypass);
    // The base texture of this body's face skin, "uuface-mannequin-uu" when the catalog
    // has none (that answer is not remembered).
    std::string GetFaceBaseTextureName();
    cICompositionTreeNode* GetModelObject() const { return mModelObject.Get(); }
    cNQCharacterPartCache& GetPartCache() { return mPartCache; }

    // Every list in ascending list-key order.
    const std::map<uint32_t, std::vector<cKRResKey>>& GetPartLists() const { return mPartLists; }

    // The six part slots: 0x01 hair, 0x02 body, 0x04 top, 0x08 full body, 0x10 bottom, 0x20.
    static constexpr uint32_t kSlotCount = 6;
    static constexpr uint32_t kAllSlots = 0x3f;

private:
    ~cNQCharacterBuilder() override = default;
    // Keeps the value only while the creator is null (else 0); the product is settled.
    void SetProductValue(uint16_t product);
    void MarkProductStale() { mProductStale = true; }
    // Adds to or removes from the lists of a slot already in its list-key form; a
    // combined category recurses through add / remove for each category it holds.
    void AddToList(uint32_t slotPart, uint32_t category, const cKRResKey& key, bool byteSlot);
    void RemoveList(uint32_t slotPart, uint32_t category, bool byteSlot);
    void ReadPartLists(cIKRPropertySet& set, const cKRResKeyList* keys);
    // The list under a list key made the other's (erased when the other has none).
    void CopyListFrom(cINQCharacterBuilder* other, uint32_t slotPart, uint32_t category);
    void MergeSkin(cINQCharacterBuilder* other);
    void MergeHair(cINQCharacterBuilder* other, const std::vector<uint32_t>& categories, uint32_t naked);
    void MergeClothing(cINQCharacterBuilder* other, const std::vector<uint32_t>& categories, uint32_t naked);
    void PreloadSlot(uint32_t category, uint32_t slot);
    // The naked skin's override matching the given one (the only one, or the same subset).
    cKRResKey FindNakedOverrideKey(uint32_t slot, const char* subset);
    // Puts a cached part skin back onto node.
    void ReattachCachedSkin(cNQCharacterPartCache::sEntry& entry, cICompositionTreeNode* node);
    // The material name of the body skin under the slot's part (the base of composed skin
    // layers), empty when none is found.
    std::string FindBaseLayerName(uint32_t slot, const std::string& subset);
    std::string FindBaseLayerInCatalog(uint32_t slot, const std::string& subset);
    // Steps of Randomize; the face's is false when no face system could build it.
    void RandomizeBaldHair(uint32_t naked, const std::vector<uint32_t>& categories);
    void RandomizeHair(uint32_t wanted, uint32_t excluded, uint32_t casual, uint32_t naked,
                       const std::vector<uint32_t>& categories);
    bool RandomizeFace(uint32_t wanted, uint32_t excluded, uint32_t casual);
    // Steps of ExportStageSkins: the body's custom appearance and the group's face record 1
    // as the temporary archetype; the current face saved as a face record.
    void ApplyTemporaryArchetype(cINQFaceSystem* faces, uint32_t group);
    bool SaveFaceRecord(cINQFaceSystem* faces, cIKRDBSegment* segment, uint32_t group, uint32_t instance);
    // Steps of AgeCharacter: young-adult copies of the package's adult skins (saved, their
    // keys answered) and the target's hair.
    std::vector<cKRResKey> DeriveYoungAdultSkins(const std::vector<sNQAgingSkin>& skins, uint8_t gender);
    void ChooseAgedHair(cINQCharacterBuilder* target);
    void RandomizeClothing(uint32_t wanted, uint32_t excluded, uint32_t naked, const std::vector<uint32_t>& categories);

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
    std::map<uint32_t, std::vector<cKRResKey>> mPartLists;
    uint16_t mActiveCategory = 1;
    uint32_t mPackageGroup = kDefaultPackageGroup;
    cNQGUID mCreator;
    uint16_t mProduct = 0xffff;
    bool mProductStale = true;
    bool mPreferByteLists = true;
    uint32_t mDefaultParts = 0x1f;
    std::array<uint32_t, kSlotCount> mFallbackCategories = {128, 128, 128, 128, 128, 0};
    cKRRandom mRandom{0};
    cKRAutoRef<cICompositionTreeNode> mModelObject;
    bool mCacheEnabled = false;
    cNQCharacterPartCache mPartCache;
    // Face base textures by (life stage << 16) | (gender << 8) | species.
    std::map<uint32_t, std::string> mFaceBaseTextures;
};
