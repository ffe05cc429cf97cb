// The camera-controller base (pose, parameters, message table, view, bindings, update)
// and the simple camera of the "Animated" type.
#include "camera/NQCameraCOMDirector.h"
#include "camera/cameras/NQCameraController.h"
#include "camera/cameras/NQCameraDefinition.h"
#include "camera/cameras/NQCameraMessages.h"
#include "camera/cameras/NQSimpleCameraController.h"
#include "camera/cameras/tests/FakeView.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRConnectionRegistry.h"
#include "framework/com/KRInputState.h"
#include "framework/com/KRServiceRef.h"
#include "framework/text/KRMessage2.h"
#include "framework/threads/KRMessageServer2.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "framework/files/KRStringHash.h"
#include "properties/KPPropertyService.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <vector>

namespace {

// The base with its protected setters in reach; counts the bus messages it is given.
class TestCamera final : public cNQCameraController {
public:
    using cNQCameraController::AddMessageType;
    using cNQCameraController::SetOrientation;
    using cNQCameraController::SetPosition;
    bool DoMessage(cIKRMessage2* message) override {
        // Counted before the base handles it, so the count does not depend on the base's result.
        ++messages;
        return cNQCameraController::DoMessage(message);
    }
    int messages = 0;
};

// Records the messages and the queries (input actions) it receives.
class Recorder final : public cKRConnectable {
public:
    void HandleMessage(uint32_t messageId, uintptr_t word, void* data, cIKRConnectable* source) override {
        // Stored before the base class acts on it, so the list keeps the order of arrival.
        received.push_back(messageId);
        cKRConnectable::HandleMessage(messageId, word, data, source);
    }
    bool HandleQuery(uint32_t messageId, uintptr_t, void*) override {
        received.push_back(messageId);
        // Reports the action as handled. Queries share the list with messages, so a test can check
        // both in one sequence.
        return true;
    }
    std::vector<uint32_t> received;
};

// The object base of a component, referenced.
cKRAutoRef<cIKRConnectable> ObjectOf(cIKRUnknown* object) {
    // The query adds a reference, which the smart reference takes over and releases.
    cKRAutoRef<cIKRConnectable> base;
    EXPECT_TRUE(object->QueryInterface(cIKRConnectable::kIID, base.ReceiveVoid()));
    return base;
}

// The input state's flag of a held left button.
constexpr uint32_t kLeftHeld = 1u << 20;

class CameraController : public FrameWorkFixture {
protected:
    // The order matters: COM is initialised before the camera classes are linked into it, and the
    // connection registry is in place before a test connects anything.
    void SetUp() override {
        FrameWorkFixture::SetUp();
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetNQCameraCOMDirector()});
        ASSERT_TRUE(mFrameWork->AddSystemService(new cKRConnectionRegistry));
    }
    cKRAutoRef<TestCamera> camera{new TestCamera};
};

TEST_F(CameraController, SetOrientationKeepsOneHemisphere) {
    // A quaternion and its negative describe the same rotation, and the camera stores the one
    // whose w is not negative. Here w = -1 becomes 1 and the zeros become -0, which compare equal
    // to 0.
    camera->SetOrientation({0.0f, 0.0f, 0.0f, -1.0f});
    Quaternionf stored;
    camera->GetOrientation(stored);
    EXPECT_EQ(stored, (Quaternionf{-0.0f, -0.0f, -0.0f, 1.0f}));
    // With w = 0.8 the value is already in the kept hemisphere and must come back unchanged.
    camera->SetOrientation({0.0f, 0.0f, 0.6f, 0.8f});
    camera->GetOrientation(stored);
    EXPECT_EQ(stored, (Quaternionf{0.0f, 0.0f, 0.6f, 0.8f}));

    camera->SetPosition({1.0f, 2.0f, 3.0f});
    camera->ResetToDefaults();
    // Starts at a value that is neither the default nor the one set, so the check fails if
    // GetPosition writes nothing.
    Vector3f position{9.0f, 9.0f, 9.0f};
    camera->GetPosition(position);
    camera->GetOrientation(stored);
    EXPECT_EQ(position, Vector3f{});
    EXPECT_EQ(stored, Quaternionf{});
}

TEST_F(CameraController, ParametersAreFoundWithoutRegardToCase) {
    cNQCameraDefinition definition;
    // Stored under the hash of the lower-case name, while the look-ups below use two other
    // spellings.
    definition.parameters[KRHashString32("keyboardzoomspeed", true)] = 2.5f;
    camera->ApplyDefinition(definition);
    // The 7 is a marker: a successful look-up must overwrite it, and a failed one must leave it
    // alone.
    uint32_t value = 7;
    EXPECT_TRUE(camera->HasParameter("KeyboardZoomSpeed"));
    EXPECT_TRUE(camera->GetParameter("KEYBOARDZOOMSPEED", &value));
    // Parameters come back as raw 32-bit values, so the float is recovered from its bits and not
    // by conversion.
    EXPECT_EQ(std::bit_cast<float>(value), 2.5f);
    value = 7;
    EXPECT_FALSE(camera->GetParameter("keyboardrotationspeed", &value));
    EXPECT_EQ(value, 7u);
    // A new definition replaces every parameter.
    camera->ApplyDefinition(cNQCameraDefinition{});
    EXPECT_FALSE(camera->HasParameter("keyboardzoomspeed"));
}

TEST_F(CameraController, TheBaseTableHoldsTheRootAndTwelveCameraMessages) {
    EXPECT_EQ(camera->GetAttributeInfoCount(), 14u);
    sKREventType found;
    camera->FindAttributeInfo(&found, kNQMsgMoveTo);
    EXPECT_STREQ(found.name, "MoveTo");
    EXPECT_EQ(found.parameterType, kKRTypedFloat3);
    EXPECT_EQ(found.parameterSize, 4u);
    camera->FindAttributeInfo(&found, kNQMsgViewerUpdated);
    EXPECT_EQ(found.parameterKind, 2u);
    EXPECT_EQ(found.parameterSize, 12u);
    // An unknown id must overwrite the entry found before with a blank one, with id 0 and an empty
    // name.
    camera->FindAttributeInfo(&found, 0x12345678);
    EXPECT_EQ(found.id, 0u);
    EXPECT_STREQ(found.name, "");
    cKREventTypeRange range = camera->GetAttributeInfos();
    std::vector<uint32_t> ids;
    // Walks the range by position up to its end, as a client without access to the table would.
    for (; !range.first->IsSamePosition(*range.end); range.first->Next()) ids.push_back(range.first->Get().id);
    ASSERT_EQ(ids.size(), 14u);
    // The ids come out in ascending order, whatever order they were added in.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

TEST_F(CameraController, SubclassTablesAddTheirMessagesToTheBaseTable) {
    struct sCase {
        const char* what;
        const cKREventTypeTable& table;
        size_t count;
        uint32_t own;
        uint32_t valueKind;
    } cases[] = {
        {"orbit", NQOrbitCameraMessageTable(), 29, kNQMsgRestorePosition, kKRTypedWord},
        {"framing", NQFramingCameraMessageTable(), 21, kNQMsgMouseEvent, kKRTypedMouseEvent},
        {"second framing", NQFramingCamera2MessageTable(), 22, kNQMsgReset, kKRTypedNone},
    };
    // Each table must hold its own message and still answer for ZoomIn from the base. Against the
    // base's 14 entries, the orbit table adds 15, the framing table 7 and the second framing table
    // 8.
    for (const sCase& c : cases) {
        EXPECT_EQ(c.table.size(), c.count) << c.what;
        EXPECT_EQ(KRFindEventType(c.table, c.own).parameterType, c.valueKind) << c.what;
        EXPECT_STREQ(KRFindEventType(c.table, kNQMsgZoomIn).name, "ZoomIn") << c.what;
    }
    // Reset belongs to the second framing table, so the first must return a blank entry for it.
    EXPECT_EQ(KRFindEventType(NQFramingCameraMessageTable(), kNQMsgReset).id, 0u);
    EXPECT_EQ(KRFindEventType(NQFramingCameraMessageTable(), kNQMsgMouseEvent).parameterKind, 2u);
}

TEST_F(CameraController, SetViewCountsTheViewOnce) {
    cKRAutoRef<FakeView> view{new FakeView};
    // Counts are compared with this starting value, so the test does not depend on how many
    // references a new view has.
    const uint32_t before = view->GetRefCount();
    camera->SetView(view.Get());
    EXPECT_EQ(view->GetRefCount(), before + 1);
    // Setting the same view again must not add a reference, or the single release by
    // SetView(nullptr) would leave one behind.
    camera->SetView(view.Get());
    EXPECT_EQ(view->GetRefCount(), before + 1);
    EXPECT_EQ(camera->GetView(), view.Get());
    camera->SetView(nullptr);
    EXPECT_EQ(view->GetRefCount(), before);
}

TEST_F(CameraController, InterfacesReachOneObject) {
    void* out = nullptr;
    // A null output pointer is refused before anything is written.
    EXPECT_FALSE(camera->QueryInterface(cINQCameraController::kIID, nullptr));
    ASSERT_TRUE(camera->QueryInterface(cINQCameraController::kIID, &out));
    cKRAutoRef<cINQCameraController> controller;
    // Adopt takes over the reference that the query added, without counting another.
    controller.Adopt(static_cast<cINQCameraController*>(out));
    // The object base reached through the controller interface must be the very object the test
    // made.
    EXPECT_EQ(ObjectOf(controller.Get()).Get(), static_cast<cIKRConnectable*>(camera.Get()));
    EXPECT_FALSE(camera->QueryInterface(0xeaf75329, &out));
}

TEST_F(CameraController, UpdateTellsTheConnectionsThatTheViewerWasUpdated) {
    cKRAutoRef<Recorder> recorder{new Recorder};
    camera->Connect(kNQMsgViewerUpdated, recorder.Get(), kNQMsgViewerUpdated);
    // Counts only this message, so others that the recorder may receive, such as notices about
    // connections, do not disturb the result.
    auto updates = [&] { return std::count(recorder->received.begin(), recorder->received.end(), kNQMsgViewerUpdated); };
    // A null viewer is enough here: the notice goes out all the same.
    camera->Update(16, nullptr);
    EXPECT_EQ(updates(), 1);
    camera->Disconnect(kNQMsgViewerUpdated, recorder.Get(), kNQMsgViewerUpdated);
    camera->Update(16, nullptr);
    // Still 1, because the second update came after the disconnection.
    EXPECT_EQ(updates(), 1);
}

TEST_F(CameraController, DefaultBindingsDragRotateWithTheLeftButton) {
    cKRAutoRef<cKRInputState> input{new cKRInputState};
    camera->SetupDefaultBindings(input.Get());
    cKRAutoRef<Recorder> recorder{new Recorder};
    // Moves with the left button held: the begin, then the update gesture of mode 0.
    input->HandleMouse(recorder.Get(), kKRWinMouseMove, 10, 10, kLeftHeld);
    input->HandleMouse(recorder.Get(), kKRWinMouseMove, 12, 10, kLeftHeld);
    // The whole list is compared, so an extra or repeated action would fail as well. The first
    // move only begins the rotation; the second, 2 pixels to the right, continues it.
    EXPECT_EQ(recorder->received, (std::vector<uint32_t>{kNQMsgStartRotMovement, kNQMsgContinueRotMovement}));
}

TEST_F(CameraController, ListensToItsMessageTypesOnlyWhileActive) {
    cKRAutoRef<cIKRSystemService> service(static_cast<cIKRSystemService*>(cKRMessageServer2::Create()));
    // The bus must be a registered service before the camera is activated.
    ASSERT_TRUE(mFrameWork->AddSystemService(service));
    cKRServiceRef<cIKRMessageServer2> bus(cKRMessageServer2::kServiceID);
    ASSERT_TRUE(bus);
    constexpr uint32_t kType = 0x7e57ca42;
    cKRAutoRef<cIKRMessage2> message;
    ASSERT_TRUE(bus->CreateMessage(cKRMessage2::kCLSID, cIKRMessage2::kIID, message.ReceiveVoid()));
    message->SetType(kType);

    EXPECT_TRUE(camera->AddMessageType(kType));
    // A type can be added only once; the second attempt reports false.
    EXPECT_FALSE(camera->AddMessageType(kType));
    // The same message is sent four times: before activation, while active, after deactivation and
    // after Shutdown. Only the second may arrive.
    bus->SendMessage(message.Get());
    camera->SetActive(true, nullptr);
    bus->SendMessage(message.Get());
    camera->SetActive(false, nullptr);
    bus->SendMessage(message.Get());
    camera->SetActive(true, nullptr);
    // The camera is active again at this point, so Shutdown itself has to end the listening.
    EXPECT_TRUE(camera->Shutdown());
    bus->SendMessage(message.Get());
    EXPECT_EQ(camera->messages, 1);
}

class SimpleCamera : public CameraController {
protected:
    void SetUp() override {
        // The base set-up comes first because it links the camera classes, without which the
        // creation by class id below could not succeed.
        CameraController::SetUp();
        properties = new cKPPropertyService;
        ASSERT_TRUE(mFrameWork->AddSystemService(properties));
        ASSERT_TRUE(KRCreateInstance(cINQSimpleCameraController::kCLSID, simple.Receive()));
    }
    bool PostProcessing() {
        // Starts as false, so the check on the next line is needed to tell a stored false from a
        // property that was not found.
        AnyBoolean value(false);
        EXPECT_TRUE(properties->GetPropertyValue("enablePostProcessing", value));
        return value.Get();
    }
    cKPPropertyService* properties = nullptr;
    cKRAutoRef<cINQCameraController> simple;
};

TEST_F(SimpleCamera, ActivationSwitchesPostProcessing) {
    simple->SetActive(true, nullptr);
    EXPECT_TRUE(PostProcessing());
    // Follows an activation, so false here proves that the property was switched back and not
    // merely left at its initial value.
    simple->SetActive(false, nullptr);
    EXPECT_FALSE(PostProcessing());
}

TEST_F(SimpleCamera, AnswersItsOwnInterfaceAndTheBaseTable) {
    void* out = nullptr;
    ASSERT_TRUE(simple->QueryInterface(cINQSimpleCameraController::kIID, &out));
    // The query added a reference; it is given back here because no smart reference holds it.
    static_cast<cIKRUnknown*>(out)->Release();
    EXPECT_FALSE(simple->QueryInterface(0xeaf75329, &out));
    // The same count as the plain base camera: this class adds no messages of its own.
    EXPECT_EQ(ObjectOf(simple.Get())->GetAttributeInfoCount(), 14u);
}

}  // namespace
