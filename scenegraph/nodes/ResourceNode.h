#pragma once
#include "scenegraph/nodes/CompositionTreeNode.h"
#include "scenegraph/nodes/IResourceNode.h"
#include "scenegraph/persist/SGResource.h"

// A resource collection: a tree stored as a scene-graph resource of its own ("_cres"),
// whose content is the node's children. A node with a source is an instance of that
// collection: it carries clones of the source's children and is stored by the source's
// reference alone. Cloning a collection gives an instance of it.
//
// The node is one object with one reference count (the node's); the resource part's
// count is not used. Its persisted-object interface is the resource's.
class cResourceNode final : public cCompositionTreeNodeT<cIResourceNode>, public cSGResource {
    using Tree = cCompositionTreeNodeT<cIResourceNode>;

public:
    static constexpr uint32_t kCLSID = 0xe519c933;
    static constexpr char kClassName[] = "cResourceNode";
    static constexpr uint32_t kVersion = 7;
    // Before this version the block ends with a string that is no longer used.
    static constexpr uint32_t kFirstVersionWithoutString = 7;
    static constexpr uint32_t kPersistResource2IID = 0x9b11bf70;

    static cIKRUnknown* Create() { return static_cast<cIResourceNode*>(new cResourceNode); }

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return Tree::AddRef(); }
    uint32_t Release() override { return Tree::Release(); }
    uint32_t GetRefCount() override;
    bool IsSupportedInterface(uint32_t iid) override;
    bool Accept(cISGNodeVisitor* visitor) override;
    // A node put below its own source gives the source up (a reference cycle otherwise).
    void SetLink(uint32_t which, cICompositionTreeNode* node) override;

    cISGResource* GetSGResource() override { return this; }
    cISGResource* GetSGResourceInterface() override { return this; }
    void SetUserValue(uint32_t value) override { mUserValue = value; }
    uint32_t GetUserValue() override { return mUserValue; }
    cIResourceNode* GetSource() const { return mSource.Get(); }

    // The resource name when the node has one (a collection), else the node name.
    const char* GetName() override;
    using Tree::SetName;
    using cSGResource::SetName;
    cIKRPersistObject* GetSerializable() override { return static_cast<cISGResource*>(this); }
    cIKRPersistObject* GetPersistObject() override { return static_cast<cISGResource*>(this); }

    bool Read(cIKRPersistInputSerializer* serializer) override;
    void GetClassInfo(cKRSerialClassInfo* out) override;
    bool Write(cIKRPersistOutputSerializer* serializer) override;
    // A collection is a resource; an instance belongs to the resource its tree hangs under.
    cIKRPersistObject* GetIdentity() override;
    const char* GetNameSuffix() override { return "_cres"; }
    const char* GetTypeCode() override { return "5cr"; }

protected:
    cICompositionTreeNode* NewOfClass() override;
    uint32_t CloneInterfaceId() override { return cIResourceNode::kIID; }
    void CopyPartsInto(cICompositionTreeNode* target) override;

private:
    cResourceNode() { Tree::SetMaskBit(kResourceNodeMaskBit, true); }
    ~cResourceNode() override = default;

    // Takes the source read from a record, refusing one that would make a reference
    // cycle (the node itself or an ancestor) and an instance (sources are collections).
    void AdoptReadSource(cKRAutoRef<cIResourceNode> source);
    // Puts a deep clone of each of the source's children in front of the children.
    void CloneSourceChildren();

    cKRAutoRef<cIResourceNode> mSource;
    uint32_t mUserValue = 0;
};
