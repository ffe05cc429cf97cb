#include "buffers2d/ITovBuffer.h"
#include "controls/KRWinTextTicker.h"
#include "controls/tests/NotifyingControlFixture.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/threads/KRMessageServer.h"

#include <set>
#include <vector>

namespace {

constexpr uint32_t kBack = 0x1f;  // a strip pixel value unlike the fill

class TextTickerTest : public ControlFixture {
protected:
    cKRWinTextTicker* MakeTicker(int32_t speed) {
        auto* ticker = new cKRWinTextTicker;
        ticker->SetTickerFont(font);
        ticker->SetSpeed(speed);
        return AddControl(ticker, {0, 0, 120, 20});
    }
    // Steps until the ticker has a current message; the number of steps taken.
    static int Start(cKRWinTextTicker* ticker) {
        int steps = 0;
        while (ticker->GetCharacterOffset() < 0 && steps < 10) ++steps, ticker->Step();
        return steps;
    }
};

// A message starts 20 pixels beyond the right edge: its background reaches the strip's last
// column after 21 pixels of scrolling, not before.
TEST_F(TextTickerTest, FirstCharacterAfterTheLeadIn) {
    cKRWinTextTicker* ticker = MakeTicker(1);
    EXPECT_EQ(ticker->GetHeight(), font->GetLineHeight());
    ASSERT_EQ(ticker->AddMessage("Hi", 0, kBack, 0, nullptr), 1);
    EXPECT_EQ(Start(ticker), 1);
    EXPECT_EQ(ticker->GetAccumulator(), -20);
    cITovBuffer* strip = ticker->GetStrip();
    const int32_t last = strip->GetWidth() - 1;
    int scrolled = 0;
    while (strip->GetPixel(last, 0) != kBack && scrolled < 100) ++scrolled, ticker->Step();
    EXPECT_EQ(scrolled, 21);
    EXPECT_NE(strip->GetPixel(last - 1, 0), kBack);
}

// The next character is a whole UTF-8 sequence; a character wider than what has scrolled is
// drawn again, further left, before the text moves on.
TEST_F(TextTickerTest, CharactersAdvanceByWholeSequences) {
    cKRWinTextTicker* ticker = MakeTicker(2);
    ticker->AddMessage("\xc3\xa9W\xe2\x82\xac.", 0, kBack, 0, nullptr);  // é W € .
    Start(ticker);
    std::vector<int64_t> offsets;
    int stepsOnW = 0;
    for (int i = 0; i < 200 && ticker->GetCharacterOffset() >= 0; ++i) {
        const int64_t offset = ticker->GetCharacterOffset();
        if (offsets.empty() || offsets.back() != offset) offsets.push_back(offset);
        if (offset == 2 && ticker->GetAccumulator() > 0) ++stepsOnW;
        if (offset == 6) break;
        ticker->Step();
    }
    EXPECT_EQ(offsets, (std::vector<int64_t>{0, 2, 3, 6}));
    EXPECT_GE(stepsOnW, 2);
}

// Only queued messages can be removed; without a font nothing is queued.
TEST_F(TextTickerTest, RemovingAndClearingMessages) {
    cKRWinTextTicker* ticker = MakeTicker(2);
    const int32_t first = ticker->AddMessage("one", 0, kBack, 0, nullptr);
    const int32_t second = ticker->AddMessage("two", 0, kBack, 0, nullptr);
    EXPECT_EQ(second, first + 1);
    Start(ticker);
    EXPECT_FALSE(ticker->RemoveMessage(first));  // scrolling
    EXPECT_EQ(ticker->GetActiveCount(), 1u);
    EXPECT_TRUE(ticker->RemoveMessage(second));
    EXPECT_FALSE(ticker->RemoveMessage(second));
    EXPECT_TRUE(ticker->ClearMessages());
    EXPECT_EQ(ticker->GetActiveCount(), 0u);
    EXPECT_EQ(ticker->GetCharacterOffset(), -1);
    ticker->SetTickerFont(nullptr);
    EXPECT_EQ(ticker->AddMessage("none", 0, 0, 0, nullptr), 0);
    // A ticker has no caption.
    ticker->SetCaption("caption");
    EXPECT_STREQ(ticker->GetCaption(), "");
}

int32_t gClickedId = 0;
uintptr_t gClickedData = 0;

// A click on a message calls its callback and posts its record; a click beside every
// message calls nothing.
TEST_F(TextTickerTest, ClickOnAMessageCallsItsCallbackAndPostsItsRecord) {
    cKRAutoRef<cIKRSystemService> server;
    ASSERT_TRUE(KRQueryInterface(cKRMessageServer::Create(), server.Receive()));
    ASSERT_TRUE(mFrameWork->AddSystemService(server));
    KRResetCachedServices();
    cIKRMessageServer* bus = KRGetMessageServer();
    ASSERT_NE(bus, nullptr);
    cKRWinTextTicker* ticker = MakeTicker(2);
    const cKRMessage record{0x1234, 1, 2, 3};
    ticker->AddMessage("posted", 0, kBack, 0, &record);
    Start(ticker);
    const int32_t second = ticker->AddMessageWithCallback("called", 0, kBack, 0,
                                                          [](int32_t id, uintptr_t data) {
                                                              gClickedId = id;
                                                              gClickedData = data;
                                                          },
                                                          77);
    const cKRWinTickerMessage* posted = ticker->GetActive(0);
    ASSERT_NE(posted, nullptr);
    const uint32_t before = bus->GetPostedMessageCount();
    struct Case {
        int32_t x;
        uint32_t posts;
    } const cases[] = {{posted->xStart - 1, 0}, {posted->xEnd, 0}, {posted->xStart, 1}, {posted->xEnd - 1, 2}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Mouse(ticker, kKRWinLeftDown, c.x, 5));
        EXPECT_EQ(bus->GetPostedMessageCount() - before, c.posts) << c.x;
    }
    EXPECT_EQ(gClickedId, 0);
    // The second message scrolls once the first has been drawn; its callback answers clicks.
    for (int i = 0; i < 400 && ticker->GetActiveCount() < 2; ++i) ticker->Step();
    const cKRWinTickerMessage* called = ticker->GetActive(1);
    ASSERT_NE(called, nullptr);
    Mouse(ticker, kKRWinLeftDown, called->xStart, 5);
    EXPECT_EQ(gClickedId, second);
    EXPECT_EQ(gClickedData, 77u);
}

// Painting steps once more than the frequency has passed on the stopwatch.
TEST_F(TextTickerTest, PaintingStepsByTheFrequency) {
    cKRWinTextTicker* ticker = MakeTicker(2);
    uint32_t clock = 0;
    ticker->SetClockReading([&clock] { return clock; });
    ticker->AddMessage("tick", 0, kBack, 0, nullptr);
    struct Case {
        uint32_t at;
        int64_t offset;
    } const cases[] = {{50, -1}, {51, 0}, {100, 0}, {102, 0}};
    for (const Case& c : cases) {
        clock = c.at;
        ticker->DrawContent();
        EXPECT_EQ(ticker->GetCharacterOffset(), c.offset) << c.at;
    }
    EXPECT_EQ(ticker->GetAccumulator(), -18);
}

}  // namespace
