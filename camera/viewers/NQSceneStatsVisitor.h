#pragma once
#include "camera/viewers/INQSceneStatsVisitor.h"
#include "scenegraph/nodes/SGNodeVisitor.h"

#include <cstdint>

class cIShape;

// The scene statistics visitor: the node visitor base does the walk (on a stack of its
// own, so any depth is safe); this class adds up the figures of the shape and light
// reference nodes, then lets the base handle them as their base kind. Counters wrap at
// 32 bits.
class cNQSceneStatsVisitor final : public cSGNodeVisitor, public cINQSceneStatsVisitor {
public:
    static cIKRUnknown* Create() { return static_cast<cISGNodeVisitor*>(new cNQSceneStatsVisitor); }

    // Answers its own id besides the visitor's.
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cSGNodeVisitor::AddRef(); }
    uint32_t Release() override { return cSGNodeVisitor::Release(); }

    bool VisitShapeRefNode(cIRenderableNode* node) override;
    bool VisitLightRefNode(cIRenderableNode* node) override;

    void Run(cICompositionTreeNode* node) override;
    uint32_t GetShapeRefCount() override { return mShapeRefs; }
    uint32_t GetShapeInstanceTotal() override { return mShapeInstances; }
    uint32_t GetEntryFigureTotal() override { return mEntries; }
    uint32_t GetDataListLengthTotal() override { return mListLengths; }
    uint32_t GetLightRefCount() override { return mLightRefs; }
    uint32_t GetAttachedLightCount() override { return mAttachedLights; }
    uint32_t GetDataListValueTotal() override { return mListValues; }

private:
    cNQSceneStatsVisitor() = default;
    ~cNQSceneStatsVisitor() override = default;

    void CountShape(cIShape* shape);

    uint32_t mShapeRefs = 0;
    uint32_t mShapeInstances = 0;
    uint32_t mEntries = 0;
    uint32_t mListLengths = 0;
    uint32_t mLightRefs = 0;
    uint32_t mAttachedLights = 0;
    uint32_t mListValues = 0;
};
