#include "framework/text/KRVariant.h"
#include "graphics/input/KRGraphic4InputMessages.h"
#include "graphics/input/KRGraphic4InputService.h"
#include "platform/Cursor.h"
#include "windows/tests/WinTestSupport.h"

#include <array>

namespace {

using namespace nKRGraphic4;

class WinInput : public WinFixture {
protected:
    void SetUp() override {
        WinFixture::SetUp();
        ASSERT_TRUE(manager->AttachDeviceWindow(&device));
        left = Add({10, 10, 110, 110}, nullptr, 0, new TestWin(&journal, "left"));
        child = Add({20, 30, 60, 70}, left, 0, new TestWin(&journal, "child"));
        right = Add({300, 10, 400, 110}, nullptr, 0, new TestWin(&journal, "right"));
        journal.clear();
    }
    void TearDown() override {
        manager->AttachDeviceWindow(nullptr);
        WinFixture::TearDown();
    }
    static cKRWinMessage Mouse(uint32_t kind, int32_t x, int32_t y, uint32_t modifiers = 0) {
        return {kind, uintptr_t(uint32_t(x)), uintptr_t(uint32_t(y)), uintptr_t(modifiers) << 16};
    }
    bool Press(uint32_t kind, int32_t x, int32_t y) {
        cKRWinMessage message = Mouse(kind, x, y);
        return manager->ProcessMouseMessage(&message);
    }
    bool Key(uint32_t kind, uint32_t code) {
        cKRWinMessage message{kind, code, 0, 1};
        return manager->ProcessKeyMessage(&message);
    }
    // The journal lines of the mouse handlers only (kinds are there as well).
    std::vector<std::string> MouseLines() {
        std::vector<std::string> lines;
        for (auto& line : journal)
            if (line.find(" left ") != std::string::npos || line.find(" move ") != std::string::npos)
                lines.push_back(line);
        return lines;
    }

    FakeDeviceWindow device;
    TestWin* left = nullptr;
    TestWin* child = nullptr;
    TestWin* right = nullptr;
};

TEST_F(WinInput, MouseGoesToTheHitWindowTheCaptureOrTheModalWindow) {
    // A click reaches the deepest window hit, in its own coordinates, and gives it the focus.
    EXPECT_TRUE(Press(kKRWinLeftDown, 35, 45));
    EXPECT_EQ(MouseLines(), std::vector<std::string>{"child left 5,5"});
    EXPECT_EQ(manager->GetFocus(), child);
    EXPECT_EQ(manager->GetMouseOver(), child);

    // The capture takes every mouse message, wherever the mouse is.
    journal.clear();
    ASSERT_TRUE(manager->SetCapture(right));
    EXPECT_TRUE(Press(kKRWinMouseMove, 35, 45));
    EXPECT_TRUE(Press(kKRWinLeftDown, 36, 47));
    EXPECT_EQ(MouseLines(), (std::vector<std::string>{"right move -265,35", "right left -264,37"}));
    EXPECT_EQ(manager->GetFocus(), right);

    // A disabled capture window only moves the mouse-over window on a click.
    manager->SetCapture(nullptr);
    right->SetFlag(kKRWinFlagEnabled, false);
    ASSERT_TRUE(manager->SetCapture(right));
    journal.clear();
    EXPECT_FALSE(Press(kKRWinLeftDown, 35, 45));
    EXPECT_EQ(MouseLines(), std::vector<std::string>{});
    EXPECT_EQ(manager->GetMouseOver(), child);
    right->SetFlag(kKRWinFlagEnabled, true);
    manager->SetCapture(nullptr);

    // Outside a visible modal window, presses and moves reach nobody.
    journal.clear();
    manager->SetModalWindow(right);
    EXPECT_FALSE(Press(kKRWinLeftDown, 35, 45));
    EXPECT_FALSE(Press(kKRWinMouseMove, 36, 45));
    EXPECT_EQ(manager->GetMouseOver(), child);
    EXPECT_TRUE(Press(kKRWinLeftDown, 310, 20));
    EXPECT_EQ(MouseLines(), std::vector<std::string>{"right left 10,10"});
    manager->SetModalWindow(nullptr);
}

TEST_F(WinInput, MouseLeavingTheDeviceWindowClearsTheMouseOverUnlessCaptured) {
    Press(kKRWinMouseMove, 35, 45);
    ASSERT_EQ(manager->GetMouseOver(), child);
    manager->SetCapture(child);
    cKRWinMessage leave{kKRWinMouseExit, 0, 0, 0};
    EXPECT_TRUE(manager->ProcessMouseMessage(&leave));
    EXPECT_EQ(manager->GetMouseOver(), child);
    manager->SetCapture(nullptr);
    EXPECT_TRUE(manager->ProcessMouseMessage(&leave));
    EXPECT_EQ(manager->GetMouseOver(), nullptr);
}

// Preview upwards from the focus, the key itself, then the unhandled walk up to the modal
// window, then the global hooks.
TEST_F(WinInput, KeysGoToTheFocusWithPreviewsAndAnUnhandledWalk) {
    struct Hook final : cIKRWinMessageHook {
        std::vector<std::string>* journal;
        bool QueryInterface(uint32_t, void**) override { return false; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
        bool OnWinMessage(cIKRWin*, cKRWinMessage* m) override {
            journal->push_back("hook kind " + std::to_string(m->type));
            return false;
        }
    } hook;
    hook.journal = &journal;
    manager->AddGlobalHook(&hook);
    manager->SetFocus(child);
    journal.clear();
    EXPECT_FALSE(Key(kKRWinKeyDown, 0x41));
    EXPECT_TRUE(manager->GetKeyboardState()->IsMarkedDown(0x41));
    // The root above the left window takes part too, but writes nothing down.
    EXPECT_EQ(journal, (std::vector<std::string>{"hook kind 26", "child kind 26", "left kind 26", "child kind 5",
                                                 "child kind 27", "left kind 27", "hook kind 27"}));

    // A modal window ends the unhandled walk; the preview still carries the key message.
    journal.clear();
    manager->SetModalWindow(left);
    uint32_t previewed = 0;
    left->onMessage = [&](cKRWinMessage* m) {
        if (m->type == kKRWinKeyPreview && m->param2 == kKRWinKeyUp)
            previewed = uint32_t(reinterpret_cast<const cKRWinMessage*>(m->param3)->param1);
        return false;
    };
    EXPECT_FALSE(Key(kKRWinKeyUp, 0x41));
    EXPECT_FALSE(manager->GetKeyboardState()->IsMarkedDown(0x41));
    EXPECT_EQ(previewed, 0x41u);
    EXPECT_EQ(journal.back(), "hook kind 27");
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "left kind 27"), 1);
    manager->SetModalWindow(nullptr);

    // The first window that handles the preview ends it all.
    journal.clear();
    left->onMessage = [](cKRWinMessage* m) { return m->type == kKRWinKeyPreview; };
    EXPECT_TRUE(Key(kKRWinKeyDown, 0x42));
    EXPECT_EQ(journal, (std::vector<std::string>{"hook kind 26", "child kind 26", "left kind 26"}));
    manager->RemoveGlobalHook(&hook);
}

TEST_F(WinInput, KeysWithoutAFocusGoToTheRootUnlessItIsDisabled) {
    // A disabled focus window (with nobody to hand the focus on to) counts as none.
    child->SetNotifyTarget(nullptr);
    manager->SetFocus(child);
    child->SetFlag(kKRWinFlagEnabled, false);
    ASSERT_EQ(manager->GetFocus(), child);
    int rootKeys = 0;
    struct Counter final : cIKRWinMessageHook {
        int* count;
        bool QueryInterface(uint32_t, void**) override { return false; }
        uint32_t AddRef() override { return 2; }
        uint32_t Release() override { return 1; }
        bool OnWinMessage(cIKRWin*, cKRWinMessage* m) override {
            if (m->type == kKRWinKeyDown) ++*count;
            return false;
        }
    } counter;
    counter.count = &rootKeys;
    root->AddMessageHook(&counter);
    Key(kKRWinKeyDown, 0x43);
    EXPECT_EQ(rootKeys, 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "child kind 5"), 0);
    manager->SetFocus(nullptr);
    Key(kKRWinKeyDown, 0x45);
    EXPECT_EQ(rootKeys, 2);
    root->SetFlag(kKRWinFlagEnabled, false);
    journal.clear();
    EXPECT_FALSE(Key(kKRWinKeyDown, 0x44));
    EXPECT_EQ(rootKeys, 2);
    EXPECT_TRUE(journal.empty());
    root->RemoveMessageHook(&counter);
}

TEST_F(WinInput, SimulatedInputPostsTheWin32Message) {
    struct Case {
        uint32_t kind, modifiers, lparam;
        std::array<uint64_t, 3> posted;
    };
    const Case cases[] = {
        {kKRWinLeftDown, 0x13, 0, {0x201, 0xd, 0}},           // Shift, Control, left button
        {kKRWinRightUp, 0x64, 0, {0x205, 0x12, 0}},           // Alt dropped; right and middle
        {kKRWinMouseWheel, 0x01, 0x10, {0x20a, 0x4, 0x10}},   //
        {kKRWinKeyDown, 0x13, 0x1e0001, {0x100, 0x13, 0x1e0001}},  // keys keep the word
        {15, 0x1234, 2, {0x700, 0x1234, 2}},                  // the modal end
        {kKRWinAppActivate, 1, 0, {0x1c, 1, 0}},
        {99, 5, 6, {0, 5, 6}},
    };
    for (const Case& c : cases) {
        device.posted.clear();
        EXPECT_TRUE(manager->SimulateInput(c.kind, c.modifiers, c.lparam));
        ASSERT_EQ(device.posted.size(), 1u) << c.kind;
        EXPECT_EQ(device.posted[0], c.posted) << c.kind;
    }
    device.posted.clear();
    EXPECT_TRUE(manager->SimulateMouse(kKRWinMouseMove, 5, 7, 0));
    EXPECT_TRUE(manager->SimulateMouse(kKRWinMouseMove, -2, 3, 0));
    EXPECT_EQ(device.posted, (std::vector<std::array<uint64_t, 3>>{{0x200, 0, 0x00070005}, {0x200, 0, 0x0003fffe}}));
    manager->AttachDeviceWindow(nullptr);
    EXPECT_FALSE(manager->SimulateMouse(kKRWinMouseMove, 5, 7, 0));
}

TEST_F(WinInput, ReleasingTheCaptureMovesTheMouseAgainWhereItWas) {
    cKRWinMessage move = Mouse(kKRWinMouseMove, 40, 50, 0x10);
    manager->ProcessMouseMessage(&move);
    manager->SetCapture(right);
    device.posted.clear();
    EXPECT_TRUE(manager->ReleaseCapture(right));
    EXPECT_EQ(device.posted, (std::vector<std::array<uint64_t, 3>>{{0x200, 0x1, 50u << 16 | 40}}));
}

// The device window's event streams: notifications, mouse and key events sent through its
// message server reach the windows.
TEST_F(WinInput, DeviceWindowEventsReachTheWindows) {
    cIKRMessageServer2* server = device.server.Get();
    auto notify = [&](int32_t kind) {
        cKRAutoRef<cNotificationMessage> message(cNotificationMessage::New());
        message->Set(kind);
        server->SendMessage(message.Get());
    };
    cKRRect area;
    device.client = {0, 0, 320, 200};
    notify(kNotifyDeviceCurrent);
    root->GetArea(&area);
    EXPECT_EQ(area, (cKRRect{0, 0, 320, 200}));

    cKRAutoRef<cMouseMessage> mouse(cMouseMessage::New());
    const sInputPoint at{35, 45};
    mouse->Set(kKRWinLeftDown, &at, 0x10, 0);
    server->SendMessage(mouse.Get());
    EXPECT_EQ(MouseLines(), std::vector<std::string>{"child left 5,5"});
    EXPECT_EQ(manager->GetFocus(), child);

    // A negative wheel delta stays in its 16 bits, off the modifier word.
    uintptr_t wheelWord = 0;
    child->onMessage = [&](cKRWinMessage* m) {
        if (m->type == kKRWinMouseWheel) wheelWord = m->param3;
        return m->type == kKRWinMouseWheel;
    };
    mouse = cKRAutoRef<cMouseMessage>(cMouseMessage::New());
    mouse->Set(kKRWinMouseWheel, &at, 0x02, -120);
    server->SendMessage(mouse.Get());
    EXPECT_EQ(wheelWord, 0x0002ff88u);

    journal.clear();
    cKRAutoRef<cKeyMessage> key(cKeyMessage::New());
    key->Set(kKRWinKeyDown, 0x41, 0, 1);
    server->SendMessage(key.Get());
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "child kind 5"), 1);

    // Deactivation drops the capture and tells every window; activation tells them too.
    manager->SetCapture(right);
    notify(kNotifyDeactivated);
    EXPECT_EQ(manager->GetCapture(), nullptr);
    notify(kNotifyActivated);
    std::vector<uintptr_t> activations;
    right->onMessage = [&](cKRWinMessage* m) {
        if (m->type == kKRWinAppActivate) activations.push_back(m->param1);
        return false;
    };
    manager->DeliverPostedMessages();
    EXPECT_EQ(activations, (std::vector<uintptr_t>{0, 1}));

    // Unlinked, the manager hears nothing more.
    manager->AttachDeviceWindow(nullptr);
    journal.clear();
    server->SendMessage(key.Get());
    EXPECT_TRUE(journal.empty());
}

}  // namespace

namespace {

// The pointer shows or hides at once, however often it was hidden before; a position set
// headless is recorded though no pointer moves.
TEST_F(WinInput, CursorDisplayAndPositionGoThroughTheCursorSetAndTheWindow) {
    EXPECT_TRUE(manager->ShowCursor(false));
    EXPECT_TRUE(manager->ShowCursor(false));
    EXPECT_FALSE(platform::IsCursorShowing());
    EXPECT_TRUE(manager->ShowCursor(true));
    EXPECT_TRUE(platform::IsCursorShowing());

    EXPECT_FALSE(manager->SetMousePos(35, 45));
    int32_t x = 0, y = 0;
    ASSERT_TRUE(manager->GetMousePosIn(child, &x, &y));
    EXPECT_EQ(std::make_pair(x, y), std::make_pair(5, 5));
}

}  // namespace
