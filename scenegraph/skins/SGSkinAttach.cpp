/*
 * Builds skin extensions on a node tree and fills them from a collection's tree.
 * AttachSkinFromCollection finds or loads the collection, creates the skin, gathers the target's
 * nodes once, and passes that one gathered list to the shape step and then to the bone data step.
 * Nodes of the two trees are paired by name, and how strictly case counts differs from step to
 * step. Shapes and dynamics copies are recorded in the skin so that they can be taken off again,
 * while placements and morph copies are not.
 */
#include "scenegraph/skins/SGSkinAttach.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceRef.h"
#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "math/Quaternionf.h"
#include "math/Vector3f.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/managers/KRPersistResourceManagerInterface.h"
#include "scenegraph/extensions/IDataListExtension.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/extensions/ISkinExtension.h"
#include "scenegraph/extensions/SkinExtension.h"
#include "scenegraph/nodes/IResourceNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGNodeCollector.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGTreeIterator.h"
#include "scenegraph/persist/SGAsciiCase.h"
#include "scenegraph/nodes/SGQueryAs.h"
#include "scenegraph/persist/SGResourceNames.h"
#include "scenegraph/walks/SGDataListSearch.h"
#include "scenegraph/walks/SGNodeFilters.h"
#include "scenegraph/walks/SGNodeSearch.h"

#include <cstring>
#include <string>

namespace {

constexpr uint32_t kShapeRefNodeCLSID = 0x65245517;
constexpr uint32_t kResourceNodeType = 0xe519c933;
constexpr char kCollectionSuffix[] = "_cres";
// The skin type 3 takes the inverse-kinematics morphs of types 7 and 8 as well.
constexpr int32_t kSkinTypeTakingMorphs = 3;
constexpr int32_t kMorphSkinTypes[] = {7, 8};

constexpr char kBoneAdjust[] = "bone_adjust";
constexpr char kBoneAdjustTag[] = "bone_adjust_bone_tag";
constexpr char kBoneAdjustTranslation[] = "bone_adjust_translation";
constexpr char kBoneAdjustRotation[] = "bone_adjust_rotation";
constexpr char kDynamics[] = "tsDynamicsBehavior.s";
constexpr char kDynamicsSkinType[] = "DynamicsBehaviorSkinType";
constexpr char kDynamicsRestTranslation[] = "DynamicsBehaviorRestTrans";
constexpr char kDynamicsRestRotation[] = "DynamicsBehaviorRestRot";
constexpr char kMorphBase[] = "IKTargetMorphBase";
constexpr char kMorphDelta[] = "IKTargetMorphDelta";
constexpr char kMorphSkinType[] = "IKTargetMorphSkinType";

// The format must take one string and then one 32-bit value, in that order. A null text is logged
// as an empty string, because %s must not be given a null pointer.
void LogProblem(const char* format, const char* text, uint32_t value) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log("KRSceneGraph", 2, format, text ? text : "", value);
}

// The query's reference is dropped before this returns, so the caller must keep the object alive
// while it uses the pointer.
cIExtension* AsExtension(cIKRUnknown* object) { return SGQueryAs<cIExtension>(object).Get(); }

// A new skin that node holds (no reference kept here), or null.
cISkinExtension* NewSkinOn(cICompositionTreeNode* node, const char* name, uint32_t userValue) {
    cKRAutoRef<cISkinExtension> skin;
    if (!KRCreateInstance(cSkinExtension::kCLSID, skin.Receive()) || !skin) {
        LogProblem("skin extension (%s, class 0x%08x) cannot be created\n", name, cSkinExtension::kCLSID);
        return nullptr;
    }
    // From here the node's extension list keeps the skin alive. The local reference goes away on
    // return, so the bare pointer handed back would dangle if the skin were not in that list; a
    // refused add therefore answers null.
    if (!node->AddExtension(AsExtension(skin))) return nullptr;
    skin->SetSkinName(name);
    skin->SetUserValue(userValue);
    return skin.Get();
}

cKRAutoRef<cSGNamedNodeCollector> CollectNamed(cICompositionTreeNode* root, int32_t pruneBit, bool all) {
    cKRAutoRef<cISGNodeVisitor> visitor;
    if (!KRCreateInstance(cSGNamedNodeCollector::kCLSID, visitor.Receive()) || !visitor) {
        LogProblem("node collector (%s, class 0x%08x) cannot be created\n", "named", cSGNamedNodeCollector::kCLSID);
        return {};
    }
    // The cast relies on the object having been created under this collector's own class id. The
    // new reference keeps it alive once visitor lets go.
    cKRAutoRef<cSGNamedNodeCollector> collector(static_cast<cSGNamedNodeCollector*>(visitor.Get()));
    // Both settings must be in place before Visit, which does the collecting.
    collector->SetPruneBit(pruneBit);
    collector->SetCollectAll(all);
    collector->Visit(root);
    return collector;
}

// Gives an empty list for a node that is not a shape reference node, so callers can loop over the
// result without a check.
std::vector<cIKRUnknown*> ShapesOf(cICompositionTreeNode* node) {
    std::vector<cIKRUnknown*> shapes;
    cKRAutoRef<cIShapeRefNode> holder = SGQueryAs<cIShapeRefNode>(node);
    if (holder) holder->GetShapes(&shapes);
    return shapes;
}

// The collection <name>_cres, loaded as a resource node (a reference for the caller).
cKRAutoRef<cIResourceNode> LoadCollection(const char* name) {
    cKRAutoRef<cIResourceNode> collection;
    const std::string fullName = std::string(name ? name : "") + kCollectionSuffix;
    cKRResKey key;
    cKRServiceRef<cIKRPersistResourceManager> manager(cKRPersistResourceManager::kServiceID);
    // The steps run left to right and stop at the first failure, so a missing service, a name that
    // yields no key and a failed load all end in the same message. A name "hat" is looked up as
    // "hat_cres".
    if (!manager || !SGResourceNameToKey(&key, fullName.c_str(), kResourceNodeType, nullptr) ||
        !manager->LoadResource(key, cIResourceNode::kIID, collection.ReceiveVoid(), 0, 0, nullptr) || !collection) {
        LogProblem("skin collection %s (type 0x%08x) cannot be loaded: the skeleton is left as it is\n",
                   fullName.c_str(), kResourceNodeType);
        // Drops whatever a failed load may have left here, so the caller has just null to test
        // for.
        collection.Reset();
    }
    return collection;
}

// Walks the subtree pre-order through filter, calling visit for each node passed.
template <class Visit>
void WalkSubtree(cICompositionTreeNode* root, cISGNodeFilter* filter, Visit visit) {
    sSGSubtreeRange range;
    root->GetSubtreeRange(&range, false, filter);
    // A range without both ends counts as an empty walk.
    if (!range.begin || !range.end) return;
    // The iterator still stands on the node while visit runs and moves on afterwards, so a visit
    // should not take that node out of the tree being walked.
    for (; !range.begin->Equals(*range.end); range.begin->Advance()) visit(range.begin->Get());
}

// The shape reference node of target (itself or a direct child), made when missing.
cKRAutoRef<cIShapeRefNode> HolderFor(cICompositionTreeNode* target) {
    cICompositionTreeNode* found = FindShapeRefNodeOrChild(target);
    if (found) return SGQueryAs<cIShapeRefNode>(found);
    cKRAutoRef<cICompositionTreeNode> made;
    // Once added, the new node is held by target, and the local reference can go.
    if (!KRCreateInstance(kShapeRefNodeCLSID, made.Receive()) || !made || !target->AddChild(made)) {
        LogProblem("shape reference node for %s (class 0x%08x) cannot be made\n", target->GetName(),
                   kShapeRefNodeCLSID);
        return {};
    }
    return SGQueryAs<cIShapeRefNode>(made.Get());
}

// Gives the shapes of each named transform node in the collection to the target nodes of that
// name, and records each pair of holder and shape in the skin. RemoveSkin works from these pairs.
void AttachShapesByName(cISkinExtension* skin, cICompositionTreeNode* collection, cSGNamedNodeCollector* targets) {
    WalkSubtree(collection, nullptr, [&](cICompositionTreeNode* source) {
        const char* name = source->GetName();
        if (!name || !source->IsSupportedInterface(cITransformNode::kIID)) return;
        // The collection's name is folded to lower case and the target's is compared as it stands:
        // "Head" in the collection matches a target node "head".
        std::string lowered = name;
        SGFoldAsciiLower(lowered);
        const std::vector<cIKRUnknown*> shapes = ShapesOf(FindShapeRefNodeOrChild(source));
        if (shapes.empty()) return;
        // The loop does not stop at the first match, so when several target nodes share the name,
        // each gets the shapes.
        for (uint32_t i = 0; i < targets->GetCount(); ++i) {
            cICompositionTreeNode* target = targets->GetNode(i);
            const char* targetName = target->GetName();
            if (!targetName || lowered != targetName) continue;
            cKRAutoRef<cIShapeRefNode> holder = HolderFor(target);
            // A holder that cannot be made leaves out this target alone; the others are still
            // served.
            if (!holder) continue;
            cKRAutoRef<cICompositionTreeNode> holderNode = SGQueryAs<cICompositionTreeNode>(holder);
            for (cIKRUnknown* shape : shapes) {
                // The holder and the skin are given the same shape object. It must be the same
                // one, because removal later asks the holder for exactly the recorded shape.
                holder->AddShape(shape);
                skin->AddAttachment(holderNode, shape);
            }
        }
    });
}

bool SameName(cICompositionTreeNode* node, const char* name, bool ignoreCase) {
    const char* own = node->GetName();
    // A node without a name matches nothing, not even another missing name.
    if (!own || !name) return false;
    return ignoreCase ? SGEqualsNoCase(own, name) : std::strcmp(own, name) == 0;
}

// With duplicate names the earliest collected node wins.
cICompositionTreeNode* FirstCollected(cSGNamedNodeCollector* collector, const char* name, bool ignoreCase) {
    for (uint32_t i = 0; i < collector->GetCount(); ++i)
        if (SameName(collector->GetNode(i), name, ignoreCase)) return collector->GetNode(i);
    return nullptr;
}

void PlaceFromList(cICompositionTreeNode* node, cIDataListExtension* list, const char* translationName,
                   const char* rotationName) {
    cKRAutoRef<cITransformNode> transform = SGQueryAs<cITransformNode>(node);
    if (!transform) return;
    Vector3f translation;
    // Translation and rotation are independent: a value the list lacks leaves that part of the
    // node's transform as it was.
    if (list->GetVector3f(translationName, &translation)) transform->SetTranslation(translation);
    Quaternionf rotation;
    if (list->GetQuaternionf(rotationName, &rotation)) transform->SetRotation(rotation);
}

// Moves target bones as the collection's adjustment lists say, matching the bone tag with case.
// Two lists with the same tag both apply, so the later one decides any value that both give.
void ApplyBoneAdjustments(cICompositionTreeNode* collection, cSGNamedNodeCollector* collector) {
    for (cIDataListExtension* list = FindDataListExtension(collection, kBoneAdjust, nullptr); list;
         list = FindDataListExtension(collection, kBoneAdjust, list)) {
        cKRString tag;
        // An entry without a tag is skipped; the loop still goes on from it to the next list.
        if (!list->GetString(kBoneAdjustTag, &tag)) continue;
        cICompositionTreeNode* bone = FirstCollected(collector, tag.CStr(), false);
        if (bone) PlaceFromList(bone, list, kBoneAdjustTranslation, kBoneAdjustRotation);
    }
}

cISkinExtension* SkinWithUserValue(const std::vector<cISkinExtension*>& skins, int32_t value) {
    // Compared in 64 bits so that a large unsigned user value such as 0xffffffff does not equal a
    // value of -1.
    for (cISkinExtension* skin : skins)
        if (skin && int64_t(skin->GetUserValue()) == value) return skin;
    return nullptr;
}

// Puts a clone of the list on the node. A clone is needed because an extension has one owner and
// one next link, so the collection's own object cannot sit in a second list.
void CopyExtension(cIDataListExtension* list, cICompositionTreeNode* to, cISkinExtension* recordIn) {
    cIExtension* source = AsExtension(list);
    if (!source) return;
    cKRAutoRef<cIExtension> copy;
    // Clone's answer already carries a reference, which Adopt takes over without adding another.
    copy.Adopt(source->Clone());
    if (!copy) return;
    // Recording the copy lets RemoveSkin take it off again. With a null recordIn the copy belongs
    // to no skin.
    if (recordIn) recordIn->AddAddedExtension(copy);
    to->AddExtension(copy);
}

// Copies the dynamics lists of one collection node to all collected target nodes of the same name,
// ignoring case, and sets those nodes to the rest placement the list gives.
void ApplyDynamics(cICompositionTreeNode* source, const std::vector<cISkinExtension*>& skins,
                   cSGNamedNodeCollector* collector) {
    const char* name = source->GetName();
    if (!name || !*name || !source->IsSupportedInterface(cITransformNode::kIID)) return;
    for (uint32_t i = 0; i < collector->GetCount(); ++i) {
        cICompositionTreeNode* target = collector->GetNode(i);
        if (!SameName(target, name, true)) continue;
        for (cIDataListExtension* list = FindDataListExtension(source, kDynamics, nullptr); list;
             list = FindDataListExtension(source, kDynamics, list)) {
            int32_t skinType = 0;
            if (!list->GetSint32(kDynamicsSkinType, &skinType)) continue;
            // A behaviour is applied just when a skin in the list has its type as user value: with
            // skins 2 and 3, a list of type 5 is passed over and one of type 3 is recorded in the
            // second skin.
            cISkinExtension* skin = SkinWithUserValue(skins, skinType);
            if (!skin) continue;
            CopyExtension(list, target, skin);
            PlaceFromList(target, list, kDynamicsRestTranslation, kDynamicsRestRotation);
        }
    }
}

// Answers whether a skin in the list accepts the morph type: a skin with user value 3 accepts 3, 7
// and 8, while one with user value 7 accepts 7.
bool SkinTakesMorph(const std::vector<cISkinExtension*>& skins, int32_t morphType) {
    for (cISkinExtension* skin : skins) {
        const int64_t value = skin ? int64_t(skin->GetUserValue()) : -1;
        if (value == morphType) return true;
        if (value == kSkinTypeTakingMorphs)
            for (int32_t type : kMorphSkinTypes)
                if (type == morphType) return true;
    }
    return false;
}

// Replaces the morphs on the first target node of the same name, ignoring case, with the
// collection node's first base list and all its delta lists.
void ApplyMorphs(cICompositionTreeNode* source, const std::vector<cISkinExtension*>& skins,
                 cSGNamedNodeCollector* collector) {
    cIDataListExtension* base = FindDataListExtension(source, kMorphBase, nullptr);
    int32_t morphType = 0;
    if (!base || !base->GetSint32(kMorphSkinType, &morphType)) return;
    const char* name = source->GetName();
    if (!source->IsSupportedInterface(cITransformNode::kIID) || !name || !*name) return;
    // This and the checks around it come before the removal below, so a morph that is not taken
    // leaves the target's present ones alone.
    if (!SkinTakesMorph(skins, morphType)) return;
    cICompositionTreeNode* target = FirstCollected(collector, name, true);
    if (!target) return;
    // The old lists must go before the copying starts. Later they could not be told from the new
    // copies, and without this step repeated calls would pile up lists.
    RemoveDataListExtensions(target, kMorphBase);
    RemoveDataListExtensions(target, kMorphDelta);
    // The null means that no skin records these copies, so RemoveSkin does not take them off.
    CopyExtension(base, target, nullptr);
    for (cIDataListExtension* delta = FindDataListExtension(source, kMorphDelta, nullptr); delta;
         delta = FindDataListExtension(source, kMorphDelta, delta))
        CopyExtension(delta, target, nullptr);
}

}  // namespace

cISkinExtension* CreateSkinForShapes(cICompositionTreeNode* node, const char* name, uint32_t userValue,
                                     int32_t pruneBit) {
    if (!node) return nullptr;
    cISkinExtension* skin = NewSkinOn(node, name, userValue);
    if (!skin) return nullptr;
    cKRAutoRef<cSGNamedNodeCollector> collector = CollectNamed(node, pruneBit, true);
    // Without a collector the caller still gets the skin, which is already on the node but has no
    // attachments.
    if (!collector) return skin;
    for (uint32_t i = 0; i < collector->GetCount(); ++i) {
        cICompositionTreeNode* holder = collector->GetNode(i);
        // The shapes stay where they are; the skin just notes which holder shows which shape.
        for (cIKRUnknown* shape : ShapesOf(holder)) skin->AddAttachment(holder, shape);
    }
    return skin;
}

cISkinExtension* AttachSkinFromCollection(cICompositionTreeNode* target, const char* name,
                                          cICompositionTreeNode* collection, uint32_t userValue, int32_t pruneBit) {
    if (!target) return nullptr;
    cKRAutoRef<cICompositionTreeNode> source(collection);
    if (!source) {
        cKRAutoRef<cIResourceNode> loaded = LoadCollection(name);
        if (!loaded) return nullptr;
        // A loaded collection brings its own user value, which replaces the caller's. It is also
        // the value that dynamics and morph types are matched against further on.
        userValue = loaded->GetUserValue();
        // Takes a second reference, since loaded goes out of scope at the end of this block and
        // the collection is needed until the function returns.
        source = loaded.Get();
    }
    // Created after the load, so a collection that cannot be loaded leaves no empty skin on
    // target.
    cISkinExtension* skin = NewSkinOn(target, name, userValue);
    if (!skin) return nullptr;
    // Gathered before any shape reference node is added, so nodes made by HolderFor are not among
    // the targets.
    cKRAutoRef<cSGNamedNodeCollector> collector = CollectNamed(target, pruneBit, false);
    if (!collector) return skin;
    AttachShapesByName(skin, source, collector);
    ApplyCollectionBoneData(target, source, {skin}, collector, pruneBit);
    return skin;
}

bool ApplyCollectionBoneData(cICompositionTreeNode* target, cICompositionTreeNode* collection,
                             const std::vector<cISkinExtension*>& skins, cSGNamedNodeCollector* collector,
                             int32_t pruneBit) {
    // target is just checked for null; the nodes that get changed come from collector, which must
    // have been filled beforehand.
    if (!target || !collection || !collector || skins.empty()) return false;
    // Runs before the dynamics, whose rest placement can overwrite an adjustment made to the same
    // node.
    ApplyBoneAdjustments(collection, collector);
    cSGInterfaceNodeFilter transforms(cITransformNode::kIID);
    cSGMaskedInterfaceNodeFilter maskedTransforms(uint32_t(pruneBit), cITransformNode::kIID);
    // A negative bit picks the plain filter, so the mask built from it above goes unused.
    cISGNodeFilter* filter = pruneBit >= 0 ? static_cast<cISGNodeFilter*>(&maskedTransforms) : &transforms;
    WalkSubtree(collection, filter, [&](cICompositionTreeNode* node) { ApplyDynamics(node, skins, collector); });
    WalkSubtree(collection, filter, [&](cICompositionTreeNode* node) { ApplyMorphs(node, skins, collector); });
    return true;
}
