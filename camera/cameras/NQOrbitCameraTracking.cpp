/*
 * Decides when the orbit camera's centre should follow a tracked node, and looks after the small
 * sphere that shows the centre. NewCentre finds the named sub-node, takes off the offset and
 * compares the result with the centre target on the viewer's screen. The sub-node is cached
 * between calls and dropped when the node changes or tracking is turned off. The marker methods
 * work independently of tracking; moving and removing act on the marker added last.
 */
#include "camera/cameras/NQOrbitCameraTracking.h"

#include "framework/com/KRCOM.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/IViewerRefNodeStandard.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <cmath>

namespace {

constexpr float kOrbitTrackingDefaultDeadZone = 1.0f;
// The centre marker: a small sphere.
constexpr float kOrbitTrackingMarkerRadius = 0.1f;
constexpr int32_t kOrbitTrackingMarkerSegments = 32;
constexpr char kOrbitTrackingMarkerSubset[] = "subset0";
constexpr uint32_t kOrbitTrackingShapeRefNodeCLSID = 0x65245517;
constexpr uint32_t kOrbitTrackingShapeCLSID = 0xfc6eb1f7;

}  // namespace

cNQOrbitCameraTracking::cNQOrbitCameraTracking() = default;

cNQOrbitCameraTracking::~cNQOrbitCameraTracking() = default;

void cNQOrbitCameraTracking::ResetToDefaults() {
    SetNode(nullptr, nullptr, 0);
    SetEnabled(false);
    mOffset = Vector3f{};
    mDeadZone = kOrbitTrackingDefaultDeadZone;
}

// Turning tracking off keeps the node and the name, so turning it on again searches afresh.
void cNQOrbitCameraTracking::SetEnabled(bool enabled) {
    mEnabled = enabled;
    if (!enabled) mSubNode.Reset();
}

// A null name is stored as an empty one, which NewCentre takes as nothing to follow. The cache
// must be dropped here because it belongs to the old node and name.
void cNQOrbitCameraTracking::SetNode(cIKRUnknown* node, const char* subNodeName, int32_t skipMask) {
    mNode = SGQueryAs<cICompositionTreeNode>(node);
    mSubNode.Reset();
    mSubNodeName.AssignCString(subNodeName ? subNodeName : "");
    mSubNodeSkipMask = skipMask;
}

// The comparison is strict: 0.25 + 0.5 is kept, while 0.5 + 0.5 is refused. A refused region is
// dropped without notice.
void cNQOrbitCameraTracking::AddScreenRegion(float x, float y, float width, float height) {
    if (x + width < 1.0f && y + height < 1.0f) mScreenRegions.push_back({x, y, width, height});
}

// Walks up from the cached sub-node and trusts the cache only if the tracked node is met, so a
// sub-node moved elsewhere is searched for again. When the name is not found, the tracked node
// itself is cached and passes this test from then on, so a child added later under that name is
// not noticed until the cache is dropped.
cICompositionTreeNode* cNQOrbitCameraTracking::FindSubNode() {
    for (cICompositionTreeNode* node = mSubNode.Get(); node; node = node->GetParent())
        if (node == mNode.Get()) return mSubNode.Get();
    cICompositionTreeNode* found = FindNodeByName(mSubNodeName.CStr(), mNode, mSubNodeSkipMask);
    mSubNode = found ? found : mNode.Get();
    return mSubNode.Get();
}

bool cNQOrbitCameraTracking::NewCentre(cIViewerRefNodeStandard* viewer, const Vector3f& centreTarget,
                                       Vector3f* out) {
    // The check on mNode also protects the call below: with a node set, FindSubNode returns at
    // least that node.
    if (!mEnabled || !mNode || mSubNodeName.Length() == 0 || !viewer || viewer->GetViewCount() == 0) return false;
    cKRRigidTransform world;
    FindSubNode()->GetWorldRigidTransform(&world);
    // The offset is taken off so that the new centre plus the offset falls on the sub-node.
    const Vector3f target = world.translation - mOffset;
    Vector3f centreOnScreen, targetOnScreen;
    if (!viewer->WorldToTarget(&centreOnScreen, centreTarget, 0) || !viewer->WorldToTarget(&targetOnScreen, target, 0))
        return false;
    const float dx = targetOnScreen.x - centreOnScreen.x, dy = targetOnScreen.y - centreOnScreen.y;
    // With dx 3 and dy 4 the gap is 5, which moves the centre for a dead zone of 4 but not for one
    // of 5. The negated test treats NaN as inside the zone. *out is written only when the result
    // is true.
    if (!(std::sqrt(dx * dx + dy * dy) > mDeadZone)) return false;
    *out = target;
    return true;
}

// If the node or the shape cannot be created, the scene and the stored marker stay as they were.
// Call RemoveMarker first, since the stored marker is replaced here.
void cNQOrbitCameraTracking::AddMarker(cICompositionTreeNode* scene, const char* name) {
    cKRAutoRef<cICompositionTreeNode> marker;
    cKRAutoRef<cIShape> shape;
    if (!KRCreateInstance(kOrbitTrackingShapeRefNodeCLSID, marker.Receive()) || !marker ||
        !KRCreateInstance(kOrbitTrackingShapeCLSID, shape.Receive()) || !shape)
        return;
    cKRAutoRef<cIGeometryNode> sphere;
    sphere.Adopt(CreateSphereGeometryNode(kOrbitTrackingMarkerRadius, kOrbitTrackingMarkerSegments,
                                          kOrbitTrackingMarkerSubset, false));
    if (sphere) shape->AddGeometry(sphere, 0);
    SetObjectName(shape, name);
    if (cKRAutoRef<cIShapeRefNode> shapes = SGQueryAs<cIShapeRefNode>(marker)) shapes->AddShape(shape);
    scene->AddChild(marker);
    mMarker = marker.Get();
}

// Goes through the marker's present parent, so the scene need not be known. A marker without a
// parent is left alone.
void cNQOrbitCameraTracking::RemoveMarker() {
    if (cKRAutoRef<cICompositionTreeNode> marker = SGQueryAs<cICompositionTreeNode>(mMarker))
        if (cICompositionTreeNode* parent = marker->GetParent()) parent->RemoveChild(marker);
}

void cNQOrbitCameraTracking::MoveMarker(const Vector3f& centre) {
    if (cKRAutoRef<cITransformNode> marker = SGQueryAs<cITransformNode>(mMarker)) marker->SetTranslation(centre);
}
