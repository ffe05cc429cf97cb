// Turning a description into a model: the skeleton's working copy, which slots are
// assembled, the fat morphs, skins put on and taken off, and the part cache's settings;
// attaching a slot's parts as skins with their materials: face skins get their textures,
// override materials are bound by subset, and skin layers are composed over the body's
// base skin.
#include "characters/builder/NQCharacterAssembly.h"

#include "animation/nodes/IChoreoQueue.h"
#include "characters/builder/NQCharacterRecord.h"
#include "characters/builder/NQCharacterSelection.h"
#include "characters/builder/NQCharacterServices.h"
#include "characters/builder/NQPartSlots.h"
#include "characters/skin/NQSkinComposition.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRTypedValue.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistResource.h"
#include "scenegraph/extensions/IBoneDataExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/extensions/SkinExtension.h"
#include "scenegraph/nodes/IResourceNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGShapeRefSearch.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/walks/SGAttributeByNames.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"
#include "scenegraph/skins/SGSkinAttach.h"
#include "scenegraph/skins/SGSkinBinding.h"

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nNQCharacterAssembly {

// Builds a character's node tree from its record: a private copy of the skeleton, to which the
// parts of the chosen slots are attached as skins. Control runs from AssembleParts, which settles
// category and slots, through AssembleSlot, which gathers part keys, to AttachPartList, which
// attaches meshes and binds or composes materials. The part cache ties removal to attachment:
// skins taken off by RemoveSkinsOfKind keep their shape bindings there, and AttachPartList can put
// them back for the same model object. A missing part, mesh or definition is mostly skipped, so
// the rest of the character is still assembled.
constexpr uint32_t kToddler = 0x01, kTeen = 0x04, kBaby = 0x20;
constexpr uint32_t kTop = 0x04, kFull = 0x08, kBottom = 0x10;
// The node mask bit under which character trees keep nodes out of searches.
constexpr int32_t kCharacterMaskBit = 14;
constexpr uint32_t kInitialSkinKind = 1;
constexpr char kInitialSkinName[] = "initialskin";
// Each name has ten letters, and the eleventh place holds the terminator.
constexpr char kUpperArms[][11] = {"l_upperarm", "r_upperarm"};
// The teen skeleton's upper arms take this as their bone data's second value.
constexpr int32_t kTeenUpperArmValue = 1;
constexpr char kFatMorph[] = "_fat";
constexpr uint32_t kFitnessFat = 2;
constexpr uint32_t kMorphWeightAttribute = 0x69c7eb40;
constexpr char kMorphChannels[][2][10] = {{"topmorphs", "fattop"}, {"botmorphs", "fatbot"}};
constexpr uint32_t kSwimSubstituteFlag = 0x01;
// Slots are put on in ascending bit order, whatever the caller's mask looks like. An entry missing
// here would never be assembled.
constexpr uint32_t kAssemblyOrder[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};

// The part-skin kinds a slot's parts are put on with.
std::vector<uint32_t> SlotSkinKinds(uint32_t slot) {
    switch (slot) {
    case 0x01: return {10, 4};
    case 0x02: return {9};
    case 0x04:
    case 0x08:
    case 0x10: return {3, 7, 8};
    case 0x20: return {5};
    default: return {};
    }
}

// The format must take a string first and a 32-bit value second. A null text is printed as an
// empty string.
void Log(const char* format, const char* text, uint32_t value) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log("NQCharacterBuilder", 2, format, text ? text : "", value);
}

bool IsSmallStage(uint32_t age) { return age == kToddler || age == kBaby; }

}  // namespace nNQCharacterAssembly

namespace nNQCharacterParts {

// With this bit in the category filter, AttachPartList no longer compares a part's own categories
// with it.
constexpr uint32_t kTryOnCategory = 0x400;
constexpr int32_t kCharacterMaskBit = 14;
using namespace nNQPartSlots;
constexpr uint32_t kElder = 0x40, kAdult = 0x08, kBaby = 0x20;
constexpr uint32_t kRegisterFlags = 2;
constexpr char kDefaultSkinTone[] = "00000002-0000-0000-0000-000000000000";
constexpr char kMannequinFace[] = "uuface-mannequin-uu";
constexpr char kBaseTextureProperty[] = "stdMatBaseTextureName";
constexpr char kSkinType[] = "ZumSkin", kStandardType[] = "StandardMaterial",
               kZumStandardType[] = "ZumStandardMaterial", kHairType[] = "ZumHair";
constexpr uint32_t kClothingOutfits[] = {kFull, kBottom, kTop};
constexpr uint32_t kNakedClothingSlots[] = {kTop, kBottom, kFull};

// Compares without regard to case. Null matches nothing, not even another null, and a mere prefix
// does not match: "top" against "tops" ends with a terminator facing an "s". The cast to uint8_t
// is needed because tolower is undefined for negative characters.
bool SameText(const char* a, const char* b) {
    if (!a || !b) return false;
    for (; *a && *b; ++a, ++b)
        if (std::tolower(uint8_t(*a)) != std::tolower(uint8_t(*b))) return false;
    return *a == *b;
}

bool IsClothing(uint32_t slot) { return slot == kTop || slot == kFull || slot == kBottom; }

// Stage 0x40 uses the material and texture data of stage 0x08; the other stages stand for
// themselves.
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
    // A single override is taken whatever its subset is called; names are compared only when there
    // are several.
    if (overrides.size() == 1) return overrides.front();
    for (cINQPartOverride* entry : overrides)
        if (SameText(entry->GetSubset(), subset.c_str())) return entry;
    return nullptr;
}

// Empty when the skin, a matching override, its definition or the name is missing.
// FindBaseLayerName takes an empty answer as the sign to search the catalog.
std::string OverrideMaterialName(cINQPartSkin* skin, const std::string& subset) {
    cINQPartOverride* entry = skin ? MatchingOverride(skin, subset) : nullptr;
    if (!entry) return {};
    auto definition = LoadDefinition(entry->GetResourceKey());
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
            // Parts without a bound material are passed over, since there is no name to prepare
            // textures for.
            const char* material = shape->GetBoundMaterialName(binding.partName);
            if (material) NQEnsureSkinTextures(material, baseTexture.c_str());
        }
    }
}

// Replaces the registered definition by a copy of another type (same name and key).
void Retype(cIMaterialDefinition* definition, const char* type) {
    // Works on a clone because the definition in hand is not to change its type. Without a
    // material manager or a clone, the registered definition stays as it is.
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    if (!materials) return;
    cKRAutoRef<cIMaterialDefinition> copy(definition->Clone());
    if (!copy) return;
    copy->SetName(definition->GetName());
    copy->SetMaterialType(type);
    cKRAutoRef<cIKRPersistResource> from = SGQueryAs<cIKRPersistResource>(definition);
    cKRAutoRef<cIKRPersistResource> to = SGQueryAs<cIKRPersistResource>(copy.Get());
    cKRResKey key;
    // The copy takes over the resource key, so it can still be traced to the same record. If
    // either side is not a persistent resource, the copy is registered without this step.
    if (from && to && from->GetKey(&key)) to->SetKey(key);
    materials->RegisterDefinition(copy, kRegisterFlags);
}

void BindSubset(cISkinExtension* skin, const char* material, const std::string& subset) {
    SetSkinMaterial(skin, material, subset.c_str());
    // AttachPartList files "bottom" overrides under "top", so the shared material has to be bound
    // to both names here. Without the second call the bottom subset would miss its material.
    if (subset == "top") SetSkinMaterial(skin, material, "bottom");
}

using tCollected =
    std::map<std::string, std::vector<std::pair<cKRAutoRef<cISkinExtension>, cKRAutoRef<cIMaterialDefinition>>>>;

}  // namespace nNQCharacterParts


void cNQCharacterAssembly::LoadSkeleton() {
    // The loaded node is not kept; BuildBaseNode asks for the same key again when it needs the
    // skeleton.
    NQLoadCharacterResource<cICompositionTreeNode>(mRecord.GetSkeletonKey());
}

// On success the caller receives the reference to the new node and must release it; on a failed
// load or copy the output is null. A null output pointer makes the call do nothing.
void cNQCharacterAssembly::BuildBaseNode(cICompositionTreeNode** out) {
    using namespace nNQCharacterAssembly;
    if (!out) return;
    *out = nullptr;
    auto skeleton = NQLoadCharacterResource<cICompositionTreeNode>(mRecord.GetSkeletonKey());
    if (!skeleton) {
        Log("skeleton%s (instance 0x%08x) does not load: no base node\n", "", mRecord.GetSkeletonKey().mInstance);
        return;
    }
    cKRAutoRef<cICompositionTreeNode> copy;
    // The character works on a clone, so that skins and bone values set later do not end up in the
    // loaded skeleton resource.
    if (!skeleton->Clone(1, cICompositionTreeNode::kIID, copy.ReceiveVoid(), nullptr) || !copy) {
        Log("skeleton%s (instance 0x%08x) cannot be copied: no base node\n", "", mRecord.GetSkeletonKey().mInstance);
        return;
    }
    // The skeleton resource shows its own shapes; the parts bring the character's.
    if (cISkinExtension* initial = CreateSkinForShapes(copy, kInitialSkinName, kInitialSkinKind, kCharacterMaskBit))
        RemoveSkin(initial);
    // Just stage 0x04 gets the changed arm value. An arm that is not found, or has no bone data,
    // is skipped.
    if (mRecord.GetAge() == kTeen) {
        for (const char* arm : kUpperArms) {
            cITransformNode* node = FindNodeByName(arm, copy, kCharacterMaskBit);
            cKRAutoRef<cIBoneDataExtension> bone;
            if (node && node->FindExtension(cIBoneDataExtension::kIID, bone.ReceiveVoid(), nullptr) && bone)
                bone->SetAxisM(kTeenUpperArmValue);
        }
    }
    *out = copy.Detach();
}

// Settles the conflict between a full outfit and separate top and bottom, which must not be worn
// together. All six slots, 0x3f, become 0x33 when top and bottom win and 0x2b when the full outfit
// wins. A mask without such a conflict skips the decision.
uint32_t cNQCharacterAssembly::ChooseAssemblySlots(uint32_t category, uint32_t slots) {
    using namespace nNQCharacterAssembly;
    if ((slots & kFull) && (slots & (kTop | kBottom))) {
        auto byteList = [&](uint32_t slot) {
            // Answers false for every slot unless the record prefers byte lists; the choice then
            // rests on the ordinary lists further down.
            return mRecord.GetPreferByteLists() && mSelection.HasPartList(category, slot, true);
        };
        auto list = [&](uint32_t slot) { return mSelection.HasPartList(category, slot, false); };
        bool topBottom = false;
        // Byte lists are weighed first. A full outfit there loses only to a complete pair of top
        // and bottom. A lone top or bottom decides for the pair except at stages 0x01 and 0x20,
        // where the full outfit is kept.
        if (byteList(kFull))
            topBottom = byteList(kTop) && byteList(kBottom);
        else if (byteList(kTop))
            topBottom = byteList(kBottom) || !IsSmallStage(mRecord.GetAge());
        else if (byteList(kBottom))
            topBottom = !IsSmallStage(mRecord.GetAge());
        else if (list(kTop) && list(kBottom))
            topBottom = true;
        else if (list(kFull))
            topBottom = false;
        else
            topBottom = !IsSmallStage(mRecord.GetAge());
        // The bottom bit stands for the pair from here on. It is set even if the caller asked only
        // for full and top: 0x0c becomes 0x10.
        if (topBottom)
            slots = (slots & ~(kTop | kFull)) | kBottom;
        else
            slots &= ~(kTop | kBottom);
    }
    // The bottom slot assembles top and bottom together.
    if ((slots & kTop) && (slots & kBottom)) slots &= ~kTop;
    return slots;
}

void cNQCharacterAssembly::AssembleParts(cICompositionTreeNode* node, int32_t category, int32_t slots, bool replace,
                                        bool bypass) {
    using namespace nNQCharacterAssembly;
    if (!node) return;
    uint32_t useCategory = uint32_t(category);
    // Category -1 means the first casual category, which only the catalog knows. With an explicit
    // category a missing catalog does not stop the assembly here.
    if (category == -1) {
        auto catalog = NQCharacterPartCatalog();
        if (!catalog) {
            Log("no part catalog: %s slots 0x%x not assembled\n", "", uint32_t(slots));
            return;
        }
        useCategory = catalog->GetCasual1Category();
    }
    // Both 0 and -1 ask for every slot; in other values, bits outside the known slots are dropped.
    const uint32_t asked =
        (slots == 0 || slots == -1) ? cNQCharacterRecord::kAllSlots : uint32_t(slots) & cNQCharacterRecord::kAllSlots;
    const uint32_t chosen = ChooseAssemblySlots(useCategory, asked);
    for (uint32_t slot : kAssemblyOrder)
        if (chosen & slot) AssembleSlot(node, useCategory, slot, replace, bypass);
}

void cNQCharacterAssembly::AssembleSlot(cICompositionTreeNode* node, uint32_t category, uint32_t slot, bool replace,
                                       bool bypass) {
    using namespace nNQCharacterAssembly;
    // A slot whose table A entry has bit 0x01 is never assembled from the naked category but from
    // the swim category. The switch comes first because the part lookup and the category filter
    // below both depend on it.
    auto catalog = NQCharacterPartCatalog();
    if (catalog && category == catalog->GetNakedCategory() &&
        (catalog->LookupCategoryTableA(slot) & kSwimSubstituteFlag))
        category = catalog->GetSwimCategory();
    // Old skins must go before the new ones are attached. Those in the part cache keep their
    // bindings and can come straight back in AttachPartList.
    if (replace)
        for (uint32_t kind : SlotSkinKinds(slot)) RemoveSkinsOfKind(node, kind);
    std::vector<cKRResKey> keys;
    bool fromFallback = false;
    bool present = false;
    const bool topAndBottom = slot == kTop || slot == kBottom;
    // Top and bottom are asked for with one shared key list, and both must be present. If one half
    // is missing nothing is attached, and with replace set the old skins are already off.
    if (topAndBottom) {
        bool topFallback = false, bottomFallback = false;
        const bool top = mSelection.GetSlotParts(category, kTop, true, keys, &topFallback);
        const bool bottom = mSelection.GetSlotParts(category, kBottom, true, keys, &bottomFallback);
        present = top && bottom;
        fromFallback = topFallback || bottomFallback;
    } else {
        present = mSelection.GetSlotParts(category, slot, true, keys, &fromFallback);
    }
    if (!present || keys.empty()) return;
    // Parts from the fallback category carry that category's bits. Adding them to the filter keeps
    // AttachPartList from rejecting those parts as belonging elsewhere.
    const uint32_t fallback = fromFallback ? mRecord.GetFallbackCategory(slot) : 0;
    if (AttachPartList(keys, node, category | fallback, slot, bypass)) return;
    // A null answer means that not one part could be attached, for example because no mesh loaded.
    // The default parts then get a single try, whose outcome is not examined.
    keys.clear();
    if (topAndBottom) {
        mSelection.FindDefaultPart(category, kTop, keys, true);
        mSelection.FindDefaultPart(category, kBottom, keys, true);
    } else {
        mSelection.FindDefaultPart(category, slot, keys, true);
    }
    AttachPartList(keys, node, category, slot, bypass);
}

void cNQCharacterAssembly::ApplyFatMorphs(cICompositionTreeNode* node) {
    using namespace nNQCharacterAssembly;
    if (!node) return;
    cKRAutoRef<cIChoreoQueue> queue;
    // Without a choreography queue on the node, the morph channels below are left alone as well.
    if (!node->FindExtension(cIChoreoQueue::kIID, queue.ReceiveVoid(), nullptr) || !queue) return;
    // Fitness 2 gives full weight and any other fitness 0, so calling this again after a change
    // also takes the fat shape back.
    const float weight = mRecord.GetFitness() == kFitnessFat ? 1.0f : 0.0f;
    queue->SetIKTargetMorph(kFatMorph, weight, true);
    cKRTypedValueOf<1> value;
    value.kind = kKRTypedFloat1;
    // The value stores untyped words, so the float's bits are copied in unchanged instead of being
    // converted to an integer.
    std::memcpy(value.words, &weight, sizeof(weight));
    for (const auto& channel : kMorphChannels)
        SetAttributeByNames(node, kCharacterMaskBit, kMorphWeightAttribute, channel[0], channel[1], &value);
}

// The skin is added to the target before a shape is sought. If the source has no shape reference
// node, or no shape is given, a named but empty skin stays on the target.
void cNQCharacterAssembly::AttachSkin(cICompositionTreeNode* target, cICompositionTreeNode* source, cIKRUnknown* shape,
                                     uint32_t kind, const char* name, bool replace) {
    using namespace nNQCharacterAssembly;
    if (!target) return;
    // Removes by kind directly and does not store bindings for a later reattachment, unlike
    // RemoveSkinsOfKind.
    if (replace) RemoveSkinsWithUserValue(target, kind);
    cKRAutoRef<cISkinExtension> skin;
    if (!KRCreateInstance(cSkinExtension::kCLSID, skin.Receive()) || !skin) {
        Log("skin %s (class 0x%08x) cannot be created\n", name, cSkinExtension::kCLSID);
        return;
    }
    cKRAutoRef<cIExtension> extension = SGQueryAs<cIExtension>(skin.Get());
    if (!extension || !target->AddExtension(extension)) return;
    skin->SetSkinName(name);
    skin->SetUserValue(kind);
    cICompositionTreeNode* holderNode = source ? FindShapeRefNode(source) : nullptr;
    cKRAutoRef<cIShapeRefNode> holder = SGQueryAs<cIShapeRefNode>(holderNode);
    if (!holder || !shape) return;
    // The shape goes into the holder node and is also recorded as an attachment of the skin, which
    // is what removal later walks through.
    holder->AddShape(shape);
    skin->AddAttachment(holderNode, shape);
}

void cNQCharacterAssembly::RemoveSkinsOfKind(cICompositionTreeNode* node, uint32_t kind) {
    if (!node) return;
    // The skins are collected first, because taking one off during the search would change the
    // chain that FindSkin is following.
    std::vector<cISkinExtension*> matching;
    for (cISkinExtension* skin = FindSkin(node, nullptr); skin; skin = FindSkin(node, skin))
        if (skin->GetUserValue() == kind) matching.push_back(skin);
    for (cISkinExtension* skin : matching) {
        cNQCharacterPartCache::sEntry* entry = mPartCache.FindSkin(skin);
        if (!entry) {
            RemoveSkin(skin);
            continue;
        }
        // Kept whole for AttachPartList: the shapes come off, the skin remembers them.
        entry->bindings.clear();
        // Runs backwards so that removing an attachment does not shift those still to come.
        // Inserting at the front restores the order: attachments 2, 1 and 0 are taken off in turn
        // and stored as 0, 1, 2.
        for (uint32_t i = skin->GetAttachmentCount(); i-- > 0;) {
            cIKRUnknown* holder = skin->GetAttachmentParent(i);
            cIKRUnknown* shape = skin->GetAttachmentChild(i);
            // References are taken before the shape leaves its holder, so that it cannot be
            // destroyed between removal and reattachment.
            entry->bindings.insert(entry->bindings.begin(),
                                   {cKRAutoRef<cIKRUnknown>(holder), cKRAutoRef<cIKRUnknown>(shape)});
            cKRAutoRef<cIShapeRefNode> refs = SGQueryAs<cIShapeRefNode>(holder);
            if (refs && shape && refs->HasShape(shape)) refs->RemoveShape(shape);
            skin->RemoveAttachment(i);
        }
        mPartCache.Touch(*entry);
        cKRAutoRef<cIExtension> extension = SGQueryAs<cIExtension>(skin);
        if (extension) node->RemoveExtension(extension);
    }
}

// Reverses what RemoveSkinsOfKind did to a cached skin. For a skin that is still in place there
// are no stored bindings and the extension is already there, so the call merely touches the entry.
void cNQCharacterAssembly::ReattachCachedSkin(cNQCharacterPartCache::sEntry& entry, cICompositionTreeNode* node) {
    cISkinExtension* skin = entry.skin.Get();
    for (const auto& binding : entry.bindings) {
        cKRAutoRef<cIShapeRefNode> refs = SGQueryAs<cIShapeRefNode>(binding.holder.Get());
        if (!refs || !binding.shape) continue;
        refs->AddShape(binding.shape.Get());
        skin->AddAttachment(binding.holder.Get(), binding.shape.Get());
    }
    // Cleared once used; otherwise a second call would add the same shapes again.
    entry.bindings.clear();
    cKRAutoRef<cIExtension> extension = SGQueryAs<cIExtension>(skin);
    if (extension && !node->HasExtension(extension)) node->AddExtension(extension);
    mPartCache.Touch(entry);
}

void cNQCharacterAssembly::SetCacheEnabled(bool on) {
    mCacheEnabled = on;
    // Switching the cache off discards its entries; switching it on adds nothing until
    // AttachPartList stores the next skin.
    if (!on) mPartCache.Clear();
}

void cNQCharacterAssembly::SetModelObject(cICompositionTreeNode* node) {
    // Cached skins belong to one model's nodes, so a different model object empties the cache.
    // Setting the same node again keeps it, which is why the comparison must come before the
    // assignment.
    if (node != mModelObject.Get()) mPartCache.Clear();
    mModelObject = cKRAutoRef<cICompositionTreeNode>(node);
}



std::string cNQCharacterAssembly::FindBaseLayerInCatalog(uint32_t slot, const std::string& subset) {
    using namespace nNQCharacterParts;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return {};
    const cNQGUID tone = GUIDFromString(kDefaultSkinTone);
    // Hair's outfit stands in for the slots that are not clothing; each slot searches its
    // own outfit.
    std::vector<uint32_t> outfits;
    // A clothing slot may take its base from any clothing outfit, tried in the order full, bottom,
    // top.
    if (IsClothing(slot))
        outfits.assign(std::begin(kClothingOutfits), std::end(kClothingOutfits));
    else
        outfits.push_back(slot);
    std::vector<cINQPartSkin*> skins;
    for (uint32_t outfit : outfits) {
        catalog->FindSkins(skins, uint8_t(EffectiveStage(mRecord.GetAge())), mRecord.GetGender(), &tone, nullptr, 0,
                           uint8_t(outfit), uint16_t(catalog->GetNakedCategory()), nullptr);
        // The first outfit with any skin settles the answer, even if that skin yields an empty
        // name; later outfits are then not tried.
        if (!skins.empty()) return OverrideMaterialName(skins.front(), subset);
    }
    return {};
}

// Looks for the base in the record's naked parts, then once more after default parts have been
// picked, and finally in the catalog. An empty answer means that the layers are composed without a
// base.
std::string cNQCharacterAssembly::FindBaseLayerName(uint32_t slot, const std::string& subset) {
    using namespace nNQCharacterParts;
    auto catalog = NQCharacterPartCatalog();
    if (!catalog) return {};
    auto nakedSkin = [&]() -> cKRAutoRef<cINQPartSkin> {
        const uint32_t naked = catalog->GetNakedCategory();
        const std::vector<cKRResKey>* list = mRecord.FindPartList(slot, naked);
        // Other clothing slots are tried only if this slot has no list at all. A list that exists
        // but is empty ends the lookup.
        if (!list && IsClothing(slot))
            for (uint32_t other : kNakedClothingSlots)
                if ((list = mRecord.FindPartList(other, naked))) break;
        if (!list || list->empty()) return {};
        return NQLoadCharacterResource<cINQPartSkin>(list->front());
    };
    cKRAutoRef<cINQPartSkin> skin = nakedSkin();
    if (!skin) {
        // Picking default parts may give the record the list that was missing, so the same lookup
        // is repeated afterwards.
        mSelection.PickDefaultParts();
        skin = nakedSkin();
    }
    std::string name = OverrideMaterialName(skin.Get(), subset);
    if (name.empty()) name = FindBaseLayerInCatalog(slot, subset);
    return name;
}

// Works in two phases: first each key's mesh is attached and its overrides are gathered by subset,
// then each subset gets its material. Composition has to wait for the second phase because layers
// of several parts can share a subset. Answers the last skin attached or put back, or null if
// there was none, which AssembleSlot takes as the cue to try default parts.
cISkinExtension* cNQCharacterAssembly::AttachPartList(const std::vector<cKRResKey>& keys, cICompositionTreeNode* node,
                                                     uint32_t categoryFilter, uint32_t slot, bool bypass) {
    using namespace nNQCharacterParts;
    if (!node) return nullptr;
    cISkinExtension* last = nullptr;
    uint32_t attached = 0;
    tCollected collected;
    for (const cKRResKey& key : keys) {
        // The cache is consulted only with a model object and without bypass. A skin put back
        // skips the rest of the loop, so its overrides are not gathered and it keeps the materials
        // it already wears.
        if (mModelObject && !bypass) {
            cNQCharacterPartCache::sEntry* entry = mPartCache.Find(key);
            // A skin put back counts as attached, so that the next new skin gets a name
            // of its own.
            if (entry && entry->model.Get() == mModelObject.Get()) {
                ReattachCachedSkin(*entry, node);
                last = entry->skin.Get();
                ++attached;
                continue;
            }
        }
        auto part = NQLoadCharacterResource<cINQPartSkin>(key);
        if (!part) continue;
        const uint32_t bits = part->GetCategory();
        // A part without category bits fits every category. Otherwise one common bit is enough:
        // bits 0x03 pass a filter of 0x02, while bits 0x01 do not.
        if (bits != 0 && !(categoryFilter & kTryOnCategory) && !(bits & categoryFilter)) continue;
        cKRResKey meshKey = part->GetResourceKey();
        auto mesh = NQLoadCharacterResource<cIResourceNode>(meshKey);
        if (!mesh) {
            // If the mesh is not found under the key's own group, the same key is tried in the
            // character's package group.
            meshKey.mGroup = mRecord.GetPackageGroup();
            mesh = NQLoadCharacterResource<cIResourceNode>(meshKey);
        }
        if (!mesh) continue;
        // Skins are named by the running count: the first attached in this call is "0", the next
        // "1". Skipped keys use up no number.
        const std::string name = std::to_string(attached);
        // Only a skin of the same kind is reused: the count starts again in every call, so
        // another slot's skin may carry the name.
        cISkinExtension* skin = FindSkinByName(node, name.c_str(), nullptr);
        while (skin && skin->GetUserValue() != mesh->GetUserValue()) skin = FindSkinByName(node, name.c_str(), skin);
        // A new skin is created only if no skin of this name and kind exists on the node.
        if (!skin) skin = AttachSkinFromCollection(node, name.c_str(), mesh, mesh->GetUserValue(), kCharacterMaskBit);
        if (!skin) continue;
        ++attached;
        last = skin;
        // Storing needs both the model object and the enabled cache, since entries are valid for
        // one model only.
        if (mModelObject && mCacheEnabled) mPartCache.Store(key, mModelObject, skin);

        tNQPartOverrides overrides;
        part->GetOverrides(overrides);
        if (overrides.empty()) {
            // Without overrides the mesh keeps its own materials, which just need their skin
            // textures prepared.
            EnsureFaceSkins(skin, GetFaceBaseTextureName());
        } else if (slot == kBody && mRecord.GetAge() == kElder) {
            // Body parts at stage 0x40 have their override materials bound directly, subset by
            // subset; they take no part in the composition below.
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
                // Top and bottom share one group, so their layers are composed into one material.
                // BindSubset later spreads it over both names.
                if (subset == "bottom") subset = "top";
                collected[subset].push_back({cKRAutoRef<cISkinExtension>(skin), definition});
            }
        }
    }

    const uint32_t stage = EffectiveStage(mRecord.GetAge());
    for (auto& [subset, pairs] : collected) {
        std::vector<std::string> layers;
        for (auto& [skin, definition] : pairs) {
            const char* type = definition->GetMaterialType();
            // Materials of other types cannot be layers. They are bound at once, after a change of
            // type where the slot calls for one.
            if (!type || !SameText(type, kSkinType)) {
                // At stage 0x20, hair and body materials of the standard type become
                // ZumStandardMaterial. At other stages hair of type ZumStandardMaterial becomes
                // ZumHair.
                if (stage == kBaby && (slot == kHair || slot == kBody)) {
                    if (type && SameText(type, kStandardType)) Retype(definition, kZumStandardType);
                } else if (slot == kHair && type && SameText(type, kZumStandardType)) {
                    Retype(definition, kHairType);
                }
                // Binding goes by name, and a retyped copy is registered under the old name, so
                // this picks up the new type as well.
                BindSubset(skin, definition->GetName(), subset);
                continue;
            }
            // The base goes in once, ahead of the first skin layer; layers that follow lie over it
            // in the order of the part keys.
            if (layers.empty()) {
                const std::string base = FindBaseLayerName(slot, subset);
                if (!base.empty()) layers.push_back(base);
            }
            layers.push_back(definition->GetName() ? definition->GetName() : "");
        }
        if (layers.empty()) continue;
        std::string composed;
        // If composing fails or gives no name, the skins of this subset keep the materials they
        // have.
        if (NQComposeSkinMaterial(layers, composed, bypass ? 1 : 0) < 0 || composed.empty()) continue;
        // A composed hair material must end up with the type ZumHair; it is retyped only if it has
        // another one.
        if (slot == kHair) {
            cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
            cIMaterialDefinition* definition =
                materials ? materials->GetDefinition(materials->AcquireMaterial(composed.c_str())) : nullptr;
            const char* type = definition ? definition->GetMaterialType() : nullptr;
            if (type && !SameText(type, kHairType)) Retype(definition, kHairType);
        }
        // The composed material goes to every skin gathered for the subset, also replacing what
        // was bound to it earlier in this loop.
        for (auto& [skin, definition] : pairs) BindSubset(skin, composed.c_str(), subset);
    }
    return last;
}

// Answers the base texture for the character's stage, gender and species, remembering what the
// catalog search finds. Stage 0x40 shares the entry of stage 0x08.
std::string cNQCharacterAssembly::GetFaceBaseTextureName() {
    using namespace nNQCharacterParts;
    const uint32_t stage = EffectiveStage(mRecord.GetAge());
    // Stage, gender and species are packed into one number: stage 0x08, gender 2 and species 1
    // give 0x080201.
    const uint32_t cacheKey = (stage << 16) | (uint32_t(mRecord.GetGender()) << 8) | mRecord.GetSpecies();
    if (auto found = mFaceBaseTextures.find(cacheKey); found != mFaceBaseTextures.end()) return found->second;
    auto catalog = NQCharacterPartCatalog();
    if (catalog) {
        const cNQGUID tone = GUIDFromString(kDefaultSkinTone);
        std::vector<cINQPartSkin*> skins;
        catalog->FindSkins(skins, uint8_t(stage), mRecord.GetGender(), &tone, nullptr, mRecord.GetSpecies(),
                           uint8_t(kBody), uint16_t(catalog->GetNakedCategory()), nullptr);
        if (!skins.empty()) {
            tNQPartOverrides overrides;
            skins.front()->GetOverrides(overrides);
            for (cINQPartOverride* entry : overrides) {
                auto definition = LoadDefinition(entry->GetResourceKey());
                const char* value = definition ? definition->GetPropertyValue(kBaseTextureProperty) : nullptr;
                // The first override whose definition has the property supplies the texture; those
                // without it are passed over.
                if (!value) continue;
                mFaceBaseTextures[cacheKey] = value;
                return value;
            }
        }
    }
    // The mannequin texture is not remembered, so a later call searches the catalog again.
    return kMannequinFace;
}
