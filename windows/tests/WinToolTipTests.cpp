// Tooltips: the placement table, the manager's timing on its ticks, cutting long text to the
// tip's width, and the drawn tip against pixman's fill and frame with FreeType's glyphs.
#include "buffers2d/TovBuffer.h"
#include "fonts/KRFont.h"
#include "fonts/KRFontCOMDirector.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/text/KRString.h"
#include "graphics/device/KRGraphic4Screenshot.h"
#include "imagecodecs/KRImageCOMDirector.h"
#include "imagecodecs/KRImageInterfaces.h"
#include "platform/Drives.h"
#include "platform/Window.h"
#include "platform/d3d9/D3D9PresentTarget.h"
#include "platform/d3d9/SoftwareDirect3D9.h"
#include "platform/d3d9/WindowPresentTarget.h"
#include "platform/tests/TempFolder.h"
#include "platform/tests/TestSupport.h"
#include "windows/KRWinCtrlMgr.h"
#include "windows/KRWinToolTip.h"
#include "windows/KRWinToolTipMgr.h"
#include "windows/tests/WinTestSupport.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_DRIVER_H
#include FT_MODULE_H
#include <SDL.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>

namespace {

// SetUp turns this host path into a program path for our font, while FreeTypeFace opens it as it
// stands. Both renderers must read the same file, or widths and glyph shapes could not be
// compared.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Records the bus messages the manager posts about its tips.
class BusRecorder final : public cKRUnknownBase, public cIKRWinMessageReceiver {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // The receiver interface is answered from here because cKRUnknownBase does not list it;
        // other ids go on to the base.
        if (iid == cIKRWinMessageReceiver::kIID) return KRAnswerInterface<cIKRWinMessageReceiver>(this, out);
        return cKRUnknownBase::QueryInterface(iid, out);
    }
    // Both counting calls go to the counter in cKRUnknownBase, so references taken through the
    // receiver interface and through the class keep the same object alive.
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }
    bool DoMessage(cKRMessage* record) override {
        // The record is copied because it belongs to the caller and need not outlive this call.
        seen.push_back(*record);
        return true;
    }
    // Records pile up here in order of arrival until Posted() takes them out.
    std::vector<cKRMessage> seen;
};

// Brings up the bus, the control manager, a font and the tip manager, and lets a test play the
// clock. Request and Send put a message on the bus and deliver its effects; Tick does the same for
// a timer message, so a tip's life can be stepped through without waiting.
class WinToolTip : public WinFixture {
protected:
    // The order matters: the bus must exist before the recorder can listen on it, and the font
    // must be open before the tip manager starts with it.
    void SetUp() override {
        WinFixture::SetUp();
        LinkDirectors({GetKRFontCOMDirector()});
        cKRAutoRef<cIKRSystemService> bus;
        ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), bus.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(bus));
        ASSERT_TRUE(bus->Init());
        // A borrowed pointer: no reference is taken here, and TearDown uses it before the base
        // fixture goes down.
        server = KRGetMessageServer();
        ASSERT_NE(server, nullptr);
        // The cast passes through the interface so that the compiler adjusts the pointer from that
        // base to the whole object. Adopt takes no reference of its own, hence the AddRef that
        // follows.
        controls.Adopt(static_cast<cKRWinCtrlMgr*>(static_cast<cIKRSystemService*>(cKRWinCtrlMgr::Create())));
        controls->AddRef();
        ASSERT_TRUE(mFrameWork->AddSystemService(controls.Get()));
        ASSERT_TRUE(controls->Init());

        ASSERT_TRUE(KRCreateInstance(cKRFont::kCLSID, font.Receive()));
        font->SetPath(cKRString(platform::ProgramPathFromHostPath(kDejaVuSans)));
        // Size, render mode and encoding are set before Open. The size of 13 is repeated in the
        // ReferenceTip calls and has to change together with them.
        font->SetSize(13);
        font->SetRenderMode(1);  // monochrome: every pixel is ink or not
        font->SetTextEncoding(kKRFontEncodingUTF8);
        ASSERT_TRUE(font->Open());

        recorder = new BusRecorder;
        // Listening starts before the manager does, so that no shown or hidden message can slip
        // by.
        for (uint32_t type : {cIKRWinToolTipMgr::kMessageTipShown, cIKRWinToolTipMgr::kMessageTipHidden})
            server->AddListener(recorder, type);
        tips.Adopt(static_cast<cKRWinToolTipMgr*>(static_cast<cIKRWinToolTipMgr*>(cKRWinToolTipMgr::Create())));
        tips->AddRef();
        // The test ticks by hand; the real timer would only tick within the hour.
        tips->SetTimerPeriod(3600 * 1000);
        // The 4 is the margin left and right, the 2 the margin above and below: a tip is its
        // text's width plus 8 and the line height plus 4.
        ASSERT_TRUE(tips->Start(font, 4, 2));
        ASSERT_TRUE(tips->IsStarted());
        // Start has created the tip window under the root. The pointer is borrowed, so a test that
        // deletes the window or stops the manager must set it to null or look it up again.
        tip = static_cast<cKRWinToolTip*>(root->FindChild(cIKRWinToolTip::kWindowID));
        ASSERT_NE(tip, nullptr);
    }
    // Takes things down in the reverse order: the tip manager stops while the bus and the root
    // still exist. The null checks matter because GoogleTest runs TearDown even when an ASSERT has
    // ended SetUp early.
    void TearDown() override {
        if (tips) tips->Stop();
        tips.Reset();
        for (uint32_t type : {cIKRWinToolTipMgr::kMessageTipShown, cIKRWinToolTipMgr::kMessageTipHidden})
            if (server) server->RemoveListener(recorder, type);
        recorder.Reset();
        font.Reset();
        if (controls) controls->Shutdown();
        controls.Reset();
        WinFixture::TearDown();
    }

    // A request sent as controls send it; answers the tip number written into it.
    uint32_t Request(uint32_t options, const char* text, cKRRect anchor, uint32_t type = cIKRWinToolTipMgr::kMessageShowTip) {
        // The message carries the address of this local, so it has to be sent and not posted: the
        // receiver reads the request and writes the tip number before SendMessage returns.
        sKRWinToolTipRequest request;
        request.options = options;
        request.text = text;
        request.anchor = anchor;
        // Three distinct colours let the drawing tests tell text, background and frame apart by
        // value. ReferenceTip has the same three written into it.
        request.textColor = 0x102040;
        request.backgroundColor = 0xffffc0;
        request.frameColor = 0x804000;
        cKRMessage record{type, reinterpret_cast<uintptr_t>(&request), 0, 0};
        EXPECT_TRUE(server->SendMessage(&record));
        // Sending alone shows nothing yet, because the show is posted to the window manager and
        // takes effect when that queue is delivered.
        Deliver();
        // Stays 0 when the request is not taken, which the test with the deleted tip window relies
        // on.
        return request.tipNumber;
    }
    // For messages whose parameters are plain numbers, such as a tip number and a colour. The
    // answer of SendMessage is not checked, unlike in Request.
    void Send(uint32_t type, uintptr_t p1 = 0, uintptr_t p2 = 0) {
        cKRMessage record{type, p1, p2, 0};
        server->SendMessage(&record);
        Deliver();
    }
    // One tick as the timer makes it: posted to the bus, then the bus and the window
    // manager deliver.
    void Tick() {
        const cKRMessage tick{cIKRWinToolTipMgr::kMessageTimer, 0, 0, 0};
        server->PostMessage(&tick, false);
        Deliver();
    }
    // The bus goes first: handling a tick there can post a show or hide to the window manager,
    // which the second call then delivers in the same step. The other way round, the effect would
    // wait for the next Deliver.
    void Deliver() {
        server->DispatchPostedMessages();
        manager->DeliverPostedMessages();
    }
    // Hands out type and tip number of what was recorded and empties the recorder, so that a
    // second call reports just what came after the first.
    std::vector<std::pair<uint32_t, uint32_t>> Posted() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const cKRMessage& m : std::exchange(recorder->seen, {})) out.push_back({m.type, uint32_t(m.param1)});
        return out;
    }

    // Not owned; valid between SetUp and the base fixture's TearDown.
    cIKRMessageServer* server = nullptr;
    cKRAutoRef<cKRWinCtrlMgr> controls;
    cKRAutoRef<cIKRFont> font;
    cKRAutoRef<BusRecorder> recorder;
    cKRAutoRef<cKRWinToolTipMgr> tips;
    cKRWinToolTip* tip = nullptr;  // the root holds it
};

TEST(WinToolTipPlacement, EachPlacementBitPutsTheTipOnItsSideOfTheAnchor) {
    const cKRRect anchor{100, 200, 140, 220};  // 40 x 20
    // The expected corners are for a tip of 30 x 10 with a gap of 2 to the anchor. On the right
    // that gives 140 + 2 = 142, below it 220 + 2 = 222.
    const struct {
        uint32_t options;
        int32_t x, y;
    } rows[] = {
        {0x10000, 100, 200},    // at the anchor
        {0x20000, 68, 200},     // left, top aligned: 100 - 30 - 2
        {0x40000, 68, 205},     // left, centred: 200 + (20 - 10) / 2
        {0x80000, 68, 210},     // left, bottom aligned
        {0x100000, 142, 200},   // right
        {0x200000, 142, 205},   //
        {0x400000, 142, 210},   //
        {0x800000, 100, 188},   // above, left aligned: 200 - 10 - 2
        {0x1000000, 105, 188},  // above, centred: 100 + (40 - 30) / 2
        {0x2000000, 110, 188},  // above, right aligned
        {0x4000000, 100, 222},  // below, left aligned
        // the rest of "below"
        {0, 105, 222},
        {0x1, 105, 222},          // timing bits alone: centred below
        {0x10000000, 110, 222},   // right aligned
        {0x18000000, 105, 222},   // right with centre: centred
        {0x30000, 100, 200},      // the first row that matches wins
        {0x40000000, 105, 222},   // a high bit without a row: centred below
    };
    for (const auto& row : rows) {
        // No row expects -1, so an output that was left unwritten fails the comparison.
        int32_t x = -1, y = -1;
        KRToolTipPosition(row.options, anchor, 30, 10, &x, &y);
        EXPECT_EQ(x, row.x) << std::hex << row.options;
        EXPECT_EQ(y, row.y) << std::hex << row.options;
    }
    // Centring divides by 2 towards zero when the tip is wider than its anchor.
    int32_t x = 0, y = 0;
    // (40 - 45) / 2 is -2 in C++, giving 100 - 2 = 98. A shift or a floor would give -3 and put
    // the tip at 97.
    KRToolTipPosition(0x1000000, anchor, 45, 10, &x, &y);
    EXPECT_EQ(x, 98);
}

// Follows a tip with no timing bits: the first tick shows it, the second and third leave it, the
// fourth hides it and stops the timer.
TEST_F(WinToolTip, PlainRequestShowsCentredBelowOnTheFirstTickAndHidesThreeTicksLater) {
    const cKRRect anchor{300, 100, 400, 120};
    const uint32_t number = Request(0, "Hello", anchor);
    EXPECT_EQ(number, 1u);
    EXPECT_EQ(tips->GetCurrentTip(), number);
    EXPECT_FALSE(tip->IsVisible());

    Tick();
    ASSERT_TRUE(tip->IsVisible());
    // Posted() also clears the recorder here, so the later check that nothing was posted covers
    // the next two ticks alone.
    EXPECT_EQ(Posted(), (std::vector<std::pair<uint32_t, uint32_t>>{{cIKRWinToolTipMgr::kMessageTipShown, number}}));
    const int32_t width = tip->GetWidth();
    EXPECT_EQ(width, font->MeasureText("Hello", 5) + 2 * 4);
    EXPECT_EQ(tip->GetHeight(), font->GetLineHeight() + 2 * 2);
    // The centring uses the anchor's width of 100; the tip's own width depends on the font and is
    // therefore measured and not written as a number.
    EXPECT_EQ(tip->GetLeft(), 300 + (100 - width) / 2);
    // The anchor ends at 120, and the gap of 2 follows.
    EXPECT_EQ(tip->GetTop(), 122);

    Tick();
    Tick();
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_TRUE(Posted().empty());
    Tick();
    EXPECT_FALSE(tip->IsVisible());
    EXPECT_EQ(Posted(), (std::vector<std::pair<uint32_t, uint32_t>>{{cIKRWinToolTipMgr::kMessageTipHidden, number}}));
    // Both the current number and the timer are cleared on hiding; otherwise the late tick below
    // could hide the same tip twice.
    EXPECT_EQ(tips->GetCurrentTip(), cKRWinToolTipMgr::kNoTip);
    EXPECT_FALSE(tips->IsTimerRunning());
    Tick();  // a late tick finds no tip
    EXPECT_TRUE(Posted().empty());
}

TEST_F(WinToolTip, TimingBitsShowAtOnceAndBitOneKeepsTheTipUntilHidden) {
    // 0x1 shows at once and still times out, 0x2 shows at once and stays, and with both set 0x2
    // decides.
    const struct {
        uint32_t options;
        bool timesOut;
    } cases[] = {{0x1, true}, {0x2, false}, {0x3, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        const uint32_t number = Request(c.options, "Now", {10, 10, 50, 30});
        EXPECT_TRUE(tip->IsVisible());
        // A tip that stays needs no ticks, so the timer does not run for it.
        EXPECT_EQ(tips->IsTimerRunning(), c.timesOut);
        // Three ticks, the same time a plain tip gets after it has appeared.
        for (int i = 0; i < 3; ++i) Tick();
        EXPECT_EQ(tip->IsVisible(), !c.timesOut);
        // Ends the tips that stay; the one that timed out is already hidden, and the message
        // leaves it so.
        Send(cIKRWinToolTipMgr::kMessageHideTip, number);
        EXPECT_FALSE(tip->IsVisible());
        // Throws away what this case recorded, so the next one starts with an empty recorder.
        Posted();
    }
}

TEST_F(WinToolTip, HideRequestsForOtherTipsAreIgnoredAndTheWildcardHidesAny) {
    // The second request comes while the first tip is still up. It takes over the same window
    // under a new number, which makes the first number stale.
    const uint32_t first = Request(0x2, "First", {10, 10, 50, 30});
    const uint32_t second = Request(0x2, "Second", {10, 10, 50, 30});
    EXPECT_EQ(second, first + 1);
    EXPECT_STREQ(tip->GetCaption(), "Second");
    // Both hide messages compare the number, so a control whose tip has been replaced cannot close
    // the tip of another control.
    for (uint32_t type : {cIKRWinToolTipMgr::kMessageHideTip, cIKRWinToolTipMgr::kMessageHideTipNumber})
        Send(type, first);
    EXPECT_TRUE(tip->IsVisible());
    EXPECT_EQ(tips->GetCurrentTip(), second);
    Send(cIKRWinToolTipMgr::kMessageHideTip, cIKRWinToolTipMgr::kAnyTip);
    EXPECT_FALSE(tip->IsVisible());
    EXPECT_EQ(tips->GetCurrentTip(), cKRWinToolTipMgr::kNoTip);

    // Updates reach only a shown tip; colours are forwarded only for the current tip.
    const uint32_t third = Request(0x2, "Third", {10, 10, 50, 30});
    // The update changes the caption in place and leaves the third tip current, as the colour
    // messages sent with its number show further down.
    Request(0x2, "Changed", {10, 10, 50, 30}, cIKRWinToolTipMgr::kMessageUpdateTip);
    EXPECT_STREQ(tip->GetCaption(), "Changed");
    // The number third + 5 was not given to a tip, so the colour set by the request has to
    // survive.
    Send(cIKRWinToolTipMgr::kMessageForwardTextColor, third + 5, 0x00ff00);
    EXPECT_EQ(tip->GetTextColor(), 0x102040u);
    Send(cIKRWinToolTipMgr::kMessageForwardTextColor, third, 0x00ff00);
    Send(cIKRWinToolTipMgr::kMessageForwardBackgroundColor, third, 0x0000ff);
    EXPECT_EQ(tip->GetTextColor(), 0x00ff00u);
    EXPECT_EQ(tip->GetTipBackgroundColor(), 0x0000ffu);
}

TEST_F(WinToolTip, TipsStayTwoPixelsInsideTheRoot) {
    const struct {
        // Unclamped, these anchors would push the tip over an edge: the first would start at
        // kScreenWidth + 2, the third would end at -2, and the last would start at kScreenHeight +
        // 2.
        uint32_t options;
        cKRRect anchor;
    } cases[] = {
        {0x100000, {kScreenWidth - 10, 100, kScreenWidth, 120}},  // right of an anchor at the right edge
        {0x4000000, {kScreenWidth - 30, 100, kScreenWidth, 120}},
        {0x800000, {0, 0, 40, 10}},                                    // above an anchor at the top
        {0x4000000, {0, kScreenHeight - 10, 40, kScreenHeight}},       // below one at the bottom
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        Request(0x2, "Edge of the screen", c.anchor);
        ASSERT_TRUE(tip->IsVisible());
        EXPECT_GE(tip->GetLeft(), 2);
        EXPECT_GE(tip->GetTop(), 2);
        EXPECT_LE(tip->GetRight(), kScreenWidth - 2);
        EXPECT_LE(tip->GetBottom(), kScreenHeight - 2);
    }
    // The loop proves just that the tip lies inside. This repeat checks that it is moved no
    // further than needed and ends exactly on the limit.
    Request(0x2, "Edge of the screen", cases[0].anchor);
    EXPECT_EQ(tip->GetRight(), kScreenWidth - 2);
}

TEST_F(WinToolTip, LongTextEndsWithTheEllipsisWithinTheTipWidth) {
    const std::string longText = "Every item of custom content that is enabled here appears in the game at its next start";
    // Guards the test itself: text of 256 pixels or less would not be cut, and the checks below
    // would prove nothing.
    ASSERT_GT(font->MeasureText(longText.data(), uint32_t(longText.size())), 256);
    // The second line is short, which shows that lines are cut one by one and that text after a
    // line break survives the cut before it.
    Request(0x2, (longText + "\nshort line").c_str(), {10, 10, 50, 30});
    const std::string caption = tip->GetCaption();
    const std::string firstLine = caption.substr(0, caption.find('\n'));
    EXPECT_EQ(caption.substr(caption.find('\n')), "\nshort line");
    ASSERT_GT(firstLine.size(), 3u);
    EXPECT_EQ(firstLine.substr(firstLine.size() - 3), "...");
    // What stands before the three dots must be an unchanged beginning of the original text.
    EXPECT_EQ(longText.compare(0, firstLine.size() - 3, firstLine, 0, firstLine.size() - 3), 0);
    const int32_t width = font->MeasureText(firstLine.data(), uint32_t(firstLine.size()));
    // The limit of 256 holds for the line with its ellipsis, so the dots take room away from the
    // text.
    EXPECT_LE(width, 256);
    // One more character would not have fitted.
    const std::string longer = longText.substr(0, firstLine.size() - 2) + "...";
    // The line kept size() - 3 characters of text, so size() - 2 is one more. That this passes 256
    // shows the cut is no shorter than it has to be.
    EXPECT_GT(font->MeasureText(longer.data(), uint32_t(longer.size())), 256);

    // The shared ellipsis string replaces "..."; one wider than the tip leaves the line empty.
    cKRAutoRef<cIKRString> mark(new cKRString(" [more]"));
    ASSERT_TRUE(controls->SetString(cIKRWinCtrlMgr::kEllipsisStringID, mark));
    EXPECT_EQ(cKRWinToolTip::CutToWidth(font, longText, 256).substr(0, 20), longText.substr(0, 20));
    // " [more]" has 7 characters, so its position plus 7 equals the length exactly when the mark
    // ends the line.
    EXPECT_EQ(cKRWinToolTip::CutToWidth(font, longText, 256).find(" [more]") + 7,
              cKRWinToolTip::CutToWidth(font, longText, 256).size());
    EXPECT_EQ(cKRWinToolTip::CutToWidth(font, longText, 20), "");
    // Text that fits comes back unchanged and gets no mark.
    EXPECT_EQ(cKRWinToolTip::CutToWidth(font, "fits", 256), "fits");
}

TEST_F(WinToolTip, ADeletedTipWindowGetsNothingAndLaterRequestsDoNothing) {
    // Request() is not used here because it delivers at once, and this test needs the show to be
    // still waiting when the window is deleted.
    sKRWinToolTipRequest request;
    request.options = 0x1;
    request.text = "Gone";
    cKRMessage record{cIKRWinToolTipMgr::kMessageShowTip, reinterpret_cast<uintptr_t>(&request), 0, 0};
    ASSERT_TRUE(server->SendMessage(&record));
    EXPECT_EQ(manager->GetPostedCount(), 1u);  // the show waits for the window manager's delivery
    ASSERT_TRUE(manager->DeleteWindowNow(tip));
    // The window is gone, so the pointer must not be used again.
    tip = nullptr;
    manager->DeliverPostedMessages();  // dropped: the window is gone
    EXPECT_EQ(manager->GetPostedCount(), 0u);
    EXPECT_EQ(Request(0x1, "Again", {0, 0, 10, 10}), 0u);  // no tip window: not taken
    // A late request does not create a new tip window either.
    EXPECT_EQ(root->FindChild(cIKRWinToolTip::kWindowID), nullptr);
}

TEST_F(WinToolTip, TheTimerOnlyPostsItsTickToTheBus) {
    // The period is set while the manager is stopped. The fixture's hour is replaced by 20
    // milliseconds, so the real timer fires soon.
    tips->Stop();
    tips->SetTimerPeriod(20);
    ASSERT_TRUE(tips->Start(font, 4, 2));
    // Stopping removed the old tip window, so the pointer from SetUp is stale and has to be looked
    // up again.
    tip = static_cast<cKRWinToolTip*>(root->FindChild(cIKRWinToolTip::kWindowID));
    ASSERT_NE(tip, nullptr);
    sKRWinToolTipRequest request;
    request.text = "Later";
    cKRMessage record{cIKRWinToolTipMgr::kMessageShowTip, reinterpret_cast<uintptr_t>(&request), 0, 0};
    // Sent without Deliver(), which would dispatch a waiting tick too and hide the state this test
    // is about.
    ASSERT_TRUE(server->SendMessage(&record));
    // The tick waits on the bus: nothing changed on the timer's thread.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return server->GetPostedMessageCount() > 0; }));
    EXPECT_FALSE(tip->IsVisible());
    // Runs the tick on the test's own thread; the show it causes then passes through the window
    // manager's queue.
    server->DispatchPostedMessages();
    manager->DeliverPostedMessages();
    EXPECT_TRUE(tip->IsVisible());
    // Stop removes the tip window as well. TearDown stops the manager once more, so a second Stop
    // has to be harmless.
    tips->Stop();
    EXPECT_EQ(root->FindChild(cIKRWinToolTip::kWindowID), nullptr);
    tip = nullptr;
}

// FreeType's face of the font, hinted by the font's own programs as our scaler does.
struct FreeTypeFace {
    explicit FreeTypeFace(const std::string& path) {
        FT_Init_FreeType(&library);
        // Set on the library before the face is opened, so that the glyphs loaded from it are
        // hinted by this interpreter version.
        FT_UInt version = TT_INTERPRETER_VERSION_35;
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
        // A failed open leaves the face null; ReferenceTip tests that before drawing, and the
        // destructor before freeing.
        if (FT_New_Face(library, path.c_str(), 0, &face) != 0) face = nullptr;
    }
    ~FreeTypeFace() {
        // The face goes first: FT_Done_FreeType destroys the faces still open, and a later
        // FT_Done_Face would touch freed memory.
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

pixman_color_t PixmanColour(uint32_t rgb) {
    // Pixman's channels have 16 bits. Multiplying by 257 repeats the byte, so 0xff becomes 0xffff
    // and 0x80 becomes 0x8080, and the 8-bit value comes back exactly.
    return {uint16_t((rgb >> 16 & 0xff) * 257), uint16_t((rgb >> 8 & 0xff) * 257), uint16_t((rgb & 0xff) * 257),
            0xffff};
}

// The tip as an independent drawing: pixman fills the background and the one-pixel frame,
// FreeType's monochrome glyphs stand on the font's baseline inside the margins. Answers the
// pixels (0x00RRGGBB) and the number of pixels by which glyph rasterizers may differ.
std::vector<uint32_t> ReferenceTip(const std::string& text, int32_t width, int32_t height, int32_t margin,
                                   int32_t topMargin, int32_t baseline, uint32_t size, int32_t* bound) {
    std::vector<uint32_t> pixels(size_t(width) * height);
    // The image draws straight into the vector's memory, so the vector must not be resized while
    // the image exists. The last argument is the row length in bytes.
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, pixels.data(), width * 4);
    const pixman_color_t background = PixmanColour(0xffffc0), frame = PixmanColour(0x804000);
    const pixman_rectangle16_t all{0, 0, uint16_t(width), uint16_t(height)};
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &background, 1, &all);

    FreeTypeFace ft(kDejaVuSans);
    EXPECT_NE(ft.face, nullptr);
    *bound = 0;
    if (ft.face) {
        // A width of 0 tells FreeType to use the height for both directions.
        FT_Set_Pixel_Sizes(ft.face, 0, size);
        int32_t pen = margin;
        // Takes one byte as one character code, which is right for ASCII text alone.
        for (unsigned char c : text) {
            // The autohinter is kept out so that the font's own instructions shape the glyph, and
            // the result is a bitmap with one bit per pixel, like our font in its monochrome mode.
            EXPECT_EQ(FT_Load_Char(ft.face, c, FT_LOAD_NO_AUTOHINT | FT_LOAD_TARGET_MONO | FT_LOAD_RENDER |
                                                   FT_LOAD_MONOCHROME),
                      0);
            // FreeType reuses this slot for the next character, so bitmap and advance have to be
            // read before the loop goes on.
            const FT_GlyphSlot slot = ft.face->glyph;
            const FT_Bitmap& b = slot->bitmap;
            for (uint32_t y = 0; y < b.rows; ++y)
                for (uint32_t x = 0; x < b.width; ++x) {
                    const int32_t px = pen + slot->bitmap_left + int32_t(x);
                    // bitmap_top counts upwards from the baseline while rows count downwards,
                    // hence the subtraction. With a top margin of 2, a baseline of 12 and a
                    // bitmap_top of 10, the glyph's first row is 4.
                    const int32_t py = topMargin + baseline - slot->bitmap_top + int32_t(y);
                    // Eight pixels share a byte, the leftmost in the highest bit: x = 10 tests
                    // byte 1 with 0x80 >> 2 = 0x20. Ink outside the tip is dropped.
                    if ((b.buffer[y * uint32_t(b.pitch) + x / 8] & (0x80 >> (x % 8))) && px >= 0 && py >= 0 &&
                        px < width && py < height)
                        pixels[size_t(py) * width + px] = 0x102040;
                }
            *bound += 2 + int32_t(b.width + b.rows);
            // The advance counts in 1/64 pixel, and adding 32 rounds it to the nearest whole one:
            // 480 is 7.5 pixels, and (480 + 32) >> 6 is 8.
            pen += int32_t((slot->advance.x + 32) >> 6);
        }
    }
    const pixman_rectangle16_t edges[] = {{0, 0, uint16_t(width), 1},
                                          {0, int16_t(height - 1), uint16_t(width), 1},
                                          {0, 0, 1, uint16_t(height)},
                                          {int16_t(width - 1), 0, 1, uint16_t(height)}};
    // The frame comes last so that it covers glyph pixels reaching the border.
    pixman_image_fill_rectangles(PIXMAN_OP_SRC, image, &frame, 4, edges);
    // Frees the image alone; the pixels belong to the vector and stay.
    pixman_image_unref(image);
    // The top byte of x8r8g8b8 carries no colour and is cleared so that whole values can be
    // compared.
    for (uint32_t& p : pixels) p &= 0xffffff;
    return pixels;
}

TEST_F(WinToolTip, DrawnTipMatchesPixmanFillAndFrameWithFreeTypeGlyphs) {
    const std::string text = "Enable the selected items";
    Request(0x2, text.c_str(), {100, 100, 160, 120});
    ASSERT_TRUE(tip->IsVisible());
    const int32_t width = tip->GetWidth(), height = tip->GetHeight();
    cITovBuffer* buffer = tip->GetTipBuffer();
    ASSERT_NE(buffer, nullptr);
    std::vector<uint32_t> ours(size_t(width) * height);
    // Pixels are read between Lock and Unlock, and both take the same flag value.
    ASSERT_TRUE(buffer->Lock(0x800));
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) ours[size_t(y) * width + x] = buffer->GetPixel(x, y) & 0xffffff;
    buffer->Unlock(0x800);

    int32_t bound = 0;
    // Margins and size repeat what SetUp gave the manager and the font. The baseline comes from
    // our font, so the comparison does not check it independently.
    const std::vector<uint32_t> reference = ReferenceTip(text, width, height, 4, 2, font->GetBaseline(), 13, &bound);
    int32_t differing = 0, ink = 0;
    for (size_t i = 0; i < ours.size(); ++i) {
        differing += ours[i] != reference[i];
        // Counts text in the reference, so that the later check for more than 100 proves that
        // there were glyphs to compare.
        ink += reference[i] == 0x102040;
        // Nothing but the three colours is drawn.
        ASSERT_TRUE(ours[i] == 0x102040 || ours[i] == 0xffffc0 || ours[i] == 0x804000) << std::hex << ours[i];
    }
    // The frame is exact all round.
    for (int32_t x = 0; x < width; ++x)
        for (int32_t y : {0, height - 1}) ASSERT_EQ(ours[size_t(y) * width + x], 0x804000u) << x << "," << y;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x : {0, width - 1}) ASSERT_EQ(ours[size_t(y) * width + x], 0x804000u) << x << "," << y;
    EXPECT_GT(ink, 100);
    // GoogleTest evaluates the streamed part on failure alone, so a passing run writes no picture.
    EXPECT_LE(differing, bound) << SaveDiffPNG("tooltip", ours, reference, width, height);
    std::printf("tip %dx%d: %d pixels differ from the reference (bound %d, %d ink)\n", width, height, differing,
                bound, ink);
}

// The window is needed for its surface and not for its input, so its messages are answered with 0.
platform::LResult IgnoreMessages(platform::WindowHandle, uint32_t, platform::WParam, platform::LParam) { return 0; }

// The screen as the device shows it: a headless window with a stand-in Direct3D device
// whose lockable back buffer receives the window system's screen buffer and is presented
// to the window.
class HeadlessScreen {
public:
    HeadlessScreen(int32_t width, int32_t height) : mWidth(width), mHeight(height) {
        // SDL reads this variable when its video part starts, so it has to be set before the
        // window is created.
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        window = platform::CreateTopLevelWindow(IgnoreMessages, nullptr, "tooltip", 0, 0);
        // A failure leaves the device null, which the test checks before it goes on.
        if (!window) return;
        platform::SetWindowPos(window, 0, 0, 0, width, height, 0);
        // Frames go to the window, as the device window has them go in the program.
        mPreviousTarget = KRD3DGetPresentTarget();
        KRD3DSetPresentTarget(KRGetWindowPresentTarget());
        d3d = new cKRSoftwareDirect3D9({{1024, 768, 60, D3DFMT_X8R8G8B8}});
        D3DPRESENT_PARAMETERS params{};
        params.BackBufferWidth = uint32_t(width);
        params.BackBufferHeight = uint32_t(height);
        params.BackBufferFormat = D3DFMT_X8R8G8B8;
        params.BackBufferCount = 1;
        params.SwapEffect = D3DSWAPEFFECT_DISCARD;
        params.hDeviceWindow = reinterpret_cast<HWND>(window);
        params.Windowed = 1;
        // Direct3D 9 refuses to lock a back buffer created without this flag, and Present() fills
        // it through LockRect.
        params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
        if (d3d->CreateDevice(0, D3DDEVTYPE_HAL, params.hDeviceWindow, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params,
                              &device) != D3D_OK)
            device = nullptr;
    }
    // The device goes before the Direct3D object that made it and before the window it presents
    // to. The present target is shared by the whole program, so the previous one is put back.
    ~HeadlessScreen() {
        if (device) device->Release();
        if (d3d) d3d->Release();
        if (window) platform::DestroyTopLevelWindow(window);
        KRD3DSetPresentTarget(mPreviousTarget);
    }
    // Copies the pixels (0xAARRGGBB) into the back buffer and presents it.
    bool Present(const std::vector<uint32_t>& pixels) {
        IDirect3DSurface9* back = nullptr;
        if (!device || device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) return false;
        D3DLOCKED_RECT locked{};
        const bool copied = back->LockRect(&locked, nullptr, 0) == D3D_OK;
        if (copied) {
            // Copied row by row because Pitch, the distance between rows in bytes, may be larger
            // than width * 4.
            for (int32_t y = 0; y < mHeight; ++y)
                std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &pixels[size_t(y) * mWidth],
                            size_t(mWidth) * 4);
            back->UnlockRect();
        }
        // GetBackBuffer added a reference, which has to be released whether or not the copy
        // succeeded.
        back->Release();
        return copied && device->Present(nullptr, nullptr, nullptr, nullptr) == D3D_OK;
    }
    // What the window shows, 0x00RRGGBB.
    uint32_t WindowPixel(int32_t x, int32_t y) {
        SDL_Surface* surface = SDL_GetWindowSurface(platform::GetSDLWindow(window));
        // Real answers have a zero top byte, so this value cannot be mistaken for a pixel. The
        // surface itself belongs to SDL and is not freed here.
        if (!surface) return 0xdeadbeef;
        SDL_LockSurface(surface);
        const uint32_t value =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch)[x];
        SDL_UnlockSurface(surface);
        uint8_t r, g, b;
        // Decoding through the surface's own format makes the result independent of its channel
        // order.
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    }

    platform::WindowHandle window = 0;
    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;

private:
    int32_t mWidth, mHeight;
    cIKRD3DPresentTarget* mPreviousTarget = nullptr;
};

TEST_F(WinToolTip, ScreenshotOfAShownTipMatchesItsReferencePicture) {
    // The picture is read back through the image codecs, so their director must be linked before
    // the factory is created.
    LinkDirectors({GetKRImageCOMDirector()});
    const std::string text = "Disable the selected items";
    const uint32_t background = 0x336699;
    // A window under the tip, so that the tip shows above its siblings.
    TestWin* panel = Add(cKRRect(200, 150, 600, 400));
    panel->color = 0xff808080;
    // The anchor lies inside the panel and the tip falls below it at 272, still over the panel, so
    // a tip drawn beneath its sibling would show grey.
    Request(0x2, text.c_str(), {380, 250, 420, 270});
    ASSERT_TRUE(tip->IsVisible());
    const cKRRect area = *tip->Area();
    const std::vector<uint32_t> screen = PaintScreen(0xff000000 | background);

    HeadlessScreen device(kScreenWidth, kScreenHeight);
    ASSERT_NE(device.device, nullptr);
    ASSERT_TRUE(device.Present(screen));
    TempFolder folder;
    ASSERT_TRUE(nKRGraphic4::SaveScreenshot(device.device, folder.Program("tip.png").c_str()));
    cKRAutoRef<cIKRImageFactory> codecs;
    ASSERT_TRUE(KRCreateInstance(cIKRImageFactory::kCLSID, codecs.Receive()));
    cKRAutoRef<cITovBuffer> picture;
    ASSERT_TRUE(KRCreateInstance(cTovBuffer::kCLSID, picture.Receive()));
    ASSERT_TRUE(codecs->LoadFromFile(folder.Program("tip.png").c_str(), picture.Get(), kTovFormatA8R8G8B8));
    ASSERT_EQ(picture->GetWidth(), kScreenWidth);
    ASSERT_EQ(picture->GetHeight(), kScreenHeight);

    // The reference: background, the grey panel, the tip drawn independently at its place.
    int32_t bound = 0;
    const std::vector<uint32_t> tipPicture =
        ReferenceTip(text, area.Width(), area.Height(), 4, 2, font->GetBaseline(), 13, &bound);
    std::vector<uint32_t> reference(size_t(kScreenWidth) * kScreenHeight, background);
    // Painted in the order of the screen: background, panel, then the tip over both. The panel's
    // area and colour repeat the values given to the window above.
    for (int32_t y = 150; y < 400; ++y)
        for (int32_t x = 200; x < 600; ++x) reference[size_t(y) * kScreenWidth + x] = 0x808080;
    for (int32_t y = 0; y < area.Height(); ++y)
        for (int32_t x = 0; x < area.Width(); ++x)
            reference[size_t(area.top + y) * kScreenWidth + area.left + x] = tipPicture[size_t(y) * area.Width() + x];

    std::vector<uint32_t> shot(reference.size());
    for (int32_t y = 0; y < kScreenHeight; ++y)
        for (int32_t x = 0; x < kScreenWidth; ++x)
            shot[size_t(y) * kScreenWidth + x] = picture->GetPixel(x, y) & 0xffffff;
    // Two counts, because glyph rasterizers may differ inside the tip while the rest of the screen
    // has to match exactly.
    int32_t differing = 0, outsideTip = 0;
    for (int32_t y = 0; y < kScreenHeight; ++y)
        for (int32_t x = 0; x < kScreenWidth; ++x) {
            const size_t i = size_t(y) * kScreenWidth + x;
            if (shot[i] == reference[i]) continue;
            ++differing;
            outsideTip += !(x >= area.left && x < area.right && y >= area.top && y < area.bottom);
        }
    EXPECT_EQ(outsideTip, 0);
    EXPECT_LE(differing, bound) << SaveDiffPNG("tooltip-screen", shot, reference, kScreenWidth, kScreenHeight);
    std::printf("screenshot: %d pixels differ from the reference (bound %d)\n", differing, bound);
    // The presented frame reached the window itself.
    EXPECT_EQ(device.WindowPixel(area.left, area.top), 0x804000u);
    EXPECT_EQ(device.WindowPixel(10, 10), background);
}

// Uses the plain framework fixture, which brings up no window manager.
class WinToolTipAlone : public FrameWorkFixture {};

TEST_F(WinToolTipAlone, StartWithoutAWindowManagerDoesNothing) {
    // Services cached by earlier tests would let Start find a window manager that no longer
    // belongs here. The second reset keeps this test's lookups from the next one.
    KRResetCachedServices();
    cKRAutoRef<cKRWinToolTipMgr> idle;
    idle.Adopt(static_cast<cKRWinToolTipMgr*>(static_cast<cIKRWinToolTipMgr*>(cKRWinToolTipMgr::Create())));
    idle->AddRef();
    // Start answers true although nothing was started, so a caller has to ask IsStarted(). On this
    // path the null font does no harm.
    EXPECT_TRUE(idle->Start(nullptr, 1, 1));
    EXPECT_FALSE(idle->IsStarted());
    EXPECT_FALSE(idle->IsTimerRunning());
    KRResetCachedServices();
}

}  // namespace
