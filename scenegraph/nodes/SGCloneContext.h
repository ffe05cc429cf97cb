#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>
#include <unordered_map>

class cICompositionTreeNode;

// The map of one deep copy: each node of the tree being cloned to its one clone, so that
// references between nodes of the tree are mapped to the clones.
class cSGCloneContext final : public cKRUnknownOfMT<cIKRUnknown> {
public:
    static constexpr uint32_t kIID = 0xecce4c52;
    static constexpr size_t kInitialBuckets = 100;

    // The context of a copy of root's tree (the root's clone is noted with Add).
    explicit cSGCloneContext(cICompositionTreeNode* root);

    bool QueryInterface(uint32_t iid, void** out) override;

    // The clone of source answered as iid (a reference in out), made on first request
    // when source lies in the tree; false with null for a node outside the tree.
    bool GetClone(cICompositionTreeNode* source, uint32_t iid, void** out);
    // Notes clone as the copy of source.
    void Add(cICompositionTreeNode* source, cICompositionTreeNode* clone);
    cICompositionTreeNode* GetRoot() const { return mRoot; }

private:
    ~cSGCloneContext() = default;
    // Whether source lies in the root's tree. Stops at the first ancestor already mapped
    // to a clone, so a copy that goes parents first costs one step per node.
    bool IsInTree(cICompositionTreeNode* source) const;

    cICompositionTreeNode* mRoot;
    std::unordered_map<cICompositionTreeNode*, cKRAutoRef<cICompositionTreeNode>> mClones;
};
