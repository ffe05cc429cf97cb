#pragma once
#include "framework/com/KRCOM.h"
#include "framework/com/KRConnectionTable.h"
#include "scenegraph/nodes/IPartitionNode.h"
#include "scenegraph/nodes/IViewerRefNode.h"
#include "scenegraph/nodes/RenderableNode.h"
#include "scenegraph/nodes/SGViewerRefCulling.h"
#include "scenegraph/nodes/SGViewerRefRecord.h"
#include "scenegraph/nodes/SGViewerTargets.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"

// The viewer reference level over the node interface the class implements
// (cIViewerRefNode or one that extends it): where the viewer draws (SGViewerTargets),
// what it clears, the display list's handle made with the node, the viewer resource it
// refers to, two linked objects, and the target node it follows. The target is held
// without a reference: the node listens to the target's partitioning messages, takes
// the target's include-in-partition flag, and drops the target when the connection goes
// (the target was destroyed). A new viewer reference is in every render group and not
// partitioned. Persisted part "cViewerRefNodeBase" version 5 (sSGViewerRefRecord).
template <class tInterface>
class cViewerRefNodeBaseT : public cRenderableNodeT<tInterface> {
    using Base = cRenderableNodeT<tInterface>;

public:
    static constexpr char kViewerRefClassName[] = "cViewerRefNodeBase";
    static constexpr uint8_t kDefaultRenderByte = 2;
    static constexpr uint32_t kNeverDrawn = 0xFFFFFFFFu;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == cIViewerRefNode::kIID) return KRAnswerInterface<cIViewerRefNode>(this, out);
        return Base::QueryInterface(iid, out);
    }
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == cIViewerRefNode::kIID || Base::IsSupportedInterface(iid);
    }
    bool Accept(cISGNodeVisitor* visitor) override { return visitor && visitor->VisitViewerRefNodeBase(this); }

    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override {
        Base::HandleMessage(messageId, word, data, source);
        FollowTarget(messageId, data, source);
    }

    // The target's bounds; without a target the point at the node's world translation.
    bool IsInfinite() override { return mTarget && mTarget->IsInfinite(); }
    void GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) override {
        if (mTarget) return mTarget->GetWorldBox(out, transform);
        Base::GetWorldBox(out, transform);
    }
    void GetWorldBox(cKRBoundingBox* out) override {
        if (mTarget) return mTarget->GetWorldBox(out);
        Base::GetWorldBox(out);
    }
    bool IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) override {
        return mTarget && mTarget->IntersectsVolume(volume, volumeTransform);
    }
    bool IntersectsQuery(cIKRIntersectionVolume* query) override { return mTarget && mTarget->IntersectsQuery(query); }
    bool IntersectNearest(float* distance, cIKRIntersectionVolume* query) override {
        return mTarget && mTarget->IntersectNearest(distance, query);
    }
    // The view context is a visibility walk's cISGDrawContext.
    bool AddToView(void* viewContext, char mode) override {
        return SGCullViewerRef(this, static_cast<cISGDrawContext*>(viewContext), uint8_t(mode));
    }
    uint8_t GetRenderByte() override { return mRenderByte; }

    void SetClearParameters(const sSGClearParameters& parameters) override { mClear = parameters; }
    void SetRenderTarget(nKRGraphic4::cISurface* surface, nKRGraphic4::cISurface* depth, float aspect) override {
        mTargets.SetRenderTarget(surface, depth, aspect);
    }
    bool SetRenderTargets(uint32_t count, nKRGraphic4::cISurface* const* surfaces, nKRGraphic4::cISurface* depth,
                          float aspect) override {
        return mTargets.SetRenderTargets(count, surfaces, depth, aspect);
    }
    void SetTargetTexture(const cSGTextureHandle& texture) override { mTargets.SetTargetTexture(texture); }
    // Texture names are the texture manager's across groups: the group picks nothing more.
    void SetTargetTextureByName(const char* name, const char*) override { mTargets.SetTargetTextureByName(name); }
    void SetOutputSurfaces(nKRGraphic4::cISurface* surface, nKRGraphic4::cISurface* depth) override {
        mTargets.SetOutputSurfaces(surface, depth);
    }
    void SetViewerWord(uint32_t word) override { mViewerWord = word; }
    void SetRenderByte(uint8_t value) override { mRenderByte = value; }
    void SetLinkedObject1(cIKRUnknown* object) override { mLinked1 = object; }
    void SetLinkedObject2(cIKRUnknown* object) override { mLinked2 = object; }
    void SetTarget(cIBoundedNode* target, const Planef& clipPlane, uint32_t flags) override {
        SetTargetOnly(target);
        mClipPlane = clipPlane;
        mTargetFlags = flags;
    }
    void SetTargetOnly(cIBoundedNode* target) override {
        ListenToTarget(false);
        mTarget = target;
        mTargetFlags = 0;
        ListenToTarget(true);
    }
    void SetReferent(cIKRUnknown* referent) override { mReferent = referent; }
    void GetClearParameters(sSGClearParameters* out) override {
        if (out) *out = mClear;
    }
    uint32_t GetRenderTargetCount() override { return mTargets.GetRenderTargetCount(); }
    nKRGraphic4::cISurface* GetRenderTarget(uint32_t index) override { return mTargets.GetRenderTarget(index); }
    nKRGraphic4::cISurface* GetDepthTarget() override { return mTargets.GetDepthTarget(); }
    const cSGTextureHandle& GetTargetTexture() override { return mTargets.GetTargetTexture(); }
    cIKRRenderTargetTextureInit* GetRenderTargetInit() override { return mTargets.GetRenderTargetInit(); }
    void GetTargetSize(sSGTargetSize* out) override {
        if (out) *out = mTargets.GetTargetSize();
    }
    nKRGraphic4::cISurface* GetOutputSurface() override { return mTargets.GetOutputSurface(); }
    nKRGraphic4::cISurface* GetOutputDepthSurface() override { return mTargets.GetOutputDepthSurface(); }
    bool UsesBackBuffer() override { return mTargets.UsesBackBuffer(); }
    bool HasNoOutputSurface() override { return mTargets.HasNoOutputSurface(); }
    uint32_t GetViewerWord() override { return mViewerWord; }
    cIKRUnknown* GetLinkedObject1() override { return mLinked1.Get(); }
    cIKRUnknown* GetLinkedObject2() override { return mLinked2.Get(); }
    cIBoundedNode* GetTarget() override { return mTarget; }
    Planef GetClipPlane() override { return mClipPlane; }
    uint32_t GetTargetFlags() override { return mTargetFlags; }
    cIDisplayListHandle* GetDisplayListHandle() override { return mHandle.Get(); }
    cIKRUnknown* GetReferent() override { return mReferent.Get(); }

    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override {
        // CopyPartsInto maps the target through the context of this copy; the context
        // makes the empty clone with a nested call of its own, which keeps it.
        cSGCloneContext* const outer = mCloneContext;
        if (context) mCloneContext = context;
        const bool cloned = Base::Clone(mode, iid, out, context);
        mCloneContext = outer;
        return cloned;
    }

    bool Read(cIKRPersistInputSerializer* serializer) override { return ReadViewerRefPart(serializer); }
    bool Write(cIKRPersistOutputSerializer* serializer) override { return WriteViewerRefPart(serializer); }

protected:
    cViewerRefNodeBaseT() {
        this->SetMaskBit(kViewerRefNodeBaseMaskBit, true);
        this->SetMaskBit(kIncludeInPartitionMaskBit, false);
        this->AddRenderGroups(kSGAllRenderGroups);
        this->SetRenderGroupID(0);
        if (cIKRCOM* com = KRGetCOM())
            com->CreateInstance(cIDisplayListHandle::kCLSID, cIDisplayListHandle::kIID, mHandle.ReceiveVoid());
    }
    ~cViewerRefNodeBaseT() override = default;

    // The display list's frame number at the last drawing; kNeverDrawn before the first.
    uint32_t GetLastDrawnFrame() const { return mLastDrawnFrame; }
    void SetLastDrawnFrame(uint32_t frame) { mLastDrawnFrame = frame; }

    // Targets, texture and output surfaces, the target (its clone when it lies in the
    // tree being copied) with plane and flags, render byte, viewer word and referent.
    // Clear values and linked objects stay with this node.
    void CopyPartsInto(cICompositionTreeNode* target) override {
        Base::CopyPartsInto(target);
        auto* viewer = dynamic_cast<cIViewerRefNode*>(target);
        if (!viewer) return;
        mTargets.CopyInto(viewer);
        viewer->SetTarget(MappedTarget(), mClipPlane, mTargetFlags);
        viewer->SetRenderByte(mRenderByte);
        viewer->SetViewerWord(mViewerWord);
        viewer->SetReferent(mReferent.Get());
    }

    bool ReadViewerRefPart(cIKRPersistInputSerializer* serializer) {
        cKRSerialClassInfo header;
        if (!serializer->ReadClassHeader(&header) || !this->ReadRenderablePart(serializer)) return false;
        sSGViewerRefRecord record;
        if (!SGReadViewerRefFields(serializer, header.mVersion, &record)) return false;
        if (record.hasTexture) SetTargetTextureByName(record.textureName.c_str(), nullptr);
        if (record.targetStored) SetTarget(record.target.Get(), record.clipPlane, record.targetFlags);
        mRenderByte = record.renderByte;
        mViewerWord = record.viewerWord;
        if (record.clearStored) mClear = record.clear;
        return true;
    }
    bool WriteViewerRefPart(cIKRPersistOutputSerializer* serializer) {
        cKRSerialClassInfo header;
        header.mName = kViewerRefClassName;
        header.mTag = 0;
        header.mVersion = sSGViewerRefRecord::kVersion;
        return serializer->WriteClassHeader(header) && this->WriteRenderablePart(serializer) &&
               SGWriteViewerRefFields(serializer, this, mTargets.GetTargetTextureName());
    }

private:
    static cIKRConnectable* IdentityOf(cIKRUnknown* object) {
        void* identity = nullptr;
        return object && object->QueryInterface(cIKRConnectable::kIdentityIID, &identity)
                   ? static_cast<cIKRConnectable*>(identity)
                   : nullptr;
    }
    // Connects to (or disconnects from) the target's two partitioning messages, each
    // arriving here under its own id.
    void ListenToTarget(bool listen) {
        if (!mTarget) return;
        for (uint32_t message : {kSGMsgPartitioningUpdateReqStateChanged, kSGMsgIncludeInPartitionStateChanged}) {
            if (listen)
                mTarget->Connect(message, static_cast<tInterface*>(this), message);
            else
                mTarget->Disconnect(message, static_cast<tInterface*>(this), message);
        }
    }
    static bool IsTargetMessage(uint32_t port) {
        return port == kSGMsgPartitioningUpdateReqStateChanged || port == kSGMsgIncludeInPartitionStateChanged;
    }
    // The connection's end that is not this node, for a connection of a target message
    // into this node; null for any other connection change.
    cIKRConnectable* TargetEnd(const sKRConnectionChanged* change) {
        if (!change || change->type != kKRTypeConnectionChanged || !IsTargetMessage(change->targetPort)) return nullptr;
        return change->target == IdentityOf(static_cast<tInterface*>(this)) ? change->source : nullptr;
    }
    void FollowTarget(uint32_t messageId, void* data, cIKRConnectable* source) {
        const bool connection = messageId == kKRMsgConnectionChanged;
        if (!connection && !IsTargetMessage(messageId)) return;
        cIKRConnectable* sender = source ? IdentityOf(source) : nullptr;
        if (connection) {
            const auto* change = static_cast<const sKRConnectionChanged*>(data);
            sender = TargetEnd(change);
            if (sender && change->kind == sKRConnectionChanged::kDisconnected) {
                if (sender == IdentityOf(mTarget)) mTarget = nullptr;
                return;
            }
        }
        if (!mTarget || !sender || sender != IdentityOf(mTarget)) return;
        if (messageId != kSGMsgIncludeInPartitionStateChanged && mTarget->TestMaskBit(kPartitioningUpdateReqMaskBit))
            SGRequestPartitioning(this);
        this->SetIncludeInPartition(mTarget->TestMaskBit(kIncludeInPartitionMaskBit) != 0);
    }
    cIBoundedNode* MappedTarget() {
        if (!mTarget || !mCloneContext) return mTarget;
        auto* tree = dynamic_cast<cICompositionTreeNode*>(mTarget);
        cKRAutoRef<cIBoundedNode> clone;
        if (tree && mCloneContext->GetClone(tree, cIBoundedNode::kIID, clone.ReceiveVoid()) && clone)
            return clone.Get();  // the context holds the clone
        return mTarget;
    }

    cKRAutoRef<cIKRUnknown> mReferent;
    cKRAutoRef<cIDisplayListHandle> mHandle;
    uint32_t mLastDrawnFrame = kNeverDrawn;
    cSGViewerTargets mTargets;
    cKRAutoRef<cIKRUnknown> mLinked1;
    cKRAutoRef<cIKRUnknown> mLinked2;
    cIBoundedNode* mTarget = nullptr;
    Planef mClipPlane;
    uint32_t mTargetFlags = 0;
    uint32_t mViewerWord = 0;
    uint8_t mRenderByte = kDefaultRenderByte;
    sSGClearParameters mClear;
    cSGCloneContext* mCloneContext = nullptr;
};
