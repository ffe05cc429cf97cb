/*
 * Looks up nodes of a composition tree by name, by name hash or by bone id. The name and hash
 * searches each hand a test to the shared pruned walk, which stops at the first node that passes.
 * The test checks the interface first, so a node with the right name but the wrong interface does
 * not end the search. The root bone lookup climbs the parents instead.
 */
#include "scenegraph/util/SGNodeSearch.h"

#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGShapeRefSearch.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/persist/SGAsciiCase.h"
#include "scenegraph/persist/SGHandles.h"
#include "scenegraph/registries/KRSceneGraphNameRegistry.h"
#include "scenegraph/util/SGPrunedWalk.h"

namespace {

bool NameEquals(cICompositionTreeNode* node, const char* name) {
    const char* own = node->GetName();
    return own && SGEqualsNoCase(own, name);
}

// The node as a transform node, without a reference (the tree holds it).
cITransformNode* AsTransformNode(cICompositionTreeNode* node) {
    if (!node) return nullptr;
    cITransformNode* transform = nullptr;
    if (!node->QueryInterface(cITransformNode::kIID, reinterpret_cast<void**>(&transform))) return nullptr;
    // The query added a reference; giving it back here leaves a borrowed pointer that is good only
    // while the tree keeps the node.
    transform->Release();
    return transform;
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
    // Unlike the finders that return a pointer, this one leaves the query's reference with the
    // caller, who must release it.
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
        // An empty handle has no name to look up. Only hashes are compared, so hash must be the
        // registry's folded CRC, and a different name with the same CRC would match too.
        return !handle.IsEmpty() && names->GetFoldedCRC(handle.GetIndex()) == hash;
    }));
}

// The climb starts at node itself, so a root bone finds itself. If the root bone reached has the
// scene node mask bit set, the answer is null and no higher ancestor is tried.
cICompositionTreeNode* FindRootBoneNode(cICompositionTreeNode* node) {
    while (node && node->GetBoneID() != kSGRootBone) node = node->GetParent();
    if (!node || node->TestMaskBit(kSceneNodeMaskBit)) return nullptr;
    return node;
}

cICompositionTreeNode* FindShapeRefNodeOrChild(cICompositionTreeNode* node) { return FindShapeRefNodeShallow(node); }
