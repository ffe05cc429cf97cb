#pragma once
// What the scene-graph fuzz targets do with a resource that read, as the engine does: a
// light is asked its radiance and bounds and cloned; a shape is bound, summarised, its
// levels' geometry used, submitted and cloned; a collection is visited, brought up to date,
// its light, shape and viewer reference nodes used, put on a skeleton of its named nodes
// as a skin and deep-cloned; a viewer is projected for two aspects; a scene is filed and
// asked every kind of query, moved and asked again.
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "fuzz/GeometryFuzzUse.h"
#include "math/KRLinearVolume.h"
#include "math/KRShapeVolumes.h"
#include "scenegraph/nodes/ExplicitBoundNode.h"
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/LooseOctreePartitionNode.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/SGVolumeHitVisitor.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/ShapeRefNode.h"
#include "scenegraph/nodes/SGNodeCollector.h"
#include "scenegraph/nodes/SGSpatial.h"
#include "scenegraph/extensions/SGTextStringOStream.h"
#include "scenegraph/walks/SGBoneTransforms.h"
#include "scenegraph/debug/SGCompositionTreeDumper.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/skins/SGSkinAttach.h"
#include "scenegraph/skins/SGSkinBinding.h"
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
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/tests/RecordingDisplayList.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/nodes/ViewerRefNodeRecursive.h"
#include "scenegraph/nodes/SGViewDrawContext.h"
#include "scenegraph/resources/Viewer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sgfuzz {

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
inline void UseLightNodes(cICompositionTreeNode* root) {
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

// A light's radiance and bounds asked, its shader parameters made, and the light cloned.
inline void UseLight(cILight* light) {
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
}

// Every shape reference node below root gets attribute values on rows in and past its
// tables, is brought up to date, queried, drawn into a context without a display list and
// cloned.
inline void UseShapeRefNodes(cICompositionTreeNode* root) {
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

// A shape bound, summarised, its levels' geometry used, submitted and cloned.
inline void UseShape(cIShape* shape) {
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
    std::vector<int32_t> levels;
    shape->GetLevels(&levels);
    for (int32_t level : levels)
        if (cIGeometryNode* geometry = shape->GetGeometry(level)) FuzzUseGeometryNode(geometry);
    shape->ApplyPreferredLevel();
    cKRAutoRef<cIShape> clone;
    shape->Clone(0, cIShape::kIID, clone.ReceiveVoid(), nullptr);
}

// The collection's named nodes as a skeleton (each name lowered, at most a few), the
// collection put on it as a skin, both searched and dumped, and the skin taken off.
inline void SkinASkeleton(cICompositionTreeNode* collection, cSGNamedNodeCollector* named) {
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

// Gives the scene's octrees a size and its explicit bound nodes a sphere each.
inline void SizeAndBound(cICompositionTreeNode* root, cIKRShapeVolume* sphere) {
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
inline void UseViewerNodes(cICompositionTreeNode* root, cISGDrawContext* view) {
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
inline void UseViews(cIViewerRefNodeStandard* node) {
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
inline void DrawViewerNodes(cICompositionTreeNode* root) {
    cKRAutoRef<spatialtest::RecordingDisplayList> list(new spatialtest::RecordingDisplayList);
    cViewerRecord camera;
    camera.ComputeProjection(1.0f);
    cKRTransform place;
    place.flags = cKRTransform::kTranslated;
    place.translation = {0.0f, -10.0f, 1.0f};
    cKRRenderContext parent;
    parent.owner = list.Get();
    SGOpenViewRecord(&parent, 0, 0, 1, 1, 0, 1, place, camera.projection, Matrix4f::Identity());
    sSGSubtreeRange range;
    root->GetSubtreeRange(&range, false, nullptr);
    for (; !range.begin->Equals(*range.end); range.begin->Advance()) {
        cICompositionTreeNode* node = range.begin->Get();
        if (auto* standard = dynamic_cast<cIViewerRefNodeStandard*>(node)) UseViews(standard);
        if (auto* viewer = dynamic_cast<cIViewerRefNode*>(node)) viewer->Render(&parent, 0);
    }
}

// A collection visited, brought up to date, its reference nodes used, put on a skeleton as
// a skin and deep-cloned.
inline void UseCollection(cIResourceNode* node) {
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
}

// A viewer's record projected for two aspects.
inline void UseViewer(cIViewer* viewer) {
    cViewerRecord copy = viewer->GetViewerRecord();
    copy.ComputeProjection(4.0f / 3.0f);
    copy.GetViewportMatrix(640, 480);
    copy.ignoreTargetAspect = true;
    copy.ComputeProjection(0.0f);
}

// A scene filed and asked every kind of query, moved and asked again.
inline void QueryScene(cISceneNode* scene) {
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
}

}  // namespace sgfuzz
