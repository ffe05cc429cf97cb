#pragma once
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRSerializable.h"
#include "scenegraph/nodes/IObjectGraphNode.h"
#include "scenegraph/nodes/ObjectGraphNodePart.h"
#include "scenegraph/nodes/SGConnectable.h"

// The base of every scene-graph node, over the node interface the class implements
// (cIObjectGraphNode or one of the interfaces that extend it): the connectable object
// base, the persisted-object part, the name and extension list, the tree links and the
// mask bits. The tree links are kept here and maintained by the composition level.
//
// A node's block holds the "cObjectGraphNode" part (Read and Write below) after the
// headers of its own classes.
template <class tInterface>
class cObjectGraphNodeT : public cSGConnectableT<tInterface>, public cIKRPersistObject {
public:
    // Answers 1, the connectable and node ids with the node, the serializable and
    // persisted-object ids with the persisted part, the identity id without a reference.
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        if (iid == cIKRUnknown::kIID || iid == cIKRConnectable::kIID || iid == cIObjectGraphNode::kIID)
            return KRAnswerInterface<tInterface>(this, out);
        if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID)
            return KRAnswerInterface<cIKRPersistObject>(this, out);
        return cKRConnectable::QueryInterface(iid, out);
    }
    uint32_t AddRef() override { return cKRConnectable::AddRef(); }
    uint32_t Release() override { return cKRConnectable::Release(); }

    cIKRPersistObject* GetSerializable() override { return this; }
    cIKRPersistObject* GetPersistObject() override { return this; }
    void SetNameHandle(const cSGNameHandle& name) override { mPart.SetNameHandle(name); }
    void SetName(const char* text) override { mPart.SetName(text); }
    const cIExtension* GetFirstExtension() const override { return mPart.GetFirstExtension(); }
    cIExtension* GetFirstExtension() override { return mPart.GetFirstExtension(); }
    bool AddExtension(cIExtension* extension) override { return mPart.AddExtension(extension); }
    bool RemoveExtension(cIExtension* extension) override { return mPart.RemoveExtension(extension); }
    bool FindExtension(uint32_t iid, void** out, cIExtension* start) override {
        return mPart.FindExtension(iid, out, start);
    }
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == cIKRUnknown::kIID || iid == cIKRConnectable::kIID || iid == cIObjectGraphNode::kIID ||
               iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID;
    }
    const char* GetName() override { return mPart.GetName(); }
    const cSGNameHandle& GetNameHandle() override { return mPart.GetNameHandle(); }
    bool HasExtension(const cIExtension* extension) override { return mPart.HasExtension(extension); }

    // The mask bits (bits 0 to 31); the tree level answers them through its interface.
    void SetMask(uint32_t bit, bool value) {
        if (bit >= kMaskBitCount) return;
        mMaskBits = value ? (mMaskBits | (1u << bit)) : (mMaskBits & ~(1u << bit));
    }
    uint32_t TestMask(uint32_t bit) const { return bit < kMaskBitCount ? (mMaskBits >> bit) & 1u : 0u; }

    // The "cObjectGraphNode" part.
    bool Read(cIKRPersistInputSerializer* serializer) override { return mPart.Read(serializer); }
    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = cObjectGraphNodePart::kClassName;
        out->mTag = 0;
        out->mVersion = cObjectGraphNodePart::kVersion;
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override { return mPart.Write(serializer); }
    // A node that no resource holds has no identity; tree and resource nodes answer theirs.
    cIKRPersistObject* GetIdentity() override { return nullptr; }

protected:
    static constexpr uint32_t kMaskBitCount = 32;

    cObjectGraphNodeT() : mPart(this) {}
    // The extensions go first (first to last), then the children and the next sibling.
    ~cObjectGraphNodeT() override { mPart.RemoveAllExtensions(); }

    cObjectGraphNodePart& Part() { return mPart; }

    cIObjectGraphNode* mParent = nullptr;
    cIObjectGraphNode* mPreviousSibling = nullptr;

private:
    cObjectGraphNodePart mPart;

protected:
    // Last, what the spatial refresh reads of every node: a transform node's bone id and
    // local transform follow at once, so the refresh finds them on the same cache lines.
    // A node with a list of its own has left it before it dies, so these links are empty
    // by the time the part above is destroyed.
    cKRAutoRef<cIObjectGraphNode> mNextSibling;
    cKRAutoRef<cIObjectGraphNode> mFirstChild;
    uint32_t mMaskBits = 0;
};

// The node base over the first node interface.
using cObjectGraphNode = cObjectGraphNodeT<cIObjectGraphNode>;
