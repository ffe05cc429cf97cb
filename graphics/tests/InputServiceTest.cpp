/*
 * Drives the input service from a device window and a fake graphics system, and checks what a
 * message target receives. Events broadcast or posted to the window, and events from the fake
 * system, enter the service, which turns them into notification, mouse and key messages. The
 * message server passes these to a receiver that notes their contents. The server and the system
 * must be in the framework before the service is initialised, and the receiver must be
 * unregistered before it is destroyed.
 */
#include "DeviceWindowTestSupport.h"

#include "framework/text/KRVariant.h"
#include "framework/threads/KRMessageServer2.h"
#include "graphics/input/KRGraphic4InputMessages.h"
#include "graphics/input/KRGraphic4InputService.h"
#include "graphics/device/KRGraphic4System.h"
#include "platform/VirtualKeys.h"

#include <gtest/gtest.h>

namespace {

using namespace nKRGraphic4;
using namespace devicewindowtest;
namespace pf = platform;

// The graphics system as the input service sees it: an event source by its id.
class FakeSystem final : public cKRSystemService {
public:
    FakeSystem() : cKRSystemService(kSystemServiceID, kSystemServicePriority) { events = new Events; }
    bool QueryInterface(uint32_t iid, void** out) override {
        // The pointer handed out for cISystem is really the event source's cIKRConnectable. Code
        // tested with this fake may therefore use it to connect for events, but must not call
        // cISystem's own methods through it.
        if (iid == cISystem::kIID) return KRAnswerInterface<cIKRConnectable>(events.Get(), out);
        return cKRSystemService::QueryInterface(iid, out);
    }
    class Events final : public cKRConnectable {};
    cKRAutoRef<Events> events;
};

// Notes what each input message held; may keep the messages it is given.
class Receiver final : public cIKRMessageTarget2 {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // The receiver is a member of the fixture, so its lifetime does not follow reference counts
    // and the constant results keep Release from ending it.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cIKRMessage2* message) override {
        // The kind stays -1 when a message answers to none of the three interfaces below. The
        // values are given by position and must follow the field order of Got.
        Got got{message->GetType(), -1, {}, 0, 0, 0, 0, message};
        cIMouseEvent* mouse = nullptr;
        cIKeyEvent* key = nullptr;
        cINotificationEvent* note = nullptr;
        // Each successful query adds a reference, released once the fields are read. Leaving one
        // behind would keep the message from going back to the pool.
        if (message->QueryInterface(cIMouseEvent::kIID, reinterpret_cast<void**>(&mouse))) {
            got.kind = mouse->GetKind();
            got.position = mouse->GetPosition();
            got.modifiers = mouse->GetModifiers();
            got.value = mouse->GetWheelDelta();
            mouse->Release();
        } else if (message->QueryInterface(cIKeyEvent::kIID, reinterpret_cast<void**>(&key))) {
            got.kind = key->GetKind();
            got.code = key->GetCode();
            got.modifiers = key->GetModifiers();
            got.value = key->GetRepeatCount();
            key->Release();
        } else if (message->QueryInterface(cINotificationEvent::kIID, reinterpret_cast<void**>(&note))) {
            got.kind = note->GetKind();
            note->Release();
        }
        // Holding a reference keeps the message out of the pool after this call; TearDown gives it
        // back.
        if (keep) message->AddRef();
        seen.push_back(got);
        return true;
    }
    struct Got {
        uint32_t type;
        int32_t kind;
        sInputPoint position;
        uint32_t modifiers;
        int32_t code;
        // Wheel delta for a mouse message, repeat count for a key message.
        int32_t value;
        int32_t unused;
        // Owned only when keep is set. Otherwise the message may already have been reused, so the
        // pointer serves for comparing identity and not for reading.
        cIKRMessage2* message;
    };
    std::vector<Got> seen;
    // TearDown goes by the final value for the whole seen list, so the list must be empty when
    // this changes.
    bool keep = false;
};

class InputService : public DeviceWindowFixture {
protected:
    void SetUp() override {
        DeviceWindowFixture::SetUp();
        cKRAutoRef<cIKRSystemService> server;
        ASSERT_TRUE(cKRMessageServer2::Create()->QueryInterface(cIKRSystemService::kIID, server.ReceiveVoid()));
        ASSERT_TRUE(mFrameWork->AddSystemService(server));
        ASSERT_TRUE(server->QueryInterface(cIKRMessageServer2::kIID, messageServer.ReceiveVoid()));
        system = new FakeSystem;
        ASSERT_TRUE(mFrameWork->AddSystemService(system));
        input = static_cast<cInputService*>(static_cast<cIKRConnectable*>(cInputService::Create()));
        ASSERT_TRUE(input->QueryInterface(cIKRSystemService::kIID, inputService.ReceiveVoid()));
        // Has to follow the two AddSystemService calls above, because Init looks for those
        // services and fails when the system is absent.
        ASSERT_TRUE(inputService->Init());
        for (uint32_t type : {kNotificationMessageType, kMouseMessageType, kKeyMessageType})
            messageServer->AddNotification(&receiver, type);
    }
    void TearDown() override {
        // Unregistering first means that nothing sent during shutdown can reach the receiver.
        for (uint32_t type : {kNotificationMessageType, kMouseMessageType, kKeyMessageType})
            messageServer->RemoveNotification(&receiver, type);
        for (const auto& got : receiver.seen)
            if (receiver.keep) got.message->Release();
        // An assertion that fails early in SetUp leaves this pointer null, and TearDown still
        // runs.
        if (inputService) inputService->Shutdown();
        inputService.Reset();
        input.Reset();
        system.Reset();
        messageServer.Reset();
        DeviceWindowFixture::TearDown();
    }
    void SendFromSystem(uint32_t id, int32_t kind) {
        // The service reads the kind from the second of the two values.
        int32_t record[2] = {0, kind};
        system->events->BroadcastMessage(id, 0, record);
    }
    std::vector<int32_t> Kinds(uint32_t type) const {
        std::vector<int32_t> kinds;
        for (const auto& got : receiver.seen)
            if (got.type == type) kinds.push_back(got.kind);
        return kinds;
    }

    cKRAutoRef<cIKRMessageServer2> messageServer;
    cKRAutoRef<FakeSystem> system;
    cKRAutoRef<cInputService> input;
    cKRAutoRef<cIKRSystemService> inputService;
    Receiver receiver;
};

TEST_F(InputService, CanvasAndDeviceEventsBecomeNotifications) {
    EXPECT_TRUE(input->IsRunning());
    // Of these ten canvas kinds five give a notification, and of the six system events below two
    // do. The comparison covers both which kinds pass and their order.
    for (int32_t kind : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        sCanvasEventRecord record;
        record.kind = kind;
        window->BroadcastMessage(kMsgCanvasEvent, 0, &record);
    }
    for (int32_t kind : {0, 1, 2}) {
        SendFromSystem(kMsgCurrentDeviceEvent, kind);
        SendFromSystem(kMsgCurrentDeviceRenderSceneEvent, kind);
    }
    EXPECT_EQ(Kinds(kNotificationMessageType),
              (std::vector<int32_t>{kNotifyDestroyed, kNotifyActivated, kNotifyDeactivated, kNotifyActivated,
                                    kNotifyDeactivated, kNotifyDeviceCurrent, kNotifyRenderScene}));
}

TEST_F(InputService, WindowMessagesArriveAsPooledMouseAndKeyMessages) {
    // The key messages carry no modifier flags of their own, so Control comes from the key state.
    // It is held until Pump has run, then let go so that later tests do not inherit it.
    pf::SetKeyDown(pf::VK_CONTROL, true);
    pf::PostMessage(handle, pf::WM_LBUTTONDOWN, pf::MK_LBUTTON | pf::MK_CONTROL, pf::MakeLParam(12, 34));
    pf::PostMessage(handle, pf::WM_KEYDOWN, 'Q', 2);
    pf::PostMessage(handle, pf::WM_CHAR, 0xC3, 1);
    pf::PostMessage(handle, pf::WM_CHAR, 0xA9, 1);
    Pump();
    pf::SetKeyDown(pf::VK_CONTROL, false);
    // Control+Q also gives its control character (17), after the waiting messages.
    ASSERT_EQ(receiver.seen.size(), 5u);
    const auto& mouse = receiver.seen[0];
    EXPECT_EQ(mouse.type, kMouseMessageType);
    EXPECT_EQ(mouse.kind, kMouseLeftDown);
    EXPECT_EQ(mouse.position.x, 12);
    EXPECT_EQ(mouse.position.y, 34);
    EXPECT_EQ(mouse.modifiers, kModLeftButton | kModControl);
    EXPECT_EQ(input->GetLastMouseX(), 12);
    EXPECT_EQ(input->GetLastMouseY(), 34);
    EXPECT_EQ(receiver.seen[1].kind, kKeyDown);
    EXPECT_EQ(receiver.seen[1].code, 'Q');
    EXPECT_EQ(receiver.seen[1].modifiers, kModControl);
    EXPECT_EQ(receiver.seen[1].value, 2);
    // Character bytes arrive sign-extended: 0xC3 becomes -61 and 0xA9 becomes -87. Code that wants
    // the byte back must cast to an unsigned 8-bit type.
    EXPECT_EQ(receiver.seen[2].code, int32_t(int8_t(0xC3)));
    EXPECT_EQ(receiver.seen[3].code, int32_t(int8_t(0xA9)));
    EXPECT_EQ(receiver.seen[4].kind, kKeyCharacter);
    EXPECT_EQ(receiver.seen[4].code, 17);
}

TEST_F(InputService, OnlyCharacterAndKeyKindsAreSentAndTheMousePositionIsKeptWithoutListeners) {
    for (int32_t kind : {3, 4, 5, 6, 7}) {
        sKeyEventRecord record;
        record.kind = kind;
        window->BroadcastMessage(kMsgKeyEvent, 0, &record);
    }
    // Kinds 3 and 7, just outside the accepted range, are dropped.
    EXPECT_EQ(Kinds(kKeyMessageType), (std::vector<int32_t>{4, 5, 6}));
    // With no listener left for mouse messages, the position must still be updated; the negative x
    // also shows that coordinates stay signed.
    messageServer->RemoveNotification(&receiver, kMouseMessageType);
    sMouseEventRecord record;
    record.kind = kMouseMove;
    record.x = -5;
    record.y = 77;
    window->BroadcastMessage(kMsgMouseEvent, 0, &record);
    EXPECT_EQ(input->GetLastMouseX(), -5);
    EXPECT_EQ(input->GetLastMouseY(), 77);
}

TEST_F(InputService, ReleasedMessagesAreReusedAndKeptOnesAreNot) {
    sMouseEventRecord record;
    record.kind = kMouseMove;
    window->BroadcastMessage(kMsgMouseEvent, 0, &record);
    window->BroadcastMessage(kMsgMouseEvent, 0, &record);
    ASSERT_EQ(receiver.seen.size(), 2u);
    // The receiver took no reference, so the first message was free again before the second
    // broadcast.
    EXPECT_EQ(receiver.seen[0].message, receiver.seen[1].message) << "the released message comes back";

    // These entries were never kept. Left in the list, they would be released by TearDown without
    // a matching AddRef.
    receiver.seen.clear();
    receiver.keep = true;
    window->BroadcastMessage(kMsgMouseEvent, 0, &record);
    window->BroadcastMessage(kMsgMouseEvent, 0, &record);
    ASSERT_EQ(receiver.seen.size(), 2u);
    EXPECT_NE(receiver.seen[0].message, receiver.seen[1].message);
    auto* kept = static_cast<cMouseMessage*>(static_cast<cIMouseEvent*>(receiver.seen[0].message));
    // The single reference is the receiver's own, so the service and the message server have
    // dropped theirs.
    EXPECT_EQ(kept->GetRefCount(), 1u);
}

TEST_F(InputService, ANewMessageHasItsTypeKindMinusOneAndCloneGivesAFreshOne) {
    cKRAutoRef<cKeyMessage> key(cKeyMessage::New());
    EXPECT_EQ(key->GetType(), kKeyMessageType);
    // -1 marks a kind not yet set, since 0 is a value that event records can carry.
    EXPECT_EQ(key->GetKind(), -1);
    EXPECT_EQ(key->GetCode(), 0);
    cIKeyEvent* clone = nullptr;
    ASSERT_TRUE(key->Clone(cIKeyEvent::kIID, reinterpret_cast<void**>(&clone)));
    EXPECT_NE(static_cast<cIKeyEvent*>(key.Get()), clone);
    // Clone hands its caller a reference, so the copy is released separately from the original.
    clone->Release();
    cIMouseEvent* wrong = nullptr;
    // Clone fails for an interface that the message does not offer.
    EXPECT_FALSE(key->Clone(cIMouseEvent::kIID, reinterpret_cast<void**>(&wrong)));
    cKRAutoRef<cMouseMessage> mouse(cMouseMessage::New());
    EXPECT_TRUE(key->IsTypeLess(mouse));
    EXPECT_FALSE(key->IsSameType(mouse));
}

TEST_F(InputService, PostWindowMessageTakesThreeUnsignedValuesOfEitherWidth) {
    // The order is message number, first word, second word; the 99 is read back below as the
    // record's word.
    const uint32_t three[] = {cDeviceWindow::kPostedMessage, 99, 0};
    cKRVariant message;
    message.SetArray(kKRVariantUint32, three, 3);
    EXPECT_TRUE(input->PostWindowMessage(&message));
    cKRVariant shortOne;
    shortOne.SetArray(kKRVariantUint32, three, 2);
    EXPECT_FALSE(input->PostWindowMessage(&shortOne));
    cKRVariant signedOne;
    const int32_t values[] = {1, 2, 3};
    signedOne.SetArray(kKRVariantSint32, values, 3);
    EXPECT_FALSE(input->PostWindowMessage(&signedOne));
    EXPECT_FALSE(input->PostWindowMessage(nullptr));
    // Pointer-sized words (a dialog's pointer) travel whole as 64-bit values; a message
    // number beyond 32 bits is refused.
    const uint64_t wide[] = {cDeviceWindow::kPostedMessage, 0x7fff12345678ull, 3};
    cKRVariant wideOne;
    wideOne.SetArray(kKRVariantUint64, wide, 3);
    EXPECT_TRUE(input->PostWindowMessage(&wideOne));
    // The low 32 bits equal a valid message number, so cutting the value to 32 bits would wrongly
    // let it through.
    const uint64_t badNumber[] = {0x100000000ull | cDeviceWindow::kPostedMessage, 1, 2};
    cKRVariant badOne;
    badOne.SetArray(kKRVariantUint64, badNumber, 3);
    EXPECT_FALSE(input->PostWindowMessage(&badOne));
    // Two of the six calls were accepted, and the refused ones must leave nothing in the queue.
    EXPECT_EQ(pf::PendingMessageCount(), 2u);
    Pump();
    auto posted = listener->Records<sPostedMsgRecord>(kMsgPostedMsgEvent);
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].word, 99u);
    EXPECT_EQ(posted[1].word, uintptr_t(0x7fff12345678ull));
}

TEST_F(InputService, WindowOperationsReachTheDeviceWindow) {
    EXPECT_EQ(input->GetWindowHandle(), handle);
    EXPECT_EQ(*input->GetWindowHandlePointer(), handle);
    EXPECT_EQ(input->GetClassAtom(), window->GetClassAtom());
    input->SetCaption(cKRString("Keepall"));
    cKRString caption;
    // Reading the caption from the window itself shows that the call went through the service to
    // its target.
    window->GetCaption(&caption);
    EXPECT_STREQ(caption.CStr(), "Keepall");
    EXPECT_TRUE(input->SetWindowRect(10, 20, 410, 320));
    cKRRect rect;
    input->GetWindowRect(&rect);
    // The four values are edges and not a size: 10 to 410 and 20 to 320 make a window of 400 by
    // 300.
    EXPECT_EQ(rect, (cKRRect{10, 20, 410, 320}));
    cIKRMessageServer2* server = nullptr;
    cKRAutoRef<cIInputMessageServerAccess> access;
    ASSERT_TRUE(input->QueryInterface(cIInputMessageServerAccess::kIID, access.ReceiveVoid()));
    server = access->GetMessageServer();
    EXPECT_EQ(server, messageServer.Get());
}

TEST_F(InputService, InitFailsWithoutTheMessageServerWindowOrSystem) {
    // SetUp has already initialised the service, so it is stopped first to let Init run again from
    // the start.
    inputService->Shutdown();
    EXPECT_FALSE(input->IsRunning());
    // Only the system goes away; the message server and the window remain, so its absence alone
    // must make Init fail.
    mFrameWork->RemoveSystemService(system);
    EXPECT_FALSE(inputService->Init());
    EXPECT_FALSE(input->IsRunning());
    // A failed Init must not keep the message server it could have found. TearDown calls Shutdown
    // once more after this, so Shutdown also has to cope with a service that is not running.
    EXPECT_EQ(input->GetMessageServer(), nullptr);
}

}  // namespace
