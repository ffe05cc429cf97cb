// The orbit camera's data, lookups, pose and update: the default pose, the zoom-table
// lookups, heading wrapping, the orthographic view, the pose comparison with the viewer,
// the tracking dead zone and the message table.
#include "camera/cameras/NQCameraDefinition.h"
#include "camera/cameras/NQCameraMessages.h"
#include "camera/cameras/tests/OrbitCameraFixture.h"
#include "console/INQGameComponents.h"
#include "framework/com/KRSystemService.h"
#include "framework/text/KRAnyValue.h"
#include "camera/cameras/tests/FakeGameSetup.h"
#include "resdb/packagesets/INQGameSetupService.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/resources/IShape.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/TransformNode.h"
#include "scenegraph/walks/SGNodeSearch.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>

namespace {

using orbittest::BusListener;
using orbittest::OrbitFixture;

// Used to bring two headings into the same turn before they are compared.
constexpr float kOrbitTestPi = 3.14159265f;

// The effects component as far as the camera uses it: it records the zoom reports.
class ZoomRecorder final : public cKRUnknownOf<cINQEffectsComponent> {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Answers for the effects component and the base interface only; a null out pointer is
        // refused before anything is written.
        if (!out || (iid != kIID && iid != cIKRUnknown::kIID)) return false;
        return KRAnswerInterface<cINQEffectsComponent>(this, out);
    }
    bool Init() override { return true; }
    void AddConfigurationSource(const char*) override {}
    void SetEffectsFile(const char*) override {}
    void RegisterTransformer(const char*, cIKRUnknown*) override {}
    void RegisterShape(const char*, cIKRUnknown*) override {}
    cIKRCommandParser* GetCommandParser() override { return nullptr; }
    bool Shutdown() override { return true; }
    // Keeps one entry per call, so a test can check how often the zoom was reported as well as the
    // level.
    void SetCameraZoom(float level) override { levels.push_back(level); }
    std::vector<float> levels;
};

// Adds a way to put the camera at an arbitrary distance at once, without waiting for updates.
class OrbitCamera : public OrbitFixture {
protected:
    // Makes the current zoom distance d (a restored view, snapped).
    void SetZoomDistance(float d) {
        // Fields not set here keep the record's defaults, so the restore may change more of the
        // camera than its zoom.
        sNQOrbitSavedView record;
        record.present = true;
        record.zoomDistance = d;
        // A free zoom makes the restore use the distance itself instead of a table level.
        record.zoomIsFree = true;
        record.fieldOfView = camera->GetFieldOfView();
        camera->RestoreCapturedView(record);
        // The restore sets targets; the snap makes them current, so callers can read the new
        // distance straight away.
        camera->SnapAll();
    }
};

// With a slope of 0.6 the horizontal part is 56 / sqrt(1 + 0.36) = 48.02 and the height 0.6 ×
// 48.02 = 28.81. The heading is 45 degrees, so x and y are both 48.02 / sqrt(2) = 33.96.
TEST_F(OrbitCamera, DefaultPoseStandsAtTheSlopeAndHeadingFromTheCentre) {
    Vector3f position;
    Quaternionf orientation;
    camera->ComputePose(&position, &orientation, 56.0f, true);
    const float horizontal = std::hypot(position.x, position.y);
    EXPECT_NEAR(horizontal, 48.02f, 0.01f);
    EXPECT_NEAR(position.z, 28.81f, 0.01f);
    EXPECT_NEAR(position.x, 33.96f, 0.01f);
    EXPECT_NEAR(position.y, 33.96f, 0.01f);
    // The camera's forward axis (+y) points at the centre.
    Vector3f forward{0.0f, 1.0f, 0.0f};
    // Rotates forward in place, so from here on it is the camera's viewing direction in the world.
    Quaternionf::RotateVector(forward, orientation);
    const Vector3f toCentre = Vector3fNormalized(-position);
    EXPECT_NEAR(forward.x, toCentre.x, 1e-5f);
    EXPECT_NEAR(forward.y, toCentre.y, 1e-5f);
    EXPECT_NEAR(forward.z, toCentre.z, 1e-5f);
}

// The table runs from far to near. i and j are the levels on either side of the distance and t is
// the share of the way from i to j: 30 lies between 40 and 20, so t = (40 - 30) / 20 = 0.5. Beyond
// the far end t is 0; beyond the near end of a longer table both indices are the last level and t
// is 1.
TEST_F(OrbitCamera, ZoomLevelLookupFindsTheBracketingLevels) {
    struct sCase {
        std::vector<float> table;
        float distance;
        sNQZoomLevel expected;
    } cases[] = {
        {{56, 40, 20, 15, 10}, 30.0f, {1, 2, 0.5f}},
        {{56, 40, 20, 15, 10}, 60.0f, {0, 1, 0.0f}},
        {{56, 40, 20, 15, 10}, 5.0f, {4, 4, 1.0f}},
        {{56, 40, 20, 15, 10}, 56.0f, {0, 1, 0.0f}},
        // Equal neighbours have no span: no division by zero.
        {{56, 40, 40, 10}, 40.0f, {0, 1, 1.0f}},
        {{40, 40}, 40.0f, {0, 1, 0.0f}},
        {{20}, 5.0f, {0, 0, 0.0f}},
        {{}, 5.0f, {0, 0, 0.0f}},
    };
    for (const sCase& c : cases) {
        camera->SetZoomTables(c.table, {});
        const sNQZoomLevel level = camera->ZoomLevelLookup(c.distance);
        EXPECT_EQ(level.i, c.expected.i) << c.distance;
        EXPECT_EQ(level.j, c.expected.j) << c.distance;
        EXPECT_EQ(level.t, c.expected.t) << c.distance;
    }
}

// The fraction runs from 0 at the farthest level to 1 at the nearest: 33 gives (56 - 33) / (56 -
// 10) = 0.5.
TEST_F(OrbitCamera, DistancesClampToTheTableAndGiveZoomFractions) {
    EXPECT_EQ(camera->ClampDistance(100.0f), 56.0f);
    EXPECT_EQ(camera->ClampDistance(1.0f), 10.0f);
    const std::pair<float, float> fractions[] = {{10.0f, 1.0f}, {56.0f, 0.0f}, {33.0f, 0.5f}};
    for (auto [distance, fraction] : fractions) {
        SetZoomDistance(distance);
        EXPECT_FLOAT_EQ(camera->GetZoomFraction(), fraction) << distance;
    }
    // Without levels there is nothing to clamp to: distances pass unchanged, the fraction is 1 and
    // no range is reported.
    camera->SetZoomTables({}, {});
    EXPECT_EQ(camera->ClampDistance(100.0f), 100.0f);
    EXPECT_EQ(camera->GetZoomFraction(), 1.0f);
    float nearest = 0, farthest = 0;
    EXPECT_FALSE(camera->GetZoomRange(&nearest, &farthest));
}

// Headings go round, so their index wraps: with eight entries -1 becomes 7 and 9 becomes 1. Zoom
// has two ends, so its index clamps: 99 becomes 4 and -3 becomes 0.
TEST_F(OrbitCamera, IndicesWrapOrClampAndEmptyTablesGiveZero) {
    camera->SetHeadingIndex(-1);
    EXPECT_EQ(camera->GetHeadingIndex(), 7);
    camera->SetHeadingIndex(9);
    EXPECT_EQ(camera->GetHeadingIndex(), 1);
    // INT32_MIN is a multiple of eight, so it wraps to 0. It has no positive counterpart, so
    // wrapping by negating the index would overflow.
    camera->SetHeadingIndex(INT32_MIN);
    EXPECT_EQ(camera->GetHeadingIndex(), 0);
    camera->SetZoomIndex(99);
    EXPECT_EQ(camera->GetZoomIndex(), 4);
    camera->SetZoomIndex(-3);
    EXPECT_EQ(camera->GetZoomIndex(), 0);
    camera->SetZoomTables({}, {});
    camera->SetHeadingTable({});
    camera->SetZoomIndex(5);
    camera->SetHeadingIndex(5);
    EXPECT_EQ(camera->GetZoomIndex(), 0);
    EXPECT_EQ(camera->GetHeadingIndex(), 0);
    // An update with empty tables keeps every value finite.
    UpdateTimes(camera, 3, 16);
    Vector3f position;
    camera->GetPosition(position);
    EXPECT_TRUE(std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z));
}

TEST_F(OrbitCamera, AZeroFieldOfViewMakesTheViewOrthographic) {
    // The second table holds a field of view for each zoom level; zero marks a level as
    // orthographic.
    camera->SetZoomTables({56, 40, 20}, {0.0f, 0.0f, 0.5f});
    camera->SetZoomIndex(0);
    UpdateTimes(camera, 1, 16);
    const cViewerRecord* record = viewer->GetViewerRecord(0);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->projectionType, cViewerRecord::kProjectionOrthographic);
    // The view reaches 0.2 times the distance to each side of its middle, for example 11.2 at
    // distance 56.
    const float s = 0.2f * camera->GetZoomDistance();
    EXPECT_FLOAT_EQ(record->orthoRight, s);
    EXPECT_FLOAT_EQ(record->orthoLeft, -s);
    EXPECT_FLOAT_EQ(record->orthoTop, s);
    EXPECT_FLOAT_EQ(record->orthoBottom, -s);
    camera->SetZoomIndex(2);
    UpdateTimes(camera, 1, 16);
    // Fetch the record again after the update instead of relying on the earlier pointer.
    record = viewer->GetViewerRecord(0);
    EXPECT_EQ(record->projectionType, cViewerRecord::kProjectionPerspective);
    EXPECT_FLOAT_EQ(record->fov, camera->GetFieldOfView());
}

// The pose is compared by steps between neighbouring floats, not by a fixed tolerance. A pose
// within the limit counts as the viewer's own and posts no change message. The cases at 31 and 33
// enclose the limit on both sides.
TEST_F(OrbitCamera, APoseWithin31UnitsInTheLastPlaceIsTheViewersOwn) {
    cKRAutoRef<BusListener> listener{new BusListener};
    Bus()->AddNotification(listener, cNQOrbitCameraController::kMsgPoseChanged);
    const Vector3f position{3.0f, -4.0f, 5.0f};
    const Quaternionf orientation{0.0f, 0.6f, 0.0f, 0.8f};
    viewer->SetLocalTransform(position, orientation);
    struct sCase {
        int32_t units;
        size_t posted;
    } cases[] = {{0, 0}, {31, 0}, {-31, 0}, {33, 1}, {-33, 1}};
    for (const sCase& c : cases) {
        // Start each case from the same viewer pose, because a pose applied by an earlier case
        // would shift the comparison.
        viewer->SetLocalTransform(position, orientation);
        Vector3f moved = position;
        // Adding to the float's bits as an integer moves it by that many neighbouring floats. At
        // -4, 31 units away from zero are about 0.000015.
        moved.y = std::bit_cast<float>(std::bit_cast<int32_t>(moved.y) + c.units);
        camera->ApplyPose(ViewerUnknown(), moved, orientation);
        // Change messages are posted and wait in the queue until they are dispatched, so clear the
        // list first and count only what the dispatch delivers.
        listener->types.clear();
        Bus()->DispatchPostedMessages();
        EXPECT_EQ(listener->types.size(), c.posted) << c.units;
        if (c.posted) {
            EXPECT_EQ(listener->types[0], cNQOrbitCameraController::kMsgPoseChanged);
        }
    }
    // The negated rotation is the same rotation.
    viewer->SetLocalTransform(position, orientation);
    // Each component has the opposite sign, zeros included, so comparing component by component
    // without allowing for the sign would report a change.
    camera->ApplyPose(ViewerUnknown(), position, {-0.0f, -0.6f, -0.0f, -0.8f});
    listener->types.clear();
    Bus()->DispatchPostedMessages();
    EXPECT_TRUE(listener->types.empty());
    Bus()->RemoveNotification(listener, cNQOrbitCameraController::kMsgPoseChanged);
}

TEST_F(OrbitCamera, ATrackedSubNodeMovesTheCentreOnlyOutsideTheDeadZone) {
    // The default definition supplies the dead zone of 30 pixels that the two distances below are
    // chosen around.
    camera->ApplyDefinition(cNQCameraDefinition{});
    EXPECT_EQ(camera->GetCentreTrackingDeadZone(), 30.0f);
    // A tracked body with a named head below it.
    cKRAutoRef<cITransformNode> body, head;
    ASSERT_TRUE(KRCreateInstance(cTransformNode::kCLSID, body.Receive()));
    ASSERT_TRUE(KRCreateInstance(cTransformNode::kCLSID, head.Receive()));
    // The node is named "Head" but tracked as "head" below, so the search must ignore case.
    head->SetName("Head");
    body->AddChild(head);
    scene->AddChild(body);
    const Vector3f offset{0.0f, 0.0f, 1.0f};
    camera->SetTrackingOffset(offset);
    // Settled: further updates leave the viewer where it is.
    UpdateTimes(camera, 1, 0);
    camera->SnapAll();
    UpdateTimes(camera, 1, 0);
    // Points 20 and 40 pixels right of the centre's target on screen.
    Vector3f centreOnScreen;
    Vector3f target;
    camera->GetCentreTarget(&target);
    ASSERT_TRUE(viewer->WorldToTarget(&centreOnScreen, target, 0));
    // 20 must come before 40: it expects the old target unchanged, and 40 then moves the target.
    for (float away : {20.0f, 40.0f}) {
        Vector3f world;
        // Only the screen x changes; the depth of the projected centre is kept, so the point lies
        // beside the centre at the same depth.
        ASSERT_TRUE(viewer->TargetToWorld(&world, centreOnScreen + Vector3f{away, 0.0f, 0.0f}, 0));
        // The node is placed one offset above the point, and the centre is expected at the point
        // itself, so tracking must take the offset off again.
        head->SetTranslation(world + offset);
        camera->SetTrackedNode(body.Get(), "head", -1);
        camera->SetTrackingEnabled(true);
        UpdateTimes(camera, 1, 0);
        Vector3f after;
        camera->GetCentreTarget(&after);
        if (away < 30.0f) {
            EXPECT_EQ(after, target);
        } else {
            // Once outside the zone the centre goes all the way to the tracked point, not just to
            // the edge of the zone.
            EXPECT_NEAR(after.x, world.x, 1e-4f);
            EXPECT_NEAR(after.y, world.y, 1e-4f);
            EXPECT_NEAR(after.z, world.z, 1e-4f);
        }
    }
    // Stop tracking before the body leaves the scene, so the camera does not go on following a
    // detached node.
    camera->SetTrackedNode(nullptr, nullptr, 0);
    scene->RemoveChild(body);
}

TEST_F(OrbitCamera, AnswersItsFacesAndTheOrbitTable) {
    // The count changes with the camera's attribute table, so adding or removing an attribute
    // means changing this number.
    EXPECT_EQ(camera->GetAttributeInfoCount(), 29u);
    cKRAutoRef<cINQOrbitCameraController> orbit;
    // The references taken by these queries are held by the local auto refs and given back when
    // the test ends.
    EXPECT_TRUE(ObjectOf(camera)->QueryInterface(cINQOrbitCameraController::kIID, orbit.ReceiveVoid()));
    cKRAutoRef<cIKRWinMessageReceiver> listener;
    EXPECT_TRUE(ObjectOf(camera)->QueryInterface(cIKRWinMessageReceiver::kIID, listener.ReceiveVoid()));
    cKRAutoRef<cIKRMessageTarget2> actions;
    EXPECT_TRUE(ObjectOf(camera)->QueryInterface(cIKRMessageTarget2::kIID, actions.ReceiveVoid()));
}

TEST_F(OrbitCamera, CopyStateFromTakesTheOtherCamerasFollowers) {
    cNQOrbitCameraController* other = NewCamera();
    ASSERT_TRUE(other);
    other->SetZoomIndex(3);
    other->SetHeadingIndex(5);
    // A few short updates can leave the followers between start and target, so the copy has to
    // take current values as well as targets.
    UpdateTimes(other, 10, 16);
    camera->CopyStateFrom(static_cast<cINQOrbitCameraController*>(other));
    EXPECT_EQ(camera->GetZoomDistance(), other->GetZoomDistance());
    EXPECT_EQ(camera->GetHeading(), other->GetHeading());
    EXPECT_EQ(camera->GetHeadingTarget(), other->GetHeadingTarget());
}

// Works backwards from a pose: one camera places the viewer, and a second, fresh one must find the
// same distance, centre and heading from that pose alone.
TEST_F(OrbitCamera, AdoptingTheViewersPoseReproducesIt) {
    camera->SetZoomIndex(2);
    camera->SetHeadingIndex(3);
    camera->SetSlope(0.6f);
    // With the pitch tables off, the slope set above is the one in use.
    camera->SetUsePitchTables(false);
    UpdateTimes(camera, 200, 50);
    const cKRRigidTransform before = ViewerPose();
    cNQOrbitCameraController* other = NewCamera();
    other->AdoptViewerPose(ViewerUnknown());
    // A distance worked out from a pose need not match a table level, so the zoom is left free.
    EXPECT_TRUE(other->IsZoomFree());
    EXPECT_NEAR(other->GetZoomDistance(), camera->GetZoomDistance(), 1e-3f);
    Vector3f centre;
    other->GetCentre(&centre);
    EXPECT_NEAR(centre.x, 0.0f, 1e-3f);
    EXPECT_NEAR(centre.y, 0.0f, 1e-3f);
    // Adding a full turn before fmod brings small negative headings into the same range as
    // positive ones.
    EXPECT_NEAR(std::fmod(other->GetHeading() + 2 * kOrbitTestPi, 2 * kOrbitTestPi),
                std::fmod(camera->GetHeading() + 2 * kOrbitTestPi, 2 * kOrbitTestPi), 1e-3f);
    // A level viewer keeps the distance finite.
    viewer->SetLocalTransform(before.translation, Quaternionf{});
    other->AdoptViewerPose(ViewerUnknown());
    EXPECT_TRUE(std::isfinite(other->GetZoomDistance()));
}

TEST_F(OrbitCamera, TheCentreMarkerShowsTheCentreWhileActive) {
    camera->SetActive(true, ViewerUnknown());
    EXPECT_EQ(camera->GetCentreMarker(), nullptr);
    properties->SetProperty(cNQOrbitCameraController::kVisualizeCentreProperty, AnyBoolean(true));
    // Setting the property alone adds no marker; the camera acts on it when it is next made
    // active.
    camera->SetActive(true, ViewerUnknown());
    cKRAutoRef<cICompositionTreeNode> marker;
    ASSERT_TRUE(camera->GetCentreMarker());
    ASSERT_TRUE(camera->GetCentreMarker()->QueryInterface(cICompositionTreeNode::kIID, marker.ReceiveVoid()));
    // Both sides are cast to the same base type, so the pointers compare as one object. The marker
    // hangs in the scene beside the viewer, not under it.
    EXPECT_EQ(marker->GetParent(), static_cast<cICompositionTreeNode*>(static_cast<cISceneNode*>(scene.Get())));
    cKRAutoRef<cIShapeRefNode> shapes;
    ASSERT_TRUE(marker->QueryInterface(cIShapeRefNode::kIID, shapes.ReceiveVoid()));
    std::vector<cIKRUnknown*> shown;
    shapes->GetShapes(&shown);
    ASSERT_EQ(shown.size(), 1u);
    cKRAutoRef<cIShape> shape;
    ASSERT_TRUE(shown[0]->QueryInterface(cIShape::kIID, shape.ReceiveVoid()));
    // (Its sphere comes from the geometry classes, which the application links above the cameras.)
    EXPECT_STREQ(shape->GetName(), cNQOrbitCameraController::kCentreMarkerName);
    const cKRTypedFloat3 centre(std::vector<float>{1.0f, 2.0f, 0.0f}.data());
    EXPECT_TRUE(Send(kNQMsgMoveToImmediateAndStopMotion, &centre));
    // The marker is moved by the update, not by the message.
    UpdateTimes(camera, 1, 16);
    cKRRigidTransform placed;
    marker->GetLocalRigidTransform(&placed);
    EXPECT_EQ(placed.translation, (Vector3f{1.0f, 2.0f, 0.0f}));
    camera->SetActive(false, ViewerUnknown());
    // The test's own reference keeps the marker alive after the camera lets go of it, so its
    // parent can still be read.
    EXPECT_EQ(marker->GetParent(), nullptr);
}

TEST_F(OrbitCamera, EachUpdateReportsTheZoomLevelToTheEffectsSystem) {
    cKRAutoRef<ZoomRecorder> effects{new ZoomRecorder};
    auto* setup = new cFakeGameSetup(nullptr, static_cast<cINQEffectsComponent*>(effects.Get()));
    // The service must be there before the next camera is made: a camera started earlier does not
    // pick it up, as the end of this test shows.
    ASSERT_TRUE(mFrameWork->AddSystemService(setup));
    cNQOrbitCameraController* reporting = NewCamera();
    struct sCase {
        float distance;
        float level;
    } cases[] = {{56.0f, 1.0f}, {30.0f, 2.5f}, {10.0f, 5.0f}};
    // The level counts from one and includes the share between levels: 30 lies halfway between
    // indices 1 and 2, so it reports 1 + 1 + 0.5 = 2.5. The nearest distance, 10, reports 5.
    for (const sCase& c : cases) {
        sNQOrbitSavedView record;
        record.present = record.zoomIsFree = true;
        record.zoomDistance = c.distance;
        reporting->RestoreCapturedView(record);
        reporting->SnapAll();
        effects->levels.clear();
        // No time passes and no viewer is given, yet the zoom must still be reported, exactly
        // once.
        reporting->Update(0, nullptr);
        ASSERT_EQ(effects->levels.size(), 1u);
        EXPECT_FLOAT_EQ(effects->levels[0], c.level) << c.distance;
    }
    // The camera made before the service reports nothing.
    effects->levels.clear();
    camera->Update(0, nullptr);
    EXPECT_TRUE(effects->levels.empty());
}

}  // namespace
