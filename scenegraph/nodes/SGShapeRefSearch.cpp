#include "scenegraph/nodes/SGShapeRefSearch.h"

#include "scenegraph/nodes/ICompositionTreeNode.h"

#include <vector>

namespace {

bool IsShapeRef(cICompositionTreeNode* node) { return node->IsSupportedInterface(kSGShapeRefNodeIID); }

cICompositionTreeNode* FirstShapeRefChild(cICompositionTreeNode* node) {
    for (cICompositionTreeNode* child = node->GetFirstChild(); child; child = child->GetNextSibling())
        if (IsShapeRef(child)) return child;
    return nullptr;
}

}  // namespace

cICompositionTreeNode* FindShapeRefNode(cICompositionTreeNode* node) {
    if (!node) return nullptr;
    return IsShapeRef(node) ? node : FindShapeRefNodeBelow(node);
}

cICompositionTreeNode* FindShapeRefNodeBelow(cICompositionTreeNode* node) {
    if (!node) return nullptr;
    if (cICompositionTreeNode* found = FirstShapeRefChild(node)) return found;
    // Each entry is the child to descend into next at one level of the path; entering a
    // node looks at all its children first, as the recursive definition does.
    std::vector<cICompositionTreeNode*> path{node->GetFirstChild()};
    while (!path.empty()) {
        cICompositionTreeNode* current = path.back();
        if (!current) {
            path.pop_back();
            if (!path.empty()) path.back() = path.back()->GetNextSibling();
            continue;
        }
        if (cICompositionTreeNode* found = FirstShapeRefChild(current)) return found;
        path.push_back(current->GetFirstChild());
    }
    return nullptr;
}

cICompositionTreeNode* FindShapeRefNodeShallow(cICompositionTreeNode* node) {
    if (!node) return nullptr;
    return IsShapeRef(node) ? node : FirstShapeRefChild(node);
}
