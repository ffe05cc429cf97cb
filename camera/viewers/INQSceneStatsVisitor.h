#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cICompositionTreeNode;

// Figures of a scene gathered by walking it: shape and light reference nodes with what
// their shapes and lights report. The figures are kept until the next Run.
class cINQSceneStatsVisitor : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x2ba6a6f2;
    static constexpr uint32_t kCLSID = 0x2ba6a6fc;

    // Sets every figure to 0, then walks the node and everything below it.
    virtual void Run(cICompositionTreeNode* node) = 0;
    // Shape reference nodes met.
    virtual uint32_t GetShapeRefCount() = 0;
    // The shapes they show, each counted as often as a node shows it.
    virtual uint32_t GetShapeInstanceTotal() = 0;
    // The geometry levels of those shapes.
    virtual uint32_t GetEntryFigureTotal() = 0;
    // The drawable parts of the first geometry of those shapes (shapes without one add 0).
    virtual uint32_t GetDataListLengthTotal() = 0;
    // Light reference nodes met, and those of them that show a light.
    virtual uint32_t GetLightRefCount() = 0;
    virtual uint32_t GetAttachedLightCount() = 0;
    // The primitives of those parts.
    virtual uint32_t GetDataListValueTotal() = 0;
};
