// The orbit camera's set-up: defaults, the camera definition, start and end, activation
// with the centre marker, framing, adopting a viewer's pose and copying another camera.
#include "camera/cameras/NQCameraDefinition.h"
#include "camera/cameras/NQOrbitCameraController.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRPropertySet.h"
#include "math/KRBoundingBox.h"
#include "math/KRRigidTransform.h"
#include "math/Matrix3f.h"
#include "properties/KPPropertyService.h"
#include "resdb/packagesets/INQGameSetupService.h"
#include "scenegraph/nodes/IViewerRefNodeStandard.h"
#include "scenegraph/resources/ViewerRecord.h"
#include "scenegraph/walks/SGFrameBounds.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// A quarter turn in radians. AdoptViewerPose subtracts it from the viewer's Euler z, so a z of
// about 1.5708 gives heading 0.
constexpr float kOrbitSetupHalfPi = 1.5707964f;
// Used when the dead-zone property gives nothing. ApplyDefinition passes it as the fallback, and
// the result replaces the smaller dead zone that the tracking's own reset sets.
constexpr float kOrbitSetupDefaultDeadZone = 30.0f;
// Framing skips children with this mask bit.
constexpr int32_t kOrbitSetupFramePruneBit = 31;

constexpr char kOrbitSetupMinChangeParameter[] = "defaultminchange";

// Input actions of message server 2 the camera registers while active.
constexpr uint32_t kOrbitSetupInputActions[] = {
    0xcca298c4, 0x2ca298e9, 0xaca2982a, 0xcca29895, 0x6dd2fa03, 0x6d41f7ab, 0xad41f8d8, 0xed40965a,
    0xed409660, 0x4ca2991e, 0x0ca29915, 0x0ca29916, 0x4ca2991f, 0x8ca29985, 0x4ca2994f, 0x8ca29986,
    0x4ca29940, 0x2ca299bd, 0xaca299bb, 0x2ca299be, 0xaca299bc, 0xcca2977c, 0x2ca2978b};

// The value starts out as the fallback, so without a property service the caller gets the fallback
// back.
float OrbitSetupFloatProperty(const char* name, float fallback) {
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    AnyFloat32 value(fallback);
    if (properties) properties->GetPropertyValue(name, value);
    return value.Get();
}

// Without a property service the answer is false, which leaves the centre marker off.
bool OrbitSetupBoolProperty(const char* name) {
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    AnyBoolean value(false);
    if (properties) properties->GetPropertyValue(name, value);
    return value.Get();
}

// Climbs from the node to the root of its tree and bounds that whole tree in the root's frame, so
// the result is the centre of the scene and not of the node passed in. A box from (0, 0, 0) to
// (10, 4, 2) gives (5, 2, 1).
Vector3f OrbitSetupBoxCentre(cICompositionTreeNode* node) {
    cICompositionTreeNode* top = node;
    while (top->GetParent()) top = top->GetParent();
    cKRBoundingBox box = cKRBoundingBox::Empty();
    ExtendBoundInFrame(&box, kOrbitSetupFramePruneBit, top, top);
    // An empty box has its minimum above its maximum. The negated test also catches NaN bounds,
    // and both cases give the origin.
    if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z)) return {};
    return (box.min + box.max) * 0.5f;
}

}  // namespace

// The motion and the input each hold their own copy of this threshold. Set it here so that the two
// stay equal.
void cNQOrbitCameraController::SetLevelMinimumChange(float minimum) {
    mMotion.SetMinimumChange(minimum);
    mInput.SetMinimumChange(minimum);
}

// The parameter arrives as 32 raw bits that are reinterpreted, not converted: 0x3f800000 becomes
// 1.0f. When the parameter is missing, *value is left alone and the caller's default stands.
bool cNQOrbitCameraController::ReadFloatParameter(const char* name, float* value) {
    uint32_t bits = 0;
    if (!GetParameter(name, &bits)) return false;
    *value = std::bit_cast<float>(bits);
    return true;
}

// Takes over only what the definition fills in; empty tables and zero values leave the present
// settings. Clip and pitch tables count per zoom level, so they are looked at only when the
// definition also brings zoom distances.
void cNQOrbitCameraController::ApplyDefinition(const cNQCameraDefinition& definition) {
    cNQCameraController::ApplyDefinition(definition);
    if (!definition.zoomDistances.empty()) {
        SetZoomTables(definition.zoomDistances, definition.fieldsOfView);
        // Must follow SetZoomTables, because the index is clamped to the levels present at the
        // time of the call.
        SetZoomIndex(definition.defaultZoomIndex);
        if (!definition.nearClips.empty()) SetClipTables(definition.nearClips, definition.farClips);
        if (!definition.minPitches.empty()) SetPitchTables(definition.minPitches, definition.maxPitches);
    }
    float minimum = 0.0f;
    if (ReadFloatParameter(kOrbitSetupMinChangeParameter, &minimum)) SetLevelMinimumChange(minimum);
    if (!definition.orientations.empty()) {
        SetHeadingTable(definition.orientations);
        SetHeadingIndex(definition.defaultOrientationIndex);
    }
    // Zero means "keep the present steps". A negative value passes the test but is raised to 0
    // before the unsigned cast, so -3 gives 0 steps and not a huge count.
    if (definition.smoothing[0] != 0) SetSmoothingSteps(uint32_t(std::max(definition.smoothing[0], 0)));
    if (definition.smoothing[1] != 0) SetHeadingSteps(uint32_t(std::max(definition.smoothing[1], 0)));
    if (definition.slope > 0.0f) SetSlope(definition.slope);
    if (definition.wheel > 0.0f) SetZoomDragScale(definition.wheel);
    if (definition.constraint.size() == cNQCameraDefinition::kConstraintSize)
        AddScreenRegion(definition.constraint[0], definition.constraint[1], definition.constraint[2],
                        definition.constraint[3]);
    mInput.ReadParameters([this](const char* name, float* value) { return ReadFloatParameter(name, value); });
    mTracking.SetDeadZone(OrbitSetupFloatProperty(kDeadZoneProperty, kOrbitSetupDefaultDeadZone));
}

void cNQOrbitCameraController::ResetToDefaults() {
    cNQCameraController::ResetToDefaults();
    mInput.ResetToDefaults();
    mTracking.ResetToDefaults();
    mMotion.ResetToDefaults();
    mOrbit.ResetToDefaults();
    mMemory.ResetToDefaults();
    SnapAll();
}

// Starts from the defaults and then connects to the services. A missing set-up service or message
// server is tolerated, and the result is true either way. Shutdown must remove the two listeners
// added here.
bool cNQOrbitCameraController::Init() {
    ResetToDefaults();
    mEffectsSystem.Reset();
    cKRServiceRef<cINQGameSetupService> setup(cINQGameSetupService::kServiceID);
    if (setup) mEffectsSystem = SGQueryAs<cINQEffectsComponent>(setup->GetEffectsComponent());
    if (cIKRMessageServer* server = KRGetMessageServer()) {
        server->AddListener(this, kMsgFreezeKeyboard);
        server->AddListener(this, kMsgThawKeyboard);
    }
    for (uint32_t type : kOrbitSetupInputActions) AddMessageType(type);
    return true;
}

bool cNQOrbitCameraController::Shutdown() {
    if (cIKRMessageServer* server = KRGetMessageServer()) {
        server->RemoveListener(this, kMsgFreezeKeyboard);
        server->RemoveListener(this, kMsgThawKeyboard);
    }
    return cNQCameraController::Shutdown();
}

// The old marker goes first, whether the camera is being turned on or off. AddMarker overwrites
// the stored marker, so adding before removing would leave the earlier sphere in the scene.
void cNQOrbitCameraController::SetActive(bool active, cIKRUnknown* viewer) {
    mTracking.RemoveMarker();
    cKRAutoRef<cICompositionTreeNode> viewerNode = SGQueryAs<cICompositionTreeNode>(viewer);
    if (active && viewerNode && OrbitSetupBoolProperty(kVisualizeCentreProperty))
        if (cICompositionTreeNode* scene = viewerNode->GetScene()) mTracking.AddMarker(scene, kCentreMarkerName);
    cNQCameraController::SetActive(active, viewer);
}

// Gives the camera its opening view of the node's scene. After a restored state, the centre and
// zoom are kept and only the heading and the zoom index are applied again.
void cNQOrbitCameraController::FrameNode(cIKRUnknown* component) {
    cKRAutoRef<cICompositionTreeNode> node = SGQueryAs<cICompositionTreeNode>(component);
    if (!node) return;
    if (!mMemory.IsRestored()) {
        mMotion.JumpCentre(OrbitSetupBoxCentre(node));
        if (mOrbit.ZoomLevelCount() > 0) {
            // Only the current distance goes to the farthest level, while the chosen level is the
            // middle one (index 2 of 5), so the zoom has a way to travel inwards.
            mMotion.SetCurrent(cNQOrbitCameraMotion::kZoomDistance, mOrbit.FarthestDistance());
            SetZoomIndex(mOrbit.ZoomLevelCount() / 2);
        }
    }
    if (mOrbit.HasHeadings()) {
        mOrbit.WrapHeadingIndex();
        mMotion.TurnHeadingTo(mOrbit.SelectedHeading(), false);
    }
    SetZoomIndex(mOrbit.ZoomIndex());
}

// Works the orbit back from a free-standing viewer: its angles give pitch and heading, its height
// and pitch give the distance, and the point that far ahead gives the centre. An object that is
// not such a viewer changes nothing.
void cNQOrbitCameraController::AdoptViewerPose(cIKRUnknown* component) {
    cKRAutoRef<cIViewerRefNodeStandard> viewer = SGQueryAs<cIViewerRefNodeStandard>(component);
    if (!viewer) return;
    cKRRigidTransform world;
    viewer->GetWorldRigidTransform(&world);
    Vector3f euler;
    Quaternionf::ToEulerAngles(euler, world.rotation);
    const cViewerRecord* record = viewer->GetViewerRecord(0);
    const float fov = record ? record->fov : mMotion.Level(cNQOrbitCameraMotion::kFieldOfView).current;
    mOrbit.ClearOffsets();
    // The orbit's pitch has the opposite sign to the viewer's Euler x. AdoptedPitch also keeps it
    // away from level, which the division by its sine below depends on.
    const float pitch = mOrbit.AdoptedPitch(-euler.x);

    mMotion.TurnHeadingTo(euler.z - kOrbitSetupHalfPi, true);
    mMotion.Jump(cNQOrbitCameraMotion::kFieldOfView, fov);

    const Vector3f& offset = mTracking.GetOffset();
    // The height over the offset is distance times sin(pitch). A height of 50 at 30 degrees gives
    // 50 / 0.5 = 100, which is then clamped to the zoom range.
    const float distance = ClampDistance((world.translation.z - offset.z) / std::sin(pitch));
    mMotion.Jump(cNQOrbitCameraMotion::kZoomDistance, distance);

    Matrix3f rotation;
    Matrix3f::FromEulerAngles(rotation, euler.x, 0.0f, euler.z);
    // The viewer looks along its local +y axis, so rotating (0, distance, 0) leads to the point it
    // looks at.
    const Vector3f lookAt = world.translation + rotation.Apply({0.0f, distance, 0.0f});
    // The centre is kept without the tracking offset, hence the subtraction in x and y. Its height
    // is set to 0, matching the distance worked out above.
    mMotion.JumpCentre({lookAt.x - offset.x, lookAt.y - offset.y, 0.0f});

    // Must come before the blend and clip lookups, which use the zoom level chosen here.
    mOrbit.FreeZoomAt(distance);
    float blend = 0.0f;
    if (mOrbit.PitchBlendAt(pitch, distance, &blend)) mMotion.Jump(cNQOrbitCameraMotion::kPitchBlend, blend);
    float nearClip = 0.0f, farClip = 0.0f;
    if (mOrbit.ClipsAtZoomIndex(&nearClip, &farClip)) {
        mMotion.Aim(cNQOrbitCameraMotion::kNearClip, nearClip);
        mMotion.Aim(cNQOrbitCameraMotion::kFarClip, farClip);
    }
    SnapAll();
}

// Takes only the orbit's offsets and the motion; this camera's tables, chosen levels and saved
// views are not touched. The query succeeds only for the same class and returns a counted pointer,
// which the Release at the end gives back.
void cNQOrbitCameraController::CopyStateFrom(cIKRUnknown* component) {
    if (!component) return;
    void* self = nullptr;
    if (!component->QueryInterface(kSelfIID, &self) || !self) return;
    auto* other = static_cast<cNQOrbitCameraController*>(self);
    mOrbit.CopyOffsetsFrom(other->mOrbit);
    mMotion.CopyFrom(other->mMotion);
    other->Release();
}
