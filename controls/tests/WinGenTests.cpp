#include "controls/KRCtrlCOMDirector.h"
#include "controls/KRWinGen.h"
#include "controls/KRWinGenTitleBar.h"
#include "windows/IKRWinBtn.h"
#include "controls/tests/NotifyingControlFixture.h"
#include "platform/MessageQueue.h"
#include "windows/IKRWinMgr.h"

#include <string>

namespace {

// Records the frame events and answers the kinds it is told to handle.
class RecordingHandler : public cIKRWinMessageHandler {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != kIID && iid != cIKRUnknown::kIID) return false;
        return KRAnswerInterface<cIKRWinMessageHandler>(this, out);
    }
    uint32_t AddRef() override { return ++refs; }
    uint32_t Release() override {
        const uint32_t count = --refs;
        if (count == 0) delete this;
        return count;
    }
    virtual ~RecordingHandler() = default;
    bool DoMessage(cIKRWin*, cKRWinMessage* m) override {
        kinds.push_back(m->type);
        if (onMessage) return onMessage(m);
        return false;
    }
    bool DoMessageParts(cIKRWin*, uint32_t kind, uintptr_t, uintptr_t, uintptr_t) override {
        return kind == cIKRWinGen::kMessageInit || kind == cIKRWinGen::kMessageShutdown;
    }
    size_t Count(uint32_t kind) const { return size_t(std::count(kinds.begin(), kinds.end(), kind)); }

    uint32_t refs = 0;
    std::vector<uint32_t> kinds;
    std::function<bool(cKRWinMessage*)> onMessage;
};

struct EndedRun {
    cIKRWin* window;
    intptr_t result;
};

class WinGenTest : public ControlFixture {
protected:
    void SetUp() override {
        ControlFixture::SetUp();
    }
    void TearDown() override {
        // The handlers outlive the test body in the windows: their callbacks must not.
        for (auto& handler : handlers) handler->onMessage = nullptr;
        ControlFixture::TearDown();
        handlers.clear();
    }
    template <class H = RecordingHandler>
    H* NewHandler() {
        H* handler = new H;
        handlers.emplace_back(handler);
        return handler;
    }
    std::vector<cKRAutoRef<RecordingHandler>> handlers;
    // The modal ends the window manager has posted so far (without a device window they
    // go straight into the thread's queue as the modal-end message).
    const std::vector<EndedRun>& Ended() {
        platform::Message m;
        while (platform::PeekMessage(&m, 0, kKRWinModalEndMessage, kKRWinModalEndMessage, platform::PM_REMOVE))
            ended.push_back({reinterpret_cast<cIKRWin*>(m.wParam), intptr_t(m.lParam)});
        return ended;
    }
    std::vector<EndedRun> ended;
    // A framed window at (50, 50) of 200 x 150, initialised, with the handler when given.
    cKRWinGen* AddFrame(uint32_t styleOn = 0, uint32_t styleOff = 0, cIKRWinMessageHandler* handler = nullptr) {
        auto* frame = new cKRWinGen;
        if (styleOn) frame->SetStyle(styleOn, true);
        if (styleOff) frame->SetStyle(styleOff, false);
        if (handler) frame->SetHandler(handler);
        return AddControl(frame, {50, 50, 250, 200});
    }
};

// Edges and corners size a sizeable window; the title bar moves it; the client area is 0.
TEST_F(WinGenTest, FramePartsOfEdgesCornersAndTitleBar) {
    cKRWinGen* frame = AddFrame(cIKRWinGen::kStyleSizeable);
    const int32_t titleY = frame->GetTitleBar()->GetTop() + 2;
    struct Case {
        int32_t x, y, part;
    } const cases[] = {
        {100, 100, 0}, {100, titleY, 1}, {1, 75, 2},   {198, 75, 3}, {100, 1, 4},
        {100, 148, 5}, {1, 1, 6},        {198, 1, 7}, {1, 148, 8},  {198, 148, 9},
    };
    for (const Case& c : cases) EXPECT_EQ(frame->FrameHitTest(c.x, c.y), c.part) << c.x << "," << c.y;
    // Not sizeable: edges are no part.
    frame->SetStyle(cIKRWinGen::kStyleSizeable, false);
    EXPECT_EQ(frame->FrameHitTest(198, 75), 0);
    // Moveable without a title bar: anywhere outside the client area moves, never sizes.
    frame->SetStyle(cIKRWinGen::kStyleSizeable, true);
    frame->SetStyle(cIKRWinGen::kStyleNoTitleBar, true);
    for (const Case& c : cases)
        if (c.part > 1) {
            EXPECT_EQ(frame->FrameHitTest(c.x, c.y), 1) << c.x << "," << c.y;
        }
    Mouse(frame, kKRWinLeftDown, 1, 1);
    Mouse(frame, kKRWinMouseMove, 6, 8);
    Mouse(frame, kKRWinLeftUp, 6, 8);
    EXPECT_EQ(*frame->Area(), (cKRRect{55, 57, 255, 207}));
}

// Dragging the right edge 10 pixels out and back restores the width: the press point
// follows the edge.
TEST_F(WinGenTest, RightEdgeDragAndBack) {
    cKRWinGen* frame = AddFrame(cIKRWinGen::kStyleSizeable, cIKRWinGen::kStyleMoveable);
    Mouse(frame, kKRWinLeftDown, 198, 75);
    EXPECT_EQ(frame->GetDragMode(), cIKRWinGen::kPartRight);
    EXPECT_EQ(manager->GetCapture(), frame);
    Mouse(frame, kKRWinMouseMove, 208, 75);
    EXPECT_EQ(frame->GetWidth(), 210);
    Mouse(frame, kKRWinMouseMove, 198, 75);
    EXPECT_EQ(frame->GetWidth(), 200);
    EXPECT_TRUE(Mouse(frame, kKRWinLeftUp, 198, 75));
    EXPECT_EQ(manager->GetCapture(), nullptr);
    EXPECT_EQ(*frame->Area(), (cKRRect{50, 50, 250, 200}));
    // The left edge moves the origin with the pointer.
    Mouse(frame, kKRWinLeftDown, 1, 75);
    Mouse(frame, kKRWinMouseMove, -9, 75);
    EXPECT_EQ(*frame->Area(), (cKRRect{40, 50, 250, 200}));
}

// Escape and Alt+F4 close; in a modal run that ends the run with the close button's id;
// without default keys a modal window's keys are not handled at all.
TEST_F(WinGenTest, CloseKeysEndModalRunOrDeleteWindow) {
    cKRWinGen* frame = AddFrame();
    frame->SetFlag(kKRWinFlagModal, true);
    EXPECT_TRUE(Key(frame, kKRWinKeyDown, 27));
    EXPECT_TRUE(Key(frame, kKRWinKeyDown, 115, kKRWinModAlt));
    EXPECT_FALSE(Key(frame, kKRWinKeyDown, 115));
    ASSERT_EQ(Ended().size(), 2u);
    for (const EndedRun& run : Ended()) {
        EXPECT_EQ(run.window, static_cast<cIKRWin*>(frame));
        EXPECT_EQ(run.result, intptr_t(0x42b7c353));
    }
    frame->SetStyle(cIKRWinGen::kStyleDefaultKeys, false);
    received.clear();
    EXPECT_FALSE(Key(frame, kKRWinKeyDown, 27));
    EXPECT_FALSE(Key(frame, kKRWinKeyUp, 27));
    EXPECT_TRUE(received.empty());
    EXPECT_EQ(Ended().size(), 2u);
    // Not modal: other keys go on to the notify target; Escape has the parent delete it.
    frame->SetFlag(kKRWinFlagModal, false);
    answer = true;
    EXPECT_TRUE(Key(frame, kKRWinKeyDown, 65, kKRWinModShift));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, kKRWinKeyDown);
    EXPECT_EQ(received[0].param2, uintptr_t(kKRWinModShift));
    frame->SetStyle(cIKRWinGen::kStyleDefaultKeys, true);
    Key(frame, kKRWinKeyDown, 27);
    EXPECT_TRUE(manager->IsWindowValid(frame));
    manager->DeliverPostedMessages();
    manager->FlushDeletions();
    EXPECT_FALSE(manager->IsWindowValid(frame));
}

// The close button's Command closes the window unless the handler takes it first; the
// other title-bar buttons' Commands are the handler's.
TEST_F(WinGenTest, HandlerThatTakesCloseKeepsWindow) {
    RecordingHandler& handler = *NewHandler();
    bool take = true;
    handler.onMessage = [&](cKRWinMessage* m) {
        return take && m->type == kKRWinCommand && m->param2 == cIKRWinGen::kCloseButtonID;
    };
    cKRWinGen* frame = AddFrame(0, 0, &handler);
    frame->SetFlag(kKRWinFlagModal, true);
    cKRWinMessage close{kKRWinCommand, cIKRWinGen::kButtonActivated, cIKRWinGen::kCloseButtonID, 0};
    EXPECT_TRUE(frame->DoMessage(&close));
    EXPECT_TRUE(Ended().empty());
    cKRWinMessage goBack{kKRWinCommand, cIKRWinGen::kButtonActivated, cIKRWinGen::kGoBackButtonID, 0};
    EXPECT_FALSE(frame->DoMessage(&goBack));
    take = false;
    cKRWinMessage own{kKRWinCommand, cIKRWinGen::kButtonActivated, cIKRWinGen::kCloseCommandID, 0};
    EXPECT_TRUE(frame->DoMessage(&own));
    ASSERT_EQ(Ended().size(), 1u);
    EXPECT_EQ(Ended()[0].result, intptr_t(cIKRWinGen::kCloseCommandID));
}

// A move delivers kMessageSized with the addresses of the client rectangle and the area.
TEST_F(WinGenTest, SizedArrivesAfterMoveWithPointerSizedRectangles) {
    RecordingHandler& handler = *NewHandler();
    cKRRect client, area;
    handler.onMessage = [&](cKRWinMessage* m) {
        if (m->type != cIKRWinGen::kMessageSized) return false;
        client = *reinterpret_cast<const cKRRect*>(m->param1);
        area = *reinterpret_cast<const cKRRect*>(m->param2);
        return true;
    };
    cKRWinGen* frame = AddFrame(0, 0, &handler);
    const size_t before = handler.Count(cIKRWinGen::kMessageSized);
    EXPECT_TRUE(frame->MoveTo(70, 90));
    EXPECT_EQ(handler.Count(cIKRWinGen::kMessageSized), before + 1);
    EXPECT_EQ(area, (cKRRect{70, 90, 270, 240}));
    cKRRect expected;
    frame->GetClientRect(&expected);
    EXPECT_EQ(client, expected);
    EXPECT_EQ(client.right, 196);
    EXPECT_EQ(client.bottom, 146);
    // The size check runs only for this window's id.
    cKRWinMessage other{cIKRWinGen::kMessageCheckSize, frame->GetId() + 1, 0, 0};
    EXPECT_FALSE(frame->DoMessage(&other));
    cKRWinMessage own{cIKRWinGen::kMessageCheckSize, frame->GetId(), 0, 0};
    EXPECT_TRUE(frame->DoMessage(&own));
    EXPECT_EQ(handler.Count(cIKRWinGen::kMessageSized), before + 2);
}

// Limits with equal minimum and maximum fix the client size; the minimum size holds
// without a handler.
TEST_F(WinGenTest, SizeLimitsAndMinimumSize) {
    RecordingHandler& handler = *NewHandler();
    handler.onMessage = [&](cKRWinMessage* m) {
        if (m->type != cIKRWinGen::kMessageSizeLimits) return false;
        auto* limits = reinterpret_cast<sKRWinGenLimits*>(m->param1);
        limits->minWidth = limits->maxWidth = 120;
        limits->minHeight = limits->maxHeight = 60;
        return true;
    };
    cKRWinGen* frame = AddFrame(0, 0, &handler);
    cKRRect client;
    frame->GetClientRect(&client);
    EXPECT_EQ(client.Width(), 120);
    EXPECT_EQ(client.Height(), 60);
    frame->SetSize(400, 300);
    frame->GetClientRect(&client);
    EXPECT_EQ(client.Width(), 120);
    EXPECT_EQ(client.Height(), 60);

    cKRWinGen* plain = AddFrame();
    int32_t minWidth = 0, minHeight = 0;
    plain->GetMinSize(&minWidth, &minHeight);
    EXPECT_EQ(minWidth, cKRWinGenTitleBar::kPreferredWidth + 8);
    plain->SetSize(10, 10);
    EXPECT_EQ(plain->GetWidth(), minWidth);
    EXPECT_EQ(plain->GetHeight(), minHeight);
    // Several bits change only the word; the title-bar bit alone removes the bar.
    plain->SetStyle(cIKRWinGen::kStyleNoTitleBar | cIKRWinGen::kStyleMoveable, true);
    EXPECT_NE(plain->GetTitleBar(), nullptr);
    plain->SetStyle(cIKRWinGen::kStyleNoTitleBar, true);
    EXPECT_EQ(plain->GetTitleBar(), nullptr);
    EXPECT_EQ(plain->FindChild(cIKRWinGen::kTitleBarID), nullptr);
    plain->GetMinSize(&minWidth, &minHeight);
    EXPECT_EQ(minWidth, 8);
    EXPECT_EQ(minHeight, 8);
}

// A handler that leaves Init unhandled in both forms fails it; one that answers the point
// test decides it.
TEST_F(WinGenTest, HandlerDecidesInitAndPointTest) {
    struct Refusing : public RecordingHandler {
        bool DoMessageParts(cIKRWin*, uint32_t, uintptr_t, uintptr_t, uintptr_t) override { return false; }
    };
    cKRAutoRef<cKRWinGen> frame(new cKRWinGen);
    frame->SetHandler(NewHandler<Refusing>());
    frame->SetArea(0, 0, 200, 150);
    // The parent initialises its new child, and refuses a child whose Init fails.
    EXPECT_FALSE(root->AddChild(frame));
    EXPECT_FALSE(frame->TestFlag(kKRWinFlagVisible));

    RecordingHandler& handler = *NewHandler();
    int32_t seenX = -1, seenY = -1;
    handler.onMessage = [&](cKRWinMessage* m) {
        if (m->type != cIKRWinGen::kMessageHitTest) return false;
        seenX = int32_t(m->param1 >> 16);
        seenY = int16_t(m->param1 & 0xffff);
        *reinterpret_cast<uint8_t*>(m->param2) = seenX < 100;
        return true;
    };
    cKRWinGen* framed = AddFrame(0, 0, &handler);
    EXPECT_TRUE(framed->HitTestLocal(30, 40));
    EXPECT_EQ(seenX, 30);
    EXPECT_EQ(seenY, 40);
    EXPECT_FALSE(framed->HitTestLocal(150, 40));
    EXPECT_EQ(handler.Count(cIKRWinGen::kMessageAttached), 1u);
    EXPECT_EQ(handler.Count(cIKRWinGen::kMessageCheckSize), 1u);
}

// A caption wider than the room left of the buttons ends in the ellipsis; when even that
// does not fit nothing is shown.
TEST_F(WinGenTest, CaptionEllipsis) {
    cKRWinGen* frame = AddFrame();
    cKRWinGenTitleBar* bar = frame->GetTitleBar();
    ASSERT_NE(bar, nullptr);
    const int32_t room = bar->GetCaptionLimit() - cKRWinGenTitleBar::kMargin;
    frame->SetCaption("Short");
    EXPECT_STREQ(bar->GetDisplayCaption(), "Short");
    const std::string longCaption = "A caption far too long for the title bar of this little window";
    frame->SetCaption(longCaption.c_str());
    const std::string shown = bar->GetDisplayCaption();
    ASSERT_GE(shown.size(), 4u);
    EXPECT_EQ(shown.substr(shown.size() - 3), "...");
    EXPECT_EQ(longCaption.compare(0, shown.size() - 3, shown, 0, shown.size() - 3), 0);
    EXPECT_LE(font->MeasureText(shown.c_str(), uint32_t(shown.size())), room);
    // The control manager's ellipsis text wins.
    controls->SetString(cIKRWinCtrlMgr::kEllipsisStringID, new cKRString(" ~"));
    frame->SetCaption(longCaption.c_str());
    EXPECT_EQ(std::string(bar->GetDisplayCaption()).substr(std::string(bar->GetDisplayCaption()).size() - 2), " ~");
    // An ellipsis wider than the room leaves no caption.
    controls->SetString(cIKRWinCtrlMgr::kEllipsisStringID, new cKRString(std::string(80, 'W')));
    frame->SetCaption(longCaption.c_str());
    EXPECT_STREQ(bar->GetDisplayCaption(), "");
}

// The title-bar buttons stand from the right: close, go back, minimise/maximise, 4 pixels
// from the right edge, and the caption's room ends at the leftmost.
TEST_F(WinGenTest, TitleButtonOrder) {
    cKRWinGen* frame = AddFrame(cIKRWinGen::kStyleGoBackVisible | cIKRWinGen::kStyleMinMaxVisible);
    cKRWinGenTitleBar* bar = frame->GetTitleBar();
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(bar->FindChild(cIKRWinGen::kCloseButtonID), nullptr);
    const int32_t right = bar->GetWidth() - 4, w = bar->FindChild(cIKRWinGen::kCloseButtonID)->GetWidth();
    ASSERT_GT(w, 0);
    const uint32_t order[] = {cIKRWinGen::kCloseButtonID, cIKRWinGen::kGoBackButtonID, cIKRWinGen::kMinMaxButtonID};
    for (int i = 0; i < 3; ++i) {
        cIKRWin* button = bar->FindChild(order[i]);
        ASSERT_NE(button, nullptr) << i;
        EXPECT_TRUE(button->IsVisible());
        EXPECT_EQ(button->GetRight(), right - i * w) << i;
        EXPECT_EQ(button->GetNotifyTarget(), static_cast<cIKRWin*>(frame));
    }
    EXPECT_EQ(bar->GetCaptionLimit(), right - 3 * w);
    // Hiding go back closes the gap; disabling close keeps it in place.
    frame->SetStyle(cIKRWinGen::kStyleGoBackVisible, false);
    EXPECT_FALSE(bar->FindChild(cIKRWinGen::kGoBackButtonID)->IsVisible());
    EXPECT_EQ(bar->FindChild(cIKRWinGen::kMinMaxButtonID)->GetRight(), right - w);
    frame->SetStyle(cIKRWinGen::kStyleCloseDisabled, true);
    EXPECT_FALSE(bar->FindChild(cIKRWinGen::kCloseButtonID)->IsEnabled());
}

// Without a title-button image the control manager's buttons are cut from a blank 64 x 64
// one: standard style 2, four 16 x 16 frames side by side, no caption, reporting to the frame.
TEST_F(WinGenTest, DefaultFrameButtonsFromTheControlManager) {
    cKRWinGen* frame = AddFrame();
    EXPECT_TRUE(frame->IsStyle(cIKRWinGen::kStyleMoveable));
    EXPECT_FALSE(frame->IsStyle(cIKRWinGen::kStyleSizeable));
    EXPECT_TRUE(frame->IsStyle(cIKRWinGen::kStyleDefaultKeys));
    cKRWinGenTitleBar* bar = frame->GetTitleBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->GetChildCount(), 3);
    for (uint32_t id : {cIKRWinGen::kCloseButtonID, cIKRWinGen::kGoBackButtonID, cIKRWinGen::kMinMaxButtonID}) {
        cKRAutoRef<cIKRWinBtn> button;
        ASSERT_TRUE(bar->FindChild(id) && bar->FindChild(id)->QueryInterface(cIKRWinBtn::kIID, button.ReceiveVoid()))
            << std::hex << id;
        EXPECT_EQ(button->GetStyle(), 2);
        EXPECT_EQ(button->GetFrameWidth(), 16);
        EXPECT_EQ(button->GetFrameHeight(), 16);
        EXPECT_FALSE(button->IsFlag(kKRBtnFlagShowCaption));
        EXPECT_EQ(button->GetWindow()->GetNotifyTarget(), static_cast<cIKRWin*>(frame));
        EXPECT_STREQ(button->GetWindow()->GetCaption(), "");
    }
    // Only the close button shows by default; the bar is as high as it needs for it.
    EXPECT_TRUE(bar->FindChild(cIKRWinGen::kCloseButtonID)->IsVisible());
    EXPECT_FALSE(bar->FindChild(cIKRWinGen::kGoBackButtonID)->IsVisible());
    EXPECT_EQ(bar->GetHeight(), std::max(font->GetLineHeight() + 8, 16 + 2));
}

TEST_F(WinGenTest, MadeByClassId) {
    LinkDirectors({GetKRCtrlCOMDirector()});
    cKRAutoRef<cIKRWinGen> frame;
    ASSERT_TRUE(KRCreateInstance(cKRWinGen::kCLSID, frame.Receive()));
    EXPECT_EQ(frame->GetClassId(), cKRWinGen::kCLSID);
    cKRAutoRef<cIKRWinGen> again;
    EXPECT_TRUE(KRQueryInterface(frame->GetWindow(), again.Receive()));
    EXPECT_EQ(again.Get(), frame.Get());
}

}  // namespace
