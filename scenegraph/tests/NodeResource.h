#pragma once
// A test resource that holds one node (embedded in its block), so the node and its
// extensions belong to the resource's record; for tests and fuzz targets.
#include "framework/com/KRAutoRef.h"
#include "resdb/persist/KRPersistSerializerInterfaces.h"
#include "scenegraph/nodes/ObjectGraphNode.h"
#include "scenegraph/persist/SGResource.h"

#include <cstdint>

namespace nodetest {

inline constexpr uint32_t kTestNodeClass = 0x7e5a0002;
inline constexpr uint32_t kNodeResourceType = 0x7e5a0003;

// A concrete node: its block is its class header, then the node part. Its identity is
// the resource that holds it.
class TestNode final : public cObjectGraphNode {
public:
    static cIKRUnknown* Create() { return static_cast<cIObjectGraphNode*>(new TestNode); }

    bool Clone(uint32_t, uint32_t iid, void** out, cSGCloneContext*) override {
        cKRAutoRef<TestNode> clone(new TestNode);
        Part().CloneInto(clone);
        return clone->QueryInterface(iid, out);
    }
    bool Read(cIKRPersistInputSerializer* serializer) override {
        cKRSerialClassInfo header;
        return serializer->ReadClassHeader(&header) && cObjectGraphNode::Read(serializer);
    }
    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = "cTestNode";
        out->mTag = kTestNodeClass;
        out->mVersion = 1;
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override {
        cKRSerialClassInfo header;
        GetClassInfo(&header);
        return serializer->WriteClassHeader(header) && cObjectGraphNode::Write(serializer);
    }
    cIKRPersistObject* GetIdentity() override { return resource; }

    cIKRPersistObject* resource = nullptr;

private:
    ~TestNode() override = default;
};

// A resource holding one node.
class NodeResource final : public cSGResource {
public:
    NodeResource() : node(new TestNode) { node->resource = this; }
    ~NodeResource() override {
        if (node) node->resource = nullptr;
    }
    static cIKRUnknown* Create() { return static_cast<cISGResource*>(new NodeResource); }

    bool Read(cIKRPersistInputSerializer* serializer) override {
        cKRSerialClassInfo header;
        if (!serializer->ReadClassHeader(&header) || !cSGResource::Read(serializer)) return false;
        node.Reset();
        cKRAutoRef<cIObjectGraphNode> read;
        if (!serializer->ReadEmbeddedObject(cIObjectGraphNode::kIID, read.ReceiveVoid())) return false;
        // The record may embed a node of another class.
        node = dynamic_cast<TestNode*>(read.Get());
        if (!node) return false;
        node->resource = this;
        return true;
    }
    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = "cTestNodeResource";
        out->mTag = kNodeResourceType;
        out->mVersion = 1;
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override {
        cKRSerialClassInfo header;
        GetClassInfo(&header);
        return serializer->WriteClassHeader(header) && cSGResource::Write(serializer) &&
               serializer->WriteEmbeddedObject(static_cast<cIKRPersistObject*>(node.Get()));
    }
    const char* GetNameSuffix() override { return "_test"; }
    const char* GetTypeCode() override { return "7tn"; }

    cKRAutoRef<TestNode> node;
};

}  // namespace nodetest
