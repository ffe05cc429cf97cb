// Turning a description into a model: the skeleton, its working copy, which slots are
// assembled, the fat morphs, skins put on and taken off, and the part cache's settings.
#include "characters/builder/NQCharacterBuilder.h"

#include "animation/nodes/IChoreoQueue.h"
#include "characters/builder/NQCharacterServices.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRTypedValue.h"
#include "framework/log/BQDebugMessage.h"
#include "scenegraph/extensions/IBoneDataExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/extensions/SkinExtension.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGShapeRefSearch.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/walks/SGAttributeByNames.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"
#include "scenegraph/skins/SGSkinAttach.h"
#include "scenegraph/skins/SGSkinBinding.h"

#include <cstring>
#include <string>
#include <vector>

namespace nNQCharacterAssembly {

constexpr uint32_t kToddler = 0x01, kChild = 0x02, kTeen = 0x04, kBaby = 0x20;
constexpr uint32_t kTop = 0x04, kFull = 0x08, kBottom = 0x10;
// The teen stage shares the default skeleton "auskel", so this stretch is what sets it apart in
// ChooseSkeleton; the other stages use 1.0.
constexpr float kTeenStretch = 0.94f;
// The node mask bit under which character trees keep nodes out of searches.
constexpr int32_t kCharacterMaskBit = 14;
constexpr uint32_t kInitialSkinKind = 1;
constexpr char kInitialSkinName[] = "initialskin";
// The inner size leaves room for ten characters and the terminating null, which both names fill
// exactly; a longer name needs a larger bound. The same holds for kMorphChannels, with nine
// characters.
constexpr char kUpperArms[][11] = {"l_upperarm", "r_upperarm"};
// The teen skeleton's upper arms take this as their bone data's second value.
constexpr int32_t kTeenUpperArmValue = 1;
constexpr char kFatMorph[] = "_fat";
constexpr uint32_t kFitnessFat = 2;
constexpr uint32_t kMorphWeightAttribute = 0x69c7eb40;
constexpr char kMorphChannels[][2][10] = {{"topmorphs", "fattop"}, {"botmorphs", "fatbot"}};
constexpr uint32_t kSwimSubstituteFlag = 0x01;
// AssembleParts walks the slots in this order and skips the bits that ChooseAssemblySlots has
// cleared.
constexpr uint32_t kAssemblyOrder[] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20};

// An age without a case of its own, the teen stage included, gets "auskel", so an unexpected value
// still yields a skeleton name and not null.
const char* SkeletonName(uint32_t age) {
    switch (age) {
    case kToddler: return "puskel";
    case kChild: return "cuskel";
    case kBaby: return "buskel";
    default: return "auskel";
    }
}

// The part-skin kinds a slot's parts are put on with.
std::vector<uint32_t> SlotSkinKinds(uint32_t slot) {
    // Slots 0x04, 0x08 and 0x10 share the kinds 3, 7 and 8, so replacing one of them also takes
    // off what the other two put on. An unknown slot gives an empty list and nothing is removed.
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

// The format must take a string first and then an integer, in that order. A null text becomes an
// empty string, and the reported source line is the one in here, not the caller's.
void Log(const char* format, const char* text, uint32_t value) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log("NQCharacterBuilder", 2, format, text ? text : "", value);
}

// ChooseAssemblySlots asks this when the part lists do not settle the matter: small stages then
// lean to the full slot, the others to top and bottom.
bool IsSmallStage(uint32_t age) { return age == kToddler || age == kBaby; }

}  // namespace nNQCharacterAssembly

// The comparison has to come before the assignment: setting the same colour again keeps the cached
// skins, while a real change drops those gathered under the old colour.
void cNQCharacterBuilder::SetSkinColor(const cNQGUID& color) {
    if (!(color == mSkinColor)) mPartCache.Clear();
    mSkinColor = color;
}

// Both the stretch and the skeleton key follow from mAge, so this has to run again after mAge
// changes, as the stage export does. For age 0x04 the result is a stretch of 0.94 and the name
// "auskel_cres". A name that does not resolve is logged, and the caller gets no sign of it.
void cNQCharacterBuilder::ChooseSkeleton() {
    using namespace nNQCharacterAssembly;
    mStretch = mAge == kTeen ? kTeenStretch : 1.0f;
    const std::string name = std::string(SkeletonName(mAge)) + "_cres";
    if (!SGResourceNameToKey(&mSkeleton, name.c_str(), 0, nullptr)) Log("skeleton name %s not understood\n", name.c_str(), mAge);
}

void cNQCharacterBuilder::LoadSkeleton(cICompositionTreeNode*) {
    NQLoadCharacterResource<cICompositionTreeNode>(mSkeleton);
}

// Gives the caller a private copy of the skeleton tree to put parts on. The output is set to null
// first, so a failed load or copy leaves null behind. On success the reference moves to the
// caller, who has to release it.
void cNQCharacterBuilder::BuildBaseNode(cICompositionTreeNode** out) {
    using namespace nNQCharacterAssembly;
    if (!out) return;
    *out = nullptr;
    auto skeleton = NQLoadCharacterResource<cICompositionTreeNode>(mSkeleton);
    if (!skeleton) {
        Log("skeleton%s (instance 0x%08x) does not load: no base node\n", "", mSkeleton.mInstance);
        return;
    }
    // Owns the clone until Detach hands it over, so the early return below releases whatever was
    // received.
    cKRAutoRef<cICompositionTreeNode> copy;
    if (!skeleton->Clone(1, cICompositionTreeNode::kIID, copy.ReceiveVoid(), nullptr) || !copy) {
        Log("skeleton%s (instance 0x%08x) cannot be copied: no base node\n", "", mSkeleton.mInstance);
        return;
    }
    // The skeleton resource shows its own shapes; the parts bring the character's.
    if (cISkinExtension* initial = CreateSkinForShapes(copy, kInitialSkinName, kInitialSkinKind, kCharacterMaskBit))
        RemoveSkin(initial);
    // Teens use the same skeleton resource as the default stage, so the difference in the upper
    // arms is written into the copy. An arm that is not found, or that has no bone data, is passed
    // over and the base node is still returned.
    if (mAge == kTeen) {
        for (const char* arm : kUpperArms) {
            cITransformNode* node = FindNodeByName(arm, copy, kCharacterMaskBit);
            cKRAutoRef<cIBoneDataExtension> bone;
            if (node && node->FindExtension(cIBoneDataExtension::kIID, bone.ReceiveVoid(), nullptr) && bone)
                bone->SetAxisM(kTeenUpperArmValue);
        }
    }
    *out = copy.Detach();
}

// Settles the clash between the full slot and top or bottom, since both would cover the same body.
// The answer depends on which part lists the category has and, failing that, on the life stage.
// Slots outside these three pass through unchanged.
uint32_t cNQCharacterBuilder::ChooseAssemblySlots(uint32_t category, uint32_t slots) {
    using namespace nNQCharacterAssembly;
    if ((slots & kFull) && (slots & (kTop | kBottom))) {
        // With mPreferByteLists off this is false for every slot, so the first three branches
        // below drop out and the plain lists decide. With it on, byte lists outrank plain ones: a
        // byte list for full wins unless top and bottom both have one too.
        auto byteList = [&](uint32_t slot) { return mPreferByteLists && HasPartList(category, slot, true); };
        auto list = [&](uint32_t slot) { return HasPartList(category, slot, false); };
        bool topBottom = false;
        if (byteList(kFull))
            topBottom = byteList(kTop) && byteList(kBottom);
        else if (byteList(kTop))
            topBottom = byteList(kBottom) || !IsSmallStage(mAge);
        else if (byteList(kBottom))
            topBottom = !IsSmallStage(mAge);
        else if (list(kTop) && list(kBottom))
            topBottom = true;
        else if (list(kFull))
            topBottom = false;
        else
            topBottom = !IsSmallStage(mAge);
        // For slots 0x3f, top and bottom gives 0x33, where bit 0x10 stands for the pair, and full
        // gives 0x2b. The bottom bit is set even if just top and full were asked for: 0x0c becomes
        // 0x10.
        if (topBottom)
            slots = (slots & ~(kTop | kFull)) | kBottom;
        else
            slots &= ~(kTop | kBottom);
    }
    // The bottom slot assembles top and bottom together.
    if ((slots & kTop) && (slots & kBottom)) slots &= ~kTop;
    return slots;
}

// Category -1 stands for the catalog's casual1 category, and without a catalog nothing is
// assembled in that case. An explicit category goes ahead even when there is no catalog.
void cNQCharacterBuilder::AssembleParts(cICompositionTreeNode* node, int32_t category, int32_t slots, bool replace,
                                        bool bypass) {
    using namespace nNQCharacterAssembly;
    if (!node) return;
    uint32_t useCategory = uint32_t(category);
    if (category == -1) {
        auto catalog = NQCharacterPartCatalog();
        if (!catalog) {
            Log("no part catalog: %s slots 0x%x not assembled\n", "", uint32_t(slots));
            return;
        }
        useCategory = catalog->GetCasual1Category();
    }
    // Zero has to be caught here because masking it would leave no slots, while callers use it,
    // like -1, to ask for the whole set. Bits outside kAllSlots are dropped.
    const uint32_t asked = (slots == 0 || slots == -1) ? kAllSlots : uint32_t(slots) & kAllSlots;
    // The choice is made once for the whole set, before any slot is assembled; asking slot by slot
    // would hide the clash between full and top or bottom.
    const uint32_t chosen = ChooseAssemblySlots(useCategory, asked);
    for (uint32_t slot : kAssemblyOrder)
        if (chosen & slot) AssembleSlot(node, useCategory, slot, replace, bypass);
}

// Collects the part keys for one slot and attaches them, with a second attempt on default parts if
// the first list cannot be attached.
void cNQCharacterBuilder::AssembleSlot(cICompositionTreeNode* node, uint32_t category, uint32_t slot, bool replace,
                                       bool bypass) {
    using namespace nNQCharacterAssembly;
    auto catalog = NQCharacterPartCatalog();
    // The swap to the swim category is made per slot, so one naked outfit can mix swim parts in
    // flagged slots with naked parts in the others.
    if (catalog && category == catalog->GetNakedCategory() &&
        (catalog->LookupCategoryTableA(slot) & kSwimSubstituteFlag))
        category = catalog->GetSwimCategory();
    // Old skins go before the new parts are looked up, so with replace set a slot that turns out
    // to have no parts ends up bare.
    if (replace)
        for (uint32_t kind : SlotSkinKinds(slot)) RemoveSkinsOfKind(node, kind);
    std::vector<cKRResKey> keys;
    bool fromFallback = false;
    bool present = false;
    const bool topAndBottom = slot == kTop || slot == kBottom;
    // Top and bottom are attached as one list whichever of the two was asked for. Both have to be
    // present: a top without a bottom leaves the slot unassembled.
    if (topAndBottom) {
        bool topFallback = false, bottomFallback = false;
        const bool top = GetSlotParts(category, kTop, true, keys, &topFallback);
        const bool bottom = GetSlotParts(category, kBottom, true, keys, &bottomFallback);
        present = top && bottom;
        fromFallback = topFallback || bottomFallback;
    } else {
        present = GetSlotParts(category, slot, true, keys, &fromFallback);
    }
    if (!present || keys.empty()) return;
    // Fallback bits are joined to the category just when one of the lists came from the fallback;
    // otherwise the category goes through unchanged.
    const uint32_t fallback = fromFallback ? GetFallbackCategory(slot) : 0;
    if (AttachPartList(keys, node, category | fallback, slot, bypass)) return;
    // The keys that failed are dropped first, so that the second attempt holds nothing but default
    // parts. It also runs without the fallback bits.
    keys.clear();
    if (topAndBottom) {
        FindDefaultPart(category, kTop, keys, true);
        FindDefaultPart(category, kBottom, keys, true);
    } else {
        FindDefaultPart(category, slot, keys, true);
    }
    AttachPartList(keys, node, category, slot, bypass);
}

// Needs the choreo queue extension on the node; without it neither the morph target nor the
// attributes are touched.
void cNQCharacterBuilder::ApplyFatMorphs(cICompositionTreeNode* node) {
    using namespace nNQCharacterAssembly;
    if (!node) return;
    cKRAutoRef<cIChoreoQueue> queue;
    if (!node->FindExtension(cIChoreoQueue::kIID, queue.ReceiveVoid(), nullptr) || !queue) return;
    // Other fitness values write 0 instead of skipping the write, so a model that was fat before
    // goes back to its normal shape.
    const float weight = mFitness == kFitnessFat ? 1.0f : 0.0f;
    queue->SetIKTargetMorph(kFatMorph, weight, true);
    cKRTypedValueOf<1> value;
    value.kind = kKRTypedFloat1;
    // Copies the float's bits and does not convert the number: 1.0f goes in as 0x3f800000,
    // matching the kind set above.
    std::memcpy(value.words, &weight, sizeof(weight));
    for (const auto& channel : kMorphChannels)
        SetAttributeByNames(node, kCharacterMaskBit, kMorphWeightAttribute, channel[0], channel[1], &value);
}

// Puts a new skin on the target and records which holder in the source tree shows its shape. The
// kind is stored as the skin's user value, which is how RemoveSkinsOfKind finds it later.
void cNQCharacterBuilder::AttachSkin(cICompositionTreeNode* target, cICompositionTreeNode* source, cIKRUnknown* shape,
                                     uint32_t kind, const char* name, bool replace) {
    using namespace nNQCharacterAssembly;
    if (!target) return;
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
    // Without a holder or a shape the skin stays on the target with its name and kind but no
    // attachments, so a later removal by kind still finds it.
    if (!holder || !shape) return;
    holder->AddShape(shape);
    // The pair stored here is what removal reads back to take the shape off its holder again.
    skin->AddAttachment(holderNode, shape);
}

void cNQCharacterBuilder::RemoveSkinsOfKind(cICompositionTreeNode* node, uint32_t kind) {
    if (!node) return;
    // Matches are gathered before anything is removed, because FindSkin steps on from the previous
    // skin and removal would pull that out from under the walk.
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
        // Going from last to first keeps the indexes still to come valid while attachments are
        // removed. Inserting at the front restores the order: attachments 0, 1, 2 are visited as
        // 2, 1, 0 and stored as 0, 1, 2.
        for (uint32_t i = skin->GetAttachmentCount(); i-- > 0;) {
            cIKRUnknown* holder = skin->GetAttachmentParent(i);
            cIKRUnknown* shape = skin->GetAttachmentChild(i);
            // The stored references keep holder and shape alive, so they have to be taken before
            // the shape and the attachment are removed below.
            entry->bindings.insert(entry->bindings.begin(), {cKRAutoRef<cIKRUnknown>(holder), cKRAutoRef<cIKRUnknown>(shape)});
            cKRAutoRef<cIShapeRefNode> refs = SGQueryAs<cIShapeRefNode>(holder);
            if (refs && shape && refs->HasShape(shape)) refs->RemoveShape(shape);
            skin->RemoveAttachment(i);
        }
        mPartCache.Touch(*entry);
        cKRAutoRef<cIExtension> extension = SGQueryAs<cIExtension>(skin);
        if (extension) node->RemoveExtension(extension);
    }
}

// The reverse of the cached branch in RemoveSkinsOfKind: shapes go back to their holders,
// attachments are rebuilt in stored order and the skin returns to the node. The entry's skin and
// the node have to be set.
void cNQCharacterBuilder::ReattachCachedSkin(cNQCharacterPartCache::sEntry& entry, cICompositionTreeNode* node) {
    cISkinExtension* skin = entry.skin.Get();
    for (const auto& binding : entry.bindings) {
        cKRAutoRef<cIShapeRefNode> refs = SGQueryAs<cIShapeRefNode>(binding.holder.Get());
        if (!refs || !binding.shape) continue;
        refs->AddShape(binding.shape.Get());
        skin->AddAttachment(binding.holder.Get(), binding.shape.Get());
    }
    // Emptied once they are back in place, so a second call does not add the same shapes again.
    entry.bindings.clear();
    cKRAutoRef<cIExtension> extension = SGQueryAs<cIExtension>(skin);
    if (extension && !node->HasExtension(extension)) node->AddExtension(extension);
    mPartCache.Touch(entry);
}

void cNQCharacterBuilder::SetCacheEnabled(bool on) {
    mCacheEnabled = on;
    if (!on) mPartCache.Clear();
}

// Cached bindings refer to nodes inside the model they were taken from, so a different model
// empties the cache. Setting the same node again keeps it.
void cNQCharacterBuilder::SetModelObject(cICompositionTreeNode* node) {
    if (node != mModelObject.Get()) mPartCache.Clear();
    mModelObject = cKRAutoRef<cICompositionTreeNode>(node);
}

// Works just with another builder that answers to kSelfIID, since the cache is reached directly
// and not through the interface. Otherwise this builder's cache is left as it was.
void cNQCharacterBuilder::CopyPartCache(cINQCharacterBuilder* other) {
    cNQCharacterBuilder* builder = nullptr;
    if (!other || !other->QueryInterface(kSelfIID, reinterpret_cast<void**>(&builder)) || !builder) return;
    if (builder != this) mPartCache = builder->mPartCache;
}
