#pragma once
// Bounded test nodes and a fixture for the scene, octree and renderable tests: a
// renderable box node whose bounds are an axis box volume, a recording display list that
// the system makes in place of the materials code's, and volume makers.
#include "framework/com/KRConnectionRegistry.h"
#include "math/KRFrustum.h"
#include "math/KRLinearVolume.h"
#include "math/KRShapeVolumes.h"
#include "scenegraph/nodes/IPartitionNode.h"
#include "scenegraph/nodes/RenderableNode.h"
#include "scenegraph/persist/KRSceneGraphSystem.h"
#include "scenegraph/api/SGDisplayListInterfaces.h"
#include "scenegraph/tests/NodeTestSupport.h"
#include "scenegraph/tests/RecordingDisplayList.h"
#include "scenegraph/tests/ViewerTestSupport.h"

#include <vector>

namespace spatialtest {

inline constexpr uint32_t kBoxNodeClass = 0x7e5a0011;

// The display list's object per viewer reference node: nothing to record but its count.
class RecordingDisplayListHandle final : public cKRUnknownOf<cIDisplayListHandle> {
public:
    static cIKRUnknown* Create() {
        if (!DisplayListWanted()) return nullptr;
        ++Made();
        return static_cast<cIDisplayListHandle*>(new RecordingDisplayListHandle);
    }
    static uint32_t& Made() {
        static uint32_t made = 0;
        return made;
    }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (!out) return false;
        if (iid == cIKRUnknown::kIID || iid == cIDisplayListHandle::kIID)
            return KRAnswerInterface<cIDisplayListHandle>(this, out);
        *out = nullptr;
        return false;
    }
};

// The system's recording display list, made while a spatial test runs.
inline RecordingDisplayList* Recorder() { return dynamic_cast<RecordingDisplayList*>(GetSGDisplayList()); }

// The view a display list draws: the planes of a clip matrix in world space.
class DrawnView final : public cISGViewRecord {
public:
    explicit DrawnView(const Matrix4f& viewProjection) { cKRFrustum::SetFromMatrix(planes, viewProjection); }
    cIDisplayList* GetDisplayList() override { return GetSGDisplayList(); }
    const tKRFrustumPlanes& GetFrustumPlanes() override { return planes; }
    const cKRTransform& GetViewTransform() override { return transform; }

    tKRFrustumPlanes planes{};
    cKRTransform transform;
};

// The view a visibility walk fills: the nodes added, each after its own box test against
// the planes the walk had not yet found it inside.
class ViewRecord final : public cISGDrawContext {
public:
    explicit ViewRecord(const Matrix4f& viewProjection) : mViewProjection(viewProjection) {
        cKRFrustum::SetFromMatrix(planes, viewProjection);
    }
    const Matrix4f& GetViewProjection() override { return mViewProjection; }
    bool Accepts(cIRenderableNode*) override { return true; }
    cIDisplayList* GetDisplayList() override { return GetSGDisplayList(); }
    cIRenderableNode* GetViewingNode() override { return viewer; }
    Vector3f GetEyePosition() override { return eye; }
    const cKRTransform& GetViewTransform() override { return transform; }
    const tKRFrustumPlanes& GetFrustumPlanes() override { return planes; }

    tKRFrustumPlanes planes{};  // world space: the view transform is the identity
    std::vector<cIBoundedNode*> added;
    cIRenderableNode* viewer = nullptr;
    Vector3f eye{};
    cKRTransform transform;

private:
    Matrix4f mViewProjection;
};

// A renderable node bounded by an axis box about its origin (half extents settable),
// optionally infinite. Its view operation tests its own world box.
class BoxNode final : public cRenderableNodeT<cIRenderableNode> {
public:
    static cIKRUnknown* Create() { return static_cast<cIRenderableNode*>(new BoxNode); }
    static cKRAutoRef<BoxNode> Make(const Vector3f& halfExtents) {
        cKRAutoRef<BoxNode> node(new BoxNode);
        node->SetHalfExtents(halfExtents);
        return node;
    }

    void SetHalfExtents(const Vector3f& halfExtents) {
        mVolume->Block().halfExtents = halfExtents;
        SGInvalidateSpatialData(this);
    }
    void SetInfinite(bool infinite) { mInfinite = infinite; }

    bool IsInfinite() override { return mInfinite; }
    void GetWorldBox(cKRBoundingBox* out, const cKRTransform& transform) override {
        cKRTransform place = SGTransformOf(CachedWorld());
        place.Compose(transform);
        mVolume->GetBoundingBox(*out, place);
    }
    void GetWorldBox(cKRBoundingBox* out) override { mVolume->GetBoundingBox(*out, CachedWorld()); }
    bool IntersectsVolume(cIKRIntersectionVolume* volume, const cKRTransform& volumeTransform) override {
        return mVolume->Intersect(SGTransformOf(CachedWorld()), volume, volumeTransform);
    }
    bool IntersectsQuery(cIKRIntersectionVolume* query) override {
        return SGQueryMeetsVolume(query, mVolume.Get(), SGTransformOf(CachedWorld()));
    }
    bool IsConfinedToWorldBox() override { return mConfined; }
    void SetConfined(bool confined) { mConfined = confined; }
    bool IntersectNearest(float* distance, cIKRIntersectionVolume* query) override {
        float t = 0.0f;
        if (!SGQueryHitsVolume(query, mVolume.Get(), SGTransformOf(CachedWorld()), &t) || !(t < *distance)) return false;
        *distance = t;
        return true;
    }
    bool AddToView(void* viewContext, char mode) override {
        auto* view = static_cast<ViewRecord*>(static_cast<cISGDrawContext*>(viewContext));
        if (!VisibleIn(view->planes, uint8_t(mode))) return false;
        view->added.push_back(this);
        return true;
    }
    // The world box against the planes not in mask.
    bool VisibleIn(const tKRFrustumPlanes& planes, uint8_t mask) {
        cKRBoundingBox box;
        GetWorldBox(&box);
        const Vector3f half = (box.max - box.min) * 0.5f;
        return cKRFrustum::TestBox(planes, mask, half, box.min + half) != 1;
    }
    bool Render(void*, char) override { return false; }
    uint8_t GetRenderByte() override { return 0; }

    void GetClassInfo(cKRSerialClassInfo* out) override {
        out->mName = "cTestBoxNode";
        out->mTag = kBoxNodeClass;
        out->mVersion = 1;
    }
    bool Read(cIKRPersistInputSerializer* serializer) override {
        cKRSerialClassInfo header;
        return serializer->ReadClassHeader(&header) && ReadRenderablePart(serializer);
    }
    bool Write(cIKRPersistOutputSerializer* serializer) override {
        cKRSerialClassInfo header;
        GetClassInfo(&header);
        return serializer->WriteClassHeader(header) && WriteRenderablePart(serializer);
    }

protected:
    cICompositionTreeNode* NewOfClass() override {
        cICompositionTreeNode* node = new BoxNode;
        node->AddRef();
        return node;
    }

private:
    BoxNode() : mVolume(new cKRAxisBoxVolume) {}
    ~BoxNode() override = default;

    cKRAutoRef<cKRAxisBoxVolume> mVolume;
    bool mInfinite = false;
    bool mConfined = true;
};

// The node, scene and system fixture with the box node and the recording display list
// registered.
class SpatialFixture : public nodetest::NodeFixture {
protected:
    void SetUp() override {
        static cKRCOMDirector module(0x7e5a0611);
        static bool linked = false;
        if (!linked) {
            module.AddClass(kBoxNodeClass, BoxNode::Create);
            module.AddClass(cKRSceneGraphSystem::kDisplayListCLSID, RecordingDisplayList::Create);
            module.AddClass(cIDisplayListHandle::kCLSID, RecordingDisplayListHandle::Create);
            module.AddClass(viewertest::kTestViewerClass, viewertest::TestViewerNode::Create);
            KRAddPersistableClass(kBoxNodeClass);
            KRAddPersistableClass(viewertest::kTestViewerClass);
            KRGetCOMDirector()->AddDirector(&module);
            linked = true;
        }
        FrameStamp() = 0;
        DisplayListWanted() = true;
        NodeFixture::SetUp();
        // Viewer references follow their targets through connections, as in the program.
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
    }
    void TearDown() override {
        NodeFixture::TearDown();
        DisplayListWanted() = false;
    }
};

template <class T>
cKRAutoRef<T> NewVolume() {
    return cKRAutoRef<T>(static_cast<T*>(static_cast<cIKRIntersectionVolume*>(T::Create())));
}

inline cKRAutoRef<cKRSphereVolume> Sphere(const Vector3f& centre, float radius) {
    cKRAutoRef<cKRSphereVolume> sphere = NewVolume<cKRSphereVolume>();
    sphere->Block() = {radius, centre};
    return sphere;
}

inline cKRAutoRef<cKRAxisBoxVolume> Box(const Vector3f& centre, const Vector3f& halfExtents) {
    cKRAutoRef<cKRAxisBoxVolume> box = NewVolume<cKRAxisBoxVolume>();
    box->Block() = {halfExtents, centre};
    return box;
}

}  // namespace spatialtest
