// The orbit camera's input: drags, the zoom keys after a drag, the arrow-key pan and its
// acceleration, the saved-view keys, the wheel, the input actions and the keyboard freeze.
#include "camera/cameras/NQAngles.h"
#include "camera/cameras/NQCameraMessages.h"
#include "camera/cameras/tests/OrbitCameraFixture.h"
#include "framework/com/KRInputState.h"
#include "framework/com/KRWinMessage.h"
#include "framework/threads/KRMessageQueue.h"
#include "platform/VirtualKeys.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using orbittest::OrbitFixture;

// The tests reach the camera by three routes: queries sent straight to it (Drag, Axis), input
// actions sent through message server 2 (Action), and key or wheel events passed through input.
// Tests on that last route first let the camera put its default bindings into input.
class OrbitInput : public OrbitFixture {
protected:
    // The pair is a step for rotation drags but a position for zoom drags: there the test sends
    // 100, then 110, for a movement of 10.
    bool Drag(uint32_t message, int32_t x, int32_t y) {
        const sKRScreenPoint point(x, y);
        return Send(message, &point);
    }
    bool Axis(uint32_t message, float value) {
        const cKRTypedFloat1 typed(value);
        return Send(message, &typed);
    }
    // Delivers an input action of message server 2 with its data word.
    void Action(uint32_t type, uint32_t data = 0) {
        // A failed assertion here leaves only this helper; the calling test runs on.
        cKRAutoRef<cIKRMessage2> message;
        ASSERT_TRUE(Bus()->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid()));
        message->SetType(type);
        message->SetData1(data);
        // The camera is active only around the send, with no viewer. Callers check the result
        // straight after Action returns, so the action has to take effect during SendMessage.
        camera->SetActive(true, nullptr);
        Bus()->SendMessage(message);
        camera->SetActive(false, nullptr);
    }
    // A key-down (repeat count 1 is the first press) or, with repeat 0, the key-up.
    void Key(uint32_t key, int32_t modifiers, int32_t repeat = 1) {
        input->HandleKey(ObjectOf(camera), repeat ? kKRWinKeyDown : kKRWinKeyUp, int32_t(key), modifiers, repeat);
    }

    // Shared by the key and wheel tests; the fixture makes a fresh one for each test, so no
    // bindings carry over.
    cKRAutoRef<cKRInputState> input{new cKRInputState};
};

// The expected changes are -0.003 of heading per horizontal unit and -0.005 of pitch blend per
// vertical unit. The smaller part of an uneven drag is dropped, so (10, 2) gives -0.03 and no
// pitch, while the equal (5, 5) changes both. (2000, 0) would come to -6 but is limited to -3.
TEST_F(OrbitInput, RotationDragsTurnOrTiltByTheirDominantAxis) {
    struct sCase {
        int32_t dx, dy;
        float headingChange;
        float pitchChange;
    } cases[] = {{10, 2, -0.03f, 0.0f}, {2, 10, 0.0f, -0.05f}, {2000, 0, -3.0f, 0.0f}, {5, 5, -0.015f, -0.025f}};
    for (const sCase& c : cases) {
        // Without the reset, the free heading left by the first case would break the second, which
        // expects the heading to stay on its table entry.
        camera->ResetToDefaults();
        const float heading = camera->GetHeading(), blend = camera->GetPitchBlend();
        EXPECT_TRUE(Drag(kNQMsgContinueRotMovement, c.dx, c.dy));
        // The difference is taken between wrapped angles, so a heading that passes a full turn
        // still compares equal.
        EXPECT_NEAR(NQAngleDifference(NQWrapAngle(heading + c.headingChange), camera->GetHeadingTarget()), 0.0f, 1e-5f)
            << c.dx << "," << c.dy;
        EXPECT_EQ(camera->IsHeadingFree(), c.headingChange != 0.0f);
        EXPECT_NEAR(camera->GetPitchBlendTarget(), blend + c.pitchChange, 1e-6f);
    }
}

TEST_F(OrbitInput, ZoomInAfterAZoomDragOnlyEndsTheFreeZoom) {
    // The start position is what the next drag is measured from: 110 - 100 gives the 10 in the sum
    // below.
    EXPECT_TRUE(Drag(kNQMsgStartZoomMovement, 0, 100));
    EXPECT_TRUE(Drag(kNQMsgContinueZoomMovement, 0, 110));
    // 56 - 10 × 2 × 66 × 0.02 = 29.6: the first level at or inside is 20 (index 2).
    EXPECT_TRUE(camera->IsZoomFree());
    EXPECT_FLOAT_EQ(camera->GetFreeZoomDistance(), 29.6f);
    EXPECT_EQ(camera->GetZoomIndex(), 2);
    // The free distance already chose index 2, so the first zoom-in just settles on that level.
    // Only the second one steps on to index 3.
    EXPECT_TRUE(Send(kNQMsgZoomIn));
    EXPECT_FALSE(camera->IsZoomFree());
    EXPECT_EQ(camera->GetZoomIndex(), 2);
    EXPECT_TRUE(Send(kNQMsgZoomIn));
    EXPECT_EQ(camera->GetZoomIndex(), 3);
    // Index 4 is the nearest of the five default levels and index 0 the farthest.
    EXPECT_TRUE(Send(kNQMsgZoomInMax));
    EXPECT_EQ(camera->GetZoomIndex(), 4);
    EXPECT_TRUE(Send(kNQMsgZoomOutMax));
    EXPECT_EQ(camera->GetZoomIndex(), 0);
    // The orbit camera does not answer this query, and an unanswered query returns false.
    EXPECT_FALSE(Send(kNQMsgOrient));
}

// 120 is the standard Windows wheel step for one notch. The factor 66 equals 56 + 10, the two ends
// of the default zoom range, so the distance becomes 56 - 2.64 = 53.36.
TEST_F(OrbitInput, OneWheelNotchZoomsInByFourPercent) {
    camera->SetupDefaultBindings(input.Get());
    input->HandleMouse(ObjectOf(camera), kKRWinMouseWheel, 0, 0, 120);
    EXPECT_TRUE(camera->IsZoomFree());
    EXPECT_FLOAT_EQ(camera->GetFreeZoomDistance(), 56.0f - 0.04f * 66.0f);
}

TEST_F(OrbitInput, HeldArrowKeysAccelerateThePanAndReleaseResetsIt) {
    camera->SetupDefaultBindings(input.Get());
    // Let heading and distance settle first, because the expected pan below is worked out from
    // their current values.
    UpdateTimes(camera, 200, 50);
    const float h = camera->GetHeading();
    // The pan step grows with distance and with the root of the field of view, for example about
    // 0.73 for a field of view of 0.56 at distance 56.
    const float unit = std::sqrt(camera->GetFieldOfView() * 30.0f) * camera->GetZoomDistance() * 0.0032f;
    // The first key-down fires the first press and the repeat binding: repeats 2 and 3.
    Key(platform::VK_UP, 0);
    EXPECT_EQ(camera->GetAxisRepeat(), 3.0f);
    Vector3f target;
    camera->GetCentreTarget(&target);
    // The camera stands at +(cos h, sin h) from the centre, so the minus sign means that the up
    // key pushes the centre away from the camera.
    EXPECT_NEAR(target.x, -3.0f * unit * std::cos(h), 1e-4f);
    EXPECT_NEAR(target.y, -3.0f * unit * std::sin(h), 1e-4f);
    // A held key fires only the repeat binding, so the counter goes up by one instead of two.
    Key(platform::VK_UP, 0, 2);
    EXPECT_EQ(camera->GetAxisRepeat(), 4.0f);
    Key(platform::VK_UP, 0, 0);
    EXPECT_EQ(camera->GetAxisRepeat(), 1.0f);
    // Both axes share one repeat counter: a nonzero value on axis 2 raises it, and a zero on axis
    // 1 resets it.
    EXPECT_TRUE(Axis(kNQMsgAxis2, 1.0f));
    EXPECT_EQ(camera->GetAxisRepeat(), 2.0f);
    EXPECT_TRUE(Axis(kNQMsgAxis1, 0.0f));
    EXPECT_EQ(camera->GetAxisRepeat(), 1.0f);
}

// The modifier selects the operation on the view: 2 saves it, 0 restores it by moving the targets,
// and 1 restores it and snaps to it.
TEST_F(OrbitInput, KeyFiveSavesRestoresAndSnapsViewTwo) {
    camera->SetupDefaultBindings(input.Get());
    camera->SetZoomIndex(3);
    camera->SetHeadingIndex(2);
    UpdateTimes(camera, 200, 50);
    cKRAutoRef<orbittest::BusListener> listener{new orbittest::BusListener};
    Bus()->AddNotification(listener, cNQOrbitCameraController::kMsgViewSaved);
    Key('5', 2);
    EXPECT_EQ(listener->types, std::vector<uint32_t>{cNQOrbitCameraController::kMsgViewSaved});
    Bus()->RemoveNotification(listener, cNQOrbitCameraController::kMsgViewSaved);
    // A copy, so the later checks compare with the view as it was saved.
    const sNQOrbitSavedView saved = camera->GetSavedView(2);
    ASSERT_TRUE(saved.present);
    EXPECT_EQ(saved.zoomIndex, 3);
    EXPECT_EQ(saved.headingIndex, 2);
    // Move well away from the saved view and settle there, so that a restore has something visible
    // to change.
    camera->SetZoomIndex(0);
    camera->SetHeadingIndex(6);
    UpdateTimes(camera, 200, 50);
    Key('5', 0);
    EXPECT_EQ(camera->GetZoomIndex(), 3);
    EXPECT_FLOAT_EQ(camera->GetHeadingTarget(), saved.heading);
    // The plain restore has set only where the zoom is heading; with no update since, the current
    // distance is still the old one.
    EXPECT_NE(camera->GetZoomDistance(), saved.zoomDistance);
    Key('5', 1);
    EXPECT_EQ(camera->GetZoomDistance(), saved.zoomDistance);
    EXPECT_EQ(camera->GetHeading(), saved.heading);
    // An empty view restores nothing.
    Key('9', 0);
    EXPECT_EQ(camera->GetZoomIndex(), 3);
}

TEST_F(OrbitInput, InputActionsDriveZoomViewsAndKeyboardVelocities) {
    Action(0xcca298c4);
    EXPECT_EQ(camera->GetZoomIndex(), 1);
    Action(0x2ca298e9);
    EXPECT_EQ(camera->GetZoomIndex(), 0);
    Action(0xaca2982a, 1);
    EXPECT_TRUE(camera->GetSavedView(2).present);
    // A rotation action sets the target velocity instead of adding to it: 5, then -5 for the
    // opposite direction, then 0 for the stop.
    Action(0x4ca2991e);
    EXPECT_EQ(camera->GetKeyboardRotation().target, 5.0f);
    Action(0x0ca29915);
    EXPECT_EQ(camera->GetKeyboardRotation().target, -5.0f);
    Action(0x4ca2991f);
    EXPECT_EQ(camera->GetKeyboardRotation().target, 0.0f);
    Action(0xad41f8d8);
    EXPECT_EQ(camera->GetKeyboardZoom().target, -5.0f);
}

TEST_F(OrbitInput, HeldRotationTurnsTheCameraUntilTheKeyboardIsFrozen) {
    cIKRMessageServer* server = KRGetMessageServer();
    ASSERT_TRUE(server);
    cKRMessage freeze{cNQOrbitCameraController::kMsgFreezeKeyboard, 0, 0, 0};
    cKRMessage thaw{cNQOrbitCameraController::kMsgThawKeyboard, 0, 0, 0};
    Action(0x4ca2991e);
    // One update lets the held rotation act before the freeze, so the freeze has a running
    // velocity to cancel.
    UpdateTimes(camera, 1, 16);
    const float heading = camera->GetHeadingTarget();
    server->SendMessage(&freeze);
    EXPECT_TRUE(camera->IsKeyboardFrozen());
    // The current velocity must be exactly zero as well as the target, otherwise the remainder
    // would go on turning the heading.
    UpdateTimes(camera, 10, 16);
    EXPECT_EQ(camera->GetKeyboardRotation().target, 0.0f);
    EXPECT_EQ(camera->GetKeyboardRotation().current, 0.0f);
    EXPECT_EQ(camera->GetHeadingTarget(), heading);
    EXPECT_FALSE(camera->IsHeadingFree());
    server->SendMessage(&thaw);
    EXPECT_FALSE(camera->IsKeyboardFrozen());
    // The freeze cleared the target velocity and the thaw does not bring it back, so the action is
    // sent again.
    Action(0x4ca2991e);
    // The velocity turns the heading once it reaches a whole unit.
    UpdateTimes(camera, 30, 16);
    EXPECT_TRUE(camera->IsHeadingFree());
    EXPECT_NE(camera->GetHeadingTarget(), heading);
}

TEST_F(OrbitInput, AScreenPanMovesTheCentreEveryUpdateAcrossTheView) {
    UpdateTimes(camera, 200, 50);
    const cKRTypedFloat3 right(std::vector<float>{10.0f, 0.0f, 0.0f}.data());
    ObjectOf(camera)->HandleMessage(kNQMsgMoveToRelative, 0, const_cast<cKRTypedFloat3*>(&right), nullptr);
    const Vector3f move = camera->GetPendingMove();
    // The pan runs along the ground, across the line of sight (heading h: camera at +(cos h, sin h)).
    const float h = camera->GetHeading();
    EXPECT_GT(std::hypot(move.x, move.y), 0.0f);
    // The dot product with the line of sight is zero when the pan runs purely sideways.
    EXPECT_NEAR(move.x * std::cos(h) + move.y * std::sin(h), 0.0f, 1e-5f);
    EXPECT_EQ(move.z, 0.0f);
    // Moving right on screen moves the centre to the camera's right.
    EXPECT_GT(-move.x * std::sin(h) + move.y * std::cos(h), 0.0f);
    Vector3f before, after;
    camera->GetCentre(&before);
    UpdateTimes(camera, 1, 16);
    camera->GetCentreTarget(&after);
    // One update moves the centre's target by seven times the pending move, so a pending x of 0.1
    // shifts it by 0.7.
    EXPECT_NEAR(after.x, before.x + 7.0f * move.x, 1e-4f);
    EXPECT_NEAR(after.y, before.y + 7.0f * move.y, 1e-4f);
    // A pan by hand leaves tracking off, so a tracked node cannot pull the centre back.
    EXPECT_FALSE(camera->IsTrackingEnabled());
}

}  // namespace
