// Reads arbitrary bytes as a graph record through the persist serializer: header,
// dependencies (resolved through a resource manager that has none of them), object
// table and blocks of a small persisted class with references; then the same bytes as
// the record of a texture image (levels embedded or named, any version, any reduction
// the record asks for) and of a mip level; then as the record of a resource that holds a
// scene-graph node with extensions (tags, skins, bone data, data lists), which when it
// reads is also written again; then as a resource collection ("_cres": group, transform
// and resource nodes in trees), which when it reads is walked, updated, cloned and
// written again.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRMemoryStream.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/persist/KRPersistableClasses.h"
#include "resdb/tests/GraphNode.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/SGNodeCollector.h"
#include "scenegraph/nodes/SGSpatial.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/LevelInfo.h"
#include "scenegraph/tests/NodeResource.h"

#include <cstdint>
#include <vector>

namespace {

cIKRPersistInputSerializer* Reader() {
    static cIKRPersistInputSerializer* const sReader = [] {
        auto* framework = new cKRFrameWork;  // lives for the process
        KRSetFrameWork(framework);
        framework->GetCOM()->Init();
        static cKRCOMDirector module(0x7e570601);
        module.AddClass(kGraphNodeClass, CreateGraphNode);
        module.AddClass(nodetest::kTestNodeClass, nodetest::TestNode::Create);
        KRAddPersistableClass(kGraphNodeClass);
        KRAddPersistableClass(nodetest::kTestNodeClass);
        KRGetCOMDirector()->AddDirector(&module);
        KRGetCOMDirector()->AddDirector(GetKRPersistCOMDirector());
        KRGetCOMDirector()->AddDirector(GetKRSceneGraphCOMDirector());
        framework->AddSystemService(new cKRPersistResourceManager);
        cIKRPersistInputSerializer* reader = nullptr;
        KRCreateInstance(cKRPersistInputSerializer::kCLSID, &reader);
        return reader;
    }();
    return sReader;
}

// Reads the bytes as the record of root, from a record of its own.
template <class T>
bool ReadAs(cIKRPersistInputSerializer* reader, T* root, uint32_t type, const uint8_t* data, size_t size) {
    cKRAutoRef<T> held(root);
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    root->SetKey({type, 0x7f000001, 1, 0});
    return reader->ReadGraph(root, record->GetIStream(), nullptr);
}

cIKRPersistOutputSerializer* Writer() {
    static cIKRPersistOutputSerializer* const sWriter = [] {
        cIKRPersistOutputSerializer* writer = nullptr;
        KRCreateInstance(cKRPersistOutputSerializer::kCLSID, &writer);
        return writer;
    }();
    return sWriter;
}

// A node resource that read is written again (names adopted from tags on the way).
void ReadAndWriteNode(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<nodetest::NodeResource> resource(new nodetest::NodeResource);
    if (!ReadAs(reader, resource.Get(), nodetest::kNodeResourceType, data, size)) return;
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(resource.Get(), out->GetOStream(), nullptr);
}

// A collection that read is visited, brought up to date, deep-cloned and written again.
void ReadAndUseCollection(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<cIResourceNode> node(static_cast<cIResourceNode*>(cResourceNode::Create()));
    cKRAutoRef<cIKRPersistResource> resource;
    if (!node->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid())) return;
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    resource->SetKey({cResourceNode::kCLSID, 0x7f000001, 2, 0});
    if (!reader->ReadGraph(node->GetSGResource(), record->GetIStream(), nullptr)) return;
    cKRAutoRef<cSGNamedNodeCollector> named(
        static_cast<cSGNamedNodeCollector*>(static_cast<cISGNodeVisitor*>(cSGNamedNodeCollector::Create())));
    named->SetCollectAll(true);
    named->Visit(node);
    SGUpdateSpatialData(node);
    cKRAutoRef<cICompositionTreeNode> clone;
    node->Clone(1, cICompositionTreeNode::kIID, clone.ReceiveVoid(), nullptr);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(node->GetSGResource(), out->GetOStream(), nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    cIKRPersistInputSerializer* reader = Reader();
    if (!reader) return 0;
    ReadAs(reader, new GraphNode, kGraphNodeClass, data, size);
    // Objects read from the record (whether the read failed or not) may refer to each other
    // and to themselves: every node lets go of its references.
    GraphNode::ReleaseAllReferences();
    ReadAs(reader, new cImageData, cImageData::kCLSID, data, size);
    ReadAs(reader, new cLevelInfo, cLevelInfo::kCLSID, data, size);
    ReadAndWriteNode(reader, data, size);
    ReadAndUseCollection(reader, data, size);
    return 0;
}
