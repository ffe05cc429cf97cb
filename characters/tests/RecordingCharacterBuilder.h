/*
 * Takes the place of a character in tests of code that runs a build in steps. The build calls
 * leave counts or lists in public fields, while the rest of the interface gives fixed answers or
 * does nothing. A test sets texturesReady to choose how texture polls are answered, runs the build
 * and then reads the fields. Order is kept within each list but not between different kinds of
 * call.
 */
#pragma once
#include "catalogs/records/NQCatalogItem.h"
#include "characters/builder/INQCharacterBuilder.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"

#include <map>
#include <utility>
#include <vector>

// A character that records what a step-wise build asks of it and does nothing else: its
// part textures report ready only when told to.
class cRecordingCharacterBuilder final : public cNQCatalogItem<cINQCharacterBuilder> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Three ids are accepted and share one answer, the builder interface. For another id the
        // output pointer is left unwritten.
        if (iid != cIKRUnknown::kIID && iid != cIKRPersistResource::kIID && iid != cINQCharacterBuilder::kIID)
            return false;
        return KRAnswerInterface<cINQCharacterBuilder>(this, out);
    }
    // Repeated requests are kept as separate entries, in call order.
    void PreloadParts(int32_t category, int32_t slots) override { preloads.push_back({category, slots}); }
    bool PreloadPartTextures(uint32_t, uint32_t slot) override {
        // A slot's count starts at 0 when first used, so the first poll makes it 1. It rises
        // whether or not the textures are ready. The first argument is ignored, so polls that
        // differ only in it share one count.
        ++polls[slot];
        return texturesReady;
    }
    void BuildBaseNode(cICompositionTreeNode** out) override {
        // The call is counted but no node is made, so the code under test has to go on with a null
        // base node.
        ++baseNodes;
        *out = nullptr;
    }
    // Just the call is counted; the node is not kept, so the recorder does not extend its life.
    void SetModelObject(cICompositionTreeNode*) override { ++modelObjects; }
    void AssembleParts(cICompositionTreeNode*, int32_t, int32_t slots, bool, bool) override {
        // Of the arguments only the slots are kept, one entry a call, so the list shows in which
        // order the slots were assembled.
        assembled.push_back(slots);
    }
    void SetPreferByteLists(bool) override {}
    uint16_t GetProduct() override { return 0; }
    const cNQGUID* GetCreatorId() override { return nullptr; }
    bool IsPlayerMade() override { return false; }
    bool GetPreferByteLists() override { return false; }
    bool HasAllAspects() override { return false; }
    uint16_t GetValidParts() override { return 0; }
    uint8_t GetAge() override { return 0; }
    uint8_t GetGender() override { return 0; }
    uint8_t GetSpecies() override { return 0; }
    // The one getter here whose answer is not zero, null or false.
    float GetStretch() override { return 1.0f; }
    const cNQGUID* GetSkinColor() override { return nullptr; }
    const cNQGUID* GetHairColor() override { return nullptr; }
    const cNQGUID* GetEyeColor() override { return nullptr; }
    const cKRResKey* GetSkeletonKey() override { return nullptr; }
    uint32_t GetFitness() override { return 0; }
    uint16_t GetActiveCategory() override { return 0; }
    // Null for every pair, even after AddPart, because added parts are dropped.
    const std::vector<cKRResKey>* FindPartList(uint32_t, uint32_t) override { return nullptr; }
    uint32_t GetFallbackCategory(uint32_t) override { return 0; }
    bool WantsDefaultPart(uint32_t) override { return false; }
    // The setters discard their values and the getters keep their fixed answers: after SetAge(8),
    // GetAge still returns 0.
    void SetCreatorId(const cNQGUID&) override {}
    void SetAge(uint8_t) override {}
    void SetGender(uint8_t) override {}
    void SetSpecies(uint8_t) override {}
    void SetStretch(float) override {}
    void SetSkinColor(const cNQGUID&) override {}
    void SetHairColor(const cNQGUID&) override {}
    void SetEyeColor(const cNQGUID&) override {}
    void SetSkeletonKey(const cKRResKey&) override {}
    void SetFitness(uint32_t) override {}
    void SetValidParts(uint16_t) override {}
    void SetActiveCategory(uint16_t) override {}
    void AddPart(uint32_t, uint32_t, const cKRResKey&) override {}
    void AddPartByte(uint32_t, uint32_t, const cKRResKey&) override {}
    void RemovePartList(uint32_t, uint32_t) override {}
    void RemovePartListByte(uint32_t, uint32_t) override {}
    void ClearPartLists() override {}
    // Neither Write nor Read touches the property set, so a character's state does not survive a
    // round trip through this class.
    void Write(cIKRPropertySet&, cKRResKeyList*) override {}
    void Read(cIKRPropertySet&, cKRResKeyList*, cIKRDBSegment*) override {}
    void MergeFrom(cINQCharacterBuilder*) override {}
    void PickDefaultParts() override {}
    // False for an empty list too, where no part could be missing.
    bool ArePartsAvailable(const std::vector<cKRResKey>&) override { return false; }
    void ChooseSkeleton() override {}
    void ApplyFatMorphs(cICompositionTreeNode*) override {}
    void AttachSkin(cICompositionTreeNode*, cICompositionTreeNode*, cIKRUnknown*, uint32_t, const char*, bool) override {}
    void SetCacheEnabled(bool) override {}
    void CopyPartCache(cINQCharacterBuilder*) override {}
    void RemoveSkinsOfKind(cICompositionTreeNode*, uint32_t) override {}
    void LoadSkeleton(cICompositionTreeNode*) override {}
    void SetPackageGroup(uint32_t) override {}
    uint32_t SetFallbackCategory(uint32_t, int32_t) override { return 0; }
    void SetWantsDefaultPart(uint32_t, bool) override {}
    // The caller's vector is neither filled nor cleared.
    void BuildStageModels(int32_t, int32_t, std::vector<cKRAutoRef<cICompositionTreeNode>>&) override {}
    bool SaveModels(const std::vector<cKRAutoRef<cICompositionTreeNode>>&, cIKRDBSegment*, const char*,
                    uint32_t) override {
        return false;
    }
    void Randomize(uint32_t, uint32_t) override {}
    bool ExportStageSkins(cIKRDBSegment*, uint32_t, bool, bool, const cNQGUID*, const cNQGUID*, uint32_t) override {
        return false;
    }
    bool AgeCharacter(uint8_t, cINQCharacterBuilder*, bool) override { return false; }

    // Read at each poll and shared by all slots, so a test can let some polls fail, set it to
    // true, and have the next poll succeed.
    bool texturesReady = false;
    uint32_t baseNodes = 0;
    uint32_t modelObjects = 0;
    // Texture polls by slot bit.
    std::map<uint32_t, uint32_t> polls;
    // Category first, then slots, as PreloadParts receives them.
    std::vector<std::pair<int32_t, int32_t>> preloads;
    std::vector<int32_t> assembled;

private:
    // Private, so code outside the class cannot declare one as a local variable or delete it
    // through this type.
    ~cRecordingCharacterBuilder() override = default;
};
