#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/nodes/SGNodeTypes.h"

#include <vector>

// A pre-order or post-order walk over a subtree with a filter. The path from the start
// node to the current node is a stack of frames (node and the child to enter next), the
// first frames held inline, so no walk recurses: a chain of any depth is walked with
// memory for its frames only. Frames hold references, so the nodes on the path stay
// alive; changing the tree during a walk is not supported.
class cSGTreeIterator final : public cKRUnknownOfMT<cIKRUnknown> {
public:
    static constexpr uint32_t kInlineFrames = 16;

    // Starts at root (null: an iterator at its end); a null filter visits every node.
    cSGTreeIterator(cICompositionTreeNode* root, bool postOrder, cISGNodeFilter* filter);

    bool QueryInterface(uint32_t iid, void** out) override;

    // A new iterator at the same place (a reference for the caller).
    cSGTreeIterator* Clone() const;
    // The same current node.
    bool Equals(const cSGTreeIterator& other) const { return Get() == other.Get(); }
    // The current node, no reference; null at the end.
    cICompositionTreeNode* Get() const;
    void Advance();

private:
    struct sFrame {
        cKRAutoRef<cICompositionTreeNode> node;
        cKRAutoRef<cICompositionTreeNode> cursor;
    };

    cSGTreeIterator(const cSGTreeIterator& other);
    ~cSGTreeIterator() = default;

    uint32_t Decide(cICompositionTreeNode* node) const;
    sFrame& Top();
    void Push(cICompositionTreeNode* node);
    void Pop();
    void AdvancePreOrder();
    void AdvancePostOrder();
    // Post-order: pushes first children while the top node has some and is not skipped.
    void Descend();

    cISGNodeFilter* mFilter;
    bool mPostOrder;
    // Frames in use, the sentinel included.
    uint32_t mDepth = 0;
    sFrame mFrames[kInlineFrames];
    std::vector<sFrame> mMoreFrames;
};
