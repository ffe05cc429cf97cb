/*
 * Asks the shapes reachable from a scene to pick their level of detail again. NodesBelow first
 * flattens the tree into a list, then two passes over that list refresh the shapes of
 * shape-reference nodes and those attached through skins. Interfaces are looked up by query, so
 * nodes and objects lacking the needed one are passed over.
 */
#include "materials/lod/SGShapeLODRefresh.h"

#include "framework/com/KRAutoRef.h"
#include "scenegraph/extensions/IExtension.h"
#include "scenegraph/extensions/ISkinExtension.h"
#include "scenegraph/nodes/IBoundedNode.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/resources/IShape.h"

#include <unordered_set>
#include <vector>

namespace {

// The scene's nodes in depth-first order, each once.
std::vector<cICompositionTreeNode*> NodesBelow(cIKRUnknown* scene) {
    std::vector<cICompositionTreeNode*> nodes;
    cKRAutoRef<cICompositionTreeNode> root;
    if (!scene || !scene->QueryInterface(cICompositionTreeNode::kIID, root.ReceiveVoid()) || !root) return nodes;
    std::unordered_set<cICompositionTreeNode*> seen;
    std::vector<cICompositionTreeNode*> stack{root.Get()};
    while (!stack.empty()) {
        cICompositionTreeNode* node = stack.back();
        stack.pop_back();
        // A node reachable by two paths can be pushed twice; the failed insert on the second pop
        // keeps it out of the list.
        if (!node || !seen.insert(node).second) continue;
        nodes.push_back(node);
        std::vector<cICompositionTreeNode*> children;
        for (cICompositionTreeNode* child = node->GetFirstChild(); child && !seen.count(child);
             child = child->GetNextSibling())
            children.push_back(child);
        // Pushed in reverse so that the first child is popped first: for children A and B the
        // stack gets B, then A, and A's subtree is listed before B.
        stack.insert(stack.end(), children.rbegin(), children.rend());
    }
    return nodes;
}

void Refresh(cIKRUnknown* shape) {
    cKRAutoRef<cIShape> lod;
    if (shape && shape->QueryInterface(cIShape::kIID, lod.ReceiveVoid()) && lod) lod->ApplyPreferredLevel();
}

template <class tInterface>
cKRAutoRef<tInterface> Query(cIKRUnknown* object) {
    cKRAutoRef<tInterface> out;
    if (object) object->QueryInterface(tInterface::kIID, out.ReceiveVoid());
    return out;
}

void RefreshSkins(cICompositionTreeNode* node) {
    cKRAutoRef<cIObjectGraphNode> owner = Query<cIObjectGraphNode>(node);
    if (!owner) return;
    std::unordered_set<cIExtension*> seen;
    // Stops at the first extension met before, so a looped list ends.
    for (cIExtension* e = owner->GetFirstExtension(); e && seen.insert(e).second; e = e->GetNext()) {
        cKRAutoRef<cISkinExtension> skin = Query<cISkinExtension>(e);
        if (!skin) continue;
        for (uint32_t i = 0; i < skin->GetAttachmentCount(); ++i) Refresh(skin->GetAttachmentChild(i));
    }
}

}  // namespace

void SGRefreshSceneShapeLODs(cIKRUnknown* scene) {
    const std::vector<cICompositionTreeNode*> nodes = NodesBelow(scene);
    for (cICompositionTreeNode* node : nodes) {
        cKRAutoRef<cIShapeRefNode> shapeRef = Query<cIShapeRefNode>(node);
        if (!shapeRef) continue;
        std::vector<cIKRUnknown*> shapes;
        shapeRef->GetShapes(&shapes);
        for (cIKRUnknown* shape : shapes) Refresh(shape);
    }
    // Skin attachments wait until the first pass has refreshed the referenced shapes.
    for (cICompositionTreeNode* node : nodes) {
        if (Query<cIBoundedNode>(node)) RefreshSkins(node);
    }
}
