/*
 * Checks when the IME service closes and reopens the input method as the focus moves. The fixture
 * adds the service on top of the manager, bus and scripted method of IMEFixture. A test sets the
 * focus, lets CheckFocus or OnTick look at it, then reads the scripted method's open flag and the
 * composition position.
 */
#include "windows/ime/KRWinIMEService.h"
#include "windows/ime/tests/IMETestSupport.h"

#include <gtest/gtest.h>

using namespace imetest;

namespace {

// The number the layout keyword table gives IKRWinTextEdit; the two are kept equal by hand.
constexpr uint32_t kTextEditIID = 0x231a1c57;

// A window that says it takes text, as a text edit does.
class TextTakingWin final : public TestWin {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == kTextEditIID) return KRAnswerInterface<cIKRWin>(this, out);
        return TestWin::QueryInterface(iid, out);
    }
};

// Answers the position query as a window that knows where its text goes.
class PositionAnswer final : public cIKRWinMessageReceiver {
public:
    bool QueryInterface(uint32_t, void**) override { return false; }
    // Fixed counts, because the object lives on a test's stack and must not be deleted by a
    // release.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }
    bool DoMessage(cKRMessage* record) override {
        // The answer goes back inside the record: param2 and param3 come out of
        // GetCompositionPosition as x 40 and y 60.
        record->param1 = 1;
        record->param2 = 40;
        record->param3 = 60;
        return true;
    }
};

class IMEService : public IMEFixture<> {
protected:
    void SetUp() override {
        IMEFixture<>::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so it has to be
        // asked for here.
        if (HasFatalFailure()) return;
        service.Adopt(static_cast<cKRWinIMEService*>(static_cast<cIKRSystemService*>(cKRWinIMEService::Create())));
        service->AddRef();
        ASSERT_TRUE(mFrameWork->AddSystemService(service.Get()));
        ASSERT_TRUE(service->Init());
        text = Add<TextTakingWin>({10, 10, 200, 40}, nullptr, kKRWinFlagAcceptFocus);
        button = Add<TestWin>({10, 50, 100, 80}, nullptr, kKRWinFlagAcceptFocus);
    }
    void TearDown() override {
        // Null when SetUp stopped early. The service goes down before the base takes away the
        // manager and bus.
        if (service) service->Shutdown();
        service.Reset();
        IMEFixture<>::TearDown();
    }
    void FocusAndCheck(cIKRWin* window) {
        ASSERT_EQ(manager->SetFocus(window), window);
        service->CheckFocus();
    }

    cKRAutoRef<cKRWinIMEService> service;
    TextTakingWin* text = nullptr;
    TestWin* button = nullptr;
};

TEST_F(IMEService, AFocusThatTakesNoTextClosesTheInputMethodAndTextOpensItAgain) {
    FocusAndCheck(text);
    EXPECT_TRUE(method->open);
    // The method starts open, so the flag alone could not show that SetOpenStatus was not called.
    EXPECT_EQ(method->statusChanges, 0) << "a text edit leaves the input method alone";
    FocusAndCheck(button);
    EXPECT_FALSE(method->open);
    FocusAndCheck(text);
    EXPECT_TRUE(method->open) << "closed for the button, open again for text";
    int32_t x = 0, y = 0;
    EXPECT_FALSE(service->GetCompositionPosition(&x, &y));
}

TEST_F(IMEService, AWindowThatAnswersThePositionQueryKeepsTheInputMethodOpen) {
    PositionAnswer answer;
    ASSERT_TRUE(bus->AddListener(&answer, kKRWinIMEPositionQuery));
    FocusAndCheck(button);
    // Removed before the position is read, so 40 and 60 must have been kept from the check.
    bus->RemoveListener(&answer, kKRWinIMEPositionQuery);
    EXPECT_TRUE(method->open);
    int32_t x = 0, y = 0;
    ASSERT_TRUE(service->GetCompositionPosition(&x, &y));
    EXPECT_EQ(x, 40);
    EXPECT_EQ(y, 60);
}

TEST_F(IMEService, TheTickChecksEveryFourthTickAndAnUnchangedFocusOnlyEveryEighth) {
    // No CheckFocus here: the ticks alone must bring the change about.
    ASSERT_EQ(manager->SetFocus(button), button);
    for (int i = 0; i < 3; ++i) service->OnTick(0);
    EXPECT_TRUE(method->open);
    service->OnTick(0);
    EXPECT_FALSE(method->open) << "the fourth tick checks";
    method->open = true;  // opened elsewhere; the focus stays
    for (int i = 0; i < 4; ++i) service->OnTick(0);
    EXPECT_FALSE(method->open) << "the eighth tick checks again";
}

TEST_F(IMEService, WithoutTheWindowClassesACompositionOpensNothing) {
    Offer(platform::WM_IME_STARTCOMPOSITION);
    Deliver();
    EXPECT_EQ(service->GetCompositionWindow(), nullptr);
    Offer(platform::WM_IME_ENDCOMPOSITION);
    Deliver();
    EXPECT_EQ(service->GetCompositionWindow(), nullptr);
}

}  // namespace
