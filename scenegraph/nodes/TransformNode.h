/*
 * Holds a node's placement relative to its parent as a rigid transform plus a bone id, and passes
 * both on to attributes, spatial views, clones and the persisted form. The template carries the
 * behaviour, and the final class at the end adds creation and the spatial refresh. World
 * transforms are worked out from the parent on request, so the setters change a field and mark the
 * spatial data stale. Cloning and reading write the fields directly and bypass the setters.
 * Attributes and the persisted part share one float order, translation before rotation.
 */
#pragma once
#include "math/KRTransform.h"
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/nodes/ITransformNode.h"
#include "scenegraph/nodes/SGNodeMessageTables.h"
#include "scenegraph/nodes/SGTypedValueKinds.h"

#include <cstring>

// The fields of the transform level, apart so that a clone can be filled directly.
struct cSGTransformFields {
    int32_t mBoneID = kSGNoBone;
    cKRRigidTransform mLocal;

    virtual ~cSGTransformFields() = default;
};

// The transform level over the node interface the class implements (cITransformNode or
// one that extends it): a local rigid transform and a bone id, world transforms composed
// on request, and stale marks on the skeleton when either changes. Persisted part
// "cTransformNode" version 7: the tree part, seven floats, the bone id.
template <class tInterface>
class cTransformNodeT : public cCompositionTreeNodeT<tInterface>, public cSGTransformFields {
    using Base = cCompositionTreeNodeT<tInterface>;

public:
    static constexpr char kClassName[] = "cTransformNode";
    static constexpr uint32_t kTag = 0x65246462;
    static constexpr uint32_t kVersion = 7;

    bool QueryInterface(uint32_t iid, void** out) override {
        if (out && iid == cITransformNode::kIID) return KRAnswerInterface<cITransformNode>(this, out);
        return Base::QueryInterface(iid, out);
    }
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == cITransformNode::kIID || Base::IsSupportedInterface(iid);
    }
    bool Accept(cISGNodeVisitor* visitor) override { return visitor && visitor->VisitTransformNode(this); }

    void GetLocalRigidTransform(cKRRigidTransform* out) override { *out = mLocal; }
    // The local transform composed with the parent's world transform.
    void GetWorldRigidTransform(cKRRigidTransform* out) override { *out = SGCompose(mLocal, SGParentWorld(this)); }
    int32_t GetBoneID() override { return mBoneID; }
    // Overwrites out before it reads in, so the two must be different objects.
    // PreApplyLocalTransform works on a copy and has no such limit.
    void ApplyLocalTransform(cKRTransform* out, const cKRTransform& in) override {
        *out = LocalAsTransform();
        out->Compose(in);
    }
    // Written straight into out: the refresh reads it back for the next level at once.
    void ApplyLocalRigidTransform(cKRRigidTransform* out, const cKRRigidTransform& in) override {
        cKRRigidTransform::ComposeInto(*out, mLocal, in);
    }
    void ApplyLocalRigidTransformRotated(cKRRigidTransform* out, const cKRRigidTransform& in,
                                         const Matrix3f& inRotation) override {
        cKRRigidTransform::ComposeIntoRotated(*out, mLocal, in, inRotation);
    }
    void GetSpatialView(sSGSpatialView* out) override {
        Base::GetSpatialView(out);
        // A pointer, not a copy: it follows later changes of the local transform and must not
        // outlive the node. The bone id beside it is a snapshot.
        out->local = &mLocal;
        out->bone = mBoneID;
    }
    void PreApplyLocalTransform(cKRTransform* out, const cKRTransform& in) override {
        cKRTransform result = in;
        result.ComposeRigid(mLocal);
        *out = result;
    }
    // The arguments stand in the reverse order to GetWorldRigidTransform: in takes the place of
    // the local transform, and the local transform that of the parent.
    void PreApplyLocalRigidTransform(cKRRigidTransform* out, const cKRRigidTransform& in) override {
        *out = SGCompose(in, mLocal);
    }

    void SetBoneID(int32_t id) override {
        if (id == mBoneID) return;
        // For a node with the scene bit the id is only stored, and nothing is marked stale.
        if (this->TestMaskBit(kSceneNodeMaskBit)) {
            mBoneID = id;
            return;
        }
        // Both the old and the new skeleton are marked.
        SGInvalidateSpatialData(this);
        // Changing bone 3 to 5 marks once while the node still reports 3 and once when it reports
        // 5; a single call would miss one of them.
        mBoneID = id;
        SGInvalidateSpatialData(this);
    }
    // Goes through the virtual SetLocalRigidTransform, so an override there sees this call too;
    // SetTranslation and SetRotation write their half directly and do not.
    void SetLocalTransform(const Vector3f& translation, const Quaternionf& rotation) override {
        SetLocalRigidTransform(cKRRigidTransform{translation, rotation});
    }
    void SetLocalRigidTransform(const cKRRigidTransform& transform) override {
        // Unlike SetBoneID this makes no comparison with the old value, so setting an equal
        // transform still marks the node stale.
        mLocal = transform;
        SGInvalidateSpatialData(this);
    }
    void SetTranslation(const Vector3f& translation) override {
        mLocal.translation = translation;
        SGInvalidateSpatialData(this);
    }
    void SetRotation(const Quaternionf& rotation) override {
        mLocal.rotation = rotation;
        SGInvalidateSpatialData(this);
    }

    // The four bone attributes; other ids and values of another kind are ignored.
    void SetAttribute(uint32_t attributeId, uint32_t, const cKRTypedValue* value) override {
        if (!value) return;
        float words[kRigidFloats];
        // The branches call the setters and do not touch the fields, so a change by attribute
        // leaves the same stale marks as a direct call.
        if (attributeId == kSGAttrBoneID && value->kind == kSGTypedInt32) {
            int32_t id = 0;
            std::memcpy(&id, value->Words(), sizeof(id));
            SetBoneID(id);
        } else if (attributeId == kSGAttrBoneTranslation && value->kind == kSGTypedFloat3) {
            std::memcpy(words, value->Words(), sizeof(Vector3f));
            SetTranslation({words[0], words[1], words[2]});
        } else if (attributeId == kSGAttrBoneOrientation && value->kind == kSGTypedRotation) {
            std::memcpy(words, value->Words(), sizeof(Quaternionf));
            SetRotation({words[0], words[1], words[2], words[3]});
        } else if (attributeId == kSGAttrBoneTransform && value->kind == kSGTypedRigidTransform) {
            std::memcpy(words, value->Words(), sizeof(words));
            SetLocalRigidTransform({{words[0], words[1], words[2]}, {words[3], words[4], words[5], words[6]}});
        }
    }
    // The value must be of the attribute's kind (its kind word set by the caller).
    void GetAttribute(cKRTypedValue* out, uint32_t attributeId, uint32_t) override {
        if (!out) return;
        // Floats 0 to 2 are the translation and 3 to 6 the rotation, so a rotation is copied from
        // rigid + 3 and the whole transform from the start. If the id or the kind does not fit,
        // out keeps what it held.
        const float rigid[kRigidFloats] = {mLocal.translation.x, mLocal.translation.y, mLocal.translation.z,
                                           mLocal.rotation.x,    mLocal.rotation.y,    mLocal.rotation.z,
                                           mLocal.rotation.w};
        if (attributeId == kSGAttrBoneID && out->kind == kSGTypedInt32)
            std::memcpy(out->Words(), &mBoneID, sizeof(mBoneID));
        else if (attributeId == kSGAttrBoneTranslation && out->kind == kSGTypedFloat3)
            std::memcpy(out->Words(), rigid, sizeof(Vector3f));
        else if (attributeId == kSGAttrBoneOrientation && out->kind == kSGTypedRotation)
            std::memcpy(out->Words(), rigid + 3, sizeof(Quaternionf));
        else if (attributeId == kSGAttrBoneTransform && out->kind == kSGTypedRigidTransform)
            std::memcpy(out->Words(), rigid, sizeof(rigid));
    }

    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = kClassName;
        out->mTag = kTag;
        out->mVersion = kVersion;
    }
    bool Read(cIKRPersistInputSerializer* serializer) override { return ReadTransformPart(serializer); }
    bool Write(cIKRPersistOutputSerializer* serializer) override { return WriteTransformPart(serializer); }

protected:
    static constexpr uint32_t kRigidFloats = 7;

    cTransformNodeT() { this->SetMaskBit(kTransformNodeMaskBit, true); }
    ~cTransformNodeT() override = default;

    uint32_t CloneInterfaceId() override { return cITransformNode::kIID; }
    void CopyPartsInto(cICompositionTreeNode* target) override {
        Base::CopyPartsInto(target);
        // The cast goes to the plain field struct and not to the template, so it also succeeds for
        // a target built over another node interface. A target without these fields gets the tree
        // part alone.
        if (auto* fields = dynamic_cast<cSGTransformFields*>(target)) {
            fields->mBoneID = mBoneID;
            fields->mLocal = mLocal;
        }
    }
    const cKREventTypeTable& GetEventTable() override { return SGTransformMessageTable(); }

    // The header (not examined), the tree part, the local transform and the bone id,
    // stored as read (the tree part has marked the node stale).
    bool ReadTransformPart(cIKRPersistInputSerializer* serializer) {
        cKRSerialClassInfo header;
        if (!serializer->ReadClassHeader(&header) || !this->ReadTreePart(serializer)) return false;
        float words[kRigidFloats];
        if (!serializer->ReadFloat32Array(words, kRigidFloats)) return false;
        // Assigned only after the seven floats have arrived, so a failed read keeps the old local
        // transform, although the tree part has been read by then.
        mLocal = {{words[0], words[1], words[2]}, {words[3], words[4], words[5], words[6]}};
        // The unsigned word carries the signed id bit for bit: -1 is written as 4294967295 and
        // comes back as -1.
        mBoneID = int32_t(serializer->ReadUint32());
        return true;
    }
    // Fills the header from the template's own constants and not from the virtual GetClassInfo, so
    // a derived class that overrides that method still writes a transform header here. The chain
    // keeps the order ReadTransformPart depends on and stops at the first failed write.
    bool WriteTransformPart(cIKRPersistOutputSerializer* serializer) {
        cKRSerialClassInfo header;
        header.mName = kClassName;
        header.mTag = kTag;
        header.mVersion = kVersion;
        const float words[kRigidFloats] = {mLocal.translation.x, mLocal.translation.y, mLocal.translation.z,
                                           mLocal.rotation.x,    mLocal.rotation.y,    mLocal.rotation.z,
                                           mLocal.rotation.w};
        return serializer->WriteClassHeader(header) && this->WriteTreePart(serializer) &&
               serializer->WriteFloat32Array(words, kRigidFloats) && serializer->WriteUint32(uint32_t(mBoneID));
    }

private:
    cKRTransform LocalAsTransform() const {
        cKRTransform local;
        // Assigned, not or-ed, so it comes before SetRotation; placed after it, the assignment
        // would wipe any flag that call had set.
        local.flags = cKRTransform::kTranslated;
        local.translation = mLocal.translation;
        local.SetRotation(mLocal.rotation);
        return local;
    }
};

// A plain transform node (class id and header tag 0x65246462).
class cTransformNode final : public cTransformNodeT<cITransformNode> {
public:
    static constexpr uint32_t kCLSID = kTag;
    // Takes no reference, unlike NewOfClass, which adds one for its caller.
    static cIKRUnknown* Create() { return static_cast<cITransformNode*>(new cTransformNode); }

    void GetSpatialView(sSGSpatialView* out) override {
        // The template fills its entries first, so TakeSpatialRefresh receives a view that already
        // has the local transform and the bone.
        cTransformNodeT::GetSpatialView(out);
        this->TakeSpatialRefresh(out);
    }

protected:
    cICompositionTreeNode* NewOfClass() override {
        cICompositionTreeNode* node = new cTransformNode;
        node->AddRef();
        return node;
    }

private:
    ~cTransformNode() override = default;
};
