// Input-method composition the whole way: SDL's text-editing events on a private Xvfb
// become the input-method messages of the device window, the IME manager's hook turns
// them into records, the service opens the composition window over the edit's caret, and
// the committed text arrives in the edit through the input service and the window manager.
#include "controls/KRWinIMECandidateWin.h"
#include "controls/KRWinIMECompositionWin.h"
#include "controls/tests/ControlTestSupport.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/InputMethod.h"
#include "windows/ime/KRWinIMEMgr.h"
#include "windows/ime/KRWinIMEService.h"
#include "windows/ime/tests/IMETestSupport.h"
#include "windows/tests/XvfbWindowFixture.h"

#include <SDL.h>

#include <cstring>
#include <string>

namespace {

using namespace xservertest;
using namespace xvfbwin;

// Feeds SDL text events to a real device window on a private X server and checks what reaches the
// edit. Setup adds the message server, then the IME manager, then the IME service, each
// initialised before the next, since the later ones build on the earlier. Events arrive
// asynchronously, so the tests push one and then poll with Until(), which pumps the thread, the
// bus and the window manager in turn. Teardown releases the service pointer first and shuts the
// services down in reverse.
class CompositionOnX : public XvfbWindowFixture<ctrltest::ControlFixture> {
protected:
    void SetUp() override {
        XvfbWindowFixture<ctrltest::ControlFixture>::SetUp();
        if (HasFatalFailure()) return;
        // The platform's input-method state lives outside the fixture, so it is reset before each
        // test and again after it; otherwise one test's composition could show up in the next.
        pf::ResetInputMethod();
        cKRAutoRef<cIKRSystemService> made;
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), made.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(made));
        ASSERT_TRUE(made->Init());
        // Cached service lookups are dropped after the message server is added, so the call below
        // finds this server and no earlier answer.
        KRResetCachedServices();
        bus = KRGetMessageServer();
        ASSERT_NE(bus, nullptr);
        font = ctrltest::OpenDejaVuSans(16);
        ASSERT_TRUE(font);
        controls->SetFont(cIKRWinCtrlMgr::kDefaultFontID, font);
        // The order is fixed: the manager lands at index 0 and the service at index 1, which the
        // QueryInterface() call below relies on.
        for (cIKRUnknown* serviceMade : {cKRWinIMEMgr::Create(), cKRWinIMEService::Create()}) {
            cKRAutoRef<cIKRSystemService> started;
            ASSERT_TRUE(KRQueryInterface(serviceMade, started.Receive()));
            ASSERT_TRUE(mFrameWork->AddSystemService(started));
            ASSERT_TRUE(started->Init());
            imeServices.push_back(started);
        }
        ime = cKRWinIMEMgr::Current();
        ASSERT_NE(ime, nullptr);
        ASSERT_TRUE(ime->IsImeInputOn()) << "the manager hooks the device window";
        ASSERT_TRUE(imeServices[1]->QueryInterface(cIKRWinIMEService::kIID, service.ReceiveVoid()));
        service->SetCompositionFont(font);
    }
    void TearDown() override {
        service.Reset();
        // Reverse order shuts the service down before the manager whose records it listens to.
        for (auto it = imeServices.rbegin(); it != imeServices.rend(); ++it) (*it)->Shutdown();
        imeServices.clear();
        font.Reset();
        XvfbWindowFixture<ctrltest::ControlFixture>::TearDown();
        pf::ResetInputMethod();
    }
    // SDL copies the event, so a local one is enough. SDL_PushEvent() returns 1 on success, 0 when
    // a filter drops the event and a negative value on error. A failure here ends only Push(); the
    // caller goes on.
    void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    // Sends the text under composition as SDL would. The cursor counts characters, not bytes. The
    // window ID ties the event to the device window. The event starts zeroed and the copy leaves
    // the last byte alone, so text that is too long is cut but still terminated.
    void Editing(const char* text, int32_t cursor) {
        SDL_Event event{};
        event.type = SDL_TEXTEDITING;
        event.edit.windowID = SDL_GetWindowID(pf::GetSDLWindow(device->GetWindowHandle()));
        std::strncpy(event.edit.text, text, sizeof event.edit.text - 1);
        event.edit.start = cursor;
        Push(event);
    }
    // The counterpart for finished text. SDL uses the same event for plain typing, so what becomes
    // of it depends on whether the input method is open.
    void Committed(const char* text) {
        SDL_Event event{};
        event.type = SDL_TEXTINPUT;
        event.text.windowID = SDL_GetWindowID(pf::GetSDLWindow(device->GetWindowHandle()));
        std::strncpy(event.text.text, text, sizeof event.text.text - 1);
        Push(event);
    }
    // Pumps the thread's messages and the buses until the condition holds.
    template <class Condition>
    bool Until(Condition condition) {
        // One round moves a message a stage further: the thread's queue first, then the bus that
        // carries the IME records, then what the windows posted. The condition is tested last, so
        // it sees the effect of the same round.
        return PumpUntil([&] {
            bus->DispatchPostedMessages();
            manager->DeliverPostedMessages();
            return condition();
        });
    }

    // Plain pointers to services that the framework or imeServices keep alive; they must not be
    // used after TearDown().
    cIKRMessageServer* bus = nullptr;
    cKRAutoRef<cIKRFont> font;
    std::vector<cKRAutoRef<cIKRSystemService>> imeServices;
    cKRWinIMEMgr* ime = nullptr;
    cKRAutoRef<cIKRWinIMEService> service;
};

TEST_F(CompositionOnX, ACompositionShowsAtTheCaretAndTheCommitLandsInTheEdit) {
    ASSERT_EQ(pf::VideoDriverName(), "x11");
    cKRRect client;
    ASSERT_FALSE(ShowDeviceWindow(&client).empty());
    cKRAutoRef<cIKRWinTextEdit> edit;
    ASSERT_TRUE(controls->CreateStandardControl(0xe8963e41, cIKRWinTextEdit::kIID, edit.ReceiveVoid()));
    const cKRRect area{50, 60, 450, 90};
    edit->GetWin()->SetAreaRect(&area);
    ASSERT_TRUE(root->AddChild(edit->GetWin()));
    edit->SetTextData("Hi ", 0, false);
    edit->SetCaretOffset(0xFFFFFFFF);
    ASSERT_EQ(manager->SetFocus(edit->GetWin()), edit->GetWin());

    Editing("\xE3\x81\xAB\xE3\x81\xBB", 1);  // two kana, the cursor after the first
    // Waits for the text and not just for the window, which can open before its text arrives. Two
    // kana of three bytes each make the length 6.
    ASSERT_TRUE(Until([&] {
        cIKRWinIMECompositionWin* window = service->GetCompositionWindow();
        return window && static_cast<cKRWinIMECompositionWin*>(window->GetWin())->Text().Length() == 6;
    }));
    auto* window = static_cast<cKRWinIMECompositionWin*>(service->GetCompositionWindow()->GetWin());
    // The cursor after the first kana becomes byte offset 3.
    EXPECT_EQ(window->CaretOffset(), 3u);
    int32_t caretX = 0, caretY = 0;
    edit->PointAtLineCol(0, 3, &caretX, &caretY);
    EXPECT_EQ(window->GetLeft(), area.left + caretX);
    EXPECT_EQ(window->GetTop(), area.top + caretY);
    // Reads the rectangle back from the platform layer, which shows that the position travelled
    // out to the system and not only into the window.
    const pf::Rect shown = pf::ImmGetCompositionRect(device->GetWindowHandle());
    EXPECT_EQ(shown.left, window->GetLeft()) << "SDL hears where the composition shows";
    // The editing event carries no attributes, so both units count as plain input.
    EXPECT_EQ(window->Attributes(), (std::vector<uint8_t>{kKRWinIMEAttrInput, kKRWinIMEAttrInput}));

    Committed("\xE4\xBD\xA0\xF0\x9F\x98\x80");
    // The committed text is one character of 3 bytes and one of 4 behind "Hi ". No separate end of
    // composition is pushed: the commit alone has to close the window, which the next wait checks.
    ASSERT_TRUE(Until([&] { return std::string(edit->GetTextData()) == "Hi \xE4\xBD\xA0\xF0\x9F\x98\x80"; }))
        << edit->GetTextData();
    ASSERT_TRUE(Until([&] {
        // The flush stands inside the condition because the close can arrive in a later round than
        // the text.
        manager->FlushDeletions();
        return service->GetCompositionWindow() == nullptr;
    }));
    EXPECT_EQ(manager->GetFocus(), edit->GetWin());

    // Plain typing still arrives once the input method is closed.
    ASSERT_TRUE(ime->SetOpen(false));
    Committed("!");
    ASSERT_TRUE(Until([&] { return std::string(edit->GetTextData()).back() == '!'; }));
}

// SDL reports no candidate lists: an input method that does (scripted here) has its list
// shown in the candidate window below the focused edit once its notification travels
// through the device window's queue.
TEST_F(CompositionOnX, ASyntheticCandidateListShowsInTheCandidateWindow) {
    cKRRect client;
    ASSERT_FALSE(ShowDeviceWindow(&client).empty());
    auto scripted = std::make_unique<imetest::ScriptedInputMethod>();
    scripted->lists[0] = imetest::ScriptedInputMethod::MakeList({u"\u4F60", u"\u59AE", u"\u5C3C"}, 1);
    // The list is filled in beforehand, because the manager takes ownership here and scripted is
    // null afterwards.
    ime->SetInputMethod(std::move(scripted));
    cKRAutoRef<cIKRWinTextEdit> edit;
    ASSERT_TRUE(controls->CreateStandardControl(0xe8963e41, cIKRWinTextEdit::kIID, edit.ReceiveVoid()));
    const cKRRect area{50, 60, 450, 90};
    edit->GetWin()->SetAreaRect(&area);
    ASSERT_TRUE(root->AddChild(edit->GetWin()));
    ASSERT_EQ(manager->SetFocus(edit->GetWin()), edit->GetWin());

    // The message is posted to the device window and not handed to the manager, so it has to pass
    // the queue and the manager's hook. The mask 0x1 names list 0.
    ASSERT_TRUE(pf::PostMessage(device->GetWindowHandle(), pf::WM_IME_NOTIFY, pf::IMN_OPENCANDIDATE, 0x1));
    ASSERT_TRUE(Until([&] {
        cIKRWinIMECandidateWin* window = service->GetCandidateWindow();
        // The window can exist before it is shown, so the wait covers both.
        return window && window->GetWin()->IsVisible();
    }));
    auto* window = static_cast<cKRWinIMECandidateWin*>(service->GetCandidateWindow()->GetWin());
    char text[16] = {};
    // Row 2 is the third candidate, U+5C3C, which is three bytes in UTF-8. The selection checked
    // next is row 1, so the text does not depend on what is selected.
    ASSERT_TRUE(window->GetGrid()->GetCellText(1, 2, text, sizeof text));
    EXPECT_EQ(std::string(text), "\xE5\xB0\xBC");
    EXPECT_TRUE(window->GetGrid()->IsSelected(0, 1));
    EXPECT_EQ(window->GetTop(), area.bottom + 2);

    ASSERT_TRUE(pf::PostMessage(device->GetWindowHandle(), pf::WM_IME_NOTIFY, pf::IMN_CLOSECANDIDATE, 0x1));
    ASSERT_TRUE(Until([&] { return service->GetCandidateWindow() == nullptr; }));
}

}  // namespace
