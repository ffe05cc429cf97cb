// The application's tooltip manager: requests from the bus place the bubble beside the
// control; timers on a manual clock show it and hide it.
#include "app/ui/KPToolTipMgr.h"
#include "app/ui/NQWinTextBubble.h"
#include "app/ui/tests/BubbleTestSupport.h"
#include "windows/IKRWinBtn.h"

#include <string>

namespace {

class ToolTipMgrTest : public bubbletest::BubbleFixture {
protected:
    void SetUp() override {
        bubbletest::BubbleFixture::SetUp();
        if (HasFatalFailure()) return;
        tips.Adopt(new cKPToolTipMgr);
        tips->AddRef();
        ASSERT_TRUE(tips->Init());
        ASSERT_NE(tips->GetBubble(), nullptr);
        // Borrowed from the manager, and so not to be used after Shutdown.
        bubble = tips->GetBubble()->GetWindow();
    }
    void TearDown() override {
        // Runs a second time in the test that shuts the manager down itself, so Shutdown has to
        // bear being repeated.
        if (tips) tips->Shutdown();
        tips.Reset();
        bubbletest::BubbleFixture::TearDown();
    }

    // Sends a show request for the control's rectangle as a button does; answers what the
    // manager wrote into the record.
    uint32_t Request(const char* text, cKRRect control, uint32_t options = 0) {
        sKRWinToolTipRequest request;
        request.options = options;
        request.text = text;
        request.anchor = control;
        // The message carries the address of a record on this stack frame. That works because the
        // manager fills it in before SendMessage returns; a queued message would find the record
        // gone.
        cKRMessage message{cIKRWinToolTipMgr::kMessageShowTip, reinterpret_cast<uintptr_t>(&request), 0, 0};
        server->SendMessage(&message);
        return request.tipNumber;
    }
    void Hide() {
        cKRMessage message{cIKRWinToolTipMgr::kMessageHideTip, 1, 0, 0};
        server->SendMessage(&message);
    }
    std::string Title() { return tips->GetBubble()->GetTitle().CStr(); }
    std::string Text() { return tips->GetBubble()->GetText().CStr(); }

    cKRAutoRef<cKPToolTipMgr> tips;
    cIKRWin* bubble = nullptr;
};

TEST_F(ToolTipMgrTest, TheBubbleLivesHiddenUnderTheMainWindow) {
    EXPECT_TRUE(root->IsChild(bubble));
    EXPECT_FALSE(bubble->IsVisible());
    EXPECT_EQ(bubble->GetId(), cNQWinTextBubble::kWindowID);
    EXPECT_EQ(tips->GetBubble()->GetTextFontId(), cKPToolTipMgr::kTextFontId);
    tips->Shutdown();
    // Looks for the id and not the saved pointer, which may no longer be valid after Shutdown.
    EXPECT_FALSE(root->HasChildWithId(cNQWinTextBubble::kWindowID));
}

TEST_F(ToolTipMgrTest, TheTipTextSplitsIntoTitleAndText) {
    // The text is cut at the bars: the first part is the title, the second the text, and a third
    // is dropped. A missing part leaves an empty string, which also clears what the case before
    // had set.
    const struct {
        const char* tip;
        const char* title;
        const char* text;
    } cases[] = {
        {"a|b|c", "a", "b"},
        {"Refresh|Scan the folders again", "Refresh", "Scan the folders again"},
        {"Only a title", "Only a title", ""},
        {"Title|", "Title", ""},
        {"|text", "", "text"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tip);
        // The number is 1 for every case, so it is not a running count of requests.
        EXPECT_EQ(Request(c.tip, {100, 200, 140, 220}), 1u);
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(Text(), c.text);
    }
}

TEST_F(ToolTipMgrTest, TheBubblePointsAtTheControlsCentreInsideTheMainWindow) {
    Request("Tip|text", {101, 200, 140, 221});
    cINQWinTextBubble* b = tips->GetBubble();
    // Each coordinate is half the sum of two edges: (101 + 140) / 2 = 120 and (200 + 221) / 2 =
    // 210, both rounded down from a half.
    EXPECT_EQ(*b->GetAnchor(), (cNQPoint{120, 210}));
    EXPECT_EQ(*b->GetMargins(), (cKRRect{-8, -8, 8, 8}));
    EXPECT_EQ(*b->GetBounds(), (cKRRect{16, 16, kScreenWidth - 16, kScreenHeight - 16}));
    // Negative coordinates divide toward zero.
    Request("Tip|text", {-31, -10, 0, -1});
    // The sums are -31 and -11, giving -15 and -5. A shift to the right would give -16 and -6
    // instead.
    EXPECT_EQ(*b->GetAnchor(), (cNQPoint{-15, -5}));
}

TEST_F(ToolTipMgrTest, ShownAtFiftyMillisecondsAndHiddenThreeSecondsAfterTheRequest) {
    Request("Tip|text", {100, 200, 140, 220});
    EXPECT_TRUE(tips->IsTipWanted());
    // The request fills the bubble at once but leaves it hidden until the first poll.
    EXPECT_FALSE(bubble->IsVisible());
    RunTimersTo(49);
    EXPECT_FALSE(bubble->IsVisible());
    RunTimersTo(50);
    EXPECT_TRUE(bubble->IsVisible());
    RunTimersTo(2999);
    EXPECT_TRUE(bubble->IsVisible());
    // The three seconds count from the request at 0 and not from the showing at 50, or the tip
    // would stay until 3050.
    RunTimersTo(3000);
    EXPECT_FALSE(bubble->IsVisible());
    EXPECT_FALSE(tips->IsTipWanted());
    // No timer may be left running once the tip is gone.
    EXPECT_EQ(timers->thread->Pending(), 0u);
}

TEST_F(ToolTipMgrTest, FlagTwoKeepsTheTipUntilAHideRequest) {
    Request("Tip|text", {100, 200, 140, 220}, kKRToolTipShowAtOnceUnlessShown);
    RunTimersTo(50);
    ASSERT_TRUE(bubble->IsVisible());
    // Far past the three seconds that hide an ordinary tip.
    RunTimersTo(60000);
    EXPECT_TRUE(bubble->IsVisible());
    Hide();
    EXPECT_FALSE(bubble->IsVisible());
}

TEST_F(ToolTipMgrTest, ARepeatedRequestRestartsBothTimersAndMovesTheBubble) {
    Request("First|tip", {100, 200, 140, 220});
    RunTimersTo(2000);
    ASSERT_TRUE(bubble->IsVisible());
    Request("Second|tip", {400, 300, 440, 320});
    EXPECT_EQ(*tips->GetBubble()->GetAnchor(), (cNQPoint{420, 310}));
    EXPECT_EQ(Title(), "Second");
    // The first request would have hidden the tip at 3000; the second, made at 2000, moves that to
    // 5000.
    RunTimersTo(3500);
    EXPECT_TRUE(bubble->IsVisible());
    RunTimersTo(4999);
    EXPECT_TRUE(bubble->IsVisible());
    RunTimersTo(5000);
    EXPECT_FALSE(bubble->IsVisible());
}

TEST_F(ToolTipMgrTest, AHideBeforeTheFirstPollShowsNothing) {
    Request("Tip|text", {100, 200, 140, 220});
    Hide();
    // Runs past both 50 and 3000, so a timer that outlived the hide would have had its chance to
    // show the bubble.
    RunTimersTo(10000);
    EXPECT_FALSE(bubble->IsVisible());
    EXPECT_EQ(timers->thread->Pending(), 0u);
}

TEST_F(ToolTipMgrTest, OnlyTheRequestAndPollTypesAreHandled) {
    sKRWinToolTipRequest empty;
    cKRMessage noText{cIKRWinToolTipMgr::kMessageShowTip, reinterpret_cast<uintptr_t>(&empty), 0, 0};
    // A request without text counts as handled but is not carried out: the number stays 0 and no
    // tip is wanted.
    EXPECT_TRUE(tips->DoMessage(&noText));
    EXPECT_EQ(empty.tipNumber, 0u);
    EXPECT_FALSE(tips->IsTipWanted());
    for (uint32_t type : {cIKRWinToolTipMgr::kMessageForwardTextColor, cIKRWinToolTipMgr::kMessageForwardBackgroundColor,
                          cIKRWinToolTipMgr::kMessageTimer}) {
        cKRMessage other{type, 0, 0, 0};
        EXPECT_FALSE(tips->DoMessage(&other)) << std::hex << type;
    }
    cKRMessage poll{cKPToolTipMgr::kMessagePoll, 0, 0, 0};
    // A poll with no tip wanted is accepted too, and must not show the bubble.
    EXPECT_TRUE(tips->DoMessage(&poll));
    EXPECT_FALSE(bubble->IsVisible());
}

TEST_F(ToolTipMgrTest, APointerOverAButtonWithATipShowsItsBubbleBesideIt) {
    cKRAutoRef<cIKRWinBtn> button;
    ASSERT_TRUE(KRCreateInstance(cIKRWinBtn::kCLSID, button.Receive()));
    cIKRWin* window = button->GetWindow();
    window->SetArea(500, 500, 580, 522);
    ASSERT_TRUE(root->AddChild(window));
    button->SetTipText("Disable|The selected files are renamed.");
    cKRWinMessage enter{kKRWinMouseEnter, 0, 0, 0};
    // The button itself sends the request over the bus, so this covers the path that Request
    // imitates in the other tests.
    window->DoMessage(&enter);
    EXPECT_EQ(Title(), "Disable");
    EXPECT_EQ(Text(), "The selected files are renamed.");
    // The centre of the button's area: (500 + 580) / 2 = 540 and (500 + 522) / 2 = 511.
    EXPECT_EQ(*tips->GetBubble()->GetAnchor(), (cNQPoint{540, 511}));
    RunTimersTo(50);
    ASSERT_TRUE(bubble->IsVisible());
    // Above the button: the bubble's box ends 8 pixels over the button's centre.
    const auto* shown = static_cast<cNQWinTextBubble*>(tips->GetBubble());
    EXPECT_EQ(shown->GetSide(), kNQBubbleAbove);
    EXPECT_EQ(shown->GetBoxRect().bottom, 511 - 8);
    cKRWinMessage exit{kKRWinMouseExit, 0, 0, 0};
    // Leaving the button hides the tip directly, with no timer run in between.
    window->DoMessage(&exit);
    EXPECT_FALSE(bubble->IsVisible());
    root->DeleteChild(window);
}

}  // namespace
