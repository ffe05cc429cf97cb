#pragma once
#include "framework/com/KRAutoRef.h"
#include "math/KRTransform.h"
#include "resdb/persist/ISGResource.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/ICompositionTreeNode.h"
#include "scenegraph/nodes/ISGNodeVisitor.h"
#include "scenegraph/nodes/ObjectGraphNode.h"
#include "scenegraph/nodes/SGCloneContext.h"
#include "scenegraph/nodes/SGNodeMessageTables.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/nodes/SGSpatial.h"
#include "scenegraph/nodes/SGTreeIterator.h"
#include "scenegraph/nodes/SGTreeSupport.h"

// The tree level of every node, over the node interface the class implements
// (cICompositionTreeNode or one that extends it): ordered children (each added child goes
// first), the messages of adding and removing, the message route to the parent, subtree
// iterators, cloning in three modes and the persisted "cCompositionTreeNode" part.
//
// Trees read from records may be deep: walks, clones and destruction use explicit stacks.
template <class tInterface>
class cCompositionTreeNodeT : public cObjectGraphNodeT<tInterface> {
    using Base = cObjectGraphNodeT<tInterface>;

public:
    static constexpr char kClassName[] = "cCompositionTreeNode";
    static constexpr uint32_t kVersion = 11;
    // Clone modes.
    static constexpr uint32_t kCloneNode = 0;
    static constexpr uint32_t kCloneTree = 1;
    static constexpr uint32_t kCloneEmpty = 2;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        if (iid == cICompositionTreeNode::kIID) return KRAnswerInterface<cICompositionTreeNode>(this, out);
        if (iid == cICompositionTreeNode::kNodeIdentityIID) {
            *out = static_cast<cICompositionTreeNode*>(this);
            return true;
        }
        return Base::QueryInterface(iid, out);
    }
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == cICompositionTreeNode::kIID || Base::IsSupportedInterface(iid);
    }

    // Messages go up one level (to the parent's HandleMessage), then to the connections.
    void BroadcastMessage(uint32_t messageId, uintptr_t word, void* data) override {
        if (cICompositionTreeNode* parent = GetParent()) parent->HandleMessage(messageId, word, data, static_cast<cICompositionTreeNode*>(this));
        Base::BroadcastMessage(messageId, word, data);
    }
    // Queries climb through the parents' HandleQuery; a true answer ends them.
    bool BroadcastQuery(uint32_t messageId, uintptr_t word, void* data) override {
        if (cICompositionTreeNode* parent = GetParent())
            if (parent->HandleQuery(messageId, word, data)) return true;
        return Base::BroadcastQuery(messageId, word, data);
    }
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override {
        if (messageId == kSGMsgGraphConnChanged) {
            HandleGraphConnChanged(static_cast<const sSGGraphConnChanged*>(data));
            return;
        }
        if (messageId == kKRMsgConnectionChanged) Base::HandleMessage(messageId, word, data, source);
    }

    void SetMaskBit(uint32_t bit, bool value) override { Base::SetMask(bit, value); }
    uint32_t TestMaskBit(uint32_t bit) override { return Base::TestMask(bit); }
    uint32_t GetMaskBits() override { return this->mMaskBits; }
    bool Accept(cISGNodeVisitor* visitor) override { return visitor && visitor->VisitCompositionTreeNode(this); }
    bool AcceptVisitor(cISGNodeVisitor* visitor) override { return Accept(visitor); }

    // The nearest node with the scene bit, this one included; null when none.
    const cICompositionTreeNode* GetScene() const override {
        return const_cast<cCompositionTreeNodeT*>(this)->GetScene();
    }
    cICompositionTreeNode* GetScene() override {
        for (cICompositionTreeNode* node = this; node; node = node->GetParent())
            if (node->TestMaskBit(kSceneNodeMaskBit)) return node;
        return nullptr;
    }
    const cICompositionTreeNode* GetParent() const override { return AsTree(this->mParent); }
    cICompositionTreeNode* GetParent() override { return AsTree(this->mParent); }
    const cICompositionTreeNode* GetPreviousSibling() const override { return AsTree(this->mPreviousSibling); }
    cICompositionTreeNode* GetPreviousSibling() override { return AsTree(this->mPreviousSibling); }
    const cICompositionTreeNode* GetNextSibling() const override { return AsTree(this->mNextSibling.Get()); }
    cICompositionTreeNode* GetNextSibling() override { return AsTree(this->mNextSibling.Get()); }
    const cICompositionTreeNode* GetFirstChild() const override { return AsTree(this->mFirstChild.Get()); }
    cICompositionTreeNode* GetFirstChild() override { return AsTree(this->mFirstChild.Get()); }
    bool HasChildren() override { return this->mFirstChild.Get() != nullptr; }

    void GetChildRange(sSGNodeRange* out) const override { const_cast<cCompositionTreeNodeT*>(this)->GetChildRange(out); }
    void GetChildRange(sSGNodeRange* out) override {
        if (!out) return;
        out->first = out->current = GetFirstChild();
        out->end = nullptr;
    }
    void GetSubtreeRange(sSGSubtreeRange* out, bool postOrder, cISGNodeFilter* filter) const override {
        const_cast<cCompositionTreeNodeT*>(this)->GetSubtreeRange(out, postOrder, filter);
    }
    void GetSubtreeRange(sSGSubtreeRange* out, bool postOrder, cISGNodeFilter* filter) override {
        if (!out) return;
        out->begin = new cSGTreeIterator(this, postOrder, filter);
        out->end = new cSGTreeIterator(nullptr, postOrder, filter);
    }

    bool AddChild(cICompositionTreeNode* child) override {
        if (!child || child->GetParent() || SGIsAncestorOrSelf(child, this)) return false;
        cKRAutoRef<cICompositionTreeNode> hold(child);
        TellListChanged(sSGSubordinateListChanged::kBeforeAdd);
        child->SetLink(kLinkParent, this);
        child->SetLink(kLinkNext, GetFirstChild());
        if (cICompositionTreeNode* first = GetFirstChild()) first->SetLink(kLinkPrevious, child);
        this->mFirstChild = child;
        sSGGraphConnChanged change;
        change.kind = sSGGraphConnChanged::kAttached;
        change.parent = this;
        change.child = child;
        change.interfaceId = cICompositionTreeNode::kIID;
        child->BroadcastMessage(kSGMsgGraphConnChanged, 0, &change);
        TellListChanged(sSGSubordinateListChanged::kAfterAdd);
        return true;
    }
    bool RemoveChild(cICompositionTreeNode* child) override {
        if (!child || child->GetParent() != this) return false;
        sSGGraphConnChanged change;
        change.kind = sSGGraphConnChanged::kDetaching;
        change.parent = this;
        change.child = child;
        change.interfaceId = cICompositionTreeNode::kIID;
        child->BroadcastMessage(kSGMsgGraphConnChanged, 0, &change);
        TellListChanged(sSGSubordinateListChanged::kBeforeRemove);
        cKRAutoRef<cICompositionTreeNode> hold(child);
        cICompositionTreeNode* previous = child->GetPreviousSibling();
        cICompositionTreeNode* next = child->GetNextSibling();
        if (GetFirstChild() == child)
            this->mFirstChild = next;
        else if (previous)
            previous->SetLink(kLinkNext, next);
        if (next) next->SetLink(kLinkPrevious, previous);
        child->SetLink(kLinkParent, nullptr);
        child->SetLink(kLinkPrevious, nullptr);
        child->SetLink(kLinkNext, nullptr);
        SGReleaseNode(hold);
        TellListChanged(sSGSubordinateListChanged::kAfterRemove);
        return true;
    }
    void SetLink(uint32_t which, cICompositionTreeNode* node) override {
        if (which == kLinkParent) this->mParent = node;
        if (which == kLinkPrevious) this->mPreviousSibling = node;
        if (which == kLinkNext) this->mNextSibling = node;
    }

    void GetAttributeGroupRange(sSGAttributeGroupRange* out, uint32_t) override {
        if (out) *out = sSGAttributeGroupRange{};
    }
    void GetLocalRigidTransform(cKRRigidTransform* out) override { *out = cKRRigidTransform{}; }
    void GetWorldRigidTransform(cKRRigidTransform* out) override {
        *out = SGParentWorld(this);
    }
    int32_t GetBoneID() override { return kSGNoBone; }
    void ApplyLocalTransform(cKRTransform* out, const cKRTransform& in) override { *out = in; }
    void ApplyLocalRigidTransform(cKRRigidTransform* out, const cKRRigidTransform& in) override { *out = in; }
    void ApplyLocalRigidTransformRotated(cKRRigidTransform* out, const cKRRigidTransform& in,
                                         const Matrix3f&) override {
        *out = in;
    }
    void PreApplyLocalTransform(cKRTransform* out, const cKRTransform& in) override { *out = in; }
    void PreApplyLocalRigidTransform(cKRRigidTransform* out, const cKRRigidTransform& in) override { *out = in; }
    // Called for every node of every refresh: the mask is cleared without a virtual call.
    void UpdateCachedSpatialData(const cKRRigidTransform&, const sSGBoneEntry*, uint32_t) override {
        cCompositionTreeNodeT::SetMaskBit(kCachedSpatialDataUpdateReqMaskBit, false);
    }

    // Fields read directly: the refresh asks every node.
    void GetSpatialView(sSGSpatialView* out) override {
        out->firstChild = AsTree(this->mFirstChild.Get());
        out->nextSibling = AsTree(this->mNextSibling.Get());
        out->local = nullptr;
        out->bone = kSGNoBone;
        out->maskBits = this->mMaskBits;
        out->refreshed = false;
    }

    bool Clone(uint32_t mode, uint32_t iid, void** out, cSGCloneContext* context) override {
        if (!out) return false;
        *out = nullptr;
        cKRAutoRef<cICompositionTreeNode> target;
        if (context) {
            // The context answers the clone as CloneInterfaceId(), which need not be the
            // tree-node interface (a shape reference's is not): ask the answer for it.
            cKRAutoRef<cIKRUnknown> answered;
            if (context->GetClone(this, CloneInterfaceId(), answered.ReceiveVoid()) && answered)
                answered->QueryInterface(cICompositionTreeNode::kIID, target.ReceiveVoid());
        } else
            target.Adopt(NewOfClass());
        if (!target) return false;
        if (mode != kCloneEmpty) {
            CopyPartsInto(target);
            if (mode == kCloneTree) CloneChildrenInto(target, context);
        }
        return target->QueryInterface(iid, out);
    }

    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = kClassName;
        out->mTag = 0;
        out->mVersion = kVersion;
    }
    bool Read(cIKRPersistInputSerializer* serializer) override { return ReadTreePart(serializer); }
    bool Write(cIKRPersistOutputSerializer* serializer) override { return WriteTreePart(serializer); }
    // An inner node belongs to the record of the resource its tree hangs under.
    cIKRPersistObject* GetIdentity() override { return SGIdentityAbove(this); }

protected:
    static constexpr uint32_t kLinkParent = 0;
    static constexpr uint32_t kLinkPrevious = 1;
    static constexpr uint32_t kLinkNext = 2;

    // For a final class whose UpdateCachedSpatialData is this level's: takes the refresh
    // within the view (see sSGSpatialView), one call per node instead of two.
    void TakeSpatialRefresh(sSGSpatialView* out) {
        if (out->bone == kSGRootBone || ((out->maskBits >> kShapeRefNodeMaskBit) & 1u)) return;
        Base::SetMask(kCachedSpatialDataUpdateReqMaskBit, false);
        out->refreshed = true;
    }

    cCompositionTreeNodeT() = default;
    // The children are detached one at a time with their messages; their release waits
    // for the outermost node destruction, so a deep tree does not nest destructors.
    ~cCompositionTreeNodeT() override {
        mDying = true;
        while (cICompositionTreeNode* child = GetFirstChild()) RemoveChild(child);
    }

    // A new node of the class (a reference for the caller).
    virtual cICompositionTreeNode* NewOfClass() = 0;
    // The interface id the clone context is asked with.
    virtual uint32_t CloneInterfaceId() { return cICompositionTreeNode::kIID; }
    // Copies this node's parts (not the children) into a node of the same class.
    virtual void CopyPartsInto(cICompositionTreeNode* target) {
        this->Part().CloneInto(target);
        for (uint32_t bit = 0; bit < Base::kMaskBitCount; ++bit) target->SetMaskBit(bit, TestMaskBit(bit));
        target->SetMaskBit(kPartitioningUpdateReqMaskBit, false);
        target->SetMaskBit(kCachedSpatialDataUpdateReqMaskBit, true);
    }

    // The "cCompositionTreeNode" part: header, node part, children (first to last).
    bool ReadTreePart(cIKRPersistInputSerializer* serializer) {
        cKRSerialClassInfo header;
        if (!serializer->ReadClassHeader(&header) || !Base::Read(serializer)) return false;
        const bool ok = SGReadChildren(serializer, this);
        SetMaskBit(kCachedSpatialDataUpdateReqMaskBit, true);
        return ok;
    }
    bool WriteTreePart(cIKRPersistOutputSerializer* serializer) {
        cKRSerialClassInfo header;
        header.mName = kClassName;
        header.mTag = 0;
        header.mVersion = kVersion;
        return serializer->WriteClassHeader(header) && Base::Write(serializer) && SGWriteChildren(serializer, this);
    }

private:
    static cICompositionTreeNode* AsTree(cIObjectGraphNode* node) { return static_cast<cICompositionTreeNode*>(node); }
    static const cICompositionTreeNode* AsTree(const cIObjectGraphNode* node) {
        return static_cast<const cICompositionTreeNode*>(node);
    }

    void TellListChanged(uint32_t kind) {
        sSGSubordinateListChanged change;
        change.kind = kind;
        change.interfaceId = cICompositionTreeNode::kIID;
        HandleMessage(kSGMsgSubordinateListChanged, 0, &change, static_cast<cICompositionTreeNode*>(this));
    }
    void HandleGraphConnChanged(const sSGGraphConnChanged* change) {
        if (!change || change->type != kSGTypeGraphConnChanged || change->interfaceId != cICompositionTreeNode::kIID ||
            !change->child)
            return;
        if (change->kind == sSGGraphConnChanged::kAttached) SGAttachSubtree(change->child);
        // A node being destroyed has left its scene already: its children need no walk.
        if (change->kind == sSGGraphConnChanged::kDetaching && !mDying) SGDetachSubtree(change->child);
    }
    void CloneChildrenInto(cICompositionTreeNode* target, cSGCloneContext* context) {
        cKRAutoRef<cSGCloneContext> used(context);
        if (!used) {
            used = new cSGCloneContext(this);
            used->Add(this, target);
        }
        SGCloneChildren(this, target, used);
    }

    bool mDying = false;

protected:
    const cKREventTypeTable& GetEventTable() override { return SGCompositionMessageTable(); }
};

// A plain group node: a tree node and nothing more. Its object-table entry is its class
// id, so every block written is read back; the class header inside keeps tag 0.
class cCompositionTreeNode final : public cCompositionTreeNodeT<cICompositionTreeNode> {
public:
    static constexpr uint32_t kCLSID = 0xfc700d40;
    static cIKRUnknown* Create() { return static_cast<cICompositionTreeNode*>(new cCompositionTreeNode); }

    void GetClassInfo(cKRSerialClassInfo* out) override {
        cCompositionTreeNodeT::GetClassInfo(out);
        out->mTag = kCLSID;
    }
    void GetSpatialView(sSGSpatialView* out) override {
        cCompositionTreeNodeT::GetSpatialView(out);
        TakeSpatialRefresh(out);
    }

protected:
    cICompositionTreeNode* NewOfClass() override {
        cICompositionTreeNode* node = new cCompositionTreeNode;
        node->AddRef();
        return node;
    }

private:
    ~cCompositionTreeNode() override = default;
};
