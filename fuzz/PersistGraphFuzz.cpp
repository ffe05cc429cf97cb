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
// it reads is bound, summarised, submitted, cloned and written again. Last they are read
// as a viewer ("_view"), whose record is projected and written again. Collections and
// scenes may hold viewer reference nodes and recursive viewer reference nodes (their old
// blocks naming viewers of the record), whose views are measured, mapped, given
// attributes and drawn into a recording display list, and which are cloned.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRCOMDirector.h"
#include "framework/com/KRFrameWork.h"
#include "framework/files/KRMemoryStream.h"
#include "fuzz/PersistFuzzSupport.h"
#include "resdb/persist/KRPersistCOMDirector.h"
#include "resdb/managers/KRPersistResourceManager.h"
#include "resdb/persist/KRPersistSerializer.h"
#include "resdb/persist/KRPersistableClasses.h"
#include "resdb/tests/GraphNode.h"
#include "resdb/tests/MemoryTestRecord.h"
#include "math/KRLinearVolume.h"
#include "math/KRShapeVolumes.h"
#include "scenegraph/nodes/ExplicitBoundNode.h"
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/LooseOctreePartitionNode.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/SGVolumeHitVisitor.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/geometry/IGeometryParts.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/SGNodeCollector.h"
#include "scenegraph/nodes/SGSpatial.h"
#include "scenegraph/extensions/SGTextStringOStream.h"
#include "scenegraph/persist/KRSceneGraphCOMDirector.h"
#include "scenegraph/util/SGBoneTransforms.h"
#include "scenegraph/util/SGCompositionTreeDumper.h"
#include "scenegraph/util/SGNodeSearch.h"
#include "scenegraph/util/SGSkinAttach.h"
#include "scenegraph/util/SGSkinBinding.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/resources/ImageData.h"
#include "scenegraph/resources/AmbientLight.h"
#include "scenegraph/resources/DirectionalLight.h"
#include "scenegraph/resources/DrawStateLight.h"
#include "scenegraph/resources/EnvironmentCubeLight.h"
#include "scenegraph/resources/LevelInfo.h"
#include "scenegraph/resources/LinearFogLight.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/resources/Shape.h"
#include "scenegraph/resources/SpotLight.h"
#include "scenegraph/nodes/SGSceneDescriptions.h"
#include "scenegraph/persist/SGDisplayListInterfaces.h"
#include "scenegraph/tests/NodeResource.h"
#include "scenegraph/tests/RecordingDisplayList.h"
#include "scenegraph/tests/ViewerTestSupport.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/nodes/ViewerRefNodeRecursive.h"
#include "scenegraph/nodes/SGViewDrawContext.h"
#include "scenegraph/resources/Viewer.h"

#include <cstdint>
#include <string>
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

cIKRPersistOutputSerializer* Writer() { return PersistFuzzWriter(); }

// A node resource that read is written again (names adopted from tags on the way).
void ReadAndWriteNode(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<nodetest::NodeResource> resource(new nodetest::NodeResource);
    if (!ReadAs(reader, resource.Get(), nodetest::kNodeResourceType, data, size)) return;
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(resource.Get(), out->GetOStream(), nullptr);
}

// A view of the unit clip cube, drawn without a display list (culling only).
class cWholeDrawnView final : public cISGViewRecord {
public:
    cWholeDrawnView() { cKRFrustum::SetFromMatrix(mPlanes, Matrix4f::Identity()); }
    cIDisplayList* GetDisplayList() override { return nullptr; }
    const tKRFrustumPlanes& GetFrustumPlanes() override { return mPlanes; }
    const cKRTransform& GetViewTransform() override { return mTransform; }

private:
    tKRFrustumPlanes mPlanes{};
    cKRTransform mTransform;
};

// Every light reference node of the tree gets a colour and a range, is measured, cloned
// and drawn.
void UseLightNodes(cICompositionTreeNode* root) {
    sSGSubtreeRange range;
    root->GetSubtreeRange(&range, false, nullptr);
    cWholeDrawnView view;
    for (; !range.begin->Equals(*range.end); range.begin->Advance()) {
        auto* node = dynamic_cast<cILightRefNode*>(range.begin->Get());
        if (!node) continue;
        const float red[3] = {1.0f, 0.0f, 0.0f};
        cKRTypedFloat3 color(red);
        node->SetAttribute(kLightColor, 0, &color);
        cKRTypedFloat1 reach(3.0f);
        node->SetAttribute(kLightRange, 0, &reach);
        cKRBoundingBox box;
        node->GetWorldBox(&box);
        node->GetWorldBox(&box, cKRTransform{});
        node->Render(&view, 0);
        cKRAutoRef<cILightRefNode> clone;
        node->Clone(0, cILightRefNode::kIID, clone.ReceiveVoid(), nullptr);
        if (clone) clone->ResetOverride();
    }
}

// A light that read is asked its radiance and bounds, cloned and written again.
void ReadAndUseLight(cIKRPersistInputSerializer* reader, uint32_t classId, const uint8_t* data, size_t size) {
    cKRAutoRef<cILight> light;
    if (!KRCreateInstance(classId, light.Receive()) || !light) return;
    auto* resource = dynamic_cast<cSGResource*>(light.Get());
    if (!resource) return;
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    resource->SetKey({classId, 0x7f000001, 4, 0});
    if (!reader->ReadGraph(resource, record->GetIStream(), nullptr)) return;
    const cKRBoundingBox box{{-1.0f, -2.0f, -3.0f}, {1.0f, 2.0f, 0.5f}};
    light->GetMaxRadianceInBox(box, cKRTransform{});
    light->GetRadianceAt({0.5f, 0.0f, -1.0f});
    cKRBoundingBox own;
    if (cIKRShapeVolume* volume = light->GetBoundingVolume()) volume->GetBoundingBox(own);
    if (cIStandardLight* standard = light->GetStandardLight()) {
        float parameters[8];
        standard->GetShaderParameters(parameters, nullptr);
        standard->Recompute();
    }
    cKRAutoRef<cILight> clone;
    light->Clone(0, cILight::kIID, clone.ReceiveVoid(), nullptr);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(resource, out->GetOStream(), nullptr);
}

// Every shape reference node below root gets attribute values on rows in and past its
// tables, is brought up to date, queried, drawn into a context without a display list and
// cloned.
void UseShapeRefNodes(cICompositionTreeNode* root) {
    sSGSubtreeRange range;
    root->GetSubtreeRange(&range, false, nullptr);
    for (; !range.begin->Equals(*range.end); range.begin->Advance()) {
        auto* node = dynamic_cast<cShapeRefNode*>(range.begin->Get());
        if (!node) continue;
        const cKRTypedFloat1 weight(0.5f);
        const cKRTypedFloat4 four(1.0f, 0.5f, 0.25f, 2.0f);
        for (uint32_t row : {0u, 1u, 300u}) {
            node->SetAttribute(kMorphWeight, row, &weight);
            node->SetAttribute(kMaterialFloat1, row, &weight);
            node->SetAttribute(kMaterialFloat4, row, &four);
            node->SetAttribute(kShapeColor, row, &four);
        }
        sSGBoneEntry bones[2];
        bones[1].bone = 3;
        node->UpdateCachedSpatialData(cKRRigidTransform{}, bones, 2);
        cKRBoundingBox box;
        node->GetWorldBox(&box);
        cKRRenderContext context;
        for (int frame = 0; frame < 12; ++frame) node->Render(&context, 0);
        cKRAutoRef<cICompositionTreeNode> clone;
        node->Clone(0, cICompositionTreeNode::kIID, clone.ReceiveVoid(), nullptr);
    }
}

// A shape that read is bound, summarised, submitted and cloned, then written again.
void ReadAndUseShape(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<cShape> shape(new cShape);
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    shape->SetKey({cShape::kCLSID, 0x7f000001, 4, 0});
    if (!reader->ReadGraph(static_cast<cISGResource*>(shape.Get()), record->GetIStream(), nullptr)) return;
    shape->SetMaterialForAllParts("fuzzmaterial");
    shape->AddMaskBits(0x5, "body");
    sShapeRenderSummary summary;
    shape->GetRenderSummary(&summary);
    std::vector<sShapeBinding> bindings;
    shape->EnumerateBindings(&bindings, nullptr);
    cKRBoundingBox box = cKRBoundingBox::Empty();
    shape->ExtendBound(&box);
    cKRRenderContext context;
    shape->Submit(0, nullptr, nullptr, nullptr, &context, 0);
    shape->ApplyPreferredLevel();
    cKRAutoRef<cIShape> clone;
    shape->Clone(0, cIShape::kIID, clone.ReceiveVoid(), nullptr);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(static_cast<cISGResource*>(shape.Get()), out->GetOStream(), nullptr);
}

// The collection's named nodes as a skeleton (each name lowered, at most a few), the
// collection put on it as a skin, both searched and dumped, and the skin taken off.
void SkinASkeleton(cICompositionTreeNode* collection, cSGNamedNodeCollector* named) {
    constexpr uint32_t kMaxBones = 16;
    constexpr uint32_t kEveryFlag = 0xFFFFFFFF;
    cKRAutoRef<cITransformNode> skeleton(static_cast<cITransformNode*>(cTransformNode::Create()));
    skeleton->SetBoneID(0);
    for (uint32_t i = 0; i < named->GetCount() && i < kMaxBones; ++i) {
        const char* name = named->GetNode(i)->GetName();
        std::string lowered = name ? name : "";
        for (char& c : lowered) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        cKRAutoRef<cITransformNode> bone(static_cast<cITransformNode*>(cTransformNode::Create()));
        bone->SetName(lowered.c_str());
        bone->SetBoneID(int32_t(i + 1));
        skeleton->AddChild(bone);
    }
    cISkinExtension* skin = AttachSkinFromCollection(skeleton, "fuzz", collection, 3, 20);
    if (named->GetCount() > 0) {
        FindNodeByName(named->GetNode(0)->GetName(), collection, 20);
        FindRootBoneNode(named->GetNode(named->GetCount() - 1));
    }
    cKRRigidTransform table[kMaxBones + 1];
    FillBoneTransforms(table, kMaxBones + 1, skeleton, cKRRigidTransform{});
    cKRAutoRef<cISGCompositionTreeDumper> dumper(
        static_cast<cISGCompositionTreeDumper*>(cSGCompositionTreeDumper::Create()));
    cKRAutoRef<cSGTextStringOStream> text(new cSGTextStringOStream);
    dumper->SetOutputStream(text);
    dumper->SetFlags(kEveryFlag);
    dumper->Visit(skeleton);
    dumper->Visit(collection);
    if (skin) RemoveSkin(skin);
}

void DrawViewerNodes(cICompositionTreeNode* root);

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
    UseLightNodes(node);
    UseShapeRefNodes(node);
    DrawViewerNodes(node);
    SkinASkeleton(node, named);
    cKRAutoRef<cICompositionTreeNode> clone;
    node->Clone(1, cICompositionTreeNode::kIID, clone.ReceiveVoid(), nullptr);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(node->GetSGResource(), out->GetOStream(), nullptr);
}

// Gives the scene's octrees a size and its explicit bound nodes a sphere each.
void SizeAndBound(cICompositionTreeNode* root, cIKRShapeVolume* sphere) {
    sSGSubtreeRange range;
    root->GetSubtreeRange(&range, false, nullptr);
    constexpr float kOctreeEdge = 64.0f;
    for (; !range.begin->Equals(*range.end); range.begin->Advance()) {
        cICompositionTreeNode* node = range.begin->Get();
        if (auto* octree = dynamic_cast<cILooseOctreePartitionNode*>(node)) octree->SetSize(kOctreeEdge);
        if (auto* bound = dynamic_cast<cIExplicitBoundNode*>(node)) bound->SetBoundingVolume(sphere);
    }
}

// A view of the unit clip cube that takes every node.
class cWholeView final : public cISGDrawContext {
public:
    cWholeView() { cKRFrustum::SetFromMatrix(mPlanes, mMatrix); }
    const Matrix4f& GetViewProjection() override { return mMatrix; }
    bool Accepts(cIRenderableNode*) override { return true; }
    cIDisplayList* GetDisplayList() override { return nullptr; }
    cIRenderableNode* GetViewingNode() override { return nullptr; }
    Vector3f GetEyePosition() override { return {}; }
    const cKRTransform& GetViewTransform() override { return mTransform; }
    const tKRFrustumPlanes& GetFrustumPlanes() override { return mPlanes; }

private:
    Matrix4f mMatrix = Matrix4f::Identity();
    cKRTransform mTransform;
    tKRFrustumPlanes mPlanes{};
};

// Picks whatever the line meets first.
class cFirstPick final : public cISGPickCallback {
public:
    void Hit(void** result, float* maxDistance, cIBoundedNode* node, cIKRIntersectionVolume* linear) override {
        if (node->IntersectNearest(maxDistance, linear)) *result = node;
    }
};

// Viewer references of the tree are asked where they draw and how big that is, culled
// against the view and copied.
void UseViewerNodes(cICompositionTreeNode* root, cISGDrawContext* view) {
    sSGSubtreeRange range;
    root->GetSubtreeRange(&range, false, nullptr);
    for (; !range.begin->Equals(*range.end); range.begin->Advance()) {
        auto* node = dynamic_cast<cIViewerRefNode*>(range.begin->Get());
        if (!node) continue;
        sSGTargetSize size;
        node->GetTargetSize(&size);
        node->GetRenderTarget(0);
        node->GetDepthTarget();
        cKRBoundingBox box;
        node->GetWorldBox(&box);
        for (uint8_t mask : {uint8_t(0), cKRFrustum::kFrustumAllInside}) node->AddToView(view, char(mask));
        cKRAutoRef<cIViewerRefNode> clone;
        node->Clone(0, cIViewerRefNode::kIID, clone.ReceiveVoid(), nullptr);
    }
}

// The views of a viewer reference node: every record measured and its points mapped, the
// attributes read and written (one index past the views too).
void UseViews(cIViewerRefNodeStandard* node) {
    const uint32_t count = node->GetViewCount();
    for (uint32_t i = 0; i <= count; ++i) {
        node->GetViewerRecord(i);
        cKRRigidTransform eye;
        node->GetEyeTransform(&eye, i);
        Matrix4f viewport;
        node->GetViewportMatrix(&viewport, i);
        Vector3f out;
        node->WorldToTarget(&out, {1.0f, 5.0f, 2.0f}, i);
        node->TargetToWorld(&out, out, i);
        node->WorldToDevice(&out, {-1.0f, 3.0f, 0.5f}, i);
        node->DeviceToWorld(&out, out, i);
        cKRTypedFloat1 fov;
        node->GetAttribute(&fov, cViewerRefNode::kAttrViewerFOV, i);
        cKRTypedFloat2 clip;
        node->GetAttribute(&clip, cViewerRefNode::kAttrViewerNearFarClip, i);
        node->SetAttribute(cViewerRefNode::kAttrViewerNearFarClip, i, &clip);
    }
    sKREventType info;
    node->FindAttributeInfo(&info, cViewerRefNode::kAttrViewerFOV);
    sSGAttributeGroupRange rows;
    node->GetAttributeGroupRange(&rows, cViewerRefNode::kAttrViewerFOV);
}

// Viewer reference nodes of both kinds draw their views into a recording display list
// from a view of the whole target.
void DrawViewerNodes(cICompositionTreeNode* root) {
    cKRAutoRef<spatialtest::RecordingDisplayList> list(new spatialtest::RecordingDisplayList);
    cViewerRecord camera;
    camera.ComputeProjection(1.0f);
    cKRTransform place;
    place.flags = cKRTransform::kTranslated;
    place.translation = {0.0f, -10.0f, 1.0f};
    cKRRenderContext parent;
    SGOpenViewRecord(&parent, list.Get(), nullptr, 0, 0, 1, 1, 0, 1, place, camera.projection, Matrix4f::Identity());
    sSGSubtreeRange range;
    root->GetSubtreeRange(&range, false, nullptr);
    for (; !range.begin->Equals(*range.end); range.begin->Advance()) {
        cICompositionTreeNode* node = range.begin->Get();
        if (auto* standard = dynamic_cast<cIViewerRefNodeStandard*>(node)) UseViews(standard);
        if (auto* viewer = dynamic_cast<cIViewerRefNode*>(node)) viewer->Render(&parent, 0);
    }
}

// A viewer that read is projected for two aspects and written again.
void ReadAndUseViewer(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<cIViewer> viewer(static_cast<cIViewer*>(cViewer::Create()));
    cKRAutoRef<cIKRPersistResource> resource;
    cKRAutoRef<cISGResource> sgResource;
    if (!viewer->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()) ||
        !viewer->QueryInterface(cISGResource::kIID, sgResource.ReceiveVoid()))
        return;
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    resource->SetKey({cViewer::kCLSID, 0x7f000001, 4, 0});
    if (!reader->ReadGraph(sgResource.Get(), record->GetIStream(), nullptr)) return;
    cViewerRecord copy = viewer->GetViewerRecord();
    copy.ComputeProjection(4.0f / 3.0f);
    copy.GetViewportMatrix(640, 480);
    copy.ignoreTargetAspect = true;
    copy.ComputeProjection(0.0f);
    cKRAutoRef<cKRMemoryStream> out(new cKRMemoryStream);
    if (Writer()) Writer()->WriteGraph(sgResource.Get(), out->GetOStream(), nullptr);
}

// A scene that read is filed and asked every kind of query, moved and asked again, then
// written.
void ReadAndQueryScene(cIKRPersistInputSerializer* reader, const uint8_t* data, size_t size) {
    cKRAutoRef<cISceneNode> scene(static_cast<cISceneNode*>(cSceneNode::Create()));
    cKRAutoRef<cIKRPersistResource> resource;
    if (!scene->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid())) return;
    cKRAutoRef<cMemoryTestRecord> record(new cMemoryTestRecord(1, std::vector<uint8_t>(data, data + size)));
    record->Release();  // the record starts with a count of its own
    resource->SetKey({cSceneNode::kCLSID, 0x7f000001, 3, 0});
    if (!reader->ReadGraph(scene->GetSGResource(), record->GetIStream(), nullptr)) return;
    cKRAutoRef<cKRSphereVolume> sphere(
        static_cast<cKRSphereVolume*>(static_cast<cIKRIntersectionVolume*>(cKRSphereVolume::Create())));
    sphere->Block() = {2.0f, {1.0f, 0.0f, 0.0f}};
    SizeAndBound(scene, sphere);
    cKRAutoRef<cISGVolumeHitVisitor> hit(static_cast<cISGVolumeHitVisitor*>(cSGVolumeHitVisitor::Create()));
    cKRAutoRef<cKRLinearVolume1> line(
        static_cast<cKRLinearVolume1*>(static_cast<cIKRIntersectionVolume*>(cKRLinearVolume1::Create())));
    *line->GetData() = {{0.0f, 0.0f, -10.0f}, {0.1f, 0.2f, 1.0f}};
    cFirstPick pick;
    for (int pass = 0; pass < 2; ++pass) {
        scene->QueryVolume(hit, sphere, cKRTransform{});
        scene->QueryTester(hit, sphere);
        float distance = 100.0f;
        scene->Pick(&distance, &pick, line);
        cWholeView view;
        scene->QueryVisible(&view);
        UseLightNodes(scene);
        UseViewerNodes(scene, &view);
        DrawViewerNodes(scene);
        UseShapeRefNodes(scene);
        if (cITransformNode* first = dynamic_cast<cITransformNode*>(scene->GetFirstChild()))
            first->SetTranslation({3.0f, 1.0f, 0.0f});
    }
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
