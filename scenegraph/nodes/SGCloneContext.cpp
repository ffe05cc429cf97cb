/*
 * Maps the nodes of one tree to their clones during a deep copy. GetClone looks the node up first;
 * on a miss it clones the node only if IsInTree finds the root or an ancestor already mapped to a
 * clone above it. A node without a clone is entered with null, so later requests for it fail from
 * the map alone.
 */
#include "scenegraph/nodes/SGCloneContext.h"

#include "scenegraph/nodes/ICompositionTreeNode.h"

namespace {
constexpr uint32_t kEmptyMode = 2;
}

cSGCloneContext::cSGCloneContext(cICompositionTreeNode* root) : mRoot(root) { mClones.reserve(kInitialBuckets); }

bool cSGCloneContext::QueryInterface(uint32_t iid, void** out) {
    if (!out || (iid != cIKRUnknown::kIID && iid != kIID)) return false;
    *out = static_cast<cIKRUnknown*>(this);
    AddRef();
    return true;
}

void cSGCloneContext::Add(cICompositionTreeNode* source, cICompositionTreeNode* clone) {
    mClones[source] = cKRAutoRef<cICompositionTreeNode>(clone);
}

bool cSGCloneContext::IsInTree(cICompositionTreeNode* source) const {
    for (cICompositionTreeNode* node = source; node; node = node->GetParent()) {
        if (node == mRoot) return true;
        auto known = mClones.find(node);
        // The source's own entry is passed over; an ancestor mapped to null answers false for
        // everything below it.
        if (node != source && known != mClones.end()) return known->second.Get() != nullptr;
    }
    return false;
}

bool cSGCloneContext::GetClone(cICompositionTreeNode* source, uint32_t iid, void** out) {
    if (!out) return false;
    *out = nullptr;
    if (!source) return false;
    auto entry = mClones.find(source);
    if (entry == mClones.end()) {
        cKRAutoRef<cICompositionTreeNode> clone;
        if (IsInTree(source)) source->Clone(kEmptyMode, cICompositionTreeNode::kIID, clone.ReceiveVoid(), nullptr);
        entry = mClones.emplace(source, std::move(clone)).first;
    }
    return entry->second && entry->second->QueryInterface(iid, out);
}
