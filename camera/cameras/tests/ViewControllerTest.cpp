// The view controller's camera list: switching, removing, the frame it passes on, input,
// the relayed "ViewerUpdated", the background colour and the saved "Live" state.
#include "camera/cameras/NQCameraMessages.h"
#include "camera/cameras/NQFramingCameraController2.h"
#include "camera/cameras/tests/ViewControllerFixture.h"
#include "framework/com/KRInputState.h"
#include "framework/com/KRWinMessage.h"
#include "framework/files/KRMemoryStream.h"
#include "scenegraph/nodes/IViewerRefNode.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using viewtest::SpyCamera;
using viewtest::ViewFixture;

using ViewController = ViewFixture;

// Counts the "ViewerUpdated" messages it receives.
class ViewUpdateListener final : public cKRConnectable {
public:
    void HandleMessage(uint32_t id, uintptr_t word, void* data, cIKRConnectable* source) override {
        cKRConnectable::HandleMessage(id, word, data, source);
        if (id == kNQMsgViewerUpdated) ++received;
    }
    int received = 0;
};

std::vector<uint8_t> ViewStreamBytes(cKRMemoryStream* stream) {
    return std::vector<uint8_t>(stream->GetData(), stream->GetData() + stream->GetSize());
}

// Each row: cameras (spies) added in order, the start index selected, then one operation;
// afterwards the active index and camera, what the cameras were asked, and whether the
// input state was replaced.
TEST_F(ViewController, SwitchingAndRemovingCameras) {
    using Op = std::function<void(cINQViewController*)>;
    struct sRow {
        const char* name;
        std::vector<const char*> cameras;
        int32_t start;
        Op op;
        int32_t index;
        const char* active;
        std::vector<std::string> asked;
        bool newInput;
    };
    const std::vector<const char*> three{"A", "Live", "C"};
    const sRow rows[] = {
        {"next steps on", three, 0, [](auto* v) { v->NextCamera(); }, 1, "Live", {"A off", "Live on", "Live bind"}, true},
        {"next wraps from the last", three, 2, [](auto* v) { v->NextCamera(); }, 0, "A", {"C off", "A on", "A bind"}, true},
        {"previous wraps from the first", three, 0, [](auto* v) { v->PreviousCamera(); }, 2, "C",
         {"A off", "C on", "C bind"}, true},
        {"next without cameras", {}, -1, [](auto* v) { v->NextCamera(); }, -1, nullptr, {}, false},
        {"previous without cameras", {}, -1, [](auto* v) { v->PreviousCamera(); }, -1, nullptr, {}, false},
        {"the current index again", three, 1, [](auto* v) { v->SelectCamera(1); }, 1, "Live", {}, false},
        {"an index out of range", three, 1, [](auto* v) { v->SelectCamera(3); }, 1, "Live", {}, false},
        {"by name without case", three, 0, [](auto* v) { EXPECT_TRUE(v->SelectCameraByName("LIVE")); }, 1, "Live",
         {"A off", "Live on", "Live bind"}, true},
        {"an unknown name", three, 0, [](auto* v) { EXPECT_FALSE(v->SelectCameraByName("Nobody")); }, 0, "A", {},
         false},
        {"none", three, 1, [](auto* v) { v->SelectCamera(-1); }, -1, nullptr, {"Live off"}, false},
        {"remove the active", three, 1, [](auto* v) { v->RemoveCamera(1); }, 0, "A", {"Live off", "A on", "A bind"},
         true},
        {"remove one before the active", three, 2, [](auto* v) { v->RemoveCamera(0); }, 1, "C", {}, false},
        {"remove one after the active", three, 0, [](auto* v) { v->RemoveCamera(2); }, 0, "A", {}, false},
        {"remove the only camera", {"A"}, 0, [](auto* v) { v->RemoveCamera(0); }, -1, nullptr, {"A off"}, false},
        {"remove out of range", three, 0, [](auto* v) { v->RemoveCamera(-1); }, 0, "A", {}, false},
    };
    for (const sRow& row : rows) {
        cKRAutoRef<cINQViewController> fresh = NewController();
        ASSERT_TRUE(fresh) << row.name;
        for (const char* name : row.cameras) fresh->AddCamera(new SpyCamera(&log, name));
        if (row.start >= 0) fresh->SelectCamera(row.start);
        log.clear();
        // Held across the operation: a replaced state that were freed could hand its block
        // straight to its successor, and the two addresses would then be equal.
        const cKRAutoRef<cIKRInputState> before = Impl(fresh)->GetInputState();
        row.op(fresh);
        EXPECT_EQ(fresh->GetCurrentCameraIndex(), row.index) << row.name;
        cINQCameraController* active = fresh->GetCurrentCamera();
        EXPECT_EQ(active ? std::string(active->GetName()) : std::string("(none)"),
                  row.active ? std::string(row.active) : std::string("(none)"))
            << row.name;
        EXPECT_EQ(log, row.asked) << row.name;
        EXPECT_EQ(Impl(fresh)->GetInputState() != before.Get(), row.newInput) << row.name;
        fresh->Shutdown();
    }
}

// The camera switched away from is the previous camera; FindCamera ignores case.
TEST_F(ViewController, PreviousCameraAndFindingByName) {
    AddSpies(controller, {"A", "Live"});
    EXPECT_EQ(controller->FindCamera("LIVE"), 1);
    EXPECT_EQ(controller->FindCamera("live"), 1);
    EXPECT_EQ(controller->FindCamera("Liv"), -1);
    EXPECT_EQ(controller->GetCamera(2), nullptr);
    EXPECT_EQ(controller->GetPreviousCamera(), nullptr);
    controller->SelectCamera(0);
    controller->SelectCamera(1);
    ASSERT_TRUE(controller->GetPreviousCamera());
    EXPECT_STREQ(controller->GetPreviousCamera()->GetName(), "A");
}

// At most 100 ms reach the active camera (a negative time counts as long); nothing while
// suspended, and suspensions nest. A new viewer is framed by every camera.
TEST_F(ViewController, UpdatesPassAtMostAHundredMillisecondsWhileNotSuspended) {
    AddSpies(controller, {"A", "B"});
    controller->Update(16);
    EXPECT_TRUE(log.empty()) << "no camera is active";
    controller->SelectCamera(1);
    log.clear();
    for (int32_t elapsed : {250, -5, 40, 100, 0}) controller->Update(elapsed);
    EXPECT_EQ(log, (std::vector<std::string>{"B update 100", "B update 100", "B update 40", "B update 100",
                                             "B update 0"}));
    log.clear();
    controller->Suspend();
    controller->Suspend();
    controller->Resume();
    EXPECT_TRUE(controller->IsSuspended());
    controller->Update(16);
    EXPECT_FALSE(controller->HandleInput(cKRMessage{kKRWinKeyDown, 70, 0, 1}));
    controller->Resume();
    controller->Resume();
    EXPECT_FALSE(controller->IsSuspended()) << "a resume at 0 stays at 0";
    controller->Update(16);
    EXPECT_EQ(log, (std::vector<std::string>{"B update 16"}));

    log.clear();
    controller->SetViewer(ViewerUnknown());
    EXPECT_EQ(controller->GetViewer(), ViewerUnknown());
    EXPECT_EQ(log, (std::vector<std::string>{"A frame", "B frame"}));
}

// Input goes through the active camera's bindings: "F" resets the second framing camera.
TEST_F(ViewController, InputReachesTheActiveCamerasBindings) {
    EXPECT_FALSE(controller->HandleInput(cKRMessage{kKRWinKeyDown, 70, 0, 1})) << "no cameras";
    cKRAutoRef<cINQCameraController> made;
    ASSERT_TRUE(KRCreateInstance(cNQFramingCameraController2::kCLSID, made.Receive()));
    auto* framing = dynamic_cast<cNQFramingCameraController*>(made.Get());
    ASSERT_TRUE(framing);
    controller->AddCamera(made);
    controller->SelectCamera(0);
    framing->LookAlong({1, 1, 0}, {0, 0, 0});
    EXPECT_TRUE(controller->HandleInput(cKRMessage{kKRWinKeyDown, 70, 0, 1}));
    EXPECT_FLOAT_EQ(framing->GetHeading(), cNQFramingCameraController::kResetHeading);
    EXPECT_FALSE(controller->HandleInput(cKRMessage{kKRWinKeyDown, 71, 0, 1})) << "an unbound key";
}

// The active camera's "ViewerUpdated" reaches the controller's own connections; another
// camera's does not, nor the camera switched away from.
TEST_F(ViewController, TheActiveCamerasViewerUpdatedIsRelayed) {
    AddSpies(controller, {"A", "B"});
    cKRAutoRef<ViewUpdateListener> listener(new ViewUpdateListener);
    cKRAutoRef<cIKRConnectable> object;
    ASSERT_TRUE(controller->QueryInterface(cIKRConnectable::kIID, object.ReceiveVoid()));
    object->Connect(kNQMsgViewerUpdated, listener, kNQMsgViewerUpdated);
    controller->SelectCamera(0);
    controller->Update(16);
    EXPECT_EQ(listener->received, 1);
    controller->GetCamera(1)->Update(16, nullptr);
    EXPECT_EQ(listener->received, 1) << "an inactive camera";
    controller->SelectCamera(1);
    controller->GetCamera(0)->Update(16, nullptr);
    EXPECT_EQ(listener->received, 1) << "the camera switched away from";
    controller->Update(16);
    EXPECT_EQ(listener->received, 2);
    EXPECT_EQ(object->GetAttributeInfoCount(), 4u) << "the two root entries, ViewerUpdated and CanvasEvent";
    object->Disconnect(kNQMsgViewerUpdated, listener, kNQMsgViewerUpdated);
}

// The background colour is the viewer's opaque clear colour.
TEST_F(ViewController, TheBackgroundColourIsTheViewersClearColour) {
    controller->SetBackgroundColor(10, 20, 30);  // no viewer: nothing to do
    controller->SetViewer(ViewerUnknown());
    controller->SetBackgroundColor(255, 0, 51);
    sSGClearParameters clear;
    viewer->GetClearParameters(&clear);
    EXPECT_FLOAT_EQ(clear.a, 1.0f);
    EXPECT_NEAR(clear.r, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(clear.g, 0.0f);
    EXPECT_NEAR(clear.b, 0.2f, 1e-6f);
}

// Saving without a "Live" camera writes the version byte and fails; with one, the record
// is the version, the name and the camera's state, and reads back. Damaged records fail
// before the camera reads anything.
TEST_F(ViewController, TheLiveStateIsSavedAndOnlyAWholeRecordIsRead) {
    AddSpies(controller, {"A"});
    cKRAutoRef<cKRMemoryStream> first(new cKRMemoryStream);
    EXPECT_FALSE(controller->SaveLiveCameraState(*first));
    EXPECT_EQ(ViewStreamBytes(first), (std::vector<uint8_t>{1}));

    AddSpies(controller, {"Live"});
    cKRAutoRef<cKRMemoryStream> saved(new cKRMemoryStream);
    EXPECT_TRUE(controller->SaveLiveCameraState(*saved));
    const std::vector<uint8_t> record = ViewStreamBytes(saved);
    EXPECT_EQ(record, (std::vector<uint8_t>{1, 4, 'L', 'i', 'v', 'e', 0xee, 0xff, 0xc0, 0x00}));

    const std::string longName(300, 'x');
    std::vector<uint8_t> longRecord{1, 0xac, 0x02};  // 300 as a string count
    longRecord.insert(longRecord.end(), longName.begin(), longName.end());
    struct sRow {
        const char* name;
        std::vector<uint8_t> bytes;
        bool read;
        std::vector<std::string> asked;
    };
    const sRow rows[] = {
        {"the saved record", record, true, {"Live read"}},
        {"a lower-case name", {1, 4, 'l', 'i', 'v', 'e', 0xee, 0xff, 0xc0, 0x00}, true, {"Live read"}},
        {"another camera's state", {1, 1, 'a', 0xee, 0xff, 0xc0, 0x00}, true, {"A read"}},
        {"nothing", {}, false, {}},
        {"version 2", {2, 4, 'L', 'i', 'v', 'e', 0xee, 0xff, 0xc0, 0x00}, false, {}},
        {"no name", {1}, false, {}},
        {"a name no camera has", {1, 3, 'B', 'o', 'b', 0xee, 0xff, 0xc0, 0x00}, false, {}},
        {"a name longer than its bytes", {1, 10, 'L', 'i', 'v', 'e'}, false, {}},
        {"a name of 300 bytes", longRecord, false, {}},
        {"a short state", {1, 4, 'L', 'i', 'v', 'e', 0xee}, false, {"Live read failed"}},
    };
    for (const sRow& row : rows) {
        log.clear();
        cKRAutoRef<cKRMemoryStream> in(new cKRMemoryStream);
        if (!row.bytes.empty()) in->WriteBytes(row.bytes.data(), uint32_t(row.bytes.size()));
        EXPECT_EQ(controller->LoadCameraState(*in), row.read) << row.name;
        EXPECT_EQ(log, row.asked) << row.name;
    }
}

// Types registered through the controller reach its registry; a stopped controller has
// none and ignores a script.
TEST_F(ViewController, ShutdownLetsEverythingGo) {
    AddSpies(controller, {"A", "B"});
    controller->SelectCamera(1);
    controller->SetViewer(ViewerUnknown());
    ASSERT_TRUE(Impl(controller)->GetRegistry());
    controller->RegisterCameraType("Spline", 0x12345678);
    log.clear();
    EXPECT_TRUE(controller->Shutdown());
    EXPECT_EQ(log, (std::vector<std::string>{"B off"}));
    EXPECT_EQ(controller->GetCameraCount(), 0);
    EXPECT_EQ(controller->GetCurrentCameraIndex(), -1);
    EXPECT_EQ(controller->GetViewer(), nullptr);
    EXPECT_EQ(Impl(controller)->GetRegistry(), nullptr);
    controller->LoadCameraScript(cKRString("Z:\\nowhere\\cameras.txt"));
    EXPECT_EQ(controller->GetCameraCount(), 0);
}

}  // namespace
