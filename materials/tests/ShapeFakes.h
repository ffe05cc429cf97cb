#pragma once
// Shapes and a shape-reference node for the level-of-detail tests.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/resources/Shape.h"

#include <algorithm>
#include <vector>

namespace materialtest {

// A shape that counts how often it chose its level again.
class CountingShape final : public cShape {
public:
    void ApplyPreferredLevel() override { ++refreshes; }
    int refreshes = 0;
};

// A transform node that instantiates shapes.
class ShapeRefNode final : public cTransformNodeT<cITransformNode>, public cIShapeRefNode {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIShapeRefNode::kIID) return KRAnswerInterface<cIShapeRefNode>(this, out);
        return cTransformNodeT::QueryInterface(iid, out);
    }
    // Forwarding puts both base interfaces on the transform node's one reference count.
    uint32_t AddRef() override { return cTransformNodeT::AddRef(); }
    uint32_t Release() override { return cTransformNodeT::Release(); }
    void GetShapes(std::vector<cIKRUnknown*>* out) override {
        // Entries are appended, so whatever the caller's vector already holds stays in front.
        for (auto& shape : shapes) out->push_back(shape.Get());
    }
    void AddShape(cIKRUnknown* shape) override { shapes.emplace_back(shape); }
    bool RemoveShape(cIKRUnknown* shape) override {
        // Matching is by pointer, and a shape added twice loses just its first entry per call.
        const auto found = std::find_if(shapes.begin(), shapes.end(), [shape](const auto& s) { return s.Get() == shape; });
        if (found == shapes.end()) return false;
        shapes.erase(found);
        return true;
    }
    bool HasShape(cIKRUnknown* shape) override {
        return std::any_of(shapes.begin(), shapes.end(), [shape](const auto& s) { return s.Get() == shape; });
    }
    uint32_t GetShapeCount() override { return uint32_t(shapes.size()); }
    bool HasGeometry() override { return false; }
    uint16_t GetFlags() override { return 0; }
    std::vector<cKRAutoRef<cIKRUnknown>> shapes;

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }
};

}  // namespace materialtest
