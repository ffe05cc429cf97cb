#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/IKRShapeVolume.h"
#include "scenegraph/nodes/BoundedNode.h"
#include "scenegraph/nodes/IExplicitBoundNode.h"

// A bounded node whose bounds are a shape volume of its own (class id and header tag
// 0x5d3a239c). The volume is neither persisted nor cloned: a read or cloned node has no
// bounds until SetBoundingVolume. Without a volume its bounds are the point at its world
// translation and it meets nothing.
class cExplicitBoundNode final : public cBoundedNodeT<cIExplicitBoundNode> {
    using Base = cBoundedNodeT<cIExplicitBoundNode>;

public:
    static constexpr uint32_t kCLSID = 0x5d3a239c;
    static constexpr char kClassName[] = "cExplicitBoundNode";
    static constexpr uint32_t kVersion = 1;

    static cIKRUnknown* Create() { return static_cast<cIExplicitBoundNode*>(new cExplicitBoundNode); }

    bool QueryInterface(uint32_t iid, void** out) override;
    bool IsSupportedInterface(uint32_t iid) override;
    bool Accept(cISGNodeVisitor* visitor) override;

    void SetBoundingVolume(cIKRShapeVolume* volume) override;
    cIKRShapeVolume* GetBoundingVolume() override { return mVolume.Get(); }

    void GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) override;
    void GetWorldBox(cKRBoundingBox* out) override;
    bool IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) override;
    bool IntersectsQuery(cIKRIntersectionVolume* query) override;
    bool IntersectNearest(float* distance, cIKRIntersectionVolume* query) override;
    // The tests are the volume's, the box its bounds; a new volume or place queues the node.
    bool IsConfinedToWorldBox() override { return true; }

    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Read(cIKRPersistInputSerializer* serializer) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;

protected:
    cICompositionTreeNode* NewOfClass() override;
    uint32_t CloneInterfaceId() override { return cIExplicitBoundNode::kIID; }

private:
    cExplicitBoundNode() { SetMaskBit(kExplicitBoundNodeMaskBit, true); }
    ~cExplicitBoundNode() override = default;

    cKRAutoRef<cIKRShapeVolume> mVolume;
};
