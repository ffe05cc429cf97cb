/*
 * Feeds one device window with window messages and SDL events and checks the records its listener
 * keeps, the window's own state and, in one case, the pixels on its surface. Messages that are
 * sent take effect at once, so their records are read straight after the call, while posted
 * messages, pushed SDL events and paints need a Pump before they can be checked. Paint tests show
 * the window through its style flags and pump before they take the paint count they compare with.
 * The listener's records add up within a test, so loops that compare whole record lists clear them
 * between cases.
 */
#include "DeviceWindowTestSupport.h"

#include "framework/com/KRTypedValue.h"
#include "graphics/device/KRGraphic4DisplayDeviceInfo.h"
#include "platform/VirtualKeys.h"
#include "platform/tests/SdlTestEvents.h"

#include <SDL.h>

#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace nKRGraphic4;
using namespace devicewindowtest;
namespace pf = platform;

using DeviceWindow = DeviceWindowFixture;

// Gives the colour as 0xRRGGBB whatever the surface's own format: red 0x02, green 0x5E and blue
// 0xA8 become 0x025EA8. The top byte of a colour is zero, so 0xFFFFFFFF for a missing surface
// can't be mistaken for one. Nothing checks x and y, which must lie inside the client area.
uint32_t PixelAt(uintptr_t handle, int x, int y) {
    SDL_Surface* surface = SDL_GetWindowSurface(pf::GetSDLWindow(handle));
    if (!surface) return 0xFFFFFFFF;
    // Rows are pitch bytes apart, which can be more than width times pixel size.
    const auto* row = static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch;
    // Starts at zero because a format of two or three bytes per pixel fills only part of it.
    uint32_t pixel = 0;
    std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    uint8_t r, g, b;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
}

TEST_F(DeviceWindow, StartsHiddenAsTheMainWindowAndShowsWhenItsStyleIsSet) {
    EXPECT_FALSE(pf::IsWindowVisible(handle));
    EXPECT_EQ(mFrameWork->GetMainWindow(), handle);
    // 10 is 8 and 2; the sizing test below adds bit 1 to this same value and later puts it back.
    EXPECT_EQ(window->GetBehaviourFlags(), 10u);
    window->SetStyleFlags(15);
    EXPECT_TRUE(pf::IsWindowVisible(handle));
    EXPECT_EQ(listener->CanvasKinds(), std::vector<int32_t>{kCanvasStyleChanged});
    EXPECT_EQ(pf::GetWindowStyle(handle, pf::GWL_STYLE),
              pf::WS_SYSMENU | pf::WS_MINIMIZEBOX | pf::WS_MAXIMIZEBOX | pf::WS_THICKFRAME | pf::WS_CAPTION);
    // The same flags again change nothing.
    window->SetStyleFlags(-1);
    // The one event is still that of SetStyleFlags(15); a repeated notification would make it two.
    EXPECT_EQ(listener->CanvasKinds().size(), 1u);
}

TEST_F(DeviceWindow, EveryTickYieldsOnePaintAndALockOnlyFillsWithTheBrush) {
    window->SetStyleFlags(15);
    // Handles the paints that showing the window causes, so that they don't count towards the
    // ticks.
    Pump();
    const size_t before = Paints();
    for (int i = 1; i <= 3; ++i) {
        Tick();
        Pump();
        EXPECT_EQ(Paints(), before + i) << "tick " << i;
    }
    Pump();
    EXPECT_EQ(Paints(), before + 3) << "no tick, no paint";

    // A paint asked for while locked: an exposed window only gets the brush.
    const size_t beforeLock = Paints();
    window->LockUpdates();
    EXPECT_FALSE(window->IsUnlocked());
    window->Repaint();
    // Paints the client area black first, so the colour checked below can only come from the
    // locked paint and not from an earlier one.
    pf::FillClientArea(handle, 0);
    pf::InvalidateRect(handle, false);
    Tick();
    Pump();
    EXPECT_EQ(Paints(), beforeLock);
    EXPECT_EQ(PixelAt(handle, 5, 5), 0x025EA8u);
    // The paint held back by the lock comes now without another tick. Repaint, the invalidation
    // and the tick all fell inside the lock, yet they yield a single paint.
    window->UnlockUpdates();
    Pump();
    EXPECT_EQ(Paints(), beforeLock + 1);
}

TEST_F(DeviceWindow, PaintWhileRenderingIsOffValidatesWithoutAnEvent) {
    window->SetStyleFlags(15);
    Pump();
    const size_t before = Paints();
    mFrameWork->SetRenderActive(false);
    Tick();
    Pump();
    EXPECT_EQ(Paints(), before);
    // The two checks belong together: the window no longer counts as invalid although no paint
    // event went out, while the request itself is remembered as pending.
    EXPECT_FALSE(pf::IsWindowInvalid(handle));
    EXPECT_TRUE(window->IsPaintPending());
}

TEST_F(DeviceWindow, CloseWithoutListenerQuitsAndAListenerAnsweringTrueKeepsIt) {
    window->SetStyleFlags(15);
    Pump();
    listener->closeAnswer = true;
    pf::PostMessage(handle, pf::WM_CLOSE, 0, 0);
    // Pump gives -12345 here, where the close is refused and no quit arrives, and 0 further down,
    // where the close goes through; the two values tell the outcomes apart.
    EXPECT_EQ(Pump(), -12345);
    EXPECT_EQ(listener->queries, 1);
    EXPECT_TRUE(pf::IsWindowVisible(handle));

    // Takes away only the close connection, so nobody is left to answer the query and the next
    // close proceeds, even though closeAnswer is still true.
    window->Disconnect(kMsgCanvasCloseEvent, listener, kMsgCanvasCloseEvent);
    pf::PostMessage(handle, pf::WM_CLOSE, 0, 0);
    EXPECT_EQ(Pump(), 0);
    EXPECT_FALSE(pf::IsWindowVisible(handle));
}

TEST_F(DeviceWindow, SuspendedInputBlocksKeysAndMouseButNotPaintOrSize) {
    window->SetStyleFlags(15);
    Pump();
    window->SetInputSuspended(true);
    Send(pf::WM_KEYDOWN, 'A', 1);
    Send(pf::WM_CHAR, 'a', 1);
    Send(pf::WM_MOUSEMOVE, 0, pf::MakeLParam(3, 4));
    Send(pf::WM_LBUTTONDOWN, pf::MK_LBUTTON, pf::MakeLParam(3, 4));
    EXPECT_EQ(listener->Count(kMsgKeyEvent) + listener->Count(kMsgMouseEvent), 0u);
    const size_t before = Paints();
    Tick();
    Pump();
    EXPECT_EQ(Paints(), before + 1);
    // Size events pass while input is suspended, since only keys, characters and mouse messages
    // are held off.
    Send(pf::WM_SIZE, pf::SIZE_RESTORED, pf::MakeLParam(100, 100));
    EXPECT_EQ(listener->Count(kMsgCanvasSizeMoveEvent), 1u);

    window->SetInputSuspended(false);
    Send(pf::WM_KEYDOWN, 'A', 1);
    // One and not two: the key pressed during the suspension was dropped, not kept for later.
    EXPECT_EQ(listener->Count(kMsgKeyEvent), 1u);
}

TEST_F(DeviceWindow, MouseAndKeyRecordsCarryKindsPositionsAndModifiers) {
    // Mouse messages carry Shift, Control and the buttons in their first parameter but have no bit
    // for Alt, so Alt has to come from the key state. It must be down while the message is
    // handled.
    pf::SetKeyDown(pf::VK_MENU, true);
    // The position travels in 16-bit halves, where -3 is 0xFFFD; read without its sign it would
    // come out as 65533. Negative positions are normal when the pointer is left of or above the
    // client area.
    Send(pf::WM_LBUTTONDBLCLK, pf::MK_LBUTTON | pf::MK_SHIFT, pf::MakeLParam(-3, 40));
    pf::SetKeyDown(pf::VK_MENU, false);
    Send(pf::WM_RBUTTONUP, pf::MK_CONTROL, pf::MakeLParam(5, 6));
    Send(pf::WM_MOUSELEAVE, 0, 0);
    pf::SetKeyDown(pf::VK_SHIFT, true);
    Send(pf::WM_KEYDOWN, pf::VK_F1, 3);
    // A system key message must yield the same kind of record as an ordinary one.
    Send(pf::WM_SYSKEYUP, pf::VK_F1, 1);
    pf::SetKeyDown(pf::VK_SHIFT, false);

    auto mouse = listener->Records<sMouseEventRecord>(kMsgMouseEvent);
    ASSERT_EQ(mouse.size(), 3u);
    EXPECT_EQ(mouse[0].kind, kMouseLeftDown);
    EXPECT_EQ(mouse[0].x, -3);
    EXPECT_EQ(mouse[0].y, 40);
    EXPECT_EQ(mouse[0].modifiers, kModLeftButton | kModShift | kModAlt);
    // A double click has no kind of its own: it is a left press with this flag set.
    EXPECT_EQ(mouse[0].doubleClick, 1);
    EXPECT_EQ(mouse[1].kind, kMouseRightUp);
    EXPECT_EQ(mouse[1].modifiers, kModControl);
    EXPECT_EQ(mouse[2].kind, kMouseLeft);
    // The combined value is zero only if both coordinates and the modifiers are zero.
    EXPECT_EQ(mouse[2].x | mouse[2].y | int32_t(mouse[2].modifiers), 0);

    auto keys = listener->Records<sKeyEventRecord>(kMsgKeyEvent);
    ASSERT_EQ(keys.size(), 2u);
    EXPECT_EQ(keys[0].kind, kKeyDown);
    EXPECT_EQ(keys[0].code, int32_t(pf::VK_F1));
    EXPECT_EQ(keys[0].repeatCount, 3);
    EXPECT_EQ(keys[0].modifiers, kModShift);
    EXPECT_EQ(keys[1].kind, kKeyUp);
}

// Chords as a keyboard or xdotool types them: every event of the chord is in SDL's queue
// before the first is handled, so its modifiers are up again when its key or click is
// dispatched. Each record must still carry the modifiers of its own press.
TEST_F(DeviceWindow, KeysAndClicksCarryTheModifiersOfTheirOwnPressNotOfTheirHandling) {
    const uint32_t sdlWindow = SDL_GetWindowID(pf::GetSDLWindow(handle));
    auto key = [&](uint32_t type, SDL_Scancode scancode) { return sdltest::KeyEvent(sdlWindow, type, scancode); };
    auto click = [&](uint32_t type, uint8_t clicks) {
        return sdltest::ButtonEvent(sdlWindow, type, SDL_BUTTON_LEFT, 4, 5, clicks);
    };
    // Function key codes follow one another, so F1 plus 3 is F4. No key has the code 0, which
    // leaves it free to mark the mouse cases.
    constexpr int32_t kF4 = int32_t(pf::VK_F1 + 3), kEnd = int32_t(pf::VK_END), kMouse = 0;
    using Record = std::pair<int32_t, uint32_t>;  // kind, modifiers
    struct Case {
        const char* name;
        std::vector<SDL_Event> events;
        int32_t watched;  // the key whose records are compared, or kMouse for the clicks
        std::vector<Record> expected;
    };
    // Four of the cases end with the same key or click without modifiers, which shows that a
    // chord's modifiers don't stick to later presses. A button press includes its own button bit,
    // while the release doesn't, because the button is already up: Control with a click gives
    // kModControl | kModLeftButton, then kModControl alone.
    const Case cases[] = {
        {"Alt+F4, then F4 alone",
         {key(SDL_KEYDOWN, SDL_SCANCODE_LALT), key(SDL_KEYDOWN, SDL_SCANCODE_F4), key(SDL_KEYUP, SDL_SCANCODE_F4),
          key(SDL_KEYUP, SDL_SCANCODE_LALT), key(SDL_KEYDOWN, SDL_SCANCODE_F4)},
         kF4,
         {{kKeyDown, kModAlt}, {kKeyUp, kModAlt}, {kKeyDown, 0}}},
        {"Shift+End with the right Shift, then End alone",
         {key(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT), key(SDL_KEYDOWN, SDL_SCANCODE_END), key(SDL_KEYUP, SDL_SCANCODE_END),
          key(SDL_KEYUP, SDL_SCANCODE_RSHIFT), key(SDL_KEYDOWN, SDL_SCANCODE_END)},
         kEnd,
         {{kKeyDown, kModShift}, {kKeyUp, kModShift}, {kKeyDown, 0}}},
        {"Control+Shift+End",
         {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), key(SDL_KEYDOWN, SDL_SCANCODE_LSHIFT),
          key(SDL_KEYDOWN, SDL_SCANCODE_END), key(SDL_KEYUP, SDL_SCANCODE_END), key(SDL_KEYUP, SDL_SCANCODE_LSHIFT),
          key(SDL_KEYUP, SDL_SCANCODE_LCTRL)},
         kEnd,
         {{kKeyDown, kModShift | kModControl}, {kKeyUp, kModShift | kModControl}}},
        {"Control double click, then a plain click",
         {key(SDL_KEYDOWN, SDL_SCANCODE_LCTRL), click(SDL_MOUSEBUTTONDOWN, 1), click(SDL_MOUSEBUTTONUP, 1),
          click(SDL_MOUSEBUTTONDOWN, 2), click(SDL_MOUSEBUTTONUP, 2), key(SDL_KEYUP, SDL_SCANCODE_LCTRL),
          click(SDL_MOUSEBUTTONDOWN, 1)},
         kMouse,
         {{kMouseLeftDown, kModControl | kModLeftButton},
          {kMouseLeftUp, kModControl},
          {kMouseLeftDown, kModControl | kModLeftButton},
          {kMouseLeftUp, kModControl},
          {kMouseLeftDown, kModLeftButton}}},
        {"Alt+click, then a plain click",
         {key(SDL_KEYDOWN, SDL_SCANCODE_LALT), click(SDL_MOUSEBUTTONDOWN, 1), click(SDL_MOUSEBUTTONUP, 1),
          key(SDL_KEYUP, SDL_SCANCODE_LALT), click(SDL_MOUSEBUTTONDOWN, 1)},
         kMouse,
         {{kMouseLeftDown, kModAlt | kModLeftButton}, {kMouseLeftUp, kModAlt}, {kMouseLeftDown, kModLeftButton}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Keys and records left by the case before would otherwise show up in this one's result.
        pf::ClearKeyState();
        listener->seen.clear();
        // All events are queued before the single Pump, which is the situation under test; pumping
        // after each one would hide a wrong reading of the modifiers. SDL_PushEvent takes a
        // non-const pointer, hence the loop's copy of the event, and returns 1 only if the event
        // was really queued.
        for (SDL_Event event : c.events) ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        Pump();
        std::vector<Record> records;
        if (c.watched == kMouse) {
            for (const auto& mouse : listener->Records<sMouseEventRecord>(kMsgMouseEvent))
                if (mouse.kind == kMouseLeftDown || mouse.kind == kMouseLeftUp)
                    records.emplace_back(mouse.kind, mouse.modifiers);
        } else {
            // Drops the records of the modifier keys themselves, so only the watched key's presses
            // and releases are compared.
            for (const auto& record : listener->Records<sKeyEventRecord>(kMsgKeyEvent))
                if (record.code == c.watched) records.emplace_back(record.kind, record.modifiers);
        }
        EXPECT_EQ(records, c.expected);
    }
}

TEST_F(DeviceWindow, WheelTakesScreenCoordinatesAndScalesLines) {
    const cKRRect client = window->GetClientScreenRect();
    // The wheel message holds a signed step in its upper 16 bits: -240 becomes 0xFF10, two notches
    // of 120 towards the user. Its position is in screen coordinates, unlike the other mouse
    // messages, so the client origin is added here and the record must come back with 7 and 9.
    Send(pf::WM_MOUSEWHEEL, (uintptr_t(uint16_t(int16_t(-240))) << 16),
         pf::MakeLParam(client.left + 7, client.top + 9));
    auto mouse = listener->Records<sMouseEventRecord>(kMsgMouseEvent);
    ASSERT_EQ(mouse.size(), 1u);
    EXPECT_EQ(mouse[0].kind, kMouseWheel);
    EXPECT_EQ(mouse[0].x, 7);
    EXPECT_EQ(mouse[0].y, 9);
    EXPECT_EQ(mouse[0].wheelDelta, -240);
    // Lines are notches times the system's lines per notch; with 3 lines, -240 gives -6.
    EXPECT_FLOAT_EQ(mouse[0].wheelLines, -240.0f * float(pf::GetWheelScrollLines()) / 120.0f);
}

TEST_F(DeviceWindow, MultiByteCharactersGiveOneKeyEventPerUTF8Byte) {
    struct Case {
        const char* name;
        uint16_t language;  // 0: the keyboard's own (UTF-8 text)
        std::vector<uint8_t> bytes;
        // Codes are signed bytes, so bytes from 0x80 up are negative: 0xC3 is expected as -61 and
        // 0xA9 as -87.
        std::vector<int32_t> codes;
    };
    // In order: the keyboard's own UTF-8 text first, then keyboard languages.
    const Case cases[] = {
        {"UTF-8 one byte", 0, {'x'}, {'x'}},
        {"UTF-8 two bytes", 0, {0xC3, 0xA9}, {int8_t(0xC3), int8_t(0xA9)}},
        {"UTF-8 four bytes", 0, {0xF0, 0x9F, 0x98, 0x80}, {int8_t(0xF0), int8_t(0x9F), int8_t(0x98), int8_t(0x80)}},
        // Japanese: the lead byte alone sends nothing; 0x82 0xA0 is HIRAGANA A, E3 81 82.
        {"Shift-JIS", 0x0411, {0x82, 0xA0}, {int8_t(0xE3), int8_t(0x81), int8_t(0x82)}},
        {"code page 1252", 0x0407, {0xE9}, {int8_t(0xC3), int8_t(0xA9)}},
    };
    for (const Case& c : cases) {
        listener->seen.clear();
        // Language 0 sends nothing and leaves the encoding as it stands, so a UTF-8 case moved
        // behind the Japanese one would be read in the wrong code page.
        if (c.language) Send(pf::WM_INPUTLANGCHANGE, 0, c.language);
        for (size_t i = 0; i < c.bytes.size(); ++i) {
            if (i > 0) {
                // Checked before each further byte, so no event may go out until the last byte
                // completes the character.
                EXPECT_EQ(listener->Count(kMsgKeyEvent), 0u) << c.name << ": a partial character";
            }
            Send(pf::WM_CHAR, c.bytes[i], 1);
        }
        std::vector<int32_t> codes;
        for (const auto& key : listener->Records<sKeyEventRecord>(kMsgKeyEvent)) {
            EXPECT_EQ(key.kind, kKeyCharacter) << c.name;
            EXPECT_EQ(key.modifiers, 0u) << c.name;
            EXPECT_EQ(key.repeatCount, 1) << c.name;
            codes.push_back(key.code);
        }
        EXPECT_EQ(codes, c.codes) << c.name;
    }
    // A language without an ANSI code page reads UTF-16.
    Send(pf::WM_INPUTLANGCHANGE, 0, 0);
    EXPECT_EQ(window->GetInputEncoding(), 16);
}

TEST_F(DeviceWindow, SizingWithEqualStepsMovesTheNeighbouringEdge) {
    window->SetStyleFlags(15);
    window->SetClientSize(400, 300);
    const cKRRect start = window->GetClientScreenRect();
    struct Case {
        uint32_t edge;
        pf::Rect proposed;
        pf::Rect expected;
    };
    const pf::Rect s{start.left, start.top, start.right, start.bottom};
    // The dragged edge sets the step and a neighbouring edge follows so that width and height
    // change alike. Right edge out by 10: bottom goes down by 10. At the top right corner, top
    // down by 4 makes the height 4 smaller, so the right edge moves in by 4 as well.
    const Case cases[] = {
        {pf::WMSZ_RIGHT, {s.left, s.top, s.right + 10, s.bottom}, {s.left, s.top, s.right + 10, s.bottom + 10}},
        {pf::WMSZ_LEFT, {s.left - 6, s.top, s.right, s.bottom}, {s.left - 6, s.top - 6, s.right, s.bottom}},
        {pf::WMSZ_TOPRIGHT, {s.left, s.top + 4, s.right, s.bottom}, {s.left, s.top + 4, s.right - 4, s.bottom}},
        {pf::WMSZ_BOTTOMLEFT, {s.left, s.top, s.right, s.bottom + 5}, {s.left - 5, s.top, s.right, s.bottom + 5}},
    };
    // Bit 1 switches equal steps on; without it, as checked at the end, the proposed rectangle
    // comes back untouched.
    window->SetBehaviourFlags(10 | 1);
    for (const Case& c : cases) {
        pf::Rect rect = c.proposed;
        // The window changes the rectangle in place through the pointer, so a fresh copy is passed
        // for each case; the answer 1 says that the message was handled.
        EXPECT_EQ(platform::SendMessage(handle, pf::WM_SIZING, c.edge, reinterpret_cast<pf::LParam>(&rect)), 1);
        EXPECT_EQ(rect, c.expected) << "edge " << c.edge;
    }
    window->SetBehaviourFlags(10);
    pf::Rect rect = cases[0].proposed;
    platform::SendMessage(handle, pf::WM_SIZING, pf::WMSZ_RIGHT, reinterpret_cast<pf::LParam>(&rect));
    EXPECT_EQ(rect, cases[0].proposed);
}

TEST_F(DeviceWindow, AnInteractiveSizeMoveReportsInsideAndEnded) {
    Send(pf::WM_ENTERSIZEMOVE, 0, 0);
    // Rendering is off from entering the size/move until leaving it.
    EXPECT_FALSE(mFrameWork->IsRenderActive());
    Send(pf::WM_SIZE, pf::SIZE_RESTORED, 0);
    Send(pf::WM_MOVE, 0, 0);
    Send(pf::WM_EXITSIZEMOVE, 0, 0);
    Send(pf::WM_EXITSIZEMOVE, 0, 0);  // not in a size/move: nothing
    EXPECT_TRUE(mFrameWork->IsRenderActive());
    auto records = listener->Records<sCanvasSizeMoveRecord>(kMsgCanvasSizeMoveEvent);
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].flags, kSizeMoveResized | kSizeMoveInside);
    EXPECT_EQ(records[1].flags, kSizeMoveMoved | kSizeMoveInside);
    // The closing record sums up what happened in between, here both a resize and a move, and no
    // longer has the inside flag.
    EXPECT_EQ(records[2].flags, kSizeMoveEnded | kSizeMoveResized | kSizeMoveMoved);
}

TEST_F(DeviceWindow, ClientSizeMinimumAndCentringFollowTheSavedRectangle) {
    window->SetStyleFlags(15);
    window->SetClientSize(792, 566);
    cKRRect client = window->GetClientScreenRect();
    EXPECT_EQ(client.Width(), 792);
    EXPECT_EQ(client.Height(), 566);
    // Only the width is below the new minimum, so it grows from 792 to 796 while the height of 566
    // stays.
    window->SetMinimumClientSize(796, 500);
    client = window->GetClientScreenRect();
    EXPECT_EQ(client.Width(), 796);
    EXPECT_EQ(client.Height(), 566);

    // Without a monitor the work area is 800 x 600.
    cKRAutoRef<cIDisplayDeviceInfo> display;
    display.Adopt(static_cast<cIDisplayDeviceInfo*>(static_cast<cDisplayDeviceInfo*>(cDisplayDeviceInfo::Create())));
    display->AddRef();
    display->SetMonitor(0);
    cKRRect work;
    display->GetWorkArea(&work);
    EXPECT_EQ(work, (cKRRect{0, 0, 800, 600}));
    EXPECT_STREQ(display->GetDeviceName(), "UNKNOWN");
    EXPECT_EQ(display->GetAspectRatio(), 0.0);
    // Half of the space left over goes to each side: (800 - 796) / 2 = 2 and (600 - 566) / 2 = 17,
    // so the right edge is 2 + 796 = 798 and the bottom 17 + 566 = 583.
    window->CenterOnMonitor(display);
    client = window->GetClientScreenRect();
    EXPECT_EQ(client, (cKRRect{2, 17, 798, 583}));
}

TEST_F(DeviceWindow, MessageHooksSeeMessagesFirstAndAreKeptOnce) {
    // Lives on the stack and never deletes itself; its count starts at 1 for the test's own hold,
    // so anything above that is a reference held by the window.
    struct Hook : cIKRMessageHook {
        bool QueryInterface(uint32_t, void**) override { return false; }
        uint32_t AddRef() override { return ++refs; }
        uint32_t Release() override { return --refs; }
        intptr_t HookMessage(uintptr_t, uint32_t message, uintptr_t, intptr_t, bool* handled) override {
            *handled = message == pf::WM_KEYDOWN;
            // Returned for all messages, but it becomes the answer only where handled was set, as
            // for the key press below.
            return 77;
        }
        uint32_t refs = 1;
    } hook;
    EXPECT_TRUE(window->SetMessageHook(&hook, true));
    EXPECT_FALSE(window->SetMessageHook(&hook, true));
    // The refused second registration must not take a reference either.
    EXPECT_EQ(hook.refs, 2u);
    EXPECT_EQ(pf::SendMessage(handle, pf::WM_KEYDOWN, 'A', 1), 77);
    pf::SendMessage(handle, pf::WM_KEYUP, 'A', 1);
    // Only the release reached the listener; the hook kept the press to itself.
    EXPECT_EQ(listener->Count(kMsgKeyEvent), 1u);
    EXPECT_TRUE(window->SetMessageHook(&hook, false));
    EXPECT_FALSE(window->SetMessageHook(&hook, false));
    // Back to the test's own reference, so the window holds no pointer to the hook when it goes
    // out of scope.
    EXPECT_EQ(hook.refs, 1u);
}

TEST_F(DeviceWindow, PostedPrivateMessagesAndTimersBecomeEvents) {
    pf::PostMessage(handle, cDeviceWindow::kPostedMessage, 1234, 0);
    Send(pf::WM_TIMER, cDeviceWindow::kTimerID, 0);
    Send(pf::WM_DISPLAYCHANGE, 0, 0);
    Send(pf::WM_ACTIVATEAPP, 1, 0);
    Send(pf::WM_ACTIVATE, pf::WA_INACTIVE, 0);
    Pump();
    auto posted = listener->Records<sPostedMsgRecord>(kMsgPostedMsgEvent);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].word, 1234u);
    // The posted message doesn't appear here: it has its own event, while the four sent ones
    // arrive as canvas events in the order of sending.
    EXPECT_EQ(listener->CanvasKinds(),
              (std::vector<int32_t>{kCanvasTimer, kCanvasDisplayChanged, kCanvasAppActivated, kCanvasDeactivated}));
}

TEST_F(DeviceWindow, ThePostedRecordKeepsAPointerWideWordWhileItsKindStaysOneWord) {
    // Bone ids share the kind as one word; the posted record is read in place, never by kind.
    EXPECT_EQ(KRTypedValueObjectSize(kPostedMsgParameterType), 8u);
    // Copying a record by the size of its kind, 8 bytes, would therefore cut it short.
    EXPECT_GT(sizeof(sPostedMsgRecord), size_t(KRTypedValueObjectSize(kPostedMsgParameterType)));
    // Needs 33 bits, so a word cut to 32 bits on the way would arrive as 0x23456789 and fail the
    // comparison.
    const pf::WParam wide = pf::WParam(0x123456789ull);
    pf::PostMessage(handle, cDeviceWindow::kPostedMessage, wide, 0);
    Pump();
    auto posted = listener->Records<sPostedMsgRecord>(kMsgPostedMsgEvent);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].word, uintptr_t(wide));
}

TEST_F(DeviceWindow, ShutdownTellsTheListenersAndClearsTheMainWindow) {
    service->Shutdown();
    // The listener must still be connected when the window goes, or this last event would be lost.
    EXPECT_EQ(listener->CanvasKinds(), std::vector<int32_t>{kCanvasDestroyed});
    EXPECT_EQ(mFrameWork->GetMainWindow(), 0u);
    EXPECT_FALSE(pf::IsWindowHandle(handle));
    service->SetServiceRunning(false);
    service.Reset();
}

}  // namespace
