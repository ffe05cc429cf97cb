// A "Live" orbit camera made from a camera script drives a viewer node: its pose after
// zoom, rotation and wheel input matches an independent float64 reference, and its saved
// state brings a second camera to the same pose.
#include "camera/cameras/NQCameraDefinition.h"
#include "camera/cameras/NQCameraMessages.h"
#include "camera/cameras/NQCameraRegistry.h"
#include "camera/cameras/tests/OrbitCameraFixture.h"
#include "framework/com/KRInputState.h"
#include "framework/com/KRWinMessage.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/script/KRCommandError.h"
#include "framework/script/KRCommandParser.h"
#include "framework/script/KRCommandParserCOMDirector.h"
#include "math/KRRigidTransform.h"
#include "scenegraph/tests/PythonScript.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

using orbittest::OrbitFixture;

// The count and the frame length go to both the camera and the reference script, so the two
// simulate the same span: 100 updates of 16, or 1600 in total.
constexpr int kOrbitViewerUpdates = 100;
constexpr uint32_t kOrbitViewerFrame = 16;
// The settling of the second camera is bounded.
constexpr int kOrbitViewerSettleLimit = 1000;
constexpr float kOrbitViewerTolerance = 1e-4f;

// Loads the script once per test, so the registry already holds its definitions when the body
// runs. A fatal failure in SetUp skips the body, but TearDown still runs.
class OrbitViewer : public OrbitFixture {
protected:
    void SetUp() override {
        OrbitFixture::SetUp();
        LinkDirectors({KRGetCommandParserCOMDirector()});
        ASSERT_TRUE(KRCreateInstance(cINQCameraRegistry::kCLSID, registry.Receive()));
        ASSERT_TRUE(registry->RegisterStandardCameraTypes());
        parser->Init(false);
        // The commands must be registered before ParseBuffer below, or the parser would not know
        // the words of the script.
        registry->RegisterCommands(parser.Get());
        std::ifstream file(KR_TEST_DATA_DIR "/orbit_live.txt", std::ios::binary);
        std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // A file that cannot be opened reads as an empty string, so a missing script stops here
        // and not later as a missing camera.
        ASSERT_FALSE(script.empty());
        std::vector<char> text(script.begin(), script.end());
        // The buffer ends in a zero, but the size passed to the parser leaves it out.
        text.push_back(0);
        try {
            parser->ParseBuffer(text.data(), uint32_t(script.size()), "orbit_live");
        } catch (const nKRCommandParser::cError& error) {
            FAIL() << error.GetMessage();
        }
    }
    void TearDown() override {
        parser->Shutdown();
        OrbitFixture::TearDown();
    }
    // Returns null when the script defined no camera of this name, so the caller asserts before it
    // dereferences the result.
    const cNQCameraDefinition* LiveDefinition() {
        for (const cNQCameraDefinition& d : static_cast<cNQCameraRegistry*>(registry.Get())->GetDefinitions())
            if (d.name == "Live") return &d;
        return nullptr;
    }
    // Position and the rows of the rotation matrix of the viewer.
    std::vector<float> ViewerPoseValues() {
        const cKRRigidTransform pose = ViewerPose();
        Matrix3f rotation;
        // A matrix is compared because a quaternion and its negation are the same rotation, which
        // would make a comparison by component fail. Three coordinates and nine matrix entries
        // make the 12 values expected below.
        Quaternionf::ToMatrix3(rotation, pose.rotation);
        std::vector<float> values{pose.translation.x, pose.translation.y, pose.translation.z};
        values.insert(values.end(), rotation.m.begin(), rotation.m.end());
        return values;
    }

    cKRAutoRef<cINQCameraRegistry> registry;
    cKRAutoRef<cKRCommandParser> parser{new cKRCommandParser};
    cKRAutoRef<cKRInputState> input{new cKRInputState};
};

TEST_F(OrbitViewer, ALiveCameraFromAScriptMatchesTheReferencePoseAndItsSavedStateReproducesIt) {
    registry->ApplyDefinitions(view.Get());
    const int32_t index = view->FindCamera("Live");
    ASSERT_GE(index, 0);
    void* self = nullptr;
    ASSERT_TRUE(view->GetCamera(index)->QueryInterface(cNQOrbitCameraController::kSelfIID, &self));
    cKRAutoRef<cNQOrbitCameraController> live;
    // QueryInterface has already added a reference, so Adopt takes it over without adding another.
    live.Adopt(static_cast<cNQOrbitCameraController*>(self));

    live->FrameNode(ViewerUnknown());
    live->SetupDefaultBindings(input.Get());
    cIKRConnectable* target = ObjectOf(live.Get());
    EXPECT_TRUE(target->HandleQuery(kNQMsgZoomIn, 0, nullptr));
    EXPECT_TRUE(target->HandleQuery(kNQMsgRotateLeft, 0, nullptr));
    // The zoom and rotate messages go straight to the camera, while the wheel passes through the
    // input state, which therefore gets its bindings first.
    input->HandleMouse(target, kKRWinMouseWheel, 0, 0, 120);
    UpdateTimes(live.Get(), kOrbitViewerUpdates, kOrbitViewerFrame);

    std::istringstream reference(RunSourceScript("camera/cameras/tests/orbit_reference.py",
                                                 {std::to_string(kOrbitViewerUpdates),
                                                  std::to_string(kOrbitViewerFrame)}));
    std::vector<float> expected;
    // Reading stops at the first word that is not a number, so broken script output shows up as a
    // wrong count.
    for (float v; reference >> v;) expected.push_back(v);
    ASSERT_EQ(expected.size(), 12u);
    // Copied now, because the second camera moves the same viewer node later.
    const std::vector<float> actual = ViewerPoseValues();
    for (size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(actual[i], expected[i], kOrbitViewerTolerance) << i;

    cKRAutoRef<cKRMemoryStream> state{new cKRMemoryStream};
    ASSERT_TRUE(live->WriteState(*state));
    cNQOrbitCameraController* second = NewCamera();
    const cNQCameraDefinition* definition = LiveDefinition();
    ASSERT_TRUE(definition);
    // The definition comes before the state, so the saved values are applied last.
    second->ApplyDefinition(*definition);
    ASSERT_TRUE(second->ReadState(*state));
    // The restored camera zooms in from the farthest level until it stands where the first did.
    for (int i = 0; i < kOrbitViewerSettleLimit && second->GetZoomDistance() != live->GetZoomDistance(); ++i)
        second->Update(kOrbitViewerFrame, ViewerUnknown());
    const std::vector<float> restored = ViewerPoseValues();
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(restored[i], actual[i], kOrbitViewerTolerance) << i;
}

}  // namespace
