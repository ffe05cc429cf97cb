#pragma once
#include "framework/com/KRCreationSerial.h"
#include "scenegraph/nodes/BoundedNode.h"
#include "scenegraph/nodes/IRenderableNode.h"
#include "scenegraph/nodes/SGRenderGroups.h"

// The renderable level over the node interface the class implements (cIRenderableNode or
// one that extends it): the render groups (bit i: the group the name-index registry
// numbers i; group 0 for a new node), a render group id, and the display list's frame
// stamp taken at every effective change of groups or cached spatial data. Persisted part
// "cRenderableNode" version 5: the bounded part, whether all groups are set, the group
// names, the id and the add-to-display-list flag (mask bit 10).
template <class tInterface>
class cRenderableNodeT : public cBoundedNodeT<tInterface> {
    using Base = cBoundedNodeT<tInterface>;

public:
    static constexpr char kRenderableClassName[] = "cRenderableNode";
    static constexpr uint32_t kRenderableVersion = 5;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == cIRenderableNode::kIID) return KRAnswerInterface<cIRenderableNode>(this, out);
        return Base::QueryInterface(iid, out);
    }
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == cIRenderableNode::kIID || Base::IsSupportedInterface(iid);
    }
    bool Accept(cISGNodeVisitor* visitor) override { return visitor && visitor->VisitRenderableNode(this); }

    void AddRenderGroup(const char* name) override {
        uint32_t bit = 0;
        if (SGRenderGroupBit(name, &bit)) SetGroups(mGroups | (1u << bit));
    }
    void AddRenderGroups(uint32_t bits) override { SetGroups(mGroups | bits); }
    void RemoveRenderGroup(const char* name) override {
        uint32_t bit = 0;
        if (SGRenderGroupBit(name, &bit)) SetGroups(mGroups & ~(1u << bit));
    }
    void RemoveRenderGroups(uint32_t bits) override { SetGroups(mGroups & ~bits); }
    void SetRenderGroupID(uint32_t id) override { mGroupID = id; }
    uint32_t GetRenderGroupCount() override { return SGRenderGroupCount(mGroups); }
    void GetRenderGroupNames(sSGRenderGroupNameRange* out) override {
        if (out) out->names = SGRenderGroupNames(mGroups);
    }
    void GetRenderGroups(sSGRenderGroups* out) override {
        if (out) *out = sSGRenderGroups{mGroups, mGroupID};
    }
    uint32_t GetLastModifiedFrame() override { return mLastModifiedFrame; }
    uint32_t GetCreationSerial() override { return mCreationSerial; }

    void UpdateCachedSpatialData(const cKRRigidTransform& world, const sSGBoneEntry* bones, uint32_t count) override {
        Base::UpdateCachedSpatialData(world, bones, count);
        mLastModifiedFrame = SGDisplayListFrameStamp();
    }

    bool Read(cIKRPersistInputSerializer* serializer) override { return ReadRenderablePart(serializer); }
    bool Write(cIKRPersistOutputSerializer* serializer) override { return WriteRenderablePart(serializer); }

protected:
    cRenderableNodeT() {
        this->SetMaskBit(kRenderableNodeMaskBit, true);
        this->SetMaskBit(kAddToDisplayListMaskBit, true);
    }
    ~cRenderableNodeT() override = default;

    // Notes that the node changed in the frame being collected.
    void MarkModifiedThisFrame() { mLastModifiedFrame = SGDisplayListFrameStamp(); }

    void CopyPartsInto(cICompositionTreeNode* target) override {
        Base::CopyPartsInto(target);
        if (auto* renderable = dynamic_cast<cIRenderableNode*>(target)) {
            renderable->RemoveRenderGroups(kSGAllRenderGroups);
            renderable->AddRenderGroups(mGroups);
            renderable->SetRenderGroupID(mGroupID);
        }
    }

    // The header (not examined), the bounded part, then the groups by name: a count no
    // longer than the bytes left could hold.
    bool ReadRenderablePart(cIKRPersistInputSerializer* serializer) {
        cKRSerialClassInfo header;
        if (!serializer->ReadClassHeader(&header) || !this->ReadBoundedPart(serializer)) return false;
        mGroups = 0;
        const bool all = serializer->ReadBool();
        std::vector<std::string> names;
        if (!SGReadRenderGroupNames(serializer, &names)) return false;
        for (const std::string& name : names) AddRenderGroup(name.c_str());
        if (all) AddRenderGroups(kSGAllRenderGroups);
        mGroupID = serializer->ReadUint32();
        this->SetMaskBit(kAddToDisplayListMaskBit, serializer->ReadBool());
        return true;
    }
    bool WriteRenderablePart(cIKRPersistOutputSerializer* serializer) {
        cKRSerialClassInfo header;
        header.mName = kRenderableClassName;
        header.mTag = 0;
        header.mVersion = kRenderableVersion;
        return serializer->WriteClassHeader(header) && this->WriteBoundedPart(serializer) &&
               serializer->WriteBool(mGroups == kSGAllRenderGroups) &&
               SGWriteRenderGroupNames(serializer, SGRenderGroupNames(mGroups)) && serializer->WriteUint32(mGroupID) &&
               serializer->WriteBool(this->TestMaskBit(kAddToDisplayListMaskBit) != 0);
    }

private:
    void SetGroups(uint32_t groups) {
        if (groups == mGroups) return;
        mGroups = groups;
        mLastModifiedFrame = SGDisplayListFrameStamp();
    }

    uint32_t mGroups = 1;
    uint32_t mGroupID = 0;
    uint32_t mLastModifiedFrame = 0;
    uint32_t mCreationSerial = KRNextCreationSerial();
};
