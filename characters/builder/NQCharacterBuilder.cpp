/*
 * Forwards the character builder interface to the collaborators that do the work, and keeps here
 * only what spans more than one of them. Key changes go to the catalog item base first and then to
 * the record, which is told that its product may no longer fit. The skin colour lives in the
 * record while the skins made with it sit in the assembly's part cache, so SetSkinColor, Read and
 * Randomize compare the colour before and after and empty the cache on a difference. Merging and
 * cache copying use a private interface id to recognise another builder of this class.
 */
#include "characters/builder/NQCharacterBuilder.h"

#include "framework/com/KRAutoRef.h"

// The cast goes through cINQCharacterBuilder so that the cIKRUnknown returned is reached by that
// interface, the same one QueryInterface answers with.
cIKRUnknown* cNQCharacterBuilder::Create() { return static_cast<cINQCharacterBuilder*>(new cNQCharacterBuilder); }

bool cNQCharacterBuilder::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    // Stores the address as a cNQCharacterBuilder pointer, not an interface pointer, so the caller
    // must read it back as exactly that type. No reference was added, so the caller must not
    // release it.
    if (iid == kSelfIID) {
        *out = this;
        return true;
    }
    if (iid == cIKRUnknown::kIID || iid == cIKRPersistResource::kIID || iid == cINQCharacterBuilder::kIID)
        return KRAnswerInterface<cINQCharacterBuilder>(this, out);
    // An unknown id leaves out untouched, so callers should start with a null pointer, as
    // MergeFrom and CopyPartCache do.
    return false;
}

bool cNQCharacterBuilder::SetKey(const cKRResKey& key) {
    cKRResKey current;
    // GetKey fills current and returns a pointer to the key, which is compared whole: setting an
    // equal key leaves the product as it is.
    if (*GetKey(&current) != key) {
        cNQCatalogItem::SetKey(key);
        mRecord.KeyChanged();
    }
    // Runs even when the key is unchanged, because SetPackageGroup can have set the package group
    // to something else in the meantime. A key with group 0 selects kDefaultPackageGroup; any
    // other group is used as it stands.
    SetPackageGroup(key.mGroup ? key.mGroup : kDefaultPackageGroup);
    return true;
}

// Unlike SetKey and SetGroup, this leaves the package group alone, since that follows only the
// key's group.
bool cNQCharacterBuilder::SetType(uint32_t type) {
    if (GetType() != type) {
        cNQCatalogItem::SetType(type);
        mRecord.MarkProductStale();
    }
    return true;
}

bool cNQCharacterBuilder::SetGroup(uint32_t group) {
    if (GetGroup() != group) {
        cNQCatalogItem::SetGroup(group);
        mRecord.KeyChanged();
    }
    // Same rule as in SetKey: group 0 stands for the default, and an equal group still resets the
    // package group.
    SetPackageGroup(group ? group : kDefaultPackageGroup);
    return true;
}

bool cNQCharacterBuilder::SetInstance(uint32_t instance) {
    if (GetInstance() != instance) {
        cNQCatalogItem::SetInstance(instance);
        mRecord.KeyChanged();
    }
    return true;
}

// The record takes the key as an argument because the key is kept by the catalog item base.
// IsPlayerMade depends on this result being 0.
uint16_t cNQCharacterBuilder::GetProduct() {
    cKRResKey key;
    return mRecord.GetProduct(*GetKey(&key));
}

// Call this after the change, with the colour copied beforehand. An equal colour keeps the cached
// skins for reuse.
void cNQCharacterBuilder::DropPartCacheIfSkinChanged(const cNQGUID& before) {
    if (!(mRecord.GetSkinColor() == before)) mAssembly.ClearPartCache();
}

void cNQCharacterBuilder::SetSkinColor(const cNQGUID& color) {
    // Must be a copy: the record hands out its own field, and a reference would show the new
    // colour on both sides of the comparison.
    const cNQGUID before = mRecord.GetSkinColor();
    mRecord.SetSkinColor(color);
    DropPartCacheIfSkinChanged(before);
}

void cNQCharacterBuilder::AddPart(uint32_t slot, uint32_t category, const cKRResKey& key) {
    mRecord.AddPart(slot, category, key);
}

void cNQCharacterBuilder::AddPartByte(uint32_t slot, uint32_t category, const cKRResKey& key) {
    mRecord.AddPartByte(slot, category, key);
}

void cNQCharacterBuilder::RemovePartList(uint32_t slot, uint32_t category) { mRecord.RemovePartList(slot, category); }

void cNQCharacterBuilder::RemovePartListByte(uint32_t slot, uint32_t category) {
    mRecord.RemovePartListByte(slot, category);
}

uint32_t cNQCharacterBuilder::SetFallbackCategory(uint32_t bits, int32_t category) {
    return mRecord.SetFallbackCategory(bits, category);
}

void cNQCharacterBuilder::SetWantsDefaultPart(uint32_t bits, bool on) { mRecord.SetWantsDefaultPart(bits, on); }

void cNQCharacterBuilder::Write(cIKRPropertySet& set, cKRResKeyList* keys) {
    cKRResKey key;
    mRecord.Write(set, keys, *GetKey(&key));
}

// The record cannot reach the part cache, so the colour it loads is checked here. The segment
// argument is not used.
void cNQCharacterBuilder::Read(cIKRPropertySet& set, cKRResKeyList* keys, cIKRDBSegment*) {
    const cNQGUID before = mRecord.GetSkinColor();
    mRecord.Read(set, keys);
    DropPartCacheIfSkinChanged(before);
}

// A null other does nothing. An implementation that does not know kSelfIID cannot be this object,
// so it is still merged through its interface.
void cNQCharacterBuilder::MergeFrom(cINQCharacterBuilder* other) {
    void* self = nullptr;
    // A description merged with itself already holds every aspect it would copy.
    if (!other || (other->QueryInterface(kSelfIID, &self) && self == this)) return;
    mSelection.MergeFrom(*other);
}

void cNQCharacterBuilder::PickDefaultParts() { mSelection.PickDefaultParts(); }

bool cNQCharacterBuilder::ArePartsAvailable(const std::vector<cKRResKey>& keys) {
    return mSelection.ArePartsAvailable(keys);
}

bool cNQCharacterBuilder::HasPartList(uint32_t category, uint32_t slot, bool byteForm) {
    return mSelection.HasPartList(category, slot, byteForm);
}

bool cNQCharacterBuilder::GetSlotParts(uint32_t category, uint32_t slot, bool append, std::vector<cKRResKey>& out,
                                       bool* fromFallback) {
    return mSelection.GetSlotParts(category, slot, append, out, fromFallback);
}

bool cNQCharacterBuilder::FindDefaultPart(uint32_t category, uint32_t slot, std::vector<cKRResKey>& out, bool append) {
    return mSelection.FindDefaultPart(category, slot, out, append);
}

cINQPartSkin* cNQCharacterBuilder::FindPartWithTone(uint8_t age, uint8_t gender, const cNQGUID* skinTone,
                                                    const cNQGUID* hairTone, const cNQGUID& family, uint32_t slot,
                                                    uint32_t category) {
    return mSelection.FindPartWithTone(age, gender, skinTone, hairTone, family, slot, category);
}

cINQPartSkin* cNQCharacterBuilder::FindUsablePart(uint8_t age, uint8_t gender, const cNQGUID* skinTone,
                                                  const cNQGUID* hairTone, uint32_t slot, uint32_t category) {
    return mSelection.FindUsablePart(age, gender, skinTone, hairTone, slot, category);
}

void cNQCharacterBuilder::PreloadParts(int32_t category, int32_t slots) { mPreload.PreloadParts(category, slots); }

bool cNQCharacterBuilder::PreloadPartTextures(uint32_t category, uint32_t slot) {
    return mPreload.PreloadPartTextures(category, slot);
}

void cNQCharacterBuilder::ChooseSkeleton() { mRecord.ChooseSkeleton(); }

// The node argument is ignored; the assembly works from the description alone.
void cNQCharacterBuilder::LoadSkeleton(cICompositionTreeNode*) { mAssembly.LoadSkeleton(); }

void cNQCharacterBuilder::BuildBaseNode(cICompositionTreeNode** out) { mAssembly.BuildBaseNode(out); }

uint32_t cNQCharacterBuilder::ChooseAssemblySlots(uint32_t category, uint32_t slots) {
    return mAssembly.ChooseAssemblySlots(category, slots);
}

void cNQCharacterBuilder::AssembleParts(cICompositionTreeNode* node, int32_t category, int32_t slots, bool replace,
                                        bool bypass) {
    mAssembly.AssembleParts(node, category, slots, replace, bypass);
}

void cNQCharacterBuilder::AssembleSlot(cICompositionTreeNode* node, uint32_t category, uint32_t slot, bool replace,
                                       bool bypass) {
    mAssembly.AssembleSlot(node, category, slot, replace, bypass);
}

void cNQCharacterBuilder::ApplyFatMorphs(cICompositionTreeNode* node) { mAssembly.ApplyFatMorphs(node); }

void cNQCharacterBuilder::AttachSkin(cICompositionTreeNode* target, cICompositionTreeNode* source, cIKRUnknown* shape,
                                     uint32_t kind, const char* name, bool replace) {
    mAssembly.AttachSkin(target, source, shape, kind, name, replace);
}

cISkinExtension* cNQCharacterBuilder::AttachPartList(const std::vector<cKRResKey>& keys, cICompositionTreeNode* node,
                                                     uint32_t categoryFilter, uint32_t slot, bool bypass) {
    return mAssembly.AttachPartList(keys, node, categoryFilter, slot, bypass);
}

void cNQCharacterBuilder::RemoveSkinsOfKind(cICompositionTreeNode* node, uint32_t kind) {
    mAssembly.RemoveSkinsOfKind(node, kind);
}

std::string cNQCharacterBuilder::GetFaceBaseTextureName() { return mAssembly.GetFaceBaseTextureName(); }

void cNQCharacterBuilder::SetCacheEnabled(bool on) { mAssembly.SetCacheEnabled(on); }

void cNQCharacterBuilder::SetModelObject(cICompositionTreeNode* node) { mAssembly.SetModelObject(node); }

void cNQCharacterBuilder::CopyPartCache(cINQCharacterBuilder* other) {
    cNQCharacterBuilder* builder = nullptr;
    // Only a builder of this class has an mAssembly to copy from, so null and foreign
    // implementations are ignored. The reinterpret_cast holds because QueryInterface stores a
    // pointer of this very class for kSelfIID.
    if (!other || !other->QueryInterface(kSelfIID, reinterpret_cast<void**>(&builder)) || !builder) return;
    if (builder != this) mAssembly.CopyPartCacheFrom(builder->mAssembly);
}

// The randomizer is built over the record and the selection, not the assembly, so a skin colour it
// picks has to be checked against the cache here.
void cNQCharacterBuilder::Randomize(uint32_t wanted, uint32_t excluded) {
    const cNQGUID before = mRecord.GetSkinColor();
    mRandomizer.Randomize(wanted, excluded);
    DropPartCacheIfSkinChanged(before);
}

// Ageing receives this builder as the source along with a copy of its key, as the record and
// selection it was built over do not include the key.
bool cNQCharacterBuilder::AgeCharacter(uint8_t stage, cINQCharacterBuilder* target, bool redress) {
    cKRResKey key;
    return mAging.AgeCharacter(*this, *GetKey(&key), stage, target, redress);
}

std::vector<int32_t> cNQCharacterBuilder::ExportStageCodes(uint8_t stage) { return mExport.ExportStageCodes(stage); }

bool cNQCharacterBuilder::ExportStageSkins(cIKRDBSegment* segment, uint32_t group, bool temporaryArchetype,
                                           bool singleStage, const cNQGUID* hairTone, const cNQGUID* skinOverride,
                                           uint32_t faceInstance) {
    return mExport.ExportStageSkins(segment, group, temporaryArchetype, singleStage, hairTone, skinOverride,
                                    faceInstance);
}

void cNQCharacterBuilder::BuildStageModels(int32_t ageCode, int32_t genderCode,
                                           std::vector<cKRAutoRef<cICompositionTreeNode>>& out) {
    mExport.BuildStageModels(ageCode, genderCode, out);
}

bool cNQCharacterBuilder::SaveModels(const std::vector<cKRAutoRef<cICompositionTreeNode>>& models,
                                     cIKRDBSegment* segment, const char* name, uint32_t group) {
    return mExport.SaveModels(models, segment, name, group);
}

bool cNQCharacterBuilder::SaveModelNode(cICompositionTreeNode* node, cIKRDBSegment* segment, const std::string& base,
                                        uint32_t group) {
    return mExport.SaveModelNode(node, segment, base, group);
}
