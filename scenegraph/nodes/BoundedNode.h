#pragma once
#include "math/KRBoundingBox.h"
#include "scenegraph/nodes/IBoundedNode.h"
#include "scenegraph/nodes/SGVolumeQueries.h"
#include "scenegraph/nodes/TransformNode.h"

// The bounded level over the node interface the class implements (cIBoundedNode or one
// that extends it): the partition that holds the node, the node's handle there, and the
// world transform cached by the last spatial update. A new node is included in
// partitioning (mask bit 11). Persisted part "cBoundedNode" version 5: the transform part
// and the include flag.
//
// The bounds here are the single point at the world translation; classes with real
// bounds replace the bounds operations.
template <class tInterface>
class cBoundedNodeT : public cTransformNodeT<tInterface> {
    using Base = cTransformNodeT<tInterface>;

public:
    static constexpr char kBoundedClassName[] = "cBoundedNode";
    static constexpr uint32_t kBoundedVersion = 5;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == cIBoundedNode::kIID) return KRAnswerInterface<cIBoundedNode>(this, out);
        return Base::QueryInterface(iid, out);
    }
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == cIBoundedNode::kIID || Base::IsSupportedInterface(iid);
    }
    bool Accept(cISGNodeVisitor* visitor) override { return visitor && visitor->VisitBoundedNode(this); }

    // The node is queued at its scene, which files it (or takes it out) at its next query.
    void SetIncludeInPartition(bool include) override {
        if ((this->TestMaskBit(kIncludeInPartitionMaskBit) != 0) == include) return;
        this->SetMaskBit(kIncludeInPartitionMaskBit, include);
        SGRequestPartitioning(this);
        cKRTypedValueOf<0> empty{{kKRTypedNone}};
        this->BroadcastMessage(kSGMsgIncludeInPartitionStateChanged, 0, &empty);
    }
    void SetPartition(cIBoundedNode* partition, uintptr_t handle) override {
        mPartition = partition;
        mPartitionHandle = handle;
    }
    const cIBoundedNode* GetPartition() const override { return mPartition; }
    cIBoundedNode* GetPartition() override { return mPartition; }
    uintptr_t GetPartitionHandle() override { return mPartitionHandle; }

    // The cached world transform, brought up to date first when the node is stale.
    void GetWorldRigidTransform(cKRRigidTransform* out) override { *out = CachedWorld(); }
    void UpdateCachedSpatialData(const cKRRigidTransform& world, const sSGBoneEntry* bones, uint32_t count) override {
        Base::UpdateCachedSpatialData(world, bones, count);
        mWorld = world;
        mPlace = SGTransformOf(world);
    }

    bool IsInfinite() override { return false; }
    void GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) override {
        cKRTransform place = CachedPlace();
        place.Compose(transform);
        out->min = out->max = place.translation;
    }
    void GetWorldBox(cKRBoundingBox* out) override { out->min = out->max = CachedWorld().translation; }
    bool IntersectsVolume(cIKRIntersectionVolume*, const cKRTransform&) override { return false; }
    bool IntersectsQuery(cIKRIntersectionVolume*) override { return false; }
    bool IntersectNearest(float*, cIKRIntersectionVolume*) override { return false; }
    // Classes that replace the tests decide for themselves.
    bool IsConfinedToWorldBox() override { return false; }

    bool Read(cIKRPersistInputSerializer* serializer) override { return ReadBoundedPart(serializer); }
    bool Write(cIKRPersistOutputSerializer* serializer) override { return WriteBoundedPart(serializer); }

protected:
    cBoundedNodeT() {
        this->SetMaskBit(kBoundedNodeMaskBit, true);
        this->SetMaskBit(kIncludeInPartitionMaskBit, true);
        mPlace = SGTransformOf(mWorld);
    }
    ~cBoundedNodeT() override = default;

    // The world transform of the last spatial update, refreshed first when stale.
    const cKRRigidTransform& CachedWorld() {
        if (this->TestMaskBit(kCachedSpatialDataUpdateReqMaskBit)) SGUpdateSpatialData(this);
        return mWorld;
    }
    // The same as a placement for the volume tests, kept beside it: a query asks for it
    // once for every node it offers.
    const cKRTransform& CachedPlace() {
        CachedWorld();
        return mPlace;
    }

    // The header (not examined), the transform part and the include flag, which a
    // partition node ignores (partitions are always filed).
    bool ReadBoundedPart(cIKRPersistInputSerializer* serializer) {
        cKRSerialClassInfo header;
        if (!serializer->ReadClassHeader(&header) || !this->ReadTransformPart(serializer)) return false;
        const bool include = serializer->ReadBool();
        if (!this->TestMaskBit(kPartitionNodeMaskBit)) SetIncludeInPartition(include);
        return true;
    }
    bool WriteBoundedPart(cIKRPersistOutputSerializer* serializer) {
        cKRSerialClassInfo header;
        header.mName = kBoundedClassName;
        header.mTag = 0;
        header.mVersion = kBoundedVersion;
        return serializer->WriteClassHeader(header) && this->WriteTransformPart(serializer) &&
               serializer->WriteBool(this->TestMaskBit(kIncludeInPartitionMaskBit) != 0);
    }

private:
    cIBoundedNode* mPartition = nullptr;
    uintptr_t mPartitionHandle = 0;
    cKRRigidTransform mWorld;
    cKRTransform mPlace;
};
