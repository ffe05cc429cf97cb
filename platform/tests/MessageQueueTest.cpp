/*
 * Exercises the thread message queue: order, filters, quitting, waiting, direct sends and the two
 * hooks. Posted messages stay queued until a peek or get removes them, and DispatchMessage then
 * hands them to the window's procedure, here RecordPosted, which logs into gPosted. The queue and
 * the log are shared by all tests, so the fixture clears the queue on both sides of each one.
 */
#include "platform/MessageQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace platform;

namespace {

struct Posted {
    WindowHandle window;
    uint32_t message;
    WParam wParam;
    LParam lParam;
};
std::vector<Posted> gPosted;

LResult RecordPosted(WindowHandle window, uint32_t message, WParam wParam, LParam lParam) {
    gPosted.push_back({window, message, wParam, lParam});
    // A value other than 0, so a dispatch that reached the procedure can be told from one that
    // reached no window.
    return 42;
}

class MessageQueueTest : public ::testing::Test {
protected:
    void SetUp() override {
        ClearMessageQueue();
        gPosted.clear();
        mWindow = CreateWindowHandle(&RecordPosted);
    }
    void TearDown() override {
        DestroyWindowHandle(mWindow);
        ClearMessageQueue();
    }
    WindowHandle mWindow = 0;
};

}  // namespace

TEST_F(MessageQueueTest, PostedMessagesComeOutInOrderWithPointerSizedParameters) {
    // Both values need more than 32 bits, so a parameter narrowed anywhere on the way would fail
    // the comparison below.
    const WParam bigW = WParam(0xFEDCBA9876543210ull);
    const LParam bigL = LParam(-0x123456789LL);
    ASSERT_TRUE(PostMessage(mWindow, WM_USER + 1, bigW, bigL));
    ASSERT_TRUE(PostMessage(0, WM_USER + 2, 1, 2));  // a thread message
    // No window has this handle, so the post is refused and the count stays at 2.
    EXPECT_FALSE(PostMessage(mWindow + 1, WM_USER, 0, 0));
    EXPECT_EQ(PendingMessageCount(), 2u);

    Message message;
    ASSERT_TRUE(PeekMessage(&message, 0, 0, 0, PM_NOREMOVE));
    EXPECT_EQ(PendingMessageCount(), 2u);
    ASSERT_TRUE(PeekMessage(&message, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(DispatchMessage(&message), 42);
    ASSERT_TRUE(PeekMessage(&message, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.window, 0u);
    EXPECT_EQ(DispatchMessage(&message), 0);  // thread messages go to no window
    EXPECT_FALSE(PeekMessage(&message, 0, 0, 0, PM_REMOVE));

    ASSERT_EQ(gPosted.size(), 1u);
    EXPECT_EQ(gPosted[0].message, WM_USER + 1);
    EXPECT_EQ(gPosted[0].wParam, bigW);
    EXPECT_EQ(gPosted[0].lParam, bigL);
}

TEST_F(MessageQueueTest, FiltersByWindowAndRange) {
    WindowHandle other = CreateWindowHandle(&RecordPosted);
    PostMessage(other, WM_KEYDOWN, 0, 0);
    PostMessage(mWindow, WM_MOUSEMOVE, 0, 0);
    Message message;
    // The older message for the other window is passed over and stays queued.
    ASSERT_TRUE(PeekMessage(&message, mWindow, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_MOUSEMOVE);
    // WM_KEYDOWN lies outside this mouse range, so nothing matches and the message is still there
    // for the next peek.
    EXPECT_FALSE(PeekMessage(&message, 0, WM_MOUSEMOVE, WM_MBUTTONUP, PM_REMOVE));
    ASSERT_TRUE(PeekMessage(&message, 0, WM_KEYDOWN, WM_KEYUP, PM_REMOVE));
    EXPECT_EQ(message.window, other);
    DestroyWindowHandle(other);
    EXPECT_FALSE(IsWindowHandle(other));
}

// The quit is requested first yet comes out last: GetMessage answers false only once the posted
// message has been taken.
TEST_F(MessageQueueTest, QuitComesAfterPostedMessagesWithItsCode) {
    PostQuitMessage(-1);
    PostMessage(mWindow, WM_USER, 0, 0);
    Message message;
    ASSERT_TRUE(GetMessage(&message));
    EXPECT_EQ(message.message, WM_USER);
    EXPECT_FALSE(GetMessage(&message));
    EXPECT_EQ(message.message, WM_QUIT);
    // Going through 32 bits gives -1 whether the code was widened with or without its sign.
    EXPECT_EQ(static_cast<int32_t>(static_cast<uint32_t>(message.wParam)), -1);
    // The quit is delivered once and does not linger in the queue.
    EXPECT_FALSE(PeekMessage(&message, 0, 0, 0, PM_REMOVE));
}

TEST_F(MessageQueueTest, WaitWakesForPostsFromOtherThreadsAndTimesOut) {
    EXPECT_FALSE(WaitMessage(1000));
    std::thread poster([this] {
        for (int i = 0; i < 100; ++i) PostMessage(mWindow, WM_USER + uint32_t(i), WParam(i), 0);
    });
    int received = 0;
    Message message;
    while (received < 100) {
        ASSERT_TRUE(WaitMessage());
        // One wake may stand for several posts, so the queue is drained before waiting again. With
        // a single poster the order is fixed, and wParam must match the running count.
        while (PeekMessage(&message, 0, 0, 0, PM_REMOVE)) {
            EXPECT_EQ(message.wParam, WParam(received));
            ++received;
        }
    }
    poster.join();
}

TEST_F(MessageQueueTest, SendCallsAtOnceAndTranslatorAndPumpAreHooks) {
    // The procedure's own return value comes back, so the call did not go through the queue.
    EXPECT_EQ(SendMessage(mWindow, WM_PAINT, 3, 4), 42);
    EXPECT_EQ(SendMessage(0, WM_PAINT, 0, 0), 0);
    ASSERT_EQ(gPosted.size(), 1u);

    Message key{mWindow, WM_KEYDOWN, 'A', 0, 0};
    EXPECT_FALSE(TranslateMessage(&key));
    SetMessageTranslator([](const Message& m) {
        return m.message == WM_KEYDOWN && PostMessage(m.window, WM_CHAR, m.wParam, 0);
    });
    // The translator's answer is passed on; its WM_CHAR is now queued ahead of anything the pump
    // adds.
    EXPECT_TRUE(TranslateMessage(&key));
    SetMessageTranslator(nullptr);

    int pumped = 0;
    SetMessagePump([&] {
        // Posts on the first run only; otherwise each peek would add another WM_SIZE.
        if (pumped++ == 0) PostMessage(mWindow, WM_SIZE, 0, 0);
    });
    Message message;
    ASSERT_TRUE(PeekMessage(&message, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_CHAR);
    ASSERT_TRUE(PeekMessage(&message, 0, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, WM_SIZE);
    // The pump refers to locals of this test and must be gone before they are.
    SetMessagePump(nullptr);
}
