#include "scenegraph/nodes/SGTreeIterator.h"

#include "scenegraph/nodes/ICompositionTreeNode.h"

cSGTreeIterator::cSGTreeIterator(cICompositionTreeNode* root, bool postOrder, cISGNodeFilter* filter)
    : mFilter(filter), mPostOrder(postOrder) {
    mDepth = 1;  // the sentinel: no node, no cursor
    if (!root) return;
    Push(root);
    if (mPostOrder) {
        Descend();
        if (mDepth > 1 && Decide(Top().node) != cISGNodeFilter::kVisit) Advance();
    } else if (Decide(root) != cISGNodeFilter::kVisit) {
        Advance();
    }
}

cSGTreeIterator::cSGTreeIterator(const cSGTreeIterator& other)
    : cKRUnknownOfMT<cIKRUnknown>(), mFilter(other.mFilter), mPostOrder(other.mPostOrder), mDepth(other.mDepth),
      mMoreFrames(other.mMoreFrames) {
    for (uint32_t i = 0; i < kInlineFrames; ++i) mFrames[i] = other.mFrames[i];
}

bool cSGTreeIterator::QueryInterface(uint32_t iid, void** out) {
    if (!out || iid != cIKRUnknown::kIID) return false;
    *out = static_cast<cIKRUnknown*>(this);
    AddRef();
    return true;
}

cSGTreeIterator* cSGTreeIterator::Clone() const {
    cSGTreeIterator* copy = new cSGTreeIterator(*this);
    copy->AddRef();
    return copy;
}

cICompositionTreeNode* cSGTreeIterator::Get() const {
    if (mDepth <= 1) return nullptr;
    return mDepth <= kInlineFrames ? mFrames[mDepth - 1].node.Get() : mMoreFrames.back().node.Get();
}

void cSGTreeIterator::Advance() {
    if (mDepth <= 1) return;
    if (mPostOrder)
        AdvancePostOrder();
    else
        AdvancePreOrder();
}

uint32_t cSGTreeIterator::Decide(cICompositionTreeNode* node) const {
    return mFilter ? mFilter->Filter(node) : cISGNodeFilter::kVisit;
}

cSGTreeIterator::sFrame& cSGTreeIterator::Top() {
    return mDepth <= kInlineFrames ? mFrames[mDepth - 1] : mMoreFrames.back();
}

void cSGTreeIterator::Push(cICompositionTreeNode* node) {
    sFrame frame{cKRAutoRef<cICompositionTreeNode>(node), cKRAutoRef<cICompositionTreeNode>(node->GetFirstChild())};
    if (mDepth < kInlineFrames)
        mFrames[mDepth] = std::move(frame);
    else
        mMoreFrames.push_back(std::move(frame));
    ++mDepth;
}

void cSGTreeIterator::Pop() {
    if (mDepth > kInlineFrames)
        mMoreFrames.pop_back();
    else
        mFrames[mDepth - 1] = sFrame{};
    --mDepth;
}

void cSGTreeIterator::AdvancePreOrder() {
    for (;;) {
        sFrame& top = Top();
        if (!top.cursor) {
            Pop();
            if (mDepth <= 1) return;
            continue;
        }
        cKRAutoRef<cICompositionTreeNode> child = top.cursor;
        top.cursor = child->GetNextSibling();
        const uint32_t decision = Decide(child);
        if (decision == cISGNodeFilter::kSkip) continue;
        Push(child);
        if (decision == cISGNodeFilter::kVisit) return;
    }
}

void cSGTreeIterator::Descend() {
    while (Top().node->GetFirstChild() && Decide(Top().node) != cISGNodeFilter::kSkip)
        Push(Top().node->GetFirstChild());
}

void cSGTreeIterator::AdvancePostOrder() {
    for (;;) {
        Pop();
        if (mDepth <= 1) return;
        sFrame& top = Top();
        cICompositionTreeNode* sibling = top.cursor ? top.cursor->GetNextSibling() : nullptr;
        top.cursor = sibling;
        if (sibling) {
            Push(sibling);
            Descend();
        }
        if (Decide(Top().node) == cISGNodeFilter::kVisit) return;
    }
}
