#include "framework/com/KRCOM.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "scenegraph/api/IGeometryParts.h"
#include "scenegraph/nodes/LightRefNode.h"
#include "scenegraph/nodes/ResourceNode.h"
#include "scenegraph/nodes/SceneNode.h"
#include "scenegraph/nodes/SGViewDrawContext.h"
#include "scenegraph/nodes/ViewerRefNode.h"
#include "scenegraph/nodes/ViewerRefNodeRecursive.h"
#include "scenegraph/resources/PointLight.h"
#include "scenegraph/resources/SGImageFormats.h"
#include "scenegraph/tests/ViewerFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

using nKRGraphic4::cISurface;
using spatialtest::FrameStamp;
using spatialtest::Recorder;
using viewertest::ViewerFixture;

class ViewerRefNodeTest : public ViewerFixture {
protected:
    static cKRAutoRef<cViewerRefNode> NewNode() {
        cKRAutoRef<cIViewerRefNodeStandard> node;
        EXPECT_TRUE(KRCreateInstance(cViewerRefNode::kCLSID, node.Receive()));
        return cKRAutoRef<cViewerRefNode>(dynamic_cast<cViewerRefNode*>(node.Get()));
    }
    static cKRAutoRef<cViewerRefNodeRecursive> NewRecursive() {
        cKRAutoRef<cIViewerRefNodeRecursive> node;
        EXPECT_TRUE(KRCreateInstance(cViewerRefNodeRecursive::kCLSID, node.Receive()));
        return cKRAutoRef<cViewerRefNodeRecursive>(dynamic_cast<cViewerRefNodeRecursive*>(node.Get()));
    }
    static cKRAutoRef<cSceneNode> NewScene() {
        cKRAutoRef<cSceneNode> scene;
        scene.Adopt(static_cast<cSceneNode*>(static_cast<cISceneNode*>(cSceneNode::Create())));
        scene->AddRef();
        return scene;
    }
    // A light reference node the views' visibility walks list with the display list.
    cKRAutoRef<cLightRefNode> NewLamp(const Vector3f& at) {
        cKRAutoRef<cILightRefNode> node;
        EXPECT_TRUE(KRCreateInstance(cLightRefNode::kCLSID, node.Receive()));
        cKRAutoRef<cLightRefNode> lamp(dynamic_cast<cLightRefNode*>(node.Get()));
        cKRAutoRef<cPointLight> light = Make<cPointLight>(cPointLight::kCLSID);
        light->SetRange(1);
        lamp->SetLight(light);
        lamp->SetTranslation(at);
        return lamp;
    }
    // Draws the viewer into a surface of that size.
    void SetTargetSize(cIViewerRefNode* node, uint32_t width, uint32_t height) {
        mPixels.assign(size_t(width) * height * 4, 0);
        cKRAutoRef<cISurface> surface(new nKRGraphic4::cMemorySurface(
            mPixels.data(), SGImagePixelFormat(kSGImageARGB32), width, height, int32_t(width * 4)));
        mSurfaces.push_back(surface);
        node->SetRenderTarget(surface, nullptr, 1.0f);
    }
    // A parent view of the recording display list: the camera placed, the projection of a
    // default record at aspect 1, the whole target.
    cKRRenderContext ParentView(const cKRTransform& camera) {
        cViewerRecord record;
        record.ComputeProjection(1.0f);
        cKRRenderContext view;
        view.owner = Recorder();
        SGOpenViewRecord(&view, 0, 0, 1, 1, 0, 1, camera, record.projection, Matrix4f::Identity());
        return view;
    }
    static cKRTransform At(const Vector3f& place) {
        cKRTransform transform;
        transform.flags = cKRTransform::kTranslated;
        transform.translation = place;
        return transform;
    }
    static std::string Text(float v) {
        char buffer[32];
        std::snprintf(buffer, sizeof buffer, "%.9g", double(v));
        return buffer;
    }
    cKRAutoRef<cViewerRefNode> ReadNode(const sgtest::Bytes& record, cKRAutoRef<cIResourceNode>* room) {
        room->Adopt(static_cast<cIResourceNode*>(cResourceNode::Create()));
        (*room)->AddRef();
        cKRAutoRef<cIKRPersistResource> resource;
        EXPECT_TRUE((*room)->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
        if (!ReadRecord(resource, record, cResourceNode::kCLSID)) return {};
        return cKRAutoRef<cViewerRefNode>(dynamic_cast<cViewerRefNode*>((*room)->GetFirstChild()));
    }

    std::vector<uint8_t> mPixels;
    std::vector<cKRAutoRef<cISurface>> mSurfaces;
};

// Drawn twice in one frame (two parent views), the node opens its views only the first
// time; each view is the record's visible rectangle with its depth range, gets the
// scene's visible nodes and is drawn with the record's materials and list.
TEST_F(ViewerRefNodeTest, ViewsOpenOncePerFrame) {
    cKRAutoRef<cSceneNode> scene = NewScene();
    cKRAutoRef<cViewerRefNode> node = NewNode();
    scene->AddChild(node);
    scene->AddChild(NewLamp({0, 10, 0}));
    SetTargetSize(node, 800, 600);
    node->SetViewCount(2);
    node->SetViewport(1, -0.5f, 0.25f, 1, 0.5f);
    node->SetZRange(1, 0.2f, 0.8f);
    node->SetMaterial(1, 1, "glass");
    FrameStamp() = 7;
    cKRRenderContext parent = ParentView(At({0, 0, 0}));
    EXPECT_TRUE(node->Render(&parent, 0));
    EXPECT_FALSE(node->Render(&parent, 0));
    ASSERT_EQ(Recorder()->drawnViews.size(), 2u);
    const cKRRenderContext::sViewport& v = Recorder()->views[1]->viewport;
    EXPECT_EQ(v.x, 0.0f);
    EXPECT_EQ(v.y, 0.25f);
    EXPECT_EQ(v.width, 0.5f);
    EXPECT_EQ(v.height, 0.5f);
    EXPECT_EQ(v.minZ, 0.2f);
    EXPECT_EQ(v.maxZ, 0.8f);
    EXPECT_EQ(Recorder()->views[1]->viewer, static_cast<cIRenderableNode*>(node.Get()));
    EXPECT_FALSE(Recorder()->drawnViews[0].materialsGiven);
    EXPECT_EQ(Recorder()->drawnViews[1].count, 2u);
    EXPECT_EQ(Recorder()->drawnViews[1].listId, node->GetViewerRecord(1)->materialListId);
    EXPECT_EQ(Materials().NameOf(Recorder()->drawnViews[1].materials[1]), "glass");
    EXPECT_FALSE(Recorder()->lightNodes.empty());
    FrameStamp() = 8;
    EXPECT_TRUE(node->Render(&parent, 0));
    EXPECT_EQ(Recorder()->drawnViews.size(), 4u);
    // A node outside any scene opens nothing.
    cKRAutoRef<cViewerRefNode> lone = NewNode();
    lone->SetViewCount(1);
    EXPECT_TRUE(lone->Render(&parent, 0));
    EXPECT_EQ(Recorder()->drawnViews.size(), 4u);
}

// RenderViews draws the views as a scene of its own.
TEST_F(ViewerRefNodeTest, RenderViewsIsASceneOfItsOwn) {
    cKRAutoRef<cSceneNode> scene = NewScene();
    cKRAutoRef<cViewerRefNode> node = NewNode();
    scene->AddChild(node);
    node->SetViewCount(1);
    node->RenderViews();
    EXPECT_EQ(Recorder()->scenes, 1u);
    EXPECT_EQ(Recorder()->scenesEnded, 1u);
    EXPECT_EQ(Recorder()->drawnViews.size(), 1u);
}

// A new target size changes the aspect and dirties every record; SetZRange leaves the
// projection valid but reaches the viewport matrix.
TEST_F(ViewerRefNodeTest, TargetSizeDirtiesEveryRecordAndZRangeOnlyTheViewport) {
    cKRAutoRef<cViewerRefNode> node = NewNode();
    SetTargetSize(node, 800, 600);
    node->SetViewCount(2);
    EXPECT_FLOAT_EQ(node->GetViewerRecord(0)->aspectUsed, 4.0f / 3.0f);
    EXPECT_FLOAT_EQ(node->GetViewerRecord(1)->aspectUsed, 4.0f / 3.0f);
    SetTargetSize(node, 1280, 720);
    EXPECT_FLOAT_EQ(node->GetViewerRecord(0)->aspectUsed, 16.0f / 9.0f);
    EXPECT_FLOAT_EQ(node->GetViewerRecord(1)->aspectUsed, 16.0f / 9.0f);
    const float f = 1.0f / std::tan(30.0f * kSGDegreesToRadians);
    EXPECT_NEAR(node->GetViewerRecord(1)->projection.At(1, 2), f * 16.0f / 9.0f, 1e-5f);

    node->SetZRange(0, 0.25f, 0.5f);
    EXPECT_FALSE(node->GetViewerRecord(0)->projectionDirty);
    Matrix4f viewport;
    ASSERT_TRUE(node->GetViewportMatrix(&viewport, 0));
    EXPECT_EQ(viewport.At(2, 2), 0.25f);
    EXPECT_EQ(viewport.At(2, 3), 0.25f);
    EXPECT_EQ(viewport.At(0, 0), 640.0f);
    // Past the views nothing answers.
    EXPECT_EQ(node->GetViewerRecord(2), nullptr);
    EXPECT_FALSE(node->GetViewportMatrix(&viewport, 2));
    node->SetViewport(5, 0, 0, 1, 1);
    node->SetMaterial(5, 0, "glass");
}

// SetMaterial past the list grows it (new slots empty) and registers a list of that many;
// SetPerspective makes an explicit record computed again.
TEST_F(ViewerRefNodeTest, MaterialsGrowTheRegisteredList) {
    cKRAutoRef<cViewerRefNode> node = NewNode();
    node->SetViewCount(1);
    node->SetMaterial(0, 3, "mirror");
    const cViewerRecord* record = node->GetViewerRecord(0);
    ASSERT_EQ(record->materials.size(), 4u);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(record->materials[size_t(i)].IsEmpty());
    EXPECT_EQ(Materials().NameOf(record->materials[3].GetIndex()), "mirror");
    ASSERT_EQ(Recorder()->lists.size(), 1u);
    EXPECT_EQ(Recorder()->lists[0].count, 4u);
    EXPECT_EQ(record->materialListId, Recorder()->lists[0].id);
    node->SetViewCount(0);
    ASSERT_EQ(Recorder()->freedLists.size(), 1u);
    EXPECT_EQ(Recorder()->freedLists[0].id, Recorder()->lists[0].id);
    EXPECT_EQ(Recorder()->freedLists[0].count, 4u);

    node->SetViewCount(1);
    Matrix4f given = Matrix4f::Identity();
    given.At(0, 1) = 3;
    node->SetProjectionMatrix(0, given);
    EXPECT_EQ(node->GetViewerRecord(0)->projection, given);
    node->SetPerspective(0, 1.0f);
    EXPECT_EQ(node->GetViewerRecord(0)->projectionType, cViewerRecord::kProjectionPerspective);
    EXPECT_NE(node->GetViewerRecord(0)->projection, given);
}

// The viewer attributes: counted per view, one row per view, the field of view turning a
// record perspective, the clip distances, and indices past the views ignored.
TEST_F(ViewerRefNodeTest, FieldOfViewAndClipAttributes) {
    cKRAutoRef<cViewerRefNode> node = NewNode();
    node->SetViewCount(3);
    sKREventType info;
    node->FindAttributeInfo(&info, cViewerRefNode::kAttrViewerFOV);
    EXPECT_STREQ(info.name, "ViewerFOV");
    EXPECT_EQ(info.parameterCount, 3u);
    sSGAttributeGroupRange range;
    node->GetAttributeGroupRange(&range, cViewerRefNode::kAttrViewerNearFarClip);
    const auto* rows = static_cast<const sSGAttributeGroupRow*>(range.begin);
    ASSERT_EQ(static_cast<const sSGAttributeGroupRow*>(range.end) - rows, 3);
    EXPECT_EQ(rows[2].group, "viewersGroup");
    EXPECT_STREQ(rows[2].name, "nearFarClip");

    node->SetOrthographic(1, -1, 1, -1, 1, 1, 10);
    cKRTypedFloat1 fov;
    fov.values[0] = 0.5f;
    node->SetAttribute(cViewerRefNode::kAttrViewerFOV, 1, &fov);
    EXPECT_EQ(node->GetViewerRecord(1)->projectionType, cViewerRecord::kProjectionPerspective);
    EXPECT_EQ(node->GetViewerRecord(1)->fov, 0.5f);
    cKRTypedFloat2 clip;
    clip.values[0] = 2;
    clip.values[1] = 30;
    node->SetAttribute(cViewerRefNode::kAttrViewerNearFarClip, 2, &clip);
    node->SetAttribute(cViewerRefNode::kAttrViewerNearFarClip, 3, &clip);  // past the views
    cKRTypedFloat2 read;
    node->GetAttribute(&read, cViewerRefNode::kAttrViewerNearFarClip, 2);
    EXPECT_EQ(read.values[0], 2.0f);
    EXPECT_EQ(read.values[1], 30.0f);
    node->GetAttribute(&fov, cViewerRefNode::kAttrViewerFOV, 0);
    EXPECT_EQ(fov.values[0], cViewerRecord::kDefaultFov);
}

// World points map to target pixels and device coordinates as numpy's products of the
// node, the eye offset, the projection and the viewport say, and back.
TEST_F(ViewerRefNodeTest, PointMappingsEqualTheReference) {
    cKRAutoRef<cViewerRefNode> node = NewNode();
    SetTargetSize(node, 800, 600);
    node->SetViewCount(1);
    const Vector3f at{1, 2, 3};
    const Quaternionf turn{0, 0, 0.3826834f, 0.9238795f};
    node->SetLocalTransform(at, turn);
    cKRRigidTransform offset;
    offset.translation = {0, -5, 0};
    offset.rotation = {0.1305262f, 0, 0, 0.9914449f};
    node->SetEyeOffset(0, offset);
    const Vector3f points[] = {{3, 20, 4}, {-6, 8, 1}, {2, 50, -7}};
    for (const Vector3f& p : points) {
        std::vector<std::string> args{"map", "800", "600"};
        for (float v : {at.x, at.y, at.z, turn.x, turn.y, turn.z, turn.w, offset.translation.x, offset.translation.y,
                        offset.translation.z, offset.rotation.x, offset.rotation.y, offset.rotation.z,
                        offset.rotation.w, p.x, p.y, p.z})
            args.push_back(Text(v));
        const std::vector<float> expected = Reference(args);
        ASSERT_EQ(expected.size(), 6u);
        Vector3f target, device, back;
        ASSERT_TRUE(node->WorldToTarget(&target, p, 0));
        ASSERT_TRUE(node->WorldToDevice(&device, p, 0));
        EXPECT_NEAR(target.x, expected[0], 2e-3f);
        EXPECT_NEAR(target.y, expected[1], 2e-3f);
        EXPECT_NEAR(target.z, expected[2], 1e-5f);
        EXPECT_NEAR(device.x, expected[3], 1e-5f);
        EXPECT_NEAR(device.y, expected[4], 1e-5f);
        EXPECT_NEAR(device.z, expected[5], 1e-5f);
        ASSERT_TRUE(node->TargetToWorld(&back, target, 0));
        EXPECT_NEAR(back.x, p.x, 2e-3f);
        EXPECT_NEAR(back.y, p.y, 2e-3f);
        EXPECT_NEAR(back.z, p.z, 2e-3f);
        ASSERT_TRUE(node->DeviceToWorld(&back, device, 0));
        EXPECT_NEAR(back.y, p.y, 2e-3f);
    }
}

// Versions 9 to 14: a viewer resource per view before 12 (with an eye offset from 10),
// records of their own from 12, the matrix always in 12 and then only for type 2, the
// target-aspect flag from 14. Every read record registers its material list.
TEST_F(ViewerRefNodeTest, BlocksOfEveryVersion) {
    struct sCase {
        const char* version;
        const char* type;
    };
    const sCase cases[] = {{"9", "0"},  {"10", "0"}, {"11", "0"}, {"12", "0"},
                           {"12", "2"}, {"13", "0"}, {"13", "2"}, {"14", "2"}};
    for (const sCase& c : cases) {
        const int version = std::stoi(c.version);
        cKRAutoRef<cIResourceNode> room;
        cKRAutoRef<cViewerRefNode> node = ReadNode(Encode({"viewernode", "eyes_cres", c.version, c.type}), &room);
        ASSERT_TRUE(node) << c.version << " " << c.type;
        ASSERT_EQ(node->GetViewCount(), 1u);
        const cViewerRecord* r = node->GetViewerRecord(0);
        const bool own = version >= 12;
        std::vector<std::string> names;
        for (const cSGMaterialHandle& m : r->materials) names.push_back(Materials().NameOf(m.GetIndex()));
        const std::vector<std::string> expected =
            own ? std::vector<std::string>{"glass", ""} : std::vector<std::string>{"mirror", "", "glass"};
        EXPECT_EQ(names, expected);
        EXPECT_NE(r->materialListId, cViewerRecord::kNoMaterialList);
        EXPECT_EQ(r->fov, own ? 1.0f : 0.8f) << c.version;
        EXPECT_EQ(r->eyeOffset.translation.y, version >= 10 ? -5.0f : 0.0f) << c.version;
        EXPECT_EQ(r->ignoreTargetAspect, version >= 14);
        if (std::string(c.type) == "2") {
            for (int i = 0; i < 16; ++i) EXPECT_EQ(r->projection.m[size_t(i)], float(i + 1)) << c.version;
        } else {
            EXPECT_NE(r->projection.m[0], 1.0f) << "type 0 is computed anew";
        }
    }
}

// A version-14 block written reads back to the same views.
TEST_F(ViewerRefNodeTest, WrittenBlockReadsBackEqual) {
    cKRAutoRef<cIResourceNode> room;
    cKRAutoRef<cViewerRefNode> node = ReadNode(Encode({"viewernode", "eyes_cres", "14", "2"}), &room);
    ASSERT_TRUE(node);
    node->SetViewCount(2);
    node->SetOrthographic(1, -2, 3, -1, 1, 0.5f, 40);
    node->SetMaterial(1, 2, "mirror");
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(room->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
    const sgtest::Bytes written = WriteRecord(resource, cResourceNode::kCLSID);
    ASSERT_FALSE(written.empty());
    cKRAutoRef<cIResourceNode> again;
    cKRAutoRef<cViewerRefNode> back = ReadNode(written, &again);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->GetViewCount(), 2u);
    for (uint32_t i = 0; i < 2; ++i) {
        const cViewerRecord* a = node->GetViewerRecord(i);
        const cViewerRecord* b = back->GetViewerRecord(i);
        EXPECT_EQ(b->projectionType, a->projectionType);
        EXPECT_EQ(b->projection, a->projection);
        EXPECT_EQ(b->eyeOffset.translation, a->eyeOffset.translation);
        EXPECT_EQ(b->orthoRight, a->orthoRight);
        EXPECT_EQ(b->farClip, a->farClip);
        EXPECT_EQ(b->ignoreTargetAspect, a->ignoreTargetAspect);
        ASSERT_EQ(b->materials.size(), a->materials.size());
        for (size_t m = 0; m < a->materials.size(); ++m)
            EXPECT_EQ(b->materials[m].GetIndex(), a->materials[m].GetIndex());
    }
}

// A clone registers material lists of its own: each node frees its own, in either order.
TEST_F(ViewerRefNodeTest, CloneAndSourceFreeTheirOwnLists) {
    for (bool sourceFirst : {true, false}) {
        cKRAutoRef<cViewerRefNode> node = NewNode();
        node->SetViewCount(1);
        node->SetMaterial(0, 1, "glass");
        cKRAutoRef<cIViewerRefNodeStandard> clone;
        ASSERT_TRUE(node->Clone(cViewerRefNode::kCloneNode, cIViewerRefNodeStandard::kIID, clone.ReceiveVoid(), nullptr));
        const int32_t sourceList = node->GetViewerRecord(0)->materialListId;
        const int32_t cloneList = clone->GetViewerRecord(0)->materialListId;
        EXPECT_NE(sourceList, cloneList);
        EXPECT_EQ(Materials().NameOf(clone->GetViewerRecord(0)->materials[1].GetIndex()), "glass");
        const size_t freed = Recorder()->freedLists.size();
        if (sourceFirst) {
            node.Reset();
            clone.Reset();
        } else {
            clone.Reset();
            node.Reset();
        }
        ASSERT_EQ(Recorder()->freedLists.size(), freed + 2);
        EXPECT_EQ(Recorder()->freedLists[freed].id, sourceFirst ? sourceList : cloneList);
        EXPECT_EQ(Recorder()->freedLists[freed + 1].id, sourceFirst ? cloneList : sourceList);
    }
}

class RecursiveViewerTest : public ViewerRefNodeTest {
protected:
    // A thin box target (a mirror) of the half extents at the place.
    static cKRAutoRef<spatialtest::BoxNode> Mirror(const Vector3f& at, const Vector3f& half) {
        cKRAutoRef<spatialtest::BoxNode> mirror = spatialtest::BoxNode::Make(half);
        mirror->SetTranslation(at);
        return mirror;
    }
    // The clip-space point of a world point in the view.
    static void Clip(const cKRRenderContext& view, const Vector3f& world, float out[4]) {
        Vector3f eye;
        view.inverseCameraTransform.TransformPoint(eye, world);
        const Matrix4f& p = view.projection;
        for (int row = 0; row < 4; ++row)
            out[row] = p.At(row, 0) * eye.x + p.At(row, 1) * eye.y + p.At(row, 2) * eye.z + p.At(row, 3);
    }
};

// The mirror z = 0 seen from an eye at height 2: the extra eye sits at -2 with x flipped
// (forward kept, up turned down); the depth row clips what lies between the reflected
// eye and the mirror and keeps what lies above it.
TEST_F(RecursiveViewerTest, MirrorReflectsTheEyeAndClipsAtThePlane) {
    cKRAutoRef<cSceneNode> scene = NewScene();
    cKRAutoRef<cViewerRefNodeRecursive> node = NewRecursive();
    scene->AddChild(node);
    SetTargetSize(node, 100, 100);
    cKRAutoRef<spatialtest::BoxNode> mirror = Mirror({0, 0, 0}, {50, 50, 0.01f});
    node->SetTarget(mirror, Planef{{0, 0, 1}, 0}, cIViewerRefNodeRecursive::kReflect);
    FrameStamp() = 3;
    cKRRenderContext parent = ParentView(At({0, 0, 2}));
    ASSERT_TRUE(node->Render(&parent, 0));
    ASSERT_EQ(Recorder()->views.size(), 1u);
    const cKRRenderContext& view = *Recorder()->views[0];
    const cKRTransform& eye = view.cameraTransform;
    EXPECT_NEAR(eye.translation.x, 0, 1e-5f);
    EXPECT_NEAR(eye.translation.y, 0, 1e-5f);
    EXPECT_NEAR(eye.translation.z, -2, 1e-5f);
    EXPECT_NEAR(eye.matrix.At(0, 0), -1, 1e-5f);  // x flipped
    EXPECT_NEAR(eye.matrix.At(1, 1), 1, 1e-5f);   // forward kept
    EXPECT_NEAR(eye.matrix.At(2, 2), -1, 1e-5f);  // up reflected
    float above[4], below[4];
    Clip(view, {0, 10, 1}, above);
    Clip(view, {0, 10, -1}, below);
    EXPECT_GT(above[3], 0);
    EXPECT_GE(above[2], 0) << "above the mirror is drawn";
    EXPECT_LE(above[2], above[3]);
    EXPECT_LT(below[2], 0) << "between the reflected eye and the mirror is clipped";
    EXPECT_EQ(view.viewport.width, 1.0f);
    // Once per frame: a second parent view draws nothing.
    EXPECT_FALSE(node->Render(&parent, 0));
    EXPECT_EQ(Recorder()->views.size(), 1u);
    // Without reflections the reflecting node draws nothing, and keeps its frame.
    mProperties->SetProperty(cViewerRefNodeRecursive::kReflectionProperty, AnyBoolean(false));
    FrameStamp() = 4;
    EXPECT_FALSE(node->Render(&parent, 0));
    mProperties->RemoveProperty(cViewerRefNodeRecursive::kReflectionProperty);
    EXPECT_TRUE(node->Render(&parent, 0));
    EXPECT_EQ(Recorder()->views.size(), 2u);
}

// A target covering the right half of the view narrows the extra view to that half, the
// projection enlarging it to the whole device range.
TEST_F(RecursiveViewerTest, NarrowingToTheRightHalf) {
    cKRAutoRef<cSceneNode> scene = NewScene();
    cKRAutoRef<cViewerRefNodeRecursive> node = NewRecursive();
    scene->AddChild(node);
    SetTargetSize(node, 100, 100);
    cKRAutoRef<spatialtest::BoxNode> target = Mirror({500, 10, 0}, {500, 1, 500});
    node->SetTarget(target, Planef{{0, -1, 0}, 9}, cIViewerRefNodeRecursive::kNarrow);
    cKRRenderContext parent = ParentView(At({0, 0, 0}));
    ASSERT_TRUE(node->Render(&parent, 0));
    ASSERT_EQ(Recorder()->views.size(), 1u);
    const cKRRenderContext& view = *Recorder()->views[0];
    EXPECT_NEAR(view.viewport.x, 0.5f, 1e-6f);
    EXPECT_NEAR(view.viewport.y, 0.0f, 1e-6f);
    EXPECT_NEAR(view.viewport.width, 0.5f, 1e-6f);
    EXPECT_NEAR(view.viewport.height, 1.0f, 1e-6f);
    const float f = 1.0f / std::tan(30.0f * kSGDegreesToRadians);
    EXPECT_NEAR(view.projection.At(0, 0), 2 * f, 1e-5f);
    EXPECT_NEAR(view.projection.At(0, 1), -1, 1e-5f);
    // Device x 0 of the narrowed view lands at pixel 75, the middle of the right half.
    EXPECT_NEAR(view.adjustment.At(0, 0) * 0 + view.adjustment.At(0, 3), 75.0f, 1e-4f);
}

// SetMaterial past the handles grows them and registers a list of the handle count; a
// clone registers its own.
TEST_F(RecursiveViewerTest, MaterialsAndClones) {
    cKRAutoRef<cViewerRefNodeRecursive> node = NewRecursive();
    node->SetMaterial(5, "mirror");
    ASSERT_EQ(node->GetMaterials().size(), 6u);
    EXPECT_TRUE(node->GetMaterials()[0].IsEmpty());
    EXPECT_EQ(node->GetRegisteredMaterialCount(), 6u);
    ASSERT_EQ(Recorder()->lists.size(), 1u);
    EXPECT_EQ(Recorder()->lists[0].count, 6u);
    sSGClearParameters clear;
    node->GetClearParameters(&clear);
    EXPECT_EQ(clear.flags, 0u);
    EXPECT_EQ(clear.a, 1.0f);
    cKRAutoRef<cIViewerRefNodeRecursive> clone;
    ASSERT_TRUE(node->Clone(cViewerRefNodeRecursive::kCloneNode, cIViewerRefNodeRecursive::kIID, clone.ReceiveVoid(),
                            nullptr));
    auto* copy = dynamic_cast<cViewerRefNodeRecursive*>(clone.Get());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->GetMaterialListId(), node->GetMaterialListId());
    EXPECT_EQ(copy->GetMaterials().size(), 6u);
    node.Reset();
    clone.Reset();
    EXPECT_EQ(Recorder()->freedLists.size(), 2u);
}

// A version-1 block with three material names, the second absent: three handles, the
// second empty, and a list of three registered; written, it reads back the same.
TEST_F(RecursiveViewerTest, BlockWithAnAbsentMaterial) {
    cKRAutoRef<cIResourceNode> room;
    room.Adopt(static_cast<cIResourceNode*>(cResourceNode::Create()));
    room->AddRef();
    cKRAutoRef<cIKRPersistResource> resource;
    ASSERT_TRUE(room->QueryInterface(cIKRPersistResource::kIID, resource.ReceiveVoid()));
    ASSERT_TRUE(ReadRecord(resource, Encode({"recursivenode", "mirror_cres"}), cResourceNode::kCLSID));
    auto* node = dynamic_cast<cViewerRefNodeRecursive*>(room->GetFirstChild());
    ASSERT_NE(node, nullptr);
    ASSERT_EQ(node->GetMaterials().size(), 3u);
    EXPECT_EQ(Materials().NameOf(node->GetMaterials()[0].GetIndex()), "mirror");
    EXPECT_TRUE(node->GetMaterials()[1].IsEmpty());
    EXPECT_EQ(Materials().NameOf(node->GetMaterials()[2].GetIndex()), "glass");
    EXPECT_EQ(node->GetRegisteredMaterialCount(), 3u);
    const sgtest::Bytes written = WriteRecord(resource, cResourceNode::kCLSID);
    EXPECT_EQ(written, Encode({"recursivenode", "mirror_cres"}));
}

}  // namespace
