#pragma once
#include "framework/com/KRAutoRef.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/SGNodeVisitor.h"

#include <vector>

// Collects the nodes whose class's message table knows a message id, in visiting order;
// children with the prune bit set are not entered. A run: set the options, Visit(root),
// read the nodes, Clear.
class cSGNodeCollector final : public cSGNodeVisitor {
public:
    static constexpr uint32_t kCLSID = 0x9d054f52;
    static constexpr uint32_t kIID = 0xfd054f4b;
    static cIKRUnknown* Create() { return static_cast<cISGNodeVisitor*>(new cSGNodeCollector); }

    bool QueryInterface(uint32_t iid, void** out) override;
    bool VisitCompositionTreeNode(cICompositionTreeNode* node) override;

    // -1: no pruning.
    void SetPruneBit(int32_t bit) { mPruneBit = bit; }
    void SetMessageId(uint32_t id) { mMessageId = id; }
    void Clear() { mNodes.clear(); }
    uint32_t GetMessageId() const { return mMessageId; }
    uint32_t GetCount() const { return uint32_t(mNodes.size()); }
    // No reference; null past the end.
    cICompositionTreeNode* GetNode(uint32_t index) const { return index < mNodes.size() ? mNodes[index].Get() : nullptr; }

private:
    void Enter(cICompositionTreeNode* node) override { node->Accept(this); }

    int32_t mPruneBit = -1;
    uint32_t mMessageId = 0;
    std::vector<cKRAutoRef<cICompositionTreeNode>> mNodes;
};

// Collects named transform-derived nodes (every one with collect-all), in visiting
// order; children with the prune bit set are not entered.
class cSGNamedNodeCollector final : public cSGNodeVisitor {
public:
    static constexpr uint32_t kCLSID = 0x5ca10ca7;
    static constexpr uint32_t kIID = 0x5ca10ca0;
    static cIKRUnknown* Create() { return static_cast<cISGNodeVisitor*>(new cSGNamedNodeCollector); }

    bool QueryInterface(uint32_t iid, void** out) override;
    bool VisitTransformNode(cITransformNode* node) override;
    bool VisitCompositionTreeNode(cICompositionTreeNode* node) override;

    void SetPruneBit(int32_t bit) { mPruneBit = bit; }
    void SetCollectAll(bool all) { mCollectAll = all; }
    void Clear() { mNodes.clear(); }
    int32_t GetPruneBit() const { return mPruneBit; }
    bool GetCollectAll() const { return mCollectAll; }
    cICompositionTreeNode* GetNode(uint32_t index) const { return index < mNodes.size() ? mNodes[index].Get() : nullptr; }
    uint32_t GetCount() const { return uint32_t(mNodes.size()); }

private:
    void Enter(cICompositionTreeNode* node) override { node->Accept(this); }

    int32_t mPruneBit = -1;
    bool mCollectAll = false;
    std::vector<cKRAutoRef<cICompositionTreeNode>> mNodes;
};
