#pragma once
#include "catalogs/records/NQCatalogItem.h"
#include "catalogs/parts/INQPartKinds.h"
#include "characters/builder/INQCharacterBuilder.h"
#include "characters/builder/NQCharacterAging.h"
#include "characters/builder/NQCharacterAssembly.h"
#include "characters/builder/NQCharacterPartCache.h"
#include "characters/builder/NQCharacterPreload.h"
#include "characters/builder/NQCharacterRandomizer.h"
#include "characters/builder/NQCharacterRecord.h"
#include "characters/builder/NQCharacterSelection.h"
#include "characters/builder/NQCharacterStageExport.h"

#include <map>
#include <string>

class cISkinExtension;

// The data half of the character builder: a character description, read from and written
// to its record's property set. Created with count 0; Release at 1 or less destroys it,
// so callers hold it by reference. The builder answers its interface and hands each topic
// to a collaborator of its own: the record (fields and part lists), selection and merge,
// assembly with its part cache, preloading, random completion, ageing and the stage
// export.
class cNQCharacterBuilder final : public cNQCatalogItem<cINQCharacterBuilder> {
public:
    static constexpr uint32_t kCLSID = 0xac598eac;
    // Asked with this id, the object answers itself without a reference, so one builder
    // recognises another behind an interface.
    static constexpr uint32_t kSelfIID = 0x8ceacd31;
    static constexpr uint32_t kDefaultPackageGroup = cNQCharacterRecord::kDefaultPackageGroup;

    cNQCharacterBuilder() = default;
    // Class factory: a new description with count 0.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    // Key changes leave a product of 0 (player-made) alone and mark any other stale.
    bool SetKey(const cKRResKey& key) override;
    bool SetType(uint32_t type) override;
    bool SetGroup(uint32_t group) override;
    bool SetInstance(uint32_t instance) override;

    void SetPreferByteLists(bool on) override { mRecord.SetPreferByteLists(on); }
    uint16_t GetProduct() override;
    const cNQGUID* GetCreatorId() override { return &mRecord.GetCreatorId(); }
    bool IsPlayerMade() override { return GetProduct() == 0; }
    bool GetPreferByteLists() override { return mRecord.GetPreferByteLists(); }
    bool HasAllAspects() override { return mRecord.HasAllAspects(); }
    uint16_t GetValidParts() override { return mRecord.GetValidParts(); }
    uint8_t GetAge() override { return mRecord.GetAge(); }
    uint8_t GetGender() override { return mRecord.GetGender(); }
    uint8_t GetSpecies() override { return mRecord.GetSpecies(); }
    float GetStretch() override { return mRecord.GetStretch(); }
    const cNQGUID* GetSkinColor() override { return &mRecord.GetSkinColor(); }
    const cNQGUID* GetHairColor() override { return &mRecord.GetHairColor(); }
    const cNQGUID* GetEyeColor() override { return &mRecord.GetEyeColor(); }
    const cKRResKey* GetSkeletonKey() override { return &mRecord.GetSkeletonKey(); }
    uint32_t GetFitness() override { return mRecord.GetFitness(); }
    uint16_t GetActiveCategory() override { return mRecord.GetActiveCategory(); }
    const std::vector<cKRResKey>* FindPartList(uint32_t slot, uint32_t category) override {
        return mRecord.FindPartList(slot, category);
    }
    uint32_t GetFallbackCategory(uint32_t slotBit) override { return mRecord.GetFallbackCategory(slotBit); }
    bool WantsDefaultPart(uint32_t bits) override { return mRecord.WantsDefaultPart(bits); }
    void SetCreatorId(const cNQGUID& creator) override { mRecord.SetCreatorId(creator); }
    void SetAge(uint8_t age) override { mRecord.SetAge(age); }
    void SetGender(uint8_t gender) override { mRecord.SetGender(gender); }
    void SetSpecies(uint8_t species) override { mRecord.SetSpecies(species); }
    void SetStretch(float stretch) override { mRecord.SetStretch(stretch); }
    // A different colour empties the part cache (its skins wear the old one).
    void SetSkinColor(const cNQGUID& color) override;
    void SetHairColor(const cNQGUID& color) override { mRecord.SetHairColor(color); }
    void SetEyeColor(const cNQGUID& color) override { mRecord.SetEyeColor(color); }
    void SetSkeletonKey(const cKRResKey& key) override { mRecord.SetSkeletonKey(key); }
    void SetFitness(uint32_t fitness) override { mRecord.SetFitness(fitness); }
    void SetValidParts(uint16_t parts) override { mRecord.SetValidParts(parts); }
    void SetActiveCategory(uint16_t category) override { mRecord.SetActiveCategory(category); }
    void AddPart(uint32_t slot, uint32_t category, const cKRResKey& key) override;
    void AddPartByte(uint32_t slot, uint32_t category, const cKRResKey& key) override;
    void RemovePartList(uint32_t slot, uint32_t category) override;
    void RemovePartListByte(uint32_t slot, uint32_t category) override;
    void ClearPartLists() override { mRecord.ClearPartLists(); }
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
    void SetPackageGroup(uint32_t group) override { mRecord.SetPackageGroup(group); }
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

    uint32_t GetPackageGroup() const { return mRecord.GetPackageGroup(); }
    // Saves the model's shapes, their geometry levels and its root under the base name in
    // group into the segment; false when one of them is not saved.
    bool SaveModelNode(cICompositionTreeNode* node, cIKRDBSegment* segment, const std::string& base, uint32_t group);
    // The face system's age codes ExportStageSkins goes through from a start stage, in
    // order; the baby's is left out when the catalog has no baby hair for this character.
    std::vector<int32_t> ExportStageCodes(uint8_t stage);
    // Restarts the builder's random sequence (tests fix it; by default it starts once from
    // the monotonic clock).
    void SeedRandom(uint32_t seed) { mRandomizer.Seed(seed); }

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
    cICompositionTreeNode* GetModelObject() const { return mAssembly.GetModelObject(); }
    cNQCharacterPartCache& GetPartCache() { return mAssembly.GetPartCache(); }

    // Every list in ascending list-key order.
    const std::map<uint32_t, std::vector<cKRResKey>>& GetPartLists() const { return mRecord.GetPartLists(); }

    // The six part slots: 0x01 hair, 0x02 body, 0x04 top, 0x08 full body, 0x10 bottom, 0x20.
    static constexpr uint32_t kSlotCount = cNQCharacterRecord::kSlotCount;
    static constexpr uint32_t kAllSlots = cNQCharacterRecord::kAllSlots;

private:
    ~cNQCharacterBuilder() override = default;
    // The part cache's skins wear the skin colour they were made with: a different one
    // empties it.
    void DropPartCacheIfSkinChanged(const cNQGUID& before);

    // Declared in the order they depend on each other: each takes the ones above.
    cNQCharacterRecord mRecord;
    cNQCharacterSelection mSelection{mRecord};
    cNQCharacterAssembly mAssembly{mRecord, mSelection};
    cNQCharacterPreload mPreload{mRecord};
    cNQCharacterRandomizer mRandomizer{mRecord, mSelection};
    cNQCharacterAging mAging{mRecord, mSelection};
    cNQCharacterStageExport mExport{mRecord, mAssembly};
};
