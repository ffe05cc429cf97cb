// The view controller with its camera script: the game set-up service starts it, the
// script of all seven camera types builds cameras that each drive the viewer in turn, the
// "Live" camera's state survives a memory stream, and a script edited on disk is read
// again with the active camera kept.
#include "camera/cameras/INQOrbitCameraController.h"
#include "camera/cameras/NQCameraMessages.h"
#include "camera/cameras/NQFramingCameraController.h"
#include "camera/cameras/NQOrbitCameraController.h"
#include "camera/cameras/tests/ViewControllerFixture.h"
#include "console/NQGameSetupService.h"
#include "framework/files/KRMemoryStream.h"
#include "framework/script/KRCommandFileParser.h"
#include "framework/text/KRAnyValue.h"
#include "math/KRRigidTransform.h"
#include "platform/Drives.h"
#include "platform/tests/TempFolder.h"
#include "scenegraph/nodes/SGQueryAs.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace {

using viewtest::ViewFixture;

using ViewScript = ViewFixture;

// The watcher's change reaches the file parser within this time.
constexpr auto kViewScriptChangeLimit = std::chrono::seconds(10);
constexpr auto kViewScriptPollPause = std::chrono::milliseconds(5);

// Doubles as a type test: null comes back for a null camera or one that is not an orbit camera.
// The reference added by QueryInterface is released at once, so the result is borrowed and must
// not outlive the controller's camera.
cNQOrbitCameraController* ViewScriptOrbit(cINQCameraController* camera) {
    void* self = nullptr;
    if (!camera || !camera->QueryInterface(cNQOrbitCameraController::kSelfIID, &self)) return nullptr;
    auto* orbit = static_cast<cNQOrbitCameraController*>(self);
    orbit->Release();
    return orbit;
}

// Replaces the whole file. The stream closes on return, so the text has been handed to the system
// before the caller goes on.
void ViewScriptWrite(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
}

// Compares the position alone; the rotation is not looked at.
bool ViewScriptPoseIs(const cKRRigidTransform& pose, const Vector3f& position) {
    const Vector3f d = pose.translation - position;
    return Vector3fLength(d) < 1e-4f;
}

// Runs one life of the service: start, script, one update per camera, saving and loading state,
// shutdown. The cameras are visited in script order, so the list of names below must follow the
// script.
TEST_F(ViewScript, TheSetUpServiceStartsTheControllerThatRunsEveryCameraType) {
    cKRAutoRef<cNQGameSetupService> setup;
    setup.Adopt(static_cast<cNQGameSetupService*>(static_cast<cIKRSystemService*>(cNQGameSetupService::Create())));
    setup->AddRef();
    ASSERT_TRUE(mFrameWork->AddSystemService(setup.Get()));
    ASSERT_TRUE(setup->Init());
    // This reference is held by the test itself, so the controller can still be asked for its
    // camera count after the service has shut down.
    cKRAutoRef<cINQViewController> game = SGQueryAs<cINQViewController>(setup->GetViewController());
    ASSERT_TRUE(game) << "the set-up service made the view controller";
    ASSERT_TRUE(Impl(game)->GetRegistry()) << "and started it";

    game->LoadCameraScript(cKRString(platform::ProgramPathFromHostPath(KR_TEST_DATA_DIR "/cameras.txt").c_str()));
    ASSERT_EQ(game->GetCameraCount(), 7);
    EXPECT_EQ(game->GetCurrentCameraIndex(), 0);
    game->SetViewer(ViewerUnknown());
    const char* const names[] = {"SmoothZums1", "Neighborhood", "Live", "Build", "Mouse", "Maya", "Animated"};
    // A position none of the moving cameras is expected to choose, so a viewer still standing here
    // was not moved.
    const Vector3f away{123.0f, 456.0f, 789.0f};
    for (const char* name : names) {
        cINQCameraController* current = game->GetCurrentCamera();
        ASSERT_TRUE(current);
        EXPECT_STREQ(current->GetName(), name);
        // Put back before each update, so a camera that writes nothing cannot pass with the pose
        // left by the one before it.
        viewer->SetLocalTransform(away, Quaternionf{});
        game->Update(16);
        const cKRRigidTransform pose = ViewerPose();
        // Each kind of camera is checked by its own means: a framing camera computes its pose
        // again, an orbit camera reports its position, and the one left over must not touch the
        // viewer.
        if (auto* framing = dynamic_cast<cNQFramingCameraController*>(current)) {
            Vector3f position;
            Quaternionf orientation;
            framing->ComputePose(&position, &orientation);
            EXPECT_FALSE(ViewScriptPoseIs(pose, away)) << name << " moves the viewer";
            EXPECT_TRUE(ViewScriptPoseIs(pose, position)) << name << " writes its pose";
        } else if (ViewScriptOrbit(current)) {
            Vector3f position;
            current->GetPosition(position);
            EXPECT_FALSE(ViewScriptPoseIs(pose, away)) << name << " moves the viewer";
            EXPECT_TRUE(ViewScriptPoseIs(pose, position)) << name << " writes its pose";
        } else {
            // The animated camera leaves the pose to the scene and turns post-processing on.
            EXPECT_TRUE(ViewScriptPoseIs(pose, away)) << name;
            // Starts as false, so a true value must have come from the property set.
            AnyBoolean post(false);
            EXPECT_TRUE(properties->GetPropertyValue("enablePostProcessing", post));
            EXPECT_TRUE(post.Get());
        }
        game->NextCamera();
    }
    // Seven calls of NextCamera from index 0 pass through 1 to 6 and return to 0.
    EXPECT_EQ(game->GetCurrentCameraIndex(), 0) << "wrapped round";

    // The "Live" current's state through a memory stream: another zoom level is undone.
    cNQOrbitCameraController* live = ViewScriptOrbit(game->GetCamera(game->FindCamera("Live")));
    ASSERT_TRUE(live);
    const int32_t zoomIndex = live->GetZoomIndex();
    cKRAutoRef<cKRMemoryStream> stream(new cKRMemoryStream);
    ASSERT_TRUE(game->SaveLiveCameraState(*stream));
    ASSERT_GT(stream->GetSize(), 6u);
    // The second byte, 4, is the length of the name that follows it. The explicit length of 6
    // bounds the comparison, and the size check above makes sure that more state comes after the
    // name.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(stream->GetData()), 6), std::string("\x01\x04Live", 6));
    ASSERT_TRUE(static_cast<cIKRConnectable*>(live)->HandleQuery(kNQMsgZoomIn, 0, nullptr));
    // Makes sure that the zoom level really changed, since otherwise the load would have nothing
    // to undo and the check after it would prove nothing.
    ASSERT_NE(live->GetZoomIndex(), zoomIndex);
    cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
    // The bytes are copied to a new stream, so loading depends on the saved data alone and not on
    // the position of the stream that wrote it.
    in->WriteBytes(stream->GetData(), stream->GetSize());
    EXPECT_TRUE(game->LoadCameraState(*in));
    EXPECT_EQ(live->GetZoomIndex(), zoomIndex);
    EXPECT_TRUE(live->IsStateRestored());

    EXPECT_TRUE(setup->Shutdown());
    EXPECT_EQ(game->GetCameraCount(), 0) << "the service shut the controller down";
}

// Follows a change from disk to camera: the watcher notices the write, dispatching messages marks
// the file parser dirty, and the next Update reads the script again.
TEST_F(ViewScript, AScriptEditedOnDiskIsReadAgainWithTheActiveCameraKept) {
    TempFolder folder;
    const std::string host = folder.HostPath("cameras.txt");
    ViewScriptWrite(host, "camera Live Live\nzoom 1 (5 10 20)\n\ncamera Mouse Mouse\n");
    controller->LoadCameraScript(cKRString(folder.Program("cameras.txt").c_str()));
    ASSERT_EQ(controller->GetCameraCount(), 2);
    EXPECT_EQ(controller->GetCurrentCameraIndex(), 0);
    // Index 1 is chosen because 0 is selected after loading; a reload that fell back to the first
    // camera would then be seen.
    controller->SelectCamera(1);
    cIKRCommandFileParser* files = Impl(controller)->GetFileParser();
    ASSERT_TRUE(files);
    EXPECT_FALSE(files->IsDirty());
    controller->Update(16);
    EXPECT_EQ(controller->GetCameraCount(), 2) << "nothing changed, nothing read";

    // Mouse stays second and gains a clip line, while Maya is added after it. The kept index, the
    // new values and the new count can thus be checked separately.
    const std::string edited = "camera Live Live\nzoom 1 (5 10 20)\n\ncamera Mouse Mouse\nclip (2) (300)\n\n"
                               "camera Maya Maya\n";
    const auto limit = std::chrono::steady_clock::now() + kViewScriptChangeLimit;
    // The watcher starts on its own thread: the file is written until the change is seen.
    while (!files->IsDirty() && std::chrono::steady_clock::now() < limit) {
        ViewScriptWrite(host, edited);
        // The test runs no message loop, so posted messages are dispatched by hand; without this
        // the dirty flag would not be set.
        KRGetMessageServer2()->DispatchPostedMessages();
        std::this_thread::sleep_for(kViewScriptPollPause);
    }
    // The loop also ends on the time limit, so this tells a noticed change from a timeout.
    ASSERT_TRUE(files->IsDirty()) << "the change was noticed";
    controller->Update(16);
    EXPECT_EQ(controller->GetCameraCount(), 3);
    EXPECT_EQ(controller->GetCurrentCameraIndex(), 1);
    // Fetched after the reload, so the checks look at the camera now in place and not at a pointer
    // from before.
    auto* mouse = dynamic_cast<cNQFramingCameraController*>(controller->GetCurrentCamera());
    ASSERT_TRUE(mouse);
    EXPECT_STREQ(mouse->GetName(), "Mouse");
    EXPECT_FLOAT_EQ(mouse->GetNearClip(), 2.0f) << "the edited definition was applied";
    EXPECT_FLOAT_EQ(mouse->GetFarClip(), 300.0f);
}

// A script error is logged; the cameras defined before it are still made.
TEST_F(ViewScript, ADamagedScriptKeepsTheCamerasBeforeTheError) {
    TempFolder folder;
    // The second line names an unknown camera type. Reading stops there, so Mouse is not made
    // although its own line is valid, and the count is 1 and not 2.
    ViewScriptWrite(folder.HostPath("cameras.txt"), "camera Live Live\ncamera Odd Spline\ncamera Mouse Mouse\n");
    controller->LoadCameraScript(cKRString(folder.Program("cameras.txt").c_str()));
    ASSERT_EQ(controller->GetCameraCount(), 1);
    EXPECT_STREQ(controller->GetCurrentCamera()->GetName(), "Live");
}

}  // namespace
