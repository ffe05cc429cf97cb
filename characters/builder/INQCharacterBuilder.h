#pragma once
#include "catalogs/records/NQCatalogGUID.h"
#include "framework/types/KRResKey.h"
#include "resdb/persist/KRPersistResource.h"

#include "framework/com/KRAutoRef.h"

#include <cstdint>
#include <vector>

class cICompositionTreeNode;
class cIKRDBSegment;
class cIKRPropertySet;

// A character description: life stage, gender, species, fitness, stretch, skin, hair and
// eye colours, skeleton, and per outfit category and part slot the list of catalog parts
// the character wears. A list is stored under the key (category << 16) | slot; the byte
// form of a slot is its low 8 bits shifted left by 8.
class cINQCharacterBuilder : public cIKRPersistResource {
public:
    static constexpr uint32_t kIID = 0xac598ea8;

    virtual void SetPreferByteLists(bool on) = 0;
    // Derived first when stale: 0 for player-made characters, else the product of the
    // package that holds the description (0xFFFF when unknown).
    virtual uint16_t GetProduct() = 0;
    virtual const cNQGUID* GetCreatorId() = 0;
    virtual bool IsPlayerMade() = 0;
    virtual bool GetPreferByteLists() = 0;
    // Bits 0x01 to 0x40 of the valid parts all set.
    virtual bool HasAllAspects() = 0;
    virtual uint16_t GetValidParts() = 0;
    virtual uint8_t GetAge() = 0;
    virtual uint8_t GetGender() = 0;
    virtual uint8_t GetSpecies() = 0;
    virtual float GetStretch() = 0;
    virtual const cNQGUID* GetSkinColor() = 0;
    virtual const cNQGUID* GetHairColor() = 0;
    virtual const cNQGUID* GetEyeColor() = 0;
    virtual const cKRResKey* GetSkeletonKey() = 0;
    virtual uint32_t GetFitness() = 0;
    virtual uint16_t GetActiveCategory() = 0;
    // The list of (category, slot), both taken as 16 bits, or null.
    virtual const std::vector<cKRResKey>* FindPartList(uint32_t slot, uint32_t category) = 0;
    // The fallback category of the lowest set slot bit; 0 above 0x20 or without a bit.
    virtual uint32_t GetFallbackCategory(uint32_t slotBit) = 0;
    // Every given slot bit is among the default-part flags.
    virtual bool WantsDefaultPart(uint32_t bits) = 0;
    // A non-null creator makes the product 0 (and settled).
    virtual void SetCreatorId(const cNQGUID& creator) = 0;
    virtual void SetAge(uint8_t age) = 0;
    virtual void SetGender(uint8_t gender) = 0;
    virtual void SetSpecies(uint8_t species) = 0;
    virtual void SetStretch(float stretch) = 0;
    virtual void SetSkinColor(const cNQGUID& color) = 0;
    virtual void SetHairColor(const cNQGUID& color) = 0;
    virtual void SetEyeColor(const cNQGUID& color) = 0;
    virtual void SetSkeletonKey(const cKRResKey& key) = 0;
    virtual void SetFitness(uint32_t fitness) = 0;
    virtual void SetValidParts(uint16_t parts) = 0;
    virtual void SetActiveCategory(uint16_t category) = 0;
    // Appends the key to the list of (category, slot). A category that combines several of
    // the part catalog's categories adds to each; nothing is added without the catalog.
    virtual void AddPart(uint32_t slot, uint32_t category, const cKRResKey& key) = 0;
    virtual void AddPartByte(uint32_t slot, uint32_t category, const cKRResKey& key) = 0;
    virtual void RemovePartList(uint32_t slot, uint32_t category) = 0;
    virtual void RemovePartListByte(uint32_t slot, uint32_t category) = 0;
    virtual void ClearPartLists() = 0;
    // Sets the description's properties; keys go into the list as indices.
    virtual void Write(cIKRPropertySet& set, cKRResKeyList* keys) = 0;
    // Takes the fields from the set. Never fails: absent or mistyped properties and
    // entries outside the key list leave what is there.
    virtual void Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment* segment) = 0;
    // Copies the aspects that other's valid parts name into this description; afterwards
    // the valid parts are the union of both.
    virtual void MergeFrom(cINQCharacterBuilder* other) = 0;
    // Replaces the naked category's lists of slots 2, 1, 4, 16 and 8 by the catalog's first
    // part for this body (matching fitness preferred).
    virtual void PickDefaultParts() = 0;
    // Every part of the list loads and its resources are present (an empty list is).
    virtual bool ArePartsAvailable(const std::vector<cKRResKey>& keys) = 0;
    // Asks the resource manager to load the parts (category -1: the default one; slots 0 or
    // -1: all six) with their materials and textures ahead of use.
    virtual void PreloadParts(int32_t category, int32_t slots) = 0;
    // The same for one list, requesting every texture its materials name; false when a
    // part's resource is missing.
    virtual bool PreloadPartTextures(uint32_t category, uint32_t slot) = 0;
    // Model assembly. out receives a working copy of the skeleton (a reference), stripped
    // of the skeleton's own shapes; null when the skeleton does not load.
    virtual void BuildBaseNode(cICompositionTreeNode** out) = 0;
    // The skeleton key and stretch of the life stage.
    virtual void ChooseSkeleton() = 0;
    // Attaches the parts of the slots (0 or -1: all six; category -1: the default one) as
    // skins of node; replace first takes off the slots' old part skins, bypass ignores
    // the part cache. A null node does nothing.
    virtual void AssembleParts(cICompositionTreeNode* node, int32_t category, int32_t slots, bool replace,
                               bool bypass) = 0;
    // The fat weight (1 for fitness 2) on the node's choreography queue and morph channels.
    virtual void ApplyFatMorphs(cICompositionTreeNode* node) = 0;
    // A new skin on target binding shape to the first shape reference at or below source.
    virtual void AttachSkin(cICompositionTreeNode* target, cICompositionTreeNode* source, cIKRUnknown* shape,
                            uint32_t kind, const char* name, bool replace) = 0;
    // Off empties the part cache.
    virtual void SetCacheEnabled(bool on) = 0;
    // A different node empties the part cache.
    virtual void SetModelObject(cICompositionTreeNode* node) = 0;
    // The other builder's part cache replaces this one's.
    virtual void CopyPartCache(cINQCharacterBuilder* other) = 0;
    // Takes the node's skins of that kind off; cached ones keep their bindings for reuse.
    virtual void RemoveSkinsOfKind(cICompositionTreeNode* node, uint32_t kind) = 0;
    // Loads the skeleton (the manager keeps it); nothing else changes.
    virtual void LoadSkeleton(cICompositionTreeNode* node) = 0;
    virtual void SetPackageGroup(uint32_t group) = 0;
    // Bits 0 means all six slots; category -1 means 128. Returns the category stored.
    virtual uint32_t SetFallbackCategory(uint32_t bits, int32_t category) = 0;
    // Bits 0 means all six slots.
    virtual void SetWantsDefaultPart(uint32_t bits, bool on) = 0;
    // The body-and-face models of a stage: the face model first (node value 0), then one
    // per mesh overlay fitted to the face (node value its category). Appends to out.
    virtual void BuildStageModels(int32_t ageCode, int32_t genderCode,
                                  std::vector<cKRAutoRef<cICompositionTreeNode>>& out) = 0;
    // Saves model i under the base name "<name>_<i>" in group into the segment, then
    // flushes it; the flush's result.
    virtual bool SaveModels(const std::vector<cKRAutoRef<cICompositionTreeNode>>& models, cIKRDBSegment* segment,
                            const char* name, uint32_t group) = 0;
    // Chooses every aspect whose bit is clear in the valid parts from what the catalog
    // offers, then sets it. Items qualify by their flags: wanted (-1 any) and not excluded.
    virtual void Randomize(uint32_t wanted, uint32_t excluded) = 0;
    // Saves the models of this character's stage and every later one (only its own with
    // singleStage) and a body skin per model into segment under group; with faceInstance
    // not 0 also the current face as a face record. hairTone and skinOverride may be null.
    // False when a record cannot be saved.
    virtual bool ExportStageSkins(cIKRDBSegment* segment, uint32_t group, bool temporaryArchetype, bool singleStage,
                                  const cNQGUID* hairTone, const cNQGUID* skinOverride, uint32_t faceInstance) = 0;
    // Fills target with this character at the life stage: the stage's body skins from the
    // character's package, default parts, a hair style, and with redress new clothing.
    // False without a target, or when the package's segment cannot be found.
    virtual bool AgeCharacter(uint8_t stage, cINQCharacterBuilder* target, bool redress) = 0;
};
