/*
 * Feeds made-up SDL events to a window on SDL's dummy driver and checks the messages that its
 * window procedure receives. A test pushes events into SDL's queue, then Pump takes, translates
 * and dispatches the resulting messages until none is left. Dispatching calls Record, which
 * appends each message to a global list together with the keys held at that moment, and the test
 * compares that list with what it expects. The list, the message queue and the key state are
 * shared by the whole process, so the fixture clears them around the tests.
 */
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/VirtualKeys.h"
#include "platform/Window.h"
#include "platform/WindowTitle.h"
#include "platform/tests/SdlTestEvents.h"

#include <SDL.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using namespace platform;

namespace {

// One message as the procedure got it. The keys are stored as text at that time because the key
// state has moved on by the time a test looks.
struct Seen {
    uint32_t message;
    WParam wParam;
    LParam lParam;
    std::string keys;  // what GetKeyState said while the message was handled
};
// Global because the window procedure is a plain function that has no fixture to reach.
std::vector<Seen> gSeen;

// The keys GetKeyState reports down, and Caps Lock when toggled on, by name.
std::string KeysNow() {
    // The order here fixes the order of the names in the expected strings, such as "Control
    // RControl LButton". The left Control has no entry, so holding it gives just "Control".
    static constexpr std::pair<uint32_t, const char*> kWatched[] = {
        {VK_SHIFT, "Shift"},   {VK_LSHIFT, "LShift"},    {VK_RSHIFT, "RShift"},     {VK_CONTROL, "Control"},
        {VK_RCONTROL, "RControl"}, {VK_MENU, "Alt"},     {VK_LBUTTON, "LButton"},
    };
    std::string keys;
    // A negative state means the key is down. Names are joined by one space, with none before the
    // first.
    for (auto [key, name] : kWatched)
        if (GetKeyState(key) < 0) keys += keys.empty() ? name : std::string(" ") + name;
    // The low bit is the toggle, not the press, so "CapsOn" remains after the key is let go and
    // disappears with the next press.
    if (GetKeyState(VK_CAPITAL) & 1) keys += keys.empty() ? "CapsOn" : " CapsOn";
    return keys;
}

// Leaves two housekeeping messages out, so that tests can compare the whole list with the events
// they pushed.
LResult Record(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    if (message != WM_GETMINMAXINFO && message != WM_DESTROY) gSeen.push_back({message, wParam, lParam, KeysNow()});
    // Validating ends the need to paint. As in Win32, a window left invalid would be offered
    // WM_PAINT again and again, and the loop in Pump would not end.
    if (message == WM_PAINT) ValidateRect(window);
    return 0;
}

// A headless window (SDL's dummy driver) with a recording procedure.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        // SDL reads this variable when its video starts, so it has to be set before the window is
        // created. The 1 replaces a value already in the environment.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        ClearMessageQueue();
        ClearKeyState();
        gSeen.clear();
        // The style has no WS_VISIBLE, so the window starts hidden; the paint test depends on
        // that.
        window = CreateTopLevelWindow(&Record, nullptr, "test", WS_CAPTION | WS_SYSMENU, 0);
        ASSERT_NE(window, 0u);
        // SDL events name their window by this id, and the event builders below put it in each
        // event.
        sdlId = SDL_GetWindowID(GetSDLWindow(window));
    }
    void TearDown() override {
        DestroyTopLevelWindow(window);
        ClearMessageQueue();
        ClearKeyState();
    }
    // Delivers every waiting message (SDL's events first).
    void Pump() {
        Message message;
        while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
            // Translating can queue a WM_CHAR, which this same loop takes later, after the
            // messages that were already waiting.
            TranslateMessage(&message);
            DispatchMessage(&message);
        }
    }
    // Keeps the order of arrival, so a test can count or index one kind of message whatever else
    // came in between.
    std::vector<Seen> Only(uint32_t message) const {
        std::vector<Seen> out;
        for (const Seen& s : gSeen)
            if (s.message == message) out.push_back(s);
        return out;
    }
    // SDL answers 1 when the event was queued, 0 when a filter dropped it and a negative number on
    // an error. It copies the event, so the parameter need not outlive the call.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    SDL_Event Key(uint32_t type, SDL_Scancode scancode) { return sdltest::KeyEvent(sdlId, type, scancode); }
    SDL_Event Button(uint32_t type, uint8_t button, int x, int y, uint8_t clicks) {
        return sdltest::ButtonEvent(sdlId, type, button, x, y, clicks);
    }
    // The two data values are the position for a move and the size for a size change; other kinds
    // leave them 0.
    SDL_Event WindowEvent(uint8_t kind, int data1 = 0, int data2 = 0) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.windowID = sdlId;
        event.window.event = kind;
        event.window.data1 = data1;
        event.window.data2 = data2;
        return event;
    }

    WindowHandle window = 0;
    uint32_t sdlId = 0;
};

TEST_F(Window, MouseEventsBecomeMessagesWithClientCoordinatesAndKeyFlags) {
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 10, 20, 1));
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = sdlId;
    // A negative coordinate checks the sign: -4 is 0xFFFC in a 16-bit word and must come back as
    // -4, not as 65532.
    motion.motion.x = -4;
    motion.motion.y = 7;
    Push(motion);
    Push(Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 10, 20, 1));
    // The last argument is SDL's click count. Two clicks give the double-click message, while
    // three, on the next line, give a plain press again.
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 2, 2));
    Push(Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, 1, 2, 3));
    Pump();
    const uint32_t expected[] = {WM_KEYDOWN, WM_LBUTTONDOWN, WM_MOUSEMOVE, WM_LBUTTONUP, WM_RBUTTONDBLCLK,
                                 WM_MBUTTONDOWN};
    ASSERT_EQ(gSeen.size(), std::size(expected));
    for (size_t i = 0; i < gSeen.size(); ++i) EXPECT_EQ(gSeen[i].message, expected[i]) << i;
    // The message names the generic key; which side was pressed shows only through GetKeyState,
    // checked at the end.
    EXPECT_EQ(gSeen[0].wParam, VK_SHIFT);
    EXPECT_EQ(gSeen[1].wParam, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(SignedLowWord(gSeen[1].lParam), 10);
    EXPECT_EQ(SignedHighWord(gSeen[1].lParam), 20);
    EXPECT_EQ(gSeen[2].wParam, MK_LBUTTON | MK_SHIFT);
    EXPECT_EQ(SignedLowWord(gSeen[2].lParam), -4);
    // The flags describe the state after the event: a press carries its own button's flag and a
    // release no longer does.
    EXPECT_EQ(gSeen[3].wParam, MK_SHIFT);
    EXPECT_EQ(gSeen[4].wParam, MK_RBUTTON | MK_SHIFT);
    // The left Shift was never released, while the left button was.
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_LBUTTON), 0);
}

TEST_F(Window, KeysComeAsVirtualKeysTextAsUTF8BytesAndControlKeysAsCharacters) {
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_A));
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = sdlId;
    // One character of two UTF-8 bytes, which gives two WM_CHAR messages of one byte each.
    std::strcpy(text.text.text, "\xC3\xA9");
    Push(text);
    Push(Key(SDL_KEYUP, SDL_SCANCODE_A));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_RETURN));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_LALT));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_F4));
    Pump();
    std::vector<uint32_t> messages;
    for (const Seen& s : gSeen) messages.push_back(s.message);
    // The text's two WM_CHAR messages keep the place of their SDL event. Enter's character is made
    // only when its key message is translated, so it queues behind the Alt and F4 messages and
    // comes last. The A key's own press adds no character, since its text comes from SDL.
    EXPECT_EQ(messages, (std::vector<uint32_t>{WM_KEYDOWN, WM_CHAR, WM_CHAR, WM_KEYUP, WM_KEYDOWN, WM_SYSKEYDOWN,
                                               WM_SYSKEYDOWN, WM_CHAR}));
    EXPECT_EQ(gSeen[0].wParam, WParam('A'));
    EXPECT_EQ(gSeen[1].wParam, 0xC3u);
    EXPECT_EQ(gSeen[2].wParam, 0xA9u);
    // Bits 30 and 31 are both set on a release, so the shift leaves binary 11, which is 3. The
    // unsigned cast keeps the shift from copying the sign bit down.
    EXPECT_EQ(uint32_t(gSeen[3].lParam) >> 30, 3u) << "previous state and transition bits";
    EXPECT_EQ(gSeen[4].wParam, VK_RETURN);
    EXPECT_EQ(gSeen[5].wParam, VK_MENU);
    // The function keys are numbered in sequence, so F1 plus 3 is F4.
    EXPECT_EQ(gSeen[6].wParam, VK_F1 + 3);
    EXPECT_NE(gSeen[6].lParam & (1 << 29), 0) << "Alt context bit";
    EXPECT_EQ(gSeen[7].wParam, WParam(VK_RETURN)) << "the translated Enter";
}

TEST_F(Window, AGenericModifierStaysDownWhileEitherSideIs) {
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT));
    Push(Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT));
    Push(Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT));
    Pump();
    // The right Shift still holds the generic key, although the left one is up.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_GE(GetKeyState(VK_LSHIFT), 0);
    Push(Key(SDL_KEYUP, SDL_SCANCODE_RSHIFT));
    Pump();
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    std::vector<WParam> keys;
    for (const Seen& s : gSeen) keys.push_back(s.wParam);
    // Each press and release gives a message with the generic code, even the release that leaves
    // the other side held.
    EXPECT_EQ(keys, (std::vector<WParam>{VK_SHIFT, VK_SHIFT, VK_SHIFT, VK_SHIFT}));
}

// Keyboards and xdotool deliver a whole chord before its first message is handled; each
// message must still be handled with the keys as they were when its event came in.
TEST_F(Window, GetKeyStateFollowsTheMessagesAsTheyAreTakenNotTheEventsWaitingBehindThem) {
    struct Step {
        uint32_t message;
        WParam wParam;
        // In the format of KeysNow; a press is expected with its own key already in it, a release
        // without it.
        const char* keys;
    };
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        std::vector<Step> expected;
    };
    // Each case pairs events with the messages they should give, in order. Control+A ends in
    // WM_CHAR 1 because 'A' is 65 and control characters lie 64 below their letters. In the last
    // case Shift is let go by the loss of focus alone, with no WM_KEYUP.
    const Case cases[] = {
        {"Shift+End, then End alone",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT), Key(SDL_KEYDOWN, SDL_SCANCODE_END), Key(SDL_KEYUP, SDL_SCANCODE_END),
          Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT), Key(SDL_KEYDOWN, SDL_SCANCODE_END)},
         {{WM_KEYDOWN, VK_SHIFT, "Shift LShift"},
          {WM_KEYDOWN, VK_END, "Shift LShift"},
          {WM_KEYUP, VK_END, "Shift LShift"},
          {WM_KEYUP, VK_SHIFT, ""},
          {WM_KEYDOWN, VK_END, ""}}},
        {"Control+click with the right Control, then a plain click",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_RCTRL), Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6, 1),
          Button(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 5, 6, 1), Key(SDL_KEYUP, SDL_SCANCODE_RCTRL),
          Button(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 5, 6, 1)},
         {{WM_KEYDOWN, VK_CONTROL, "Control RControl"},
          {WM_LBUTTONDOWN, MK_LBUTTON | MK_CONTROL, "Control RControl LButton"},
          {WM_LBUTTONUP, MK_CONTROL, "Control RControl"},
          {WM_KEYUP, VK_CONTROL, ""},
          {WM_LBUTTONDOWN, MK_LBUTTON, "LButton"}}},
        // The translated character queues behind the messages already waiting.
        {"Control+A gives its control character with the key's own Control",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), Key(SDL_KEYDOWN, SDL_SCANCODE_A), Key(SDL_KEYUP, SDL_SCANCODE_A),
          Key(SDL_KEYUP, SDL_SCANCODE_LCTRL)},
         {{WM_KEYDOWN, VK_CONTROL, "Control"},
          {WM_KEYDOWN, 'A', "Control"},
          {WM_KEYUP, 'A', "Control"},
          {WM_KEYUP, VK_CONTROL, ""},
          {WM_CHAR, 1, ""}}},
        {"one side of Shift released while the other holds it",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT), Key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT),
          Key(SDL_KEYUP, SDL_SCANCODE_LSHIFT), Key(SDL_KEYUP, SDL_SCANCODE_RSHIFT)},
         {{WM_KEYDOWN, VK_SHIFT, "Shift LShift"},
          {WM_KEYDOWN, VK_SHIFT, "Shift LShift RShift"},
          {WM_KEYUP, VK_SHIFT, "Shift RShift"},
          {WM_KEYUP, VK_SHIFT, ""}}},
        {"Caps Lock toggles on its press, once",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK), Key(SDL_KEYUP, SDL_SCANCODE_CAPSLOCK),
          Key(SDL_KEYDOWN, SDL_SCANCODE_B), Key(SDL_KEYDOWN, SDL_SCANCODE_CAPSLOCK),
          Key(SDL_KEYUP, SDL_SCANCODE_CAPSLOCK)},
         {{WM_KEYDOWN, VK_CAPITAL, "CapsOn"},
          {WM_KEYUP, VK_CAPITAL, "CapsOn"},
          {WM_KEYDOWN, 'B', "CapsOn"},
          {WM_KEYDOWN, VK_CAPITAL, ""},
          {WM_KEYUP, VK_CAPITAL, ""}}},
        {"losing the focus lets go of the keys when its message is taken",
         {Key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT), WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST)},
         {{WM_KEYDOWN, VK_SHIFT, "Shift LShift"}, {WM_ACTIVATE, WA_INACTIVE, ""}, {WM_ACTIVATEAPP, 0, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Some cases end with a key or button still down, such as End in the first, which must not
        // leak into the next.
        ClearKeyState();
        gSeen.clear();
        for (const SDL_Event& event : c.events) Push(event);
        // All of the chord is in SDL's queue before the first message is taken.
        Pump();
        // Stops here on a different count, so that the indexes below stay inside both lists.
        ASSERT_EQ(gSeen.size(), c.expected.size());
        for (size_t i = 0; i < gSeen.size(); ++i) {
            EXPECT_EQ(gSeen[i].message, c.expected[i].message) << i;
            EXPECT_EQ(gSeen[i].wParam, c.expected[i].wParam) << i;
            EXPECT_EQ(gSeen[i].keys, c.expected[i].keys) << i;
        }
    }
}

TEST_F(Window, APostedKeyMessageMovesNoKey) {
    // Only messages that come from SDL events change the key state, so this one arrives with no
    // key down.
    PostMessage(window, WM_KEYDOWN, VK_SHIFT, 1);
    Pump();
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].keys, "");
}

TEST_F(Window, WindowEventsBecomeCloseActivationSizeAndMoveMessages) {
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    Push(WindowEvent(SDL_WINDOWEVENT_MOVED, 30, 40));
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 200));
    Push(WindowEvent(SDL_WINDOWEVENT_MINIMIZED));
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    Pump();
    std::vector<uint32_t> messages;
    for (const Seen& s : gSeen) messages.push_back(s.message);
    // Gaining the focus tells the application first and then the window; losing it goes the other
    // way round. Minimizing gives a second WM_SIZE, told from the first by its wParam.
    EXPECT_EQ(messages, (std::vector<uint32_t>{WM_ACTIVATEAPP, WM_ACTIVATE, WM_MOVE, WM_SIZE, WM_SIZE, WM_ACTIVATE,
                                               WM_ACTIVATEAPP, WM_CLOSE}));
    // The activation code is in the low word; in Win32 the high word tells whether the window is
    // minimized.
    EXPECT_EQ(gSeen[1].wParam & 0xFFFF, WA_ACTIVE);
    EXPECT_EQ(gSeen[2].lParam, MakeLParam(30, 40));
    EXPECT_EQ(gSeen[3].wParam, SIZE_RESTORED);
    EXPECT_EQ(gSeen[3].lParam, MakeLParam(320, 200));
    EXPECT_EQ(gSeen[4].wParam, SIZE_MINIMIZED);
    EXPECT_EQ(gSeen[5].wParam, WA_INACTIVE);
    EXPECT_EQ(GetActiveWindow(), 0u);
}

TEST_F(Window, AVisibleInvalidWindowGetsOnePaintAndAHiddenOneNone) {
    InvalidateRect(window, false);
    Pump();
    EXPECT_TRUE(Only(WM_PAINT).empty()) << "hidden";
    ShowWindow(window, SW_SHOWNORMAL);
    Pump();
    // A second round shows that the paint is not repeated once Record has validated the window.
    Pump();
    EXPECT_EQ(Only(WM_PAINT).size(), 1u);
    ValidateRect(window);
    Pump();
    EXPECT_EQ(Only(WM_PAINT).size(), 1u);
    InvalidateRect(window, false);
    // No Pump follows: UpdateWindow has to call the procedure itself for the count to reach 2.
    UpdateWindow(window);
    EXPECT_EQ(Only(WM_PAINT).size(), 2u) << "sent at once";
}

TEST_F(Window, TimersPostWMTimerWithTheirId) {
    ASSERT_TRUE(SetTimer(window, 7, 10));
    const uint64_t deadline = MonotonicMilliseconds() + 5000;
    // Ends at the first WM_TIMER, or once the deadline has passed, in which case the assertion
    // after the loop fails.
    while (Only(WM_TIMER).empty() && MonotonicMilliseconds() < deadline) {
        WaitMessage(20000);
        Pump();
    }
    ASSERT_FALSE(Only(WM_TIMER).empty());
    EXPECT_EQ(Only(WM_TIMER)[0].wParam, 7u);
    EXPECT_TRUE(KillTimer(window, 7));
    // The first call removed the timer, so there is none left to stop.
    EXPECT_FALSE(KillTimer(window, 7));
}

TEST_F(Window, TitleSizeAndStyleGoToSDL) {
    EXPECT_TRUE(SetWindowTitle(window, "Keepall \xC3\xA9"));
    EXPECT_STREQ(SDL_GetWindowTitle(GetSDLWindow(window)), "Keepall \xC3\xA9");
    ASSERT_TRUE(MoveWindow(window, 12, 34, 792, 566, true));
    Rect rect;
    ASSERT_TRUE(GetClientScreenRect(window, &rect));
    // The rectangle holds edges, not a size: 12 + 792 = 804 and 34 + 566 = 600.
    EXPECT_EQ(rect, (Rect{12, 34, 804, 600}));
    Point point{20, 40};
    ASSERT_TRUE(ScreenToClient(window, &point));
    // Client coordinates count from the window's corner: 20 - 12 = 8 and 40 - 34 = 6.
    EXPECT_EQ(point.x, 8);
    EXPECT_EQ(point.y, 6);
    // (The dummy driver keeps no frame: the frame itself is seen under X11.)
    EXPECT_EQ(SetWindowStyle(window, GWL_STYLE, WS_CAPTION | WS_SYSMENU | WS_THICKFRAME), WS_CAPTION | WS_SYSMENU);
    EXPECT_EQ(GetWindowStyle(window, GWL_STYLE), WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
    // The two flags make the call ignore the zero position and size, so only the topmost state
    // changes.
    SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindowStyle(window, GWL_EXSTYLE), WS_EX_TOPMOST);
}

TEST_F(Window, HeadlessMessageBoxesKeepTheScriptedAnswers) {
    // The dummy driver does not count as a visible display, even though a window exists.
    EXPECT_FALSE(HasVisibleDisplay());
    EXPECT_EQ(VideoDriverName(), "dummy");
    // Supplies the answer in place of a user and keeps the request, so the owner passed on can be
    // checked.
    ScriptedMessageBoxes boxes{IDNO};
    EXPECT_EQ(ShowMessageBox("Caption", "Text", MB_YESNO, window), IDNO);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Requests()[0].owner, window);
}

TEST_F(Window, TheLastWindowEndsTheVideoAndItsEvents) {
    DestroyTopLevelWindow(window);
    EXPECT_EQ(GetSDLWindow(window), nullptr);
    EXPECT_EQ(VideoDriverName(), "");
    // The handle is a number rather than a pointer, so it can still be asked about after its
    // window is gone.
    EXPECT_FALSE(IsWindowHandle(window));
    // Shows that video can start again after it has ended, and leaves TearDown a live window to
    // destroy.
    window = CreateTopLevelWindow(&Record, nullptr, "again", WS_CAPTION, 0);
    EXPECT_NE(window, 0u);
}

}  // namespace
