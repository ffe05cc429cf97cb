/*
 * Searches a node tree by name, folded name hash or interface, and gathers the texture names its
 * shapes use. The subtree searches share one pruned walk and differ in the match they hand it,
 * which tests a node and says whether to stop there. Transform results then pass through a query
 * whose reference is dropped at once, so the caller's pointer lives only as long as the tree keeps
 * the node. The root bone lookup instead climbs the parent chain.
 */
#include "scenegraph/walks/SGNodeSearch.h"

#include "framework/com/KRAutoRef.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGShapeRefSearch.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/IMaterialDefinition.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/nodes/SGQueryAs.h"
#include "scenegraph/persist/SGAsciiCase.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"
#include "scenegraph/walks/SGPrunedWalk.h"

namespace {

bool NameEquals(cICompositionTreeNode* node, const char* name) {
    // A node without a name gives null here and matches nothing, not even an empty search text.
    const char* own = node->GetName();
    return own && SGEqualsNoCase(own, name);
}

// The node as a transform node, without a reference (the tree holds it).
cITransformNode* AsTransformNode(cICompositionTreeNode* node) {
    if (!node) return nullptr;
    cITransformNode* transform = nullptr;
    if (!node->QueryInterface(cITransformNode::kIID, reinterpret_cast<void**>(&transform))) return nullptr;
    // The query added a reference; giving it back here leaves ownership with the tree, so callers
    // must not release the result.
    transform->Release();
    return transform;
}

// The texture names of every material bound in the shape, in binding order.
void AppendShapeTextureNames(std::vector<cSGNameHandle>* out, cIKRUnknown* object,
                             cIKRSceneGraphMaterialManager* materials) {
    cKRAutoRef<cIShape> shape = SGQueryAs<cIShape>(object);
    if (!shape) return;
    std::vector<sShapeBinding> bindings;
    shape->EnumerateBindings(&bindings, nullptr);
    for (const sShapeBinding& binding : bindings) {
        // A binding may carry no material, and a handle may have no definition; both are passed
        // over and the remaining bindings still count.
        if (binding.material == cSGMaterialHandle::kEmpty) continue;
        cIMaterialDefinition* definition = materials->GetDefinition(binding.material);
        if (!definition) continue;
        for (uint32_t i = 0; i < definition->GetTextureCount(); ++i) {
            cSGNameHandle name;
            cSGNameHandle::FromNameOrEmpty(&name, definition->GetTextureName(i));
            out->push_back(name);
        }
    }
}

}  // namespace

const char* GetObjectName(cIObjectGraphNode* node) { return node ? node->GetName() : nullptr; }

void SetObjectName(cIObjectGraphNode* node, const char* text) {
    if (node) node->SetName(text);
}

bool FindNodeByNameAndQuery(const char* name, cICompositionTreeNode* root, int32_t pruneBit, uint32_t iid,
                            void** out) {
    if (!name || !out) return false;
    cICompositionTreeNode* found = SGFindInPrunedSubtree(root, pruneBit, [&](cICompositionTreeNode* node) {
        return node->IsSupportedInterface(iid) && NameEquals(node, name);
    });
    // The match only asks whether iid is supported, so the one reference is taken here, after the
    // walk, and rejected nodes need no release.
    return found && found->QueryInterface(iid, out);
}

cITransformNode* FindNodeByName(const char* name, cICompositionTreeNode* root, int32_t pruneBit) {
    if (!name) return nullptr;
    return AsTransformNode(SGFindInPrunedSubtree(root, pruneBit, [&](cICompositionTreeNode* node) {
        return node->IsSupportedInterface(cITransformNode::kIID) && NameEquals(node, name);
    }));
}

cITransformNode* FindNodeByNameHash(uint32_t hash, cICompositionTreeNode* root, int32_t pruneBit) {
    cIKRSceneGraphNameRegistry* names = GetSGNameRegistry();
    if (!names) return nullptr;
    return AsTransformNode(SGFindInPrunedSubtree(root, pruneBit, [&](cICompositionTreeNode* node) {
        if (!node->IsSupportedInterface(cITransformNode::kIID)) return false;
        const cSGNameHandle& handle = node->GetNameHandle();
        // The empty test comes first, so the registry is never asked for the index of an empty
        // handle.
        return !handle.IsEmpty() && names->GetFoldedCRC(handle.GetIndex()) == hash;
    }));
}

cICompositionTreeNode* FindRootBoneNode(cICompositionTreeNode* node) {
    while (node && node->GetBoneID() != kSGRootBone) node = node->GetParent();
    // The scene test applies only to the node where the climb stopped. With parents bone 5, bone
    // 0, scene, a start at bone 5 answers the bone 0 node.
    if (!node || node->TestMaskBit(kSceneNodeMaskBit)) return nullptr;
    return node;
}

cICompositionTreeNode* FindShapeRefNodeOrChild(cICompositionTreeNode* node) { return FindShapeRefNodeShallow(node); }

void CollectMaterialTextureNames(std::vector<cSGNameHandle>* out, cICompositionTreeNode* root) {
    cIKRSceneGraphMaterialManager* materials = GetSGMaterialManager();
    if (!out || !root || !materials) return;
    // The match answers false for every node, which turns the search into a full visit; -1 turns
    // pruning off.
    SGFindInPrunedSubtree(root, -1, [&](cICompositionTreeNode* node) {
        cKRAutoRef<cIShapeRefNode> shapeRef = SGQueryAs<cIShapeRefNode>(node);
        if (!shapeRef) return false;
        std::vector<cIKRUnknown*> shapes;
        shapeRef->GetShapes(&shapes);
        for (cIKRUnknown* shape : shapes) AppendShapeTextureNames(out, shape, materials);
        return false;
    });
}
