// The orbit camera's set-up: defaults, the camera definition, start and end, activation
// with the centre marker, framing, adopting a viewer's pose and copying another camera.
#include "camera/cameras/NQAngles.h"
#include "camera/cameras/NQCameraDefinition.h"
#include "camera/cameras/NQOrbitCameraController.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRAnyValue.h"
#include "framework/text/KRPropertySet.h"
#include "math/KRBoundingBox.h"
#include "math/KRRigidTransform.h"
#include "math/Matrix3f.h"
#include "properties/KPPropertyService.h"
#include "resdb/packagesets/INQGameSetupService.h"
#include "scenegraph/api/IGeometryNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/IViewerRefNodeStandard.h"
#include "scenegraph/resources/IShape.h"
#include "scenegraph/resources/ViewerRecord.h"
#include "scenegraph/walks/SGFrameBounds.h"
#include "scenegraph/generated/SGGeneratedMeshes.h"
#include "scenegraph/walks/SGNodeSearch.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr float kOrbitSetupDegrees = 0.017453292f;
constexpr float kOrbitSetupHalfPi = 1.5707964f;
constexpr float kOrbitSetupDefaultDeadZone = 30.0f;
constexpr uint32_t kOrbitSetupKeyboardSteps = 20;
constexpr float kOrbitSetupKeyboardMinimum = 0.05f;
constexpr float kOrbitSetupKeyboardRotationSpeed = 5.0f;
constexpr float kOrbitSetupKeyboardZoomSpeed = 5.0f;
constexpr float kOrbitSetupKeyboardZoomScale = 1.0f;
constexpr float kOrbitSetupSlope = 0.6f;
constexpr float kOrbitSetupZoomDragScale = 2.0f;
constexpr uint32_t kOrbitSetupPendingMoveSteps = 7;
constexpr uint32_t kOrbitSetupLevelSteps = 7;
constexpr uint32_t kOrbitSetupHeadingSteps = 8;
constexpr float kOrbitSetupMinimum = 0.01f;
constexpr float kOrbitSetupHeading = 0.7853982f;
constexpr float kOrbitSetupFieldOfView = 0.5235988f;
constexpr float kOrbitSetupPitchBlend = 0.5f;
constexpr float kOrbitSetupNearClip = 1.0f;
constexpr float kOrbitSetupFarClip = 100.0f;
constexpr float kOrbitSetupDeadZoneDefault = 1.0f;
const std::vector<float> kOrbitSetupDistances = {56.0f, 40.0f, 20.0f, 15.0f, 10.0f};
const std::vector<float> kOrbitSetupFovs = {0.561996f, 0.4991642f, 0.4014257f, 0.3892084f, 0.3804817f};
const std::vector<float> kOrbitSetupHeadings = {0.1745329f, 0.9599311f, 1.7453293f, 2.5307274f,
                                                3.3161256f, 4.1015239f, 4.8869219f, 5.6723199f};
// The pitch a viewer pose is adopted with stays at least this far from level, so that
// the distance along the view (height ÷ sin pitch) stays finite.
constexpr float kOrbitSetupMinimumPitch = 0.01f;
// The centre marker: a small sphere.
constexpr float kOrbitSetupMarkerRadius = 0.1f;
constexpr int32_t kOrbitSetupMarkerSegments = 32;
constexpr char kOrbitSetupMarkerSubset[] = "subset0";
constexpr uint32_t kOrbitSetupShapeRefNodeCLSID = 0x65245517;
constexpr uint32_t kOrbitSetupShapeCLSID = 0xfc6eb1f7;
// Framing skips children with this mask bit.
constexpr int32_t kOrbitSetupFramePruneBit = 31;

constexpr char kOrbitSetupMinChangeParameter[] = "defaultminchange";
struct sOrbitSetupLerp {
    const char* steps;
    const char* minChange;
};

// Input actions of message server 2 the camera registers while active.
constexpr uint32_t kOrbitSetupInputActions[] = {
    0xcca298c4, 0x2ca298e9, 0xaca2982a, 0xcca29895, 0x6dd2fa03, 0x6d41f7ab, 0xad41f8d8, 0xed40965a,
    0xed409660, 0x4ca2991e, 0x0ca29915, 0x0ca29916, 0x4ca2991f, 0x8ca29985, 0x4ca2994f, 0x8ca29986,
    0x4ca29940, 0x2ca299bd, 0xaca299bb, 0x2ca299be, 0xaca299bc, 0xcca2977c, 0x2ca2978b};

void OrbitSetupSmoothing(cNQValueFollower& follower, uint32_t steps, float minimum, float target) {
    follower.SetSmoothing(steps, minimum);
    follower.SetTarget(target);
}

float OrbitSetupFloatProperty(const char* name, float fallback) {
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    AnyFloat32 value(fallback);
    if (properties) properties->GetPropertyValue(name, value);
    return value.Get();
}

bool OrbitSetupBoolProperty(const char* name) {
    cKRServiceRef<cIKRPropertySet> properties(cKPPropertyService::kServiceID);
    AnyBoolean value(false);
    if (properties) properties->GetPropertyValue(name, value);
    return value.Get();
}

Vector3f OrbitSetupBoxCentre(cICompositionTreeNode* node) {
    cICompositionTreeNode* top = node;
    while (top->GetParent()) top = top->GetParent();
    cKRBoundingBox box = cKRBoundingBox::Empty();
    ExtendBoundInFrame(&box, kOrbitSetupFramePruneBit, top, top);
    if (!(box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z)) return {};
    return (box.min + box.max) * 0.5f;
}

}  // namespace

void cNQOrbitCameraController::SetLevelMinimumChange(float minimum) {
    for (cNQValueFollower* follower :
         {static_cast<cNQValueFollower*>(&mHeading), &mZoomDistance, &mNearClip, &mFarClip, &mFieldOfView,
          &mPitchBlend, &mKeyboardRotation, &mKeyboardZoom})
        follower->SetSmoothing(follower->steps, minimum);
    mCentre.SetSmoothing(mCentre.steps, minimum);
    mKeyboardTranslation.SetSmoothing(mKeyboardTranslation.steps, minimum);
}

bool cNQOrbitCameraController::ReadFloatParameter(const char* name, float* value) {
    uint32_t bits = 0;
    if (!GetParameter(name, &bits)) return false;
    *value = std::bit_cast<float>(bits);
    return true;
}

void cNQOrbitCameraController::ReadKeyboardParameters() {
    ReadFloatParameter("keyboardrotationspeed", &mKeyboardRotationSpeed);
    ReadFloatParameter("keyboardtranslationspeed", &mKeyboardTranslationSpeed);
    ReadFloatParameter("keyboardzoomspeed", &mKeyboardZoomSpeed);
    ReadFloatParameter("keyboardzoomscale", &mKeyboardZoomScale);
    const auto lerp = [this](const sOrbitSetupLerp& names, auto& follower) {
        float steps = 0.0f, minimum = 0.0f;
        if (!ReadFloatParameter(names.steps, &steps) || !ReadFloatParameter(names.minChange, &minimum)) return;
        // Negative or non-finite step counts mean no smoothing rather than a wrapped count.
        const float limited = std::isfinite(steps) ? std::clamp(std::trunc(steps), 0.0f, 1.0e6f) : 0.0f;
        follower.SetSmoothing(uint32_t(limited), minimum);
    };
    lerp({"keyboardrotationlerpsteps", "keyboardrotationlerpminchange"}, mKeyboardRotation);
    lerp({"keyboardtranslationlerpsteps", "keyboardtranslationlerpminchange"}, mKeyboardTranslation);
    lerp({"keyboardzoomlerpsteps", "keyboardzoomlerpminchange"}, mKeyboardZoom);
}

void cNQOrbitCameraController::ApplyDefinition(const cNQCameraDefinition& definition) {
    cNQCameraController::ApplyDefinition(definition);
    if (!definition.zoomDistances.empty()) {
        SetZoomTables(definition.zoomDistances, definition.fieldsOfView);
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
    if (definition.smoothing[0] != 0) SetSmoothingSteps(uint32_t(std::max(definition.smoothing[0], 0)));
    if (definition.smoothing[1] != 0) SetHeadingSteps(uint32_t(std::max(definition.smoothing[1], 0)));
    if (definition.slope > 0.0f) SetSlope(definition.slope);
    if (definition.wheel > 0.0f) SetZoomDragScale(definition.wheel);
    if (definition.constraint.size() == cNQCameraDefinition::kConstraintSize)
        AddScreenRegion(definition.constraint[0], definition.constraint[1], definition.constraint[2],
                        definition.constraint[3]);
    ReadKeyboardParameters();
    mCentreTrackingDeadZone = OrbitSetupFloatProperty(kDeadZoneProperty, kOrbitSetupDefaultDeadZone);
}

void cNQOrbitCameraController::ResetToDefaults() {
    cNQCameraController::ResetToDefaults();
    ResetKeyboard();
    mKeyboardRotation.SetSmoothing(kOrbitSetupKeyboardSteps, kOrbitSetupKeyboardMinimum);
    mKeyboardTranslation.SetSmoothing(kOrbitSetupKeyboardSteps, kOrbitSetupKeyboardMinimum);
    mKeyboardZoom.SetSmoothing(kOrbitSetupKeyboardSteps, kOrbitSetupKeyboardMinimum);
    mKeyboardRotationSpeed = kOrbitSetupKeyboardRotationSpeed;
    mKeyboardTranslationSpeed = 0.0f;
    mKeyboardZoomSpeed = kOrbitSetupKeyboardZoomSpeed;
    mKeyboardZoomScale = kOrbitSetupKeyboardZoomScale;
    SetTrackedNode(nullptr, nullptr, 0);
    SetTrackingEnabled(false);
    SetTrackingOffset({});
    mLastZoomDragY = 0;
    mSlope = kOrbitSetupSlope;
    mZoomDragScale = kOrbitSetupZoomDragScale;
    mHeadingIndex = 0;
    mPendingMove = Vector3f{};
    mPendingMoveSteps = kOrbitSetupPendingMoveSteps;
    mCentre.SetSmoothing(kOrbitSetupPendingMoveSteps, kOrbitSetupMinimum);
    mAxisRepeat = 1.0f;
    mZoomIsFree = mHeadingIsFree = mStateRestored = mKeyboardFrozen = false;
    OrbitSetupSmoothing(mHeading, kOrbitSetupHeadingSteps, kOrbitSetupMinimum, kOrbitSetupHeading);
    OrbitSetupSmoothing(mZoomDistance, kOrbitSetupLevelSteps, kOrbitSetupMinimum, 0.0f);
    mFreeZoomDistance = 0.0f;
    OrbitSetupSmoothing(mNearClip, kOrbitSetupLevelSteps, kOrbitSetupMinimum, kOrbitSetupNearClip);
    OrbitSetupSmoothing(mFarClip, kOrbitSetupLevelSteps, kOrbitSetupMinimum, kOrbitSetupFarClip);
    OrbitSetupSmoothing(mFieldOfView, kOrbitSetupLevelSteps, kOrbitSetupMinimum, kOrbitSetupFieldOfView);
    OrbitSetupSmoothing(mPitchBlend, kOrbitSetupLevelSteps, kOrbitSetupMinimum, kOrbitSetupPitchBlend);
    mOrientationOffset = Quaternionf{};
    mHeadingOffset = 0.0f;
    SetZoomTables(kOrbitSetupDistances, kOrbitSetupFovs);
    SetZoomIndex(0);
    mNearClips.clear();
    mFarClips.clear();
    mMinPitches.clear();
    mMaxPitches.clear();
    SetHeadingTable(kOrbitSetupHeadings);
    SetHeadingIndex(0);
    mSavedViews = NQOrbitSavedViews{};
    mCentreTrackingDeadZone = kOrbitSetupDeadZoneDefault;
    SnapAll();
}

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

void cNQOrbitCameraController::SetActive(bool active, cIKRUnknown* viewer) {
    if (cKRAutoRef<cICompositionTreeNode> marker = SGQueryAs<cICompositionTreeNode>(mCentreMarker))
        if (cICompositionTreeNode* parent = marker->GetParent()) parent->RemoveChild(marker);
    cKRAutoRef<cICompositionTreeNode> viewerNode = SGQueryAs<cICompositionTreeNode>(viewer);
    if (active && viewerNode && OrbitSetupBoolProperty(kVisualizeCentreProperty))
        if (cICompositionTreeNode* scene = viewerNode->GetScene()) AddCentreMarker(scene);
    cNQCameraController::SetActive(active, viewer);
}

void cNQOrbitCameraController::AddCentreMarker(cICompositionTreeNode* scene) {
    cKRAutoRef<cICompositionTreeNode> marker;
    cKRAutoRef<cIShape> shape;
    if (!KRCreateInstance(kOrbitSetupShapeRefNodeCLSID, marker.Receive()) || !marker ||
        !KRCreateInstance(kOrbitSetupShapeCLSID, shape.Receive()) || !shape)
        return;
    cKRAutoRef<cIGeometryNode> sphere;
    sphere.Adopt(CreateSphereGeometryNode(kOrbitSetupMarkerRadius, kOrbitSetupMarkerSegments,
                                          kOrbitSetupMarkerSubset, false));
    if (sphere) shape->AddGeometry(sphere, 0);
    SetObjectName(shape, kCentreMarkerName);
    if (cKRAutoRef<cIShapeRefNode> shapes = SGQueryAs<cIShapeRefNode>(marker)) shapes->AddShape(shape);
    scene->AddChild(marker);
    mCentreMarker = marker.Get();
}

void cNQOrbitCameraController::FrameNode(cIKRUnknown* component) {
    cKRAutoRef<cICompositionTreeNode> node = SGQueryAs<cICompositionTreeNode>(component);
    if (!node) return;
    if (!mStateRestored) {
        const Vector3f centre = OrbitSetupBoxCentre(node);
        mCentre.current = mCentre.target = centre;
        mCentre.initialised = true;
        if (!mZoomDistances.empty()) {
            mZoomDistance.current = mZoomDistances.front();
            SetZoomIndex(int32_t(mZoomDistances.size() / 2));
        }
    }
    if (!mHeadings.empty()) {
        mHeadingIndex = WrappedHeadingIndex(mHeadingIndex);
        mHeading.current = mHeadings[size_t(mHeadingIndex)];
        mHeading.target = NQWrapAngle(mHeading.current);
    }
    SetZoomIndex(mZoomIndex);
}

void cNQOrbitCameraController::AdoptViewerPose(cIKRUnknown* component) {
    cKRAutoRef<cIViewerRefNodeStandard> viewer = SGQueryAs<cIViewerRefNodeStandard>(component);
    if (!viewer) return;
    cKRRigidTransform world;
    viewer->GetWorldRigidTransform(&world);
    Vector3f euler;
    Quaternionf::ToEulerAngles(euler, world.rotation);
    const cViewerRecord* record = viewer->GetViewerRecord(0);
    const float fov = record ? record->fov : mFieldOfView.current;
    mOrientationOffset = Quaternionf{};
    mHeadingOffset = 0.0f;

    const bool pitchTables = mUsePitchTables && !mMinPitches.empty() && !mMaxPitches.empty();
    float pitch = -euler.x;
    if (pitchTables) pitch = std::min(mMaxPitches.back(), std::max(pitch, mMinPitches.back()));
    if (std::fabs(pitch) < kOrbitSetupMinimumPitch) pitch = std::copysign(kOrbitSetupMinimumPitch, pitch);

    mHeading.current = euler.z - kOrbitSetupHalfPi;
    mHeading.target = NQWrapAngle(mHeading.current);
    mHeading.initialised = true;
    mFieldOfView.current = mFieldOfView.target = fov;
    mFieldOfView.initialised = true;

    const float distance = ClampDistance((world.translation.z - mTrackingOffset.z) / std::sin(pitch));
    mFreeZoomDistance = distance;
    mZoomDistance.current = mZoomDistance.target = distance;
    mZoomDistance.initialised = true;

    Matrix3f rotation;
    Matrix3f::FromEulerAngles(rotation, euler.x, 0.0f, euler.z);
    const Vector3f lookAt = world.translation + rotation.Apply({0.0f, distance, 0.0f});
    mCentre.current = mCentre.target = {lookAt.x - mTrackingOffset.x, lookAt.y - mTrackingOffset.y, 0.0f};
    mCentre.initialised = true;

    SetZoomIndex(LevelAtOrInside(distance));
    mZoomIsFree = true;

    if (pitchTables) {
        const size_t count = mZoomDistances.size();
        sNQZoomLevel level{mZoomIndex, mZoomIndex + 1 < int32_t(count) ? mZoomIndex + 1 : mZoomIndex, 0.0f};
        if (level.j != level.i) {
            const float span = mZoomDistances[size_t(level.i)] - mZoomDistances[size_t(level.j)];
            if (span != 0.0f) level.t = std::clamp((mZoomDistances[size_t(level.i)] - distance) / span, 0.0f, 1.0f);
        }
        const float minimum = LevelValue(mMinPitches, level), maximum = LevelValue(mMaxPitches, level);
        const float range = maximum - minimum;
        const float blend = range != 0.0f ? (std::min(maximum, std::max(pitch, minimum)) - minimum) / range : 0.0f;
        mPitchBlend.current = mPitchBlend.target = blend;
        mPitchBlend.initialised = true;
    }
    if (!mNearClips.empty() && !mFarClips.empty()) {
        mNearClip.SetTarget(mNearClips[std::min(size_t(mZoomIndex), mNearClips.size() - 1)]);
        mFarClip.SetTarget(mFarClips[std::min(size_t(mZoomIndex), mFarClips.size() - 1)]);
    }
    SnapAll();
}

void cNQOrbitCameraController::CopyStateFrom(cIKRUnknown* component) {
    if (!component) return;
    void* self = nullptr;
    if (!component->QueryInterface(kSelfIID, &self) || !self) return;
    auto* other = static_cast<cNQOrbitCameraController*>(self);
    mOrientationOffset = other->mOrientationOffset;
    mHeadingOffset = other->mHeadingOffset;
    const auto copy = [](auto& mine, const auto& theirs, auto target) {
        mine.current = theirs.current;
        mine.SetTarget(target);
    };
    copy(mHeading, other->mHeading, NQWrapAngle(other->mHeading.target));
    copy(mZoomDistance, other->mZoomDistance, other->mZoomDistance.target);
    copy(mNearClip, other->mNearClip, other->mNearClip.target);
    copy(mFarClip, other->mFarClip, other->mFarClip.target);
    copy(mFieldOfView, other->mFieldOfView, other->mFieldOfView.target);
    copy(mPitchBlend, other->mPitchBlend, other->mPitchBlend.target);
    copy(mCentre, other->mCentre, other->mCentre.target);
    other->Release();
}
