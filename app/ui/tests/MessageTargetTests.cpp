// The ready-made handler: one handler per kind, its defaults, and the context-menu request
// that climbs the window tree up to the first modal window.
#include "app/ui/KRMessageTargetBase.h"
#include "app/ui/NQWindowMessages.h"
#include "app/ui/tests/UiTestSupport.h"

#include <vector>

namespace {

using namespace uitest;

// One context-menu request as a handler received it. The defaulted equality lets a whole climb be
// compared as a vector, order included.
struct Seen {
    uint32_t handlerWindow;  // the id of the window whose handler saw it
    // Position in root coordinates, not relative to the handler's window.
    int32_t x, y;
    uint32_t clicked;
    friend bool operator==(const Seen&, const Seen&) = default;
};

// Logs each context-menu request and declines it, so the climb goes on to the parent. The
// constructor flag decides whether the right press is taken before a request is made.
class ContextRecorder final : public cKRMessageTargetBase {
public:
    ContextRecorder(std::vector<Seen>* seen, bool takeRightPress) : mSeen(seen), mTakeRightPress(takeRightPress) {}
    int sized = 0;

protected:
    bool OnContextMenu(cIKRWin* window, cKRWinMessage* m) override {
        // The parameters are pointer-sized integers; narrowing to 32 bits before the signed
        // conversion restores a negative coordinate too.
        mSeen->push_back({window->GetId(), int32_t(uint32_t(m->param1)), int32_t(uint32_t(m->param2)),
                          uint32_t(m->param3)});
        return false;
    }
    bool OnRightButtonDown(cIKRWin*, int32_t, int32_t, uint32_t) override { return mTakeRightPress; }
    // Counts only the calls that get past DoMessage, which shows whether a size message without a
    // rectangle reached the handler.
    bool OnSized(cIKRWin*, const cKRRect*) override {
        ++sized;
        return true;
    }

private:
    // Not owned: the vector belongs to the test and must outlive the messages sent to this
    // handler.
    std::vector<Seen>* mSeen;
    bool mTakeRightPress;
};

class MessageTarget : public UiFixture {
protected:
    // Framed windows 1 > 2 > 3, each 10 pixels inside its parent, with a recorder each.
    void Build(bool takeRightPress) {
        cKRAutoRef<cIKRWinScriptResult> list;
        PutLayout(0xbeca0200,
                  "<LEGACY clsid=KRWinGen id=1 area=(100,50,400,300)><children>"
                  "<LEGACY clsid=KRWinGen id=2 area=(10,10,200,200)><children>"
                  "<LEGACY clsid=KRWinGen id=3 area=(10,10,100,100)>");
        ASSERT_TRUE(NQLoadLayout(0xbeca0200, nullptr, nullptr, nullptr, false));
        for (uint32_t id : {1u, 2u, 3u}) {
            cKRAutoRef<cIKRWinGen> framed;
            ASSERT_TRUE(root->FindDescendantAs(id, cIKRWinGen::kIID, framed.ReceiveVoid()));
            // This local reference ends with the loop pass, yet RightClick later fetches the
            // handler from the window, so the fixture relies on the window keeping it alive.
            cKRAutoRef<ContextRecorder> recorder(new ContextRecorder(&seen, takeRightPress));
            framed->SetHandler(recorder.Get());
        }
    }
    // Hands the press straight to the window's handler, bypassing the window's own DoMessage. The
    // coordinates are relative to that window, and the result is the handler's answer.
    bool RightClick(uint32_t id, int32_t x, int32_t y) {
        cKRWinMessage press = ctrltest::ControlFixture::Mouse(kKRWinRightDown, x, y);
        cKRAutoRef<cIKRWinGen> framed;
        root->FindDescendantAs(id, cIKRWinGen::kIID, framed.ReceiveVoid());
        return framed->GetHandler()->DoMessage(root->FindDescendant(id), &press);
    }
    std::vector<Seen> seen;
};

TEST_F(MessageTarget, AnUntakenRightClickClimbsToTheFirstModalWindow) {
    Build(false);
    // Offsets add up along the chain: 100+10+10=120 and 50+10+10=70, so (5, 6) in window 3 becomes
    // (125, 76). Position and clicked id stay the same on the way up. The press counts as handled
    // although each recorder declined the request.
    EXPECT_TRUE(RightClick(3, 5, 6));
    // Window 3 sits at (120, 70) of the root.
    const std::vector<Seen> all = {{3, 125, 76, 3}, {2, 125, 76, 3}, {1, 125, 76, 3}};
    EXPECT_EQ(seen, all);
    seen.clear();
    // The modal window itself still receives the request; the climb stops after it, so window 1 is
    // left out.
    root->FindDescendant(2)->SetFlag(kKRWinFlagModal, true);
    EXPECT_TRUE(RightClick(3, 5, 6));
    const std::vector<Seen> toModal = {{3, 125, 76, 3}, {2, 125, 76, 3}};
    EXPECT_EQ(seen, toModal);
}

TEST_F(MessageTarget, ARightPressTheHandlerTakesMakesNoRequest) {
    Build(true);
    // True here comes from OnRightButtonDown, which ends the press before a context-menu request
    // is built.
    EXPECT_TRUE(RightClick(3, 5, 6));
    EXPECT_TRUE(seen.empty());
}

TEST_F(MessageTarget, KindsReachTheirHandlersOrNone) {
    std::vector<Seen> none;
    cKRAutoRef<ContextRecorder> handler(new ContextRecorder(&none, false));
    cIKRWin* window = Add(cKRRect{0, 0, 10, 10});
    cKRRect client{0, 0, 5, 5};
    const struct {
        cKRWinMessage message;
        bool handled;
    } cases[] = {
        {{cIKRWinGen::kMessageInit, 0, 0, 0}, true},
        {{cIKRWinGen::kMessageShutdown, 0, 0, 0}, true},
        {{cIKRWinGen::kMessageAttached, 0, 0, 0}, true},
        {{cIKRWinGen::kMessageDetached, 0, 0, 0}, true},
        {{cIKRWinGen::kMessageSized, 0, 0, 0}, false},
        {{cIKRWinGen::kMessageSized, reinterpret_cast<uintptr_t>(&client), 0, 0}, true},
        {{cIKRWinGen::kMessageSizeLimits, 0, 0, 0}, false},
        {{kKRWinRightUp, 0, 0, 0}, false},
        {{kKRWinMouseWheel, 0, 0, 0}, false},
        {{kKRWinCommand, 1, 2, 3}, false},
        {{kKRWinTick, 0, 0, 0}, false},
        {{0x12345678, 0, 0, 0}, false},
    };
    // Each case is copied because DoMessage takes a pointer to a message it may change, while the
    // table is const.
    for (auto c : cases) EXPECT_EQ(handler->DoMessage(window, &c.message), c.handled) << std::hex << c.message.type;
    // Two size messages were sent, but the one with a null rectangle was refused before OnSized,
    // leaving a count of one.
    EXPECT_EQ(handler->sized, 1);
    EXPECT_FALSE(handler->DoMessageParts(window, kKRWinCommand, 0, 0, 0));
    // Interfaces: 1 and the handler's own id.
    cKRAutoRef<cIKRWinMessageHandler> same;
    EXPECT_TRUE(handler->QueryInterface(1, same.ReceiveVoid()));
    EXPECT_FALSE(handler->QueryInterface(cIKRWin::kIID, same.ReceiveVoid()));
    // A null output pointer is refused even for an interface the handler does have.
    EXPECT_FALSE(handler->QueryInterface(cIKRWinMessageHandler::kIID, nullptr));
}

TEST_F(MessageTarget, PostingAndSendingNeedAWindow) {
    ctrltest::CommandSink* sink = Add<ctrltest::CommandSink>(cKRRect{0, 0, 10, 10});
    EXPECT_FALSE(NQPostWindowMessageParts(nullptr, kKRWinCommand, 1, 2, 3));
    EXPECT_TRUE(NQPostWindowMessageParts(sink, kKRWinCommand, 0x42, 7, 1));
    // Posting only queues the message; the sink sees nothing until Deliver runs the queue.
    EXPECT_TRUE(sink->commands.empty());
    Deliver();
    ASSERT_EQ(sink->commands.size(), 1u);
    EXPECT_EQ(sink->commands[0], (ctrltest::Command{0x42, 7, 1}));
    cKRWinMessage command{kKRWinCommand, 0x43, 8, 2};
    EXPECT_FALSE(NQSendWindowMessage(nullptr, &command));
    EXPECT_TRUE(NQSendWindowMessage(sink, &command));
    // There is no Deliver after the send, so the second command can only have arrived during the
    // call itself.
    EXPECT_EQ(sink->commands.size(), 2u);
}

}  // namespace
