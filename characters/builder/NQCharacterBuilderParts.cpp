// Attaching a slot's parts to a model as skins, with their materials: face skins get
// their textures, override materials are bound by subset, and skin layers are composed
// over the body's base skin.
#include "characters/builder/NQCharacterBuilder.h"

#include "characters/builder/NQCharacterServices.h"
#include "characters/skin/NQSkinComposition.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistResource.h"
#include "scenegraph/nodes/IResourceNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/nodes/SGQueryAs.h"
#include "scenegraph/skins/SGSkinAttach.h"
#include "scenegraph/skins/SGSkinBinding.h"

#include <cctype>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nNQCharacterParts {

// Attaches the parts listed for a slot to a scene node and settles which material each mesh subset
// shows. AttachPartList works in two passes: the first attaches or reuses skins and gathers
// override definitions by subset, the second turns those definitions into bound materials. ZumSkin
// definitions are stacked into one composed material, whose bottom layer comes from
// FindBaseLayerName: the character's own naked part first, then the part catalog.
// GetFaceBaseTextureName supplies the texture for skins that take no part in composing and
// remembers it per stage, gender and species.
constexpr uint32_t kTryOnCategory = 0x400;
constexpr int32_t kCharacterMaskBit = 14;
// Slots and ages are separate sets whose values overlap: 0x08 is kFull as a slot and kAdult as an
// age, so the two must not be swapped in catalog calls.
constexpr uint32_t kHair = 0x01, kBody = 0x02, kTop = 0x04, kFull = 0x08, kBottom = 0x10;
constexpr uint32_t kElder = 0x40, kAdult = 0x08, kBaby = 0x20;
constexpr uint32_t kRegisterFlags = 2;
constexpr char kDefaultSkinTone[] = "00000002-0000-0000-0000-000000000000";
constexpr char kMannequinFace[] = "uuface-mannequin-uu";
constexpr char kBaseTextureProperty[] = "stdMatBaseTextureName";
constexpr char kSkinType[] = "ZumSkin", kStandardType[] = "StandardMaterial",
               kZumStandardType[] = "ZumStandardMaterial", kHairType[] = "ZumHair";
// Order matters here: the catalog search stops at the first outfit that returns a skin.
constexpr uint32_t kClothingOutfits[] = {kFull, kBottom, kTop};
constexpr uint32_t kNakedClothingSlots[] = {kTop, kBottom, kFull};

// Compares without regard to case. Null equals nothing, not even another null, so an override
// without a subset name is never matched. The casts keep the argument of tolower in its valid
// range for characters above 127.
bool SameText(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    // At least one text has ended here, so equality means both have: "top" against "tops" compares
    // the terminator with 's' and fails.
    return *a == *b;
}

bool IsClothing(uint32_t slot) { return slot == kTop || slot == kFull || slot == kBottom; }

// Maps 0x40 to 0x08 and leaves other ages alone, so elders share the adults' catalog entries and
// cached texture. Code that must tell elders apart has to test mAge itself, as AttachPartList
// does.
uint32_t EffectiveStage(uint32_t age) { return age == kElder ? kAdult : age; }

cKRAutoRef<cIMaterialDefinition> LoadDefinition(const cKRResKey& key) {
    return NQLoadCharacterResource<cIMaterialDefinition>(key);
}

// The definition's name as a resource name in group.
std::string NameInGroup(cIMaterialDefinition* definition, uint32_t group) {
    cKRString out;
    SGResourceKeyToName(&out, definition->GetName(), group, nullptr);
    return out.CStr();
}

// The override a base layer is taken from: the only one, or the one of the subset.
cINQPartOverride* MatchingOverride(cINQPartSkin* skin, const std::string& subset) {
    tNQPartOverrides overrides;
    skin->GetOverrides(overrides);
    // A single override is returned without comparing its subset, so the result may belong to a
    // different subset than the one asked for.
    if (overrides.size() == 1) return overrides.front();
    for (cINQPartOverride* entry : overrides)
        if (SameText(entry->GetSubset(), subset.c_str())) return entry;
    return nullptr;
}

std::string OverrideMaterialName(cINQPartSkin* skin, const std::string& subset) {
    cINQPartOverride* entry = skin ? MatchingOverride(skin, subset) : nullptr;
    if (!entry) return {};
    auto definition = LoadDefinition(entry->GetResourceKey());
    // The name is copied into the returned string while the local reference still holds the
    // definition. An empty result covers a null skin, no matching override and a definition that
    // did not load or has no name.
    return definition && definition->GetName() ? definition->GetName() : "";
}

// Every material name the skin's shapes bind, by part.
void EnsureFaceSkins(cISkinExtension* skin, const std::string& baseTexture) {
    for (uint32_t i = 0; i < skin->GetAttachmentCount(); ++i) {
        cKRAutoRef<cIShape> shape = SGQueryAs<cIShape>(skin->GetAttachmentChild(i));
        if (!shape) continue;
        std::vector<sShapeBinding> bindings;
        shape->EnumerateBindings(&bindings, nullptr);
        for (const sShapeBinding& binding : bindings) {
            const char* material = shape->GetBoundMaterialName(binding.partName);
            if (material) NQEnsureSkinTextures(material, baseTexture.c_str());
        }
    }
}

// Replaces the registered definition by a copy of another type (same name and key).
void Retype(cIMaterialDefinition* definition, const char* type) {
    // The definition passed in is left unchanged. Without a manager or a clone the function
    // returns early and the old type stays registered.
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    if (!materials) return;
    cKRAutoRef<cIMaterialDefinition> copy(definition->Clone());
    if (!copy) return;
    // Materials are bound by name, so the copy must carry the same one for callers to reach the
    // new type through definition->GetName().
    copy->SetName(definition->GetName());
    copy->SetMaterialType(type);
    cKRAutoRef<cIKRPersistResource> from = SGQueryAs<cIKRPersistResource>(definition);
    cKRAutoRef<cIKRPersistResource> to = SGQueryAs<cIKRPersistResource>(copy.Get());
    cKRResKey key;
    if (from && to && from->GetKey(&key)) to->SetKey(key);
    materials->RegisterDefinition(copy, kRegisterFlags);
}

void BindSubset(cISkinExtension* skin, const char* material, const std::string& subset) {
    SetSkinMaterial(skin, material, subset.c_str());
    // AttachPartList files "bottom" overrides under "top", so the material has to be bound to both
    // subsets here.
    if (subset == "top") SetSkinMaterial(skin, material, "bottom");
}

using tCollected = std::map<std::string, std::vector<std::pair<cKRAutoRef<cISkinExtension>, cKRAutoRef<cIMaterialDefinition>>>>;

}  // namespace nNQCharacterParts

std::string cNQCharacterBuilder::FindBaseLayerInCatalog(uint32_t slot, const std::string& subset) {
    using namespace nNQCharacterParts;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return {};
    const cNQGUID tone = GUIDFromString(kDefaultSkinTone);
    // Hair's outfit stands in for the slots that are not clothing; each slot searches its
    // own outfit.
    std::vector<uint32_t> outfits;
    if (IsClothing(slot))
        outfits.assign(std::begin(kClothingOutfits), std::end(kClothingOutfits));
    else
        outfits.push_back(slot);
    std::vector<cINQPartSkin*> skins;
    // Slot 0x04 searches 0x08, 0x10 and 0x04 in turn, while slot 0x02 searches only 0x02. The
    // skins vector is reused safely between turns because the loop goes on only when it is empty.
    for (uint32_t outfit : outfits) {
        catalog->FindSkins(skins, uint8_t(EffectiveStage(mAge)), mGender, &tone, nullptr, 0, uint8_t(outfit),
                           uint16_t(catalog->GetNakedCategory()), nullptr);
        // The first skin of the first outfit with results decides, even if it yields an empty
        // name; later outfits are then not tried.
        if (!skins.empty()) return OverrideMaterialName(skins.front(), subset);
    }
    return {};
}

std::string cNQCharacterBuilder::FindBaseLayerName(uint32_t slot, const std::string& subset) {
    using namespace nNQCharacterParts;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return {};
    auto nakedSkin = [&]() -> cKRAutoRef<cINQPartSkin> {
        const uint32_t naked = catalog->GetNakedCategory();
        const std::vector<cKRResKey>* list = FindPartList(slot, naked);
        // Clothing may borrow the naked part of another clothing slot, trying top, bottom, then
        // full. A list that exists but is empty also ends the search, and the lambda then returns
        // null.
        if (!list && IsClothing(slot))
            for (uint32_t other : kNakedClothingSlots)
                if ((list = FindPartList(other, naked))) break;
        if (!list || list->empty()) return {};
        return NQLoadCharacterResource<cINQPartSkin>(list->front());
    };
    cKRAutoRef<cINQPartSkin> skin = nakedSkin();
    if (!skin) {
        // The part lists may not have been filled yet, so defaults are picked and the whole lookup
        // is run once more instead of reusing an earlier list pointer.
        PickDefaultParts();
        skin = nakedSkin();
    }
    std::string name = OverrideMaterialName(skin.Get(), subset);
    // Reached both when no naked part loads and when the part has no usable override for the
    // subset.
    if (name.empty()) name = FindBaseLayerInCatalog(slot, subset);
    return name;
}

// Returns the last skin attached or put back, or null when there was none. Parts that fail to load
// or to attach are skipped without stopping the rest. With bypass set, cached skins are not looked
// up, but new ones may still be stored.
cISkinExtension* cNQCharacterBuilder::AttachPartList(const std::vector<cKRResKey>& keys, cICompositionTreeNode* node,
                                                     uint32_t categoryFilter, uint32_t slot, bool bypass) {
    using namespace nNQCharacterParts;
    if (!node) return nullptr;
    cISkinExtension* last = nullptr;
    uint32_t attached = 0;
    tCollected collected;
    for (const cKRResKey& key : keys) {
        if (mModelObject && !bypass) {
            cNQCharacterPartCache::sEntry* entry = mPartCache.Find(key);
            // A skin put back counts as attached, so that the next new skin gets a name
            // of its own.
            if (entry && entry->model.Get() == mModelObject.Get()) {
                // A skin put back skips the override handling below, so it adds nothing to
                // collected and no layer to this call's composition.
                ReattachCachedSkin(*entry, node);
                last = entry->skin.Get();
                ++attached;
                continue;
            }
        }
        auto part = NQLoadCharacterResource<cINQPartSkin>(key);
        if (!part) continue;
        const uint32_t bits = part->GetCategory();
        // A part with no category bits fits everywhere, and a filter containing 0x400 accepts
        // every part. Otherwise a bit must be shared: bits 0x02 against filter 0x04 is skipped,
        // against 0x06 it is kept.
        if (bits != 0 && !(categoryFilter & kTryOnCategory) && !(bits & categoryFilter)) continue;
        cKRResKey meshKey = part->GetResourceKey();
        auto mesh = NQLoadCharacterResource<cIResourceNode>(meshKey);
        if (!mesh) {
            // The second try changes only the group, so type and instance still come from the
            // part.
            meshKey.mGroup = mPackageGroup;
            mesh = NQLoadCharacterResource<cIResourceNode>(meshKey);
        }
        if (!mesh) continue;
        // The name counts attached skins, not keys: if the second of three parts fails to load,
        // the third is named "1".
        const std::string name = std::to_string(attached);
        // Only a skin of the same kind is reused: the count starts again in every call, so
        // another slot's skin may carry the name.
        cISkinExtension* skin = FindSkinByName(node, name.c_str(), nullptr);
        while (skin && skin->GetUserValue() != mesh->GetUserValue()) skin = FindSkinByName(node, name.c_str(), skin);
        if (!skin) skin = AttachSkinFromCollection(node, name.c_str(), mesh, mesh->GetUserValue(), kCharacterMaskBit);
        if (!skin) continue;
        ++attached;
        last = skin;
        if (mModelObject && mCacheEnabled) mPartCache.Store(key, mModelObject, skin);

        tNQPartOverrides overrides;
        part->GetOverrides(overrides);
        // Parts without overrides keep the materials bound by their mesh, and only the textures
        // are ensured. An elder's body binds each override directly. All other parts wait for the
        // second pass, since layers of one subset can come from several parts.
        if (overrides.empty()) {
            EnsureFaceSkins(skin, GetFaceBaseTextureName());
        } else if (slot == kBody && mAge == kElder) {
            const std::string base = GetFaceBaseTextureName();
            for (cINQPartOverride* entry : overrides) {
                const cKRResKey materialKey = entry->GetResourceKey();
                auto definition = LoadDefinition(materialKey);
                if (!definition || !definition->GetName()) continue;
                const std::string material = NameInGroup(definition, materialKey.mGroup);
                NQEnsureSkinTextures(material.c_str(), base.c_str());
                SetSkinMaterial(skin, material.c_str(), entry->GetSubset());
            }
        } else {
            for (cINQPartOverride* entry : overrides) {
                auto definition = LoadDefinition(entry->GetResourceKey());
                if (!definition) continue;
                std::string subset = entry->GetSubset() ? entry->GetSubset() : "";
                // Folding "bottom" into "top" gives both halves one layer stack and one composed
                // material, which BindSubset then puts on both.
                if (subset == "bottom") subset = "top";
                collected[subset].push_back({cKRAutoRef<cISkinExtension>(skin), definition});
            }
        }
    }

    const uint32_t stage = EffectiveStage(mAge);
    // The loop over keys is finished before this pass begins, and FindBaseLayerName, called below,
    // may run PickDefaultParts. Within a subset the pairs keep the order of the keys, which
    // becomes the layer order.
    for (auto& [subset, pairs] : collected) {
        std::vector<std::string> layers;
        for (auto& [skin, definition] : pairs) {
            const char* type = definition->GetMaterialType();
            if (!type || !SameText(type, kSkinType)) {
                // A baby's hair and body take only this branch, so StandardMaterial becomes
                // ZumStandardMaterial and is not turned on into ZumHair. For other ages, hair goes
                // from ZumStandardMaterial to ZumHair.
                if (stage == kBaby && (slot == kHair || slot == kBody)) {
                    if (type && SameText(type, kStandardType)) Retype(definition, kZumStandardType);
                } else if (slot == kHair && type && SameText(type, kZumStandardType)) {
                    Retype(definition, kHairType);
                }
                BindSubset(skin, definition->GetName(), subset);
                continue;
            }
            // The base is looked up only once a ZumSkin definition turns up, and goes in before
            // it. Two definitions over a found base give {base, first, second}.
            if (layers.empty()) {
                const std::string base = FindBaseLayerName(slot, subset);
                if (!base.empty()) layers.push_back(base);
            }
            layers.push_back(definition->GetName() ? definition->GetName() : "");
        }
        if (layers.empty()) continue;
        std::string composed;
        // On failure the subset's ZumSkin pairs are left with the materials they already have.
        if (NQComposeSkinMaterial(layers, composed, bypass ? 1 : 0) < 0 || composed.empty()) continue;
        if (slot == kHair) {
            cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
            cIMaterialDefinition* definition =
                materials ? materials->GetDefinition(materials->AcquireMaterial(composed.c_str())) : nullptr;
            const char* type = definition ? definition->GetMaterialType() : nullptr;
            if (type && !SameText(type, kHairType)) Retype(definition, kHairType);
        }
        for (auto& [skin, definition] : pairs) BindSubset(skin, composed.c_str(), subset);
    }
    return last;
}

std::string cNQCharacterBuilder::GetFaceBaseTextureName() {
    using namespace nNQCharacterParts;
    const uint32_t stage = EffectiveStage(mAge);
    // Stage 0x08, gender 2 and species 1 give 0x080201. The fields stay apart as long as gender
    // and species each fit in eight bits.
    const uint32_t cacheKey = (stage << 16) | (uint32_t(mGender) << 8) | mSpecies;
    if (auto found = mFaceBaseTextures.find(cacheKey); found != mFaceBaseTextures.end()) return found->second;
    auto catalog = NQCharacterPartCatalog();
    if (catalog) {
        const cNQGUID tone = GUIDFromString(kDefaultSkinTone);
        std::vector<cINQPartSkin*> skins;
        catalog->FindSkins(skins, uint8_t(stage), mGender, &tone, nullptr, mSpecies, uint8_t(kBody),
                           uint16_t(catalog->GetNakedCategory()), nullptr);
        if (!skins.empty()) {
            tNQPartOverrides overrides;
            skins.front()->GetOverrides(overrides);
            for (cINQPartOverride* entry : overrides) {
                auto definition = LoadDefinition(entry->GetResourceKey());
                const char* value = definition ? definition->GetPropertyValue(kBaseTextureProperty) : nullptr;
                if (!value) continue;
                // Only a value found in the catalog is remembered. The mannequin fallback is not,
                // so a later call searches again.
                mFaceBaseTextures[cacheKey] = value;
                return value;
            }
        }
    }
    return kMannequinFace;
}
