#pragma once
#include "characters/builder/NQCharacterPartCache.h"
#include "framework/com/KRAutoRef.h"
#include "framework/types/KRResKey.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class cICompositionTreeNode;
class cIKRUnknown;
class cISkinExtension;
class cNQCharacterRecord;
class cNQCharacterSelection;

// Turning a description into a model: the skeleton's working copy, which slots are
// assembled, the parts attached as skins with their materials, the fat morphs, and the
// part cache that lets the same model take its skins back instead of loading them anew.
class cNQCharacterAssembly {
public:
    cNQCharacterAssembly(cNQCharacterRecord& record, cNQCharacterSelection& selection)
        : mRecord(record), mSelection(selection) {}

    // out receives a working copy of the skeleton (a reference), stripped of the
    // skeleton's own shapes; null when the skeleton does not load.
    void BuildBaseNode(cICompositionTreeNode** out);
    // Loads the skeleton (the manager keeps it); nothing else changes.
    void LoadSkeleton();
    // The slot bits AssembleParts assembles when slots are asked for: full body or top
    // plus bottom as the description's lists decide.
    uint32_t ChooseAssemblySlots(uint32_t category, uint32_t slots);
    // Attaches the parts of the slots (0 or -1: all six; category -1: the default one) as
    // skins of node; replace first takes off the slots' old part skins, bypass ignores
    // the part cache. A null node does nothing.
    void AssembleParts(cICompositionTreeNode* node, int32_t category, int32_t slots, bool replace, bool bypass);
    void AssembleSlot(cICompositionTreeNode* node, uint32_t category, uint32_t slot, bool replace, bool bypass);
    // The fat weight (1 for fitness 2) on the node's choreography queue and morph channels.
    void ApplyFatMorphs(cICompositionTreeNode* node);
    // A new skin on target binding shape to the first shape reference at or below source.
    void AttachSkin(cICompositionTreeNode* target, cICompositionTreeNode* source, cIKRUnknown* shape, uint32_t kind,
                    const char* name, bool replace);
    // Takes the node's skins of that kind off; cached ones keep their bindings for reuse.
    void RemoveSkinsOfKind(cICompositionTreeNode* node, uint32_t kind);
    // Attaches the parts of keys whose categories pass the filter (0x400 passes all) as
    // skins named by their running count; the last skin attached, or null.
    cISkinExtension* AttachPartList(const std::vector<cKRResKey>& keys, cICompositionTreeNode* node,
                                    uint32_t categoryFilter, uint32_t slot, bool bypass);
    // The base texture of this body's face skin, "uuface-mannequin-uu" when the catalog
    // has none (that answer is not remembered).
    std::string GetFaceBaseTextureName();

    // Off empties the part cache.
    void SetCacheEnabled(bool on);
    // A different node empties the part cache.
    void SetModelObject(cICompositionTreeNode* node);
    cICompositionTreeNode* GetModelObject() const { return mModelObject.Get(); }
    cNQCharacterPartCache& GetPartCache() { return mPartCache; }
    // The other's part cache replaces this one's.
    void CopyPartCacheFrom(const cNQCharacterAssembly& other) { mPartCache = other.mPartCache; }
    void ClearPartCache() { mPartCache.Clear(); }

private:
    // Puts a cached part skin back onto node.
    void ReattachCachedSkin(cNQCharacterPartCache::sEntry& entry, cICompositionTreeNode* node);
    // The material name of the body skin under the slot's part (the base of composed skin
    // layers), empty when none is found.
    std::string FindBaseLayerName(uint32_t slot, const std::string& subset);
    std::string FindBaseLayerInCatalog(uint32_t slot, const std::string& subset);

    cNQCharacterRecord& mRecord;
    cNQCharacterSelection& mSelection;
    cKRAutoRef<cICompositionTreeNode> mModelObject;
    bool mCacheEnabled = false;
    cNQCharacterPartCache mPartCache;
    // Face base textures by (life stage << 16) | (gender << 8) | species.
    std::map<uint32_t, std::string> mFaceBaseTextures;
};
