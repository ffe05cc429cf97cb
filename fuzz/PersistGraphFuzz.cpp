// Reads arbitrary bytes as a graph record through the persist serializer: header,
// dependencies (resolved through a resource manager that has none of them), object
// table and blocks of a small persisted class with references; then the same bytes as
// the record of a texture image (levels embedded or named, any version, any reduction
// the record asks for) and of a mip level; then as the record of a resource that holds a
// scene-graph node with extensions (tags, skins, bone data, data lists), which when it
// reads is also written again; then as a resource collection ("_cres": group, transform
// and resource nodes in trees), which when it reads is walked, updated, cloned and
// written again; then as a scene ("_scen": loose octrees and explicit bound nodes among
// its nodes), which when it reads is sized, bounded, filed, queried in every way and
// written again; then as the record of each light kind ("_lght"), which when it reads is
// asked its radiance and bounds, cloned and written again. Collections and scenes may hold
// light reference nodes (their lights objects of the record or embedded override copies),
// which are given attributes, cloned and drawn against a view, and shape reference nodes,
// which are given morph weights, material floats and a colour, bounded, queried, drawn
// and cloned; scenes may hold viewer references (a test class over the viewer reference
// base) with targets among their nodes, which are sized, culled and cloned. A collection
// that reads is also put on a skeleton of its named nodes as a skin (shapes, bone
// adjustments, dynamics behaviours, morphs), searched by name and hash, dumped with every
// section and taken off again. Then the bytes are read as a shape ("_shpe"), which when
// it reads is bound, summarised, its levels' geometry used, submitted, cloned and written
// again. Last they are read as a viewer ("_view"), whose record is projected and written
// again. Collections and scenes may hold viewer reference nodes and recursive viewer
// reference nodes (their old blocks naming viewers of the record), whose views are
// measured, mapped, given attributes and drawn into a recording display list, and which
// are cloned. What is done with each resource that reads is SceneGraphFuzzUse.h's.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/PersistFuzzSupport.h"
#include "fuzz/SceneGraphFuzzUse.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/persist/KRPersistableClasses.h"
#include "resdb/tests/GraphNode.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/tests/NodeResource.h"
#include "scenegraph/tests/ViewerTestSupport.h"

#include <cstdint>
#include <vector>

namespace {

cIKRPersistInputSerializer* Reader() {
    return PersistFuzzReader([] {
        static cKRCOMDirector module(0x7e570601);
        module.AddClass(kGraphNodeClass, CreateGraphNode);
        module.AddClass(nodetest::kTestNodeClass, nodetest::TestNode::Create);
        module.AddClass(viewertest::kTestViewerClass, viewertest::TestViewerNode::Create);
        KRAddPersistableClass(kGraphNodeClass);
        KRAddPersistableClass(nodetest::kTestNodeClass);
        KRAddPersistableClass(viewertest::kTestViewerClass);
        KRGetCOMDirector()->AddDirector(&module);
    });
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

// Reads the bytes as the record of a scene-graph resource under the instance, from a
// record of its own.
bool ReadResource(cIKRPersistInputSerializer* reader, cISGResource* root, uint32_t type, uint32_t instance,
                  const uint8_t* data, size_t size) {
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    root->GetPersistResource()->SetKey({type, 0x7f000001, instance, 0});
    return reader->ReadGraph(root, record->GetIStream(), nullptr);
}

cIKRPersistOutputSerializer* Writer() { return PersistFuzzWriter(); }

// A node resource that read is written again (names adopted from tags on the way).
void ReadAndWriteNode(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<nodetest::NodeResource> resource(new nodetest::NodeResource);
    if (!ReadAs(reader, resource.Get(), nodetest::kNodeResourceType, data, size)) return;
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(resource.Get(), out->GetOStream(), nullptr);
}

// A light that read is used, then written again.
void ReadAndUseLight(cIKRPersistInputSerializer* reader, uint32_t classId, const uint8_t* data, size_t size) {
    cKRAutoRef<cILight> light;
    if (!KRCreateInstance(classId, light.Receive()) || !light) return;
    auto* resource = dynamic_cast<cSGResource*>(light.Get());
    if (!resource || !ReadResource(reader, resource, classId, 4, data, size)) return;
    sgfuzz::UseLight(light);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(resource, out->GetOStream(), nullptr);
}

// A shape that read is used, then written again.
void ReadAndUseShape(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<cShape> shape(new cShape);
    if (!ReadResource(reader, shape.Get(), cShape::kCLSID, 4, data, size)) return;
    sgfuzz::UseShape(shape);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(static_cast<cISGResource*>(shape.Get()), out->GetOStream(), nullptr);
}

// A collection that read is used, then written again.
void ReadAndUseCollection(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<cIResourceNode> node(static_cast<cIResourceNode*>(cResourceNode::Create()));
    if (!ReadResource(reader, node->GetSGResource(), cResourceNode::kCLSID, 2, data, size)) return;
    sgfuzz::UseCollection(node);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(node->GetSGResource(), out->GetOStream(), nullptr);
}

// A viewer that read is projected, then written again.
void ReadAndUseViewer(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<cIViewer> viewer(static_cast<cIViewer*>(cViewer::Create()));
    cKRAutoRef<cISGResource> sgResource;
    if (!viewer->QueryInterface(cISGResource::kIID, sgResource.ReceiveVoid()) ||
        !ReadResource(reader, sgResource.Get(), cViewer::kCLSID, 4, data, size))
        return;
    sgfuzz::UseViewer(viewer);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(sgResource.Get(), out->GetOStream(), nullptr);
}

// A scene that read is queried, then written again.
void ReadAndQueryScene(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<cISceneNode> scene(static_cast<cISceneNode*>(cSceneNode::Create()));
    if (!ReadResource(reader, scene->GetSGResource(), cSceneNode::kCLSID, 3, data, size)) return;
    sgfuzz::QueryScene(scene);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(scene->GetSGResource(), out->GetOStream(), nullptr);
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
    ReadAndQueryScene(reader, data, size);
    for (uint32_t light : {cAmbientLight::kCLSID, cDirectionalLight::kCLSID, cPointLight::kCLSID, cSpotLight::kCLSID,
                           cEnvironmentCubeLight::kCLSID, cLinearFogLight::kCLSID, cDrawStateLight::kCLSID})
        ReadAndUseLight(reader, light, data, size);
    ReadAndUseShape(reader, data, size);
    ReadAndUseViewer(reader, data, size);
    return 0;
}
