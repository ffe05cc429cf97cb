// The framing cameras: their drags, framing a node's scene, the pose they write into the
// viewer against an independent float64 reference, their bindings and message tables.
#include "camera/cameras/NQCameraDefinition.h"
#include "camera/cameras/NQCameraMessages.h"
#include "camera/cameras/NQFramingCameraController2.h"
#include "camera/cameras/tests/OrbitCameraFixture.h"
#include "framework/com/KRInputState.h"
#include "framework/com/KRWinMessage.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/nodes/BoundedNode.h"
#include "scenegraph/nodes/IShapeRefNode.h"
#include "scenegraph/nodes/SGNodeTypes.h"
#include "scenegraph/resources/ViewerRecord.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orbittest::OrbitFixture;

// For values read straight from the camera, such as heading, tilt and offset.
constexpr float kFramingTestTolerance = 1e-5f;
// Looser than the tolerance above, because the pose passes through several float steps and a
// rotation conversion before it is compared with a float64 calculation.
constexpr float kFramingTestPoseTolerance = 1e-4f;

// A shape reference node with geometry whose bounds are the point at its translation.
class FramingPointShape final : public cBoundedNodeT<cIBoundedNode>, public cIShapeRefNode {
public:
    // Sets the mask bit that goes with the shape reference interface which QueryInterface answers.
    FramingPointShape() { SetMaskBit(kShapeRefNodeMaskBit, true); }
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIShapeRefNode::kIID) return KRAnswerInterface<cIShapeRefNode>(this, out);
        return cBoundedNodeT::QueryInterface(iid, out);
    }
    // Must name the same extra interface as QueryInterface, so that the two answers agree.
    bool IsSupportedInterface(uint32_t iid) override {
        return iid == cIShapeRefNode::kIID || cBoundedNodeT::IsSupportedInterface(iid);
    }
    // Both bases declare reference counting; forwarding to the bounded node keeps one count for
    // the object.
    uint32_t AddRef() override { return cBoundedNodeT::AddRef(); }
    uint32_t Release() override { return cBoundedNodeT::Release(); }
    void GetShapes(std::vector<cIKRUnknown*>*) override {}
    void AddShape(cIKRUnknown*) override {}
    bool RemoveShape(cIKRUnknown*) override { return false; }
    bool HasShape(cIKRUnknown*) override { return false; }
    uint32_t GetShapeCount() override { return 0; }
    // Reports geometry although the shape count is 0: the node has bounds to offer but no real
    // shapes behind them.
    bool HasGeometry() override { return true; }
    uint16_t GetFlags() override { return 0; }

protected:
    cICompositionTreeNode* NewOfClass() override { return nullptr; }
};

class FramingCamera : public OrbitFixture {
protected:
    // Takes the points out of the scene and shuts the cameras down before the base fixture takes
    // down what they depend on.
    void TearDown() override {
        for (auto& shape : shapes) scene->RemoveChild(shape);
        shapes.clear();
        for (auto& made : framing) made->Shutdown();
        framing.clear();
        OrbitFixture::TearDown();
    }
    // A new framing camera of the type ("Mouse" or the second), made by class id.
    cNQFramingCameraController* NewFraming(uint32_t classId) {
        cKRAutoRef<cINQCameraController> made;
        if (!KRCreateInstance(classId, made.Receive()) || !made) return nullptr;
        made->Init();
        // This reference keeps the returned raw pointer valid until TearDown. The dynamic cast
        // gives null when the class id makes some other controller, which callers can assert on.
        framing.push_back(made);
        return dynamic_cast<cNQFramingCameraController*>(made.Get());
    }
    // Gives the camera as the interface through which the tests send messages and read the message
    // table.
    cIKRConnectable* ObjectOfFraming(cNQFramingCameraController* framed) { return framed; }
    bool SendPoint(cNQFramingCameraController* framed, uint32_t message, int32_t x, int32_t y) {
        // The query takes a pointer to non-const data, hence the cast. The point lives on the
        // stack and lasts only for this call.
        const sKRScreenPoint point(x, y);
        return ObjectOfFraming(framed)->HandleQuery(message, 0, const_cast<sKRScreenPoint*>(&point));
    }
    void AddPoint(const Vector3f& at, bool pruned = false) {
        cKRAutoRef<FramingPointShape> shape(new FramingPointShape);
        shape->SetTranslation(at);
        // A pruned point stays in the scene but carries the bit that tells framing to leave it
        // out.
        if (pruned) shape->SetMaskBit(cNQFramingCameraController::kFramePruneBit, true);
        scene->AddChild(shape);
        shapes.push_back(shape);
    }
    // The reference pose for the camera's heading, tilt, offset and centre.
    std::vector<float> ReferencePose(cNQFramingCameraController* framed) {
        const Vector3f o = framed->GetOffset(), c = framed->GetCentre();
        std::vector<std::string> arguments;
        // The script takes its eight numbers by position: heading, tilt, the offset's x, y and z,
        // then the centre's x, y and z.
        for (float v : {framed->GetHeading(), framed->GetTilt(), o.x, o.y, o.z, c.x, c.y, c.z}) {
            std::ostringstream text;
            // Nine significant digits are enough to carry a float through text and back without
            // changing it.
            text.precision(9);
            text << v;
            arguments.push_back(text.str());
        }
        std::istringstream out(RunSourceScript("camera/cameras/tests/framing_reference.py", arguments));
        std::vector<float> values;
        // Reading stops at the first thing that is not a number. A script that fails therefore
        // yields too few values, which the caller detects by the count.
        for (float v; out >> v;) values.push_back(v);
        return values;
    }
    std::vector<float> ViewerPoseValues() {
        const cKRRigidTransform pose = ViewerPose();
        Matrix3f rotation;
        // The rotation is compared as a matrix because a quaternion and its negative describe the
        // same rotation. Three translation values and nine matrix values make the 12 that are
        // compared.
        Quaternionf::ToMatrix3(rotation, pose.rotation);
        std::vector<float> values{pose.translation.x, pose.translation.y, pose.translation.z};
        values.insert(values.end(), rotation.m.begin(), rotation.m.end());
        return values;
    }
    void ExpectPoseMatchesReference(cNQFramingCameraController* framed, const char* what) {
        const std::vector<float> reference = ReferencePose(framed);
        // Stops before the loop would read past the end of a short reference. It leaves only this
        // helper, and the calling test goes on.
        ASSERT_EQ(reference.size(), 12u) << what << ": the reference script failed";
        const std::vector<float> pose = ViewerPoseValues();
        for (size_t i = 0; i < 12; ++i)
            EXPECT_NEAR(pose[i], reference[i], kFramingTestPoseTolerance) << what << ", value " << i;
    }

    std::vector<cKRAutoRef<cINQCameraController>> framing;
    std::vector<cKRAutoRef<FramingPointShape>> shapes;
};

// Each row starts a drag at (100, 100) from heading 1.0, tilt 0.2 and offset (0, 10, 0),
// then sends the continuation twice: the second must give what the first gave.
TEST_F(FramingCamera, DragsMeasureFromTheirStartAndClampTheTilt) {
    // The point (x, y) is where the drag continues to, and the remaining fields are the state
    // expected there. Turning costs 0.0025 per pixel: 100 pixels right take the heading from 1.0
    // to 1.25. With 400 pixels down the tilt would be 0.2 + 1.0 = 1.2, and is held at 0.5.
    struct sRow {
        const char* name;
        uint32_t classId;
        uint32_t start;
        uint32_t proceed;
        int32_t x, y;
        float heading, tilt;
        Vector3f offset;
    };
    constexpr uint32_t kMouse = cNQFramingCameraController::kCLSID, kMaya = cNQFramingCameraController2::kCLSID;
    // The "zoom 100 down" row also moves 30 pixels sideways, which the first camera must ignore.
    // The second camera zooms by the horizontal distance instead, so its vertical drag leaves the
    // offset at 10.
    const sRow rows[] = {
        {"turn right 100", kMouse, kNQMsgStartRotMovement, kNQMsgContinueRotMovement, 200, 100, 1.25f, 0.2f, {0, 10, 0}},
        {"turn 400 down clamps", kMouse, kNQMsgStartRotMovement, kNQMsgContinueRotMovement, 100, 500, 1.0f, 0.5f,
         {0, 10, 0}},
        {"turn 400 up clamps", kMouse, kNQMsgStartRotMovement, kNQMsgContinueRotMovement, 100, -300, 1.0f, -0.5f,
         {0, 10, 0}},
        {"move right and down", kMouse, kNQMsgStartTransMovement, kNQMsgContinueTransMovement, 200, 150, 1.0f, 0.2f,
         {1.0f, 10.0f, -0.5f}},
        {"zoom 100 down", kMouse, kNQMsgStartZoomMovement, kNQMsgContinueZoomMovement, 130, 200, 1.0f, 0.2f,
         {0, 9.0f, 0}},
        {"second: zoom 100 right", kMaya, kNQMsgStartZoomMovement, kNQMsgContinueZoomMovement, 200, 100, 1.0f, 0.2f,
         {0, 9.0f, 0}},
        {"second: zoom 100 down is no zoom", kMaya, kNQMsgStartZoomMovement, kNQMsgContinueZoomMovement, 100, 200,
         1.0f, 0.2f, {0, 10, 0}},
        {"second: turn as the first", kMaya, kNQMsgStartRotMovement, kNQMsgContinueRotMovement, 60, 140, 0.9f, 0.3f,
         {0, 10, 0}},
    };
    for (const sRow& row : rows) {
        // A new camera for each row, so no drag or offset carries over from the row before.
        cNQFramingCameraController* framed = NewFraming(row.classId);
        ASSERT_TRUE(framed) << row.name;
        framed->LookAlong({0.0f, 0.0f, 0.0f}, {0.0f, 10.0f, 0.0f});
        // LookAlong of no direction looks along +y: heading and tilt 0; set the row's start.
        ASSERT_TRUE(SendPoint(framed, kNQMsgStartRotMovement, 0, 0));
        // From (0, 0), 400 pixels right and 80 down at 0.0025 per pixel give heading 1.0 and tilt
        // 0.2, the common start of all rows. The two assertions below stop the test if this
        // preparation fails.
        ASSERT_TRUE(SendPoint(framed, kNQMsgContinueRotMovement, 400, 80));
        ASSERT_NEAR(framed->GetHeading(), 1.0f, kFramingTestTolerance);
        ASSERT_NEAR(framed->GetTilt(), 0.2f, kFramingTestTolerance);
        ASSERT_TRUE(SendPoint(framed, row.start, 100, 100)) << row.name;
        // The same point is sent twice because a drag is measured from its start. If each message
        // added to the last state instead, "turn right 100" would reach 1.5 on the second pass.
        for (int repeat = 0; repeat < 2; ++repeat) {
            ASSERT_TRUE(SendPoint(framed, row.proceed, row.x, row.y)) << row.name;
            EXPECT_NEAR(framed->GetHeading(), row.heading, kFramingTestTolerance) << row.name << " #" << repeat;
            EXPECT_NEAR(framed->GetTilt(), row.tilt, kFramingTestTolerance) << row.name << " #" << repeat;
            const Vector3f o = framed->GetOffset();
            EXPECT_NEAR(o.x, row.offset.x, kFramingTestTolerance) << row.name << " #" << repeat;
            EXPECT_NEAR(o.y, row.offset.y, kFramingTestTolerance) << row.name << " #" << repeat;
            EXPECT_NEAR(o.z, row.offset.z, kFramingTestTolerance) << row.name << " #" << repeat;
        }
    }
}

// "Reset" turns the second camera back (centre, offset and clips stay); the first camera
// does not know it. Messages without a screen point are not drags.
TEST_F(FramingCamera, OnlyTheSecondCameraResetsAndDragsNeedAPoint) {
    cNQFramingCameraController* mouse = NewFraming(cNQFramingCameraController::kCLSID);
    cNQFramingCameraController* maya = NewFraming(cNQFramingCameraController2::kCLSID);
    // Both cameras get the same centre and direction, so the different results below come from
    // their classes.
    for (cNQFramingCameraController* framed : {mouse, maya}) {
        framed->SetCentre({1, 2, 3});
        framed->LookAlong({3, 4, 0}, {0, 0, 0});
    }
    const float heading = mouse->GetHeading();
    // False means that the message was not handled, and the heading must be untouched as well.
    EXPECT_FALSE(ObjectOfFraming(mouse)->HandleQuery(kNQMsgReset, 0, nullptr));
    EXPECT_EQ(mouse->GetHeading(), heading);
    EXPECT_TRUE(ObjectOfFraming(maya)->HandleQuery(kNQMsgReset, 0, nullptr));
    EXPECT_FLOAT_EQ(maya->GetHeading(), cNQFramingCameraController::kResetHeading);
    EXPECT_FLOAT_EQ(maya->GetTilt(), cNQFramingCameraController::kResetTilt);
    EXPECT_EQ(maya->GetCentre(), (Vector3f{1, 2, 3}));
    // The direction (3, 4, 0) has length 5. The offset keeps that as its y component, the viewing
    // distance in the camera's own frame, and the reset leaves it alone.
    EXPECT_EQ(maya->GetOffset(), (Vector3f{0, 5, 0})) << "the direction's length";
    // A valid typed value of the wrong type. It checks that the camera looks at the type of the
    // data before reading it as a point; the last line covers null data.
    const cKRTypedFloat1 notAPoint(3.0f);
    EXPECT_FALSE(ObjectOfFraming(mouse)->HandleQuery(kNQMsgStartRotMovement, 0, const_cast<cKRTypedFloat1*>(&notAPoint)));
    EXPECT_FALSE(ObjectOfFraming(mouse)->HandleQuery(kNQMsgContinueRotMovement, 0, nullptr));
}

// FrameNode looks at the box of the node's whole scene (pruned children left out) from
// 1.1 diagonals away; an empty scene frames the origin as a unit box; null does nothing.
TEST_F(FramingCamera, FramingTakesTheBoxOfTheWholeScene) {
    cNQFramingCameraController* framed = NewFraming(cNQFramingCameraController::kCLSID);
    framed->FrameNode(ViewerUnknown());
    EXPECT_EQ(framed->GetCentre(), (Vector3f{0, 0, 0}));
    // A unit box has the diagonal sqrt(3), so the distance is 1.1 * 1.732, about 1.905.
    EXPECT_NEAR(framed->GetOffset().y, 1.1f * std::sqrt(3.0f), kFramingTestTolerance) << "an empty scene";

    AddPoint({-1, -1, -1});
    AddPoint({1, 1, 1});
    // If this point were counted, the box would reach to 50 and its centre would leave the origin.
    AddPoint({50, 50, 50}, true);
    // Gives the centre a target elsewhere. Framing must replace the target along with the centre,
    // or later updates would pull the camera away from the box.
    framed->SetCentreTarget({7, 7, 7});
    framed->FrameNode(ViewerUnknown());
    EXPECT_EQ(framed->GetCentre(), (Vector3f{0, 0, 0}));
    EXPECT_EQ(framed->GetCentreFollower().target, (Vector3f{0, 0, 0})) << "the camera jumps";
    EXPECT_NEAR(framed->GetOffset().x, 0.0f, kFramingTestTolerance);
    // The box from -1 to 1 has sides of 2 and the diagonal 2 * sqrt(3) = 3.4641; 1.1 times that is
    // 3.8105.
    EXPECT_NEAR(framed->GetOffset().y, 3.8105f, 1e-4f);
    EXPECT_NEAR(framed->GetOffset().z, 0.0f, kFramingTestTolerance);
    EXPECT_NEAR(framed->GetTilt(), 0.19444f, 1e-5f);
    EXPECT_NEAR(framed->GetHeading(), 1.13889f, 1e-5f);

    // An offset that framing would not produce here, so that any change made by the null call
    // would show.
    framed->SetOffset({0, 99, 0});
    framed->FrameNode(nullptr);
    EXPECT_EQ(framed->GetOffset(), (Vector3f{0, 99, 0}));
}

// The pose written into the viewer matches the reference: after a reset with offset
// (0, 10, 0) at the origin, and after framing an off-centre box and dragging. The view
// gets the field of view and the definition's clip planes.
TEST_F(FramingCamera, ThePoseInTheViewerMatchesTheReference) {
    cNQFramingCameraController* maya = NewFraming(cNQFramingCameraController2::kCLSID);
    maya->ResetToDefaults();
    // The centre and offset are set after the reset, which does not change them itself. Only
    // Update writes the resulting pose into the viewer.
    maya->SetCentre({0, 0, 0});
    maya->SetOffset({0, 10, 0});
    maya->Update(16, ViewerUnknown());
    // With the centre at the origin, the eye's distance from the origin is the offset's length,
    // 10.
    EXPECT_NEAR(Vector3fLength(ViewerPose().translation), 10.0f, kFramingTestPoseTolerance);
    ExpectPoseMatchesReference(maya, "after a reset");

    cNQFramingCameraController* mouse = NewFraming(cNQFramingCameraController::kCLSID);
    cNQCameraDefinition definition;
    // The lists differ in length on purpose. The checks below expect the first near clip, 0.5, and
    // the only far clip, 250.
    definition.nearClips = {0.5f, 2.0f};
    definition.farClips = {250.0f};
    mouse->ApplyDefinition(definition);
    // Together with the next point this gives a box centred at (4, 4, 1.5), so an error in how the
    // centre enters the pose cannot hide behind a zero.
    AddPoint({2, 3, 1});
    AddPoint({6, 5, 2});
    mouse->FrameNode(ViewerUnknown());
    EXPECT_TRUE(SendPoint(mouse, kNQMsgStartRotMovement, 10, 10));
    // 80 pixels right and 40 down ask for 0.2 more heading and 0.1 more tilt. The move drag that
    // follows makes the sideways parts of the offset count too.
    EXPECT_TRUE(SendPoint(mouse, kNQMsgContinueRotMovement, 90, 50));
    EXPECT_TRUE(SendPoint(mouse, kNQMsgStartTransMovement, 10, 10));
    EXPECT_TRUE(SendPoint(mouse, kNQMsgContinueTransMovement, 30, 0));
    mouse->Update(16, ViewerUnknown());
    // The reference is computed from the camera's present state, so it must be taken after Update
    // and before anything else changes the camera.
    ExpectPoseMatchesReference(mouse, "after framing and drags");
    const cViewerRecord* record = viewer->GetViewerRecord(0);
    ASSERT_TRUE(record);
    // The definition names no field of view, so this is the camera's own 60 degrees, in radians.
    EXPECT_NEAR(record->fov, 60.0f * 0.017453292f, kFramingTestTolerance);
    EXPECT_FLOAT_EQ(record->nearClip, 0.5f);
    EXPECT_FLOAT_EQ(record->farClip, 250.0f);
    EXPECT_EQ(mouse->GetLookAtPoint(), mouse->GetCentre());

    // Clip lists that are empty keep the defaults.
    cNQFramingCameraController* plain = NewFraming(cNQFramingCameraController::kCLSID);
    plain->ApplyDefinition(cNQCameraDefinition{});
    EXPECT_FLOAT_EQ(plain->GetNearClip(), 1.0f);
    EXPECT_FLOAT_EQ(plain->GetFarClip(), 100.0f);
}

// Without a viewer the camera only steps its centre (and still broadcasts).
TEST_F(FramingCamera, WithoutAViewerOnlyTheCentreMoves) {
    cNQFramingCameraController* framed = NewFraming(cNQFramingCameraController::kCLSID);
    framed->SetCentre({0, 0, 0});
    // The target is set apart from the centre, which leaves a distance for Update to cover.
    framed->SetCentreTarget({10, 0, 0});
    const cKRRigidTransform before = ViewerPose();
    // One step must move the centre towards the target without reaching it, so x ends strictly
    // between 0 and 10.
    framed->Update(50, nullptr);
    EXPECT_GT(framed->GetCentre().x, 0.0f);
    EXPECT_LT(framed->GetCentre().x, 10.0f);
    EXPECT_EQ(framed->GetLookAtPoint(), framed->GetCentre());
    // The viewer's pose was saved before the step. With null passed in, the camera must not write
    // to a viewer it may know from elsewhere.
    EXPECT_EQ(ViewerPose().translation, before.translation);
}

// The tables hold the base's 14 entries, the six drags and MouseEvent, and Reset for the
// second camera. Its bindings: alt + button 0 turns, and "F" resets.
TEST_F(FramingCamera, TablesAndBindings) {
    cNQFramingCameraController* mouse = NewFraming(cNQFramingCameraController::kCLSID);
    cNQFramingCameraController* maya = NewFraming(cNQFramingCameraController2::kCLSID);
    // 14 base entries, six drag messages and MouseEvent make 21; Reset brings the second camera to
    // 22.
    EXPECT_EQ(ObjectOfFraming(mouse)->GetAttributeInfoCount(), 21u);
    EXPECT_EQ(ObjectOfFraming(maya)->GetAttributeInfoCount(), 22u);
    sKREventType reset;
    EXPECT_EQ(ObjectOfFraming(maya)->FindAttributeInfo(&reset, kNQMsgReset)->id, kNQMsgReset);
    // An unknown message yields an entry with id 0 rather than a null pointer, which is why the
    // result can be read directly.
    EXPECT_EQ(ObjectOfFraming(mouse)->FindAttributeInfo(&reset, kNQMsgReset)->id, 0u);

    cKRAutoRef<cKRInputState> input{new cKRInputState};
    maya->SetupDefaultBindings(input);
    // Gives the camera a direction before the key is sent, so that the heading checked next is the
    // one set by the reset.
    maya->LookAlong({0, 1, 0}, {0, 0, 0});
    EXPECT_TRUE(input->HandleKey(ObjectOfFraming(maya), kKRWinKeyDown, cNQFramingCameraController2::kResetKey, 0, 1));
    EXPECT_FLOAT_EQ(maya->GetHeading(), cNQFramingCameraController::kResetHeading);

    // A separate input state, so that the second camera's bindings cannot take part in the first
    // camera's drag.
    cKRAutoRef<cKRInputState> plainInput{new cKRInputState};
    mouse->SetupDefaultBindings(plainInput);
    mouse->LookAlong({0, 1, 0}, {0, 0, 0});
    const float heading = mouse->GetHeading();
    // The input state's flag of a held button 0; modifiers are bits 16 to 18.
    constexpr uint32_t kFramingTestButton0Held = 1u << 20;
    // The drag begins with the first motion while the button is held.
    plainInput->HandleMouse(ObjectOfFraming(mouse), kKRWinLeftDown, 100, 100, kFramingTestButton0Held);
    plainInput->HandleMouse(ObjectOfFraming(mouse), kKRWinMouseMove, 101, 100, kFramingTestButton0Held);
    // The drag starts at the first motion, (101, 100), not at the press. This move is therefore 40
    // pixels, or 0.1 of heading; measured from the press it would be 41 pixels and 0.1025, well
    // outside the tolerance.
    plainInput->HandleMouse(ObjectOfFraming(mouse), kKRWinMouseMove, 141, 100, kFramingTestButton0Held);
    EXPECT_NEAR(mouse->GetHeading(), heading + 40 * cNQFramingCameraController::kDragScale, kFramingTestTolerance)
        << "button 0 alone turns the first camera";
}

}  // namespace
