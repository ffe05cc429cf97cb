#include "scenegraph/nodes/ResourceNode.h"

#include "framework/log/BQDebugMessage.h"
#include "framework/text/KRString.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"

namespace {

void LogSourceRefused(const char* reason) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log("KRPersist", 2, "resource node: source refused: %s\n", reason);
}


// The collection whose record is being read: a record's objects are read after its
// dependencies are loaded and after its root, so while an instance of the record is read
// this is the record's own root. Only compared, never followed.
const void*& RootBeingRead() {
    static thread_local const void* root = nullptr;
    return root;
}

bool IsZeroKey(const cKRResKey& key) { return key.mType == 0 && key.mGroup == 0 && key.mInstance == 0; }

}  // namespace

bool cResourceNode::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIResourceNode::kIID) return KRAnswerInterface<cIResourceNode>(this, out);
    // The persisted object of the node is its resource.
    if (iid == cIKRSerializable::kIID || iid == cIKRPersistObject::kIID || iid == cISGResource::kIID)
        return KRAnswerInterface<cISGResource>(this, out);
    if (iid == cISGResource::kPersistResource2IID) return KRAnswerInterface<cISGResource>(this, out);
    if (iid == cIKRPersistResource::kIID) return KRAnswerInterface<cIKRPersistResource>(this, out);
    return Tree::QueryInterface(iid, out);
}

uint32_t cResourceNode::GetRefCount() { return Tree::GetRefCount(); }

bool cResourceNode::IsSupportedInterface(uint32_t iid) {
    return iid == kPersistResource2IID || iid == cISGResource::kIID || iid == cIResourceNode::kIID ||
           Tree::IsSupportedInterface(iid);
}

bool cResourceNode::Accept(cISGNodeVisitor* visitor) { return visitor && visitor->VisitResourceNode(this); }

const char* cResourceNode::GetName() {
    const char* resourceName = cSGResource::GetName();
    return resourceName && *resourceName ? resourceName : Tree::GetName();
}

void cResourceNode::GetClassInfo(cKRSerialClassInfo* out) {
    out->mName = kClassName;
    out->mTag = kCLSID;
    out->mVersion = kVersion;
}

cIKRPersistObject* cResourceNode::GetIdentity() {
    if (!mSource) return static_cast<cISGResource*>(this);
    return SGIdentityAbove(this);
}

bool cResourceNode::Read(cIKRPersistInputSerializer* serializer) {
    cKRSerialClassInfo header;
    if (!serializer->ReadClassHeader(&header)) return false;
    const bool selfContained = serializer->ReadBool();
    if (selfContained) RootBeingRead() = this;
    const bool partsRead = selfContained ? cSGResource::Read(serializer) && ReadTreePart(serializer)
                                         : Part().Read(serializer);
    if (!partsRead) return false;
    mSource.Reset();
    cKRAutoRef<cIResourceNode> source;
    serializer->ReadRef(cIResourceNode::kIID, source.ReceiveVoid());
    AdoptReadSource(std::move(source));
    if (mSource) CloneSourceChildren();
    mUserValue = serializer->ReadUint32();
    if (header.mVersion < kFirstVersionWithoutString) {
        cKRString obsolete;
        if (!serializer->ReadString(obsolete)) return false;
    }
    return true;
}

void cResourceNode::AdoptReadSource(cKRAutoRef<cIResourceNode> source) {
    if (!source) return;
    // A source above the node would hold the node that holds it: neither would be freed.
    // Sources are other loaded collections: the record's own root or one of its inner
    // objects may come to hold the node.
    if (SGIsAncestorOrSelf(source, this)) return LogSourceRefused("the node itself or an ancestor");
    auto* node = dynamic_cast<cResourceNode*>(source.Get());
    if (node == RootBeingRead()) return LogSourceRefused("the root of its own record");
    cKRResKey key{};
    cISGResource* resource = source->GetSGResource();
    if (!resource || !resource->GetResourceKey(&key) || IsZeroKey(key)) return LogSourceRefused("no loaded collection");
    if (node && node->mSource) return LogSourceRefused("an instance");
    mSource = std::move(source);
}

void cResourceNode::SetLink(uint32_t which, cICompositionTreeNode* node) {
    Tree::SetLink(which, node);
    // Put under its own source (or below it), the node would keep its own ancestor alive.
    if (which == kLinkParent && node && mSource && SGIsAncestorOrSelf(mSource, node)) {
        LogSourceRefused("the node was put below its source");
        mSource.Reset();
    }
}

void cResourceNode::CloneSourceChildren() {
    for (cICompositionTreeNode* child = mSource->GetFirstChild(); child; child = child->GetNextSibling()) {
        cKRAutoRef<cICompositionTreeNode> clone;
        if (child->Clone(kCloneTree, cICompositionTreeNode::kIID, clone.ReceiveVoid(), nullptr)) AddChild(clone);
    }
}

bool cResourceNode::Write(cIKRPersistOutputSerializer* serializer) {
    cKRSerialClassInfo header;
    GetClassInfo(&header);
    const bool selfContained = !mSource;
    bool ok = serializer->WriteClassHeader(header) && serializer->WriteBool(selfContained);
    if (selfContained)
        ok = ok && cSGResource::Write(serializer) && WriteTreePart(serializer);
    else
        ok = ok && Part().Write(serializer);
    cIKRPersistObject* source = mSource ? static_cast<cIKRPersistObject*>(mSource->GetSGResource()) : nullptr;
    return ok && serializer->WriteRef(source) && serializer->WriteUint32(mUserValue);
}

cICompositionTreeNode* cResourceNode::NewOfClass() {
    cICompositionTreeNode* node = new cResourceNode;
    node->AddRef();
    return node;
}

void cResourceNode::CopyPartsInto(cICompositionTreeNode* target) {
    Tree::CopyPartsInto(target);
    auto* node = dynamic_cast<cResourceNode*>(target);
    if (!node) return;
    node->mSource = mSource ? mSource.Get() : static_cast<cIResourceNode*>(this);
    node->mUserValue = mUserValue;
}
