#include "controls/KRWinSpinner.h"
#include "controls/tests/NotifyingControlFixture.h"
#include "framework/readers/KRLocaleService.h"

#include <string>
#include <vector>

namespace {

class SpinnerTest : public ControlFixture {
protected:
    cKRWinSpinner* MakeSpinner(cKRRect area, int32_t placement = 0) {
        auto* spinner = new cKRWinSpinner;
        spinner->SetDigitsPlacement(placement);
        return AddControl(spinner, area);
    }
    std::vector<int32_t> ValueMessages() const {
        std::vector<int32_t> values;
        for (const cKRWinMessage& m : received)
            if (m.type == cIKRWinSpinner::kMessageValueChanged) values.push_back(int32_t(m.param2));
        return values;
    }
    uint32_t now = 0;
};

// Steps clamp to the range and notify only a change.
TEST_F(SpinnerTest, KeysStepWithinTheRangeAndNotifyChangesOnly) {
    cKRWinSpinner* spinner = MakeSpinner({0, 0, 30, 20});
    spinner->SetMinMax(0, 10);
    spinner->SetStepSize(3);
    spinner->SetValue(9);
    received.clear();
    struct Case {
        uint32_t key;
        int32_t value;
        size_t messages;
    } const cases[] = {{38, 10, 1}, {38, 10, 1}, {40, 7, 2}, {36, 0, 3}, {40, 0, 3}, {35, 10, 4}};
    for (const Case& c : cases) {
        EXPECT_TRUE(Key(spinner, kKRWinKeyDown, c.key));
        EXPECT_EQ(spinner->GetValue(), c.value) << c.key;
        EXPECT_EQ(ValueMessages().size(), c.messages) << c.key;
    }
    EXPECT_EQ(ValueMessages().back(), 10);
    EXPECT_EQ(received.back().param1, spinner->GetId());
    // Another key goes to the notify target; a minimum above the maximum ends at the maximum.
    received.clear();
    Key(spinner, kKRWinKeyDown, 'A');
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].type, uint32_t(kKRWinKeyDown));
    spinner->SetMinMax(20, 5);
    spinner->SetValue(-3);
    EXPECT_EQ(spinner->GetValue(), 5);
}

// Holding an arrow steps at the press, then after more than 400, 350 ... 50 ms; moving to
// the other arrow pauses the repeat and starts the delays again.
TEST_F(SpinnerTest, HeldArrowRepeatsFasterOnTheClock) {
    cKRWinSpinner* spinner = MakeSpinner({0, 0, 30, 20});
    spinner->SetClockReading([this] { return now; });
    spinner->SetMinMax(-1000, 1000);
    std::vector<uint32_t> stepsAt;
    auto paintUntil = [&](uint32_t end) {
        for (; now <= end; ++now) {
            const int32_t before = spinner->GetValue();
            spinner->DrawContent();
            if (spinner->GetValue() != before) stepsAt.push_back(now);
        }
    };
    Mouse(spinner, kKRWinMouseMove, 5, 15);
    Mouse(spinner, kKRWinLeftDown, 5, 15);
    EXPECT_EQ(spinner->GetValue(), -1);
    paintUntil(4000);
    std::vector<uint32_t> gaps;
    for (size_t i = 0; i < stepsAt.size() && gaps.size() < 10; ++i) gaps.push_back(stepsAt[i] - (i ? stepsAt[i - 1] : 0));
    EXPECT_EQ(gaps, (std::vector<uint32_t>{401, 351, 301, 251, 201, 151, 101, 51, 51, 51}));
    // Over the up arrow while holding down: nothing steps, the delay is 400 again.
    stepsAt.clear();
    Mouse(spinner, kKRWinMouseMove, 5, 2);
    EXPECT_EQ(spinner->GetRepeatDelay(), 400);
    const uint32_t away = now;
    paintUntil(now + 1000);
    EXPECT_TRUE(stepsAt.empty());
    // Back over the down arrow: the stopwatch has kept running, so the next paint steps.
    Mouse(spinner, kKRWinMouseMove, 5, 15);
    EXPECT_EQ(spinner->GetRepeatDelay(), 400);
    paintUntil(now + 10);
    ASSERT_FALSE(stepsAt.empty());
    EXPECT_GT(stepsAt[0], away);
    // Releasing ends the repeat.
    Mouse(spinner, kKRWinLeftUp, 5, 15);
    stepsAt.clear();
    paintUntil(now + 1000);
    EXPECT_TRUE(stepsAt.empty());
}

// The number forms: the last switched on wins; texts come from the program's locale.
TEST_F(SpinnerTest, ValueTextFollowsTheStyleAndTheLocale) {
    cKRAutoRef<cKRLocaleService> locale(new cKRLocaleService);
    ASSERT_TRUE(mFrameWork->AddSystemService(locale.Get()));
    ASSERT_TRUE(locale->Init());
    struct Case {
        uint32_t language;
        uint32_t bit;
        bool on;
        uint32_t styleAfter;
        const char* caption;
    } const cases[] = {
        {1, 0, false, 0x1000, "1234567"},
        {1, kKRSpinnerComma, true, 0x3000, "1,234,567"},
        {1, kKRSpinnerCurrency, true, 0x5000, "$1,234,567"},
        {1, kKRSpinnerComma, true, 0x3000, "1,234,567"},
        {4, kKRSpinnerComma, true, 0x3000, "1.234.567"},
        {4, kKRSpinnerComma, false, 0x1000, "1234567"},
    };
    for (const Case& c : cases) {
        locale->SetLanguage(c.language);
        cKRWinSpinner* spinner = MakeSpinner({0, 0, 100, 20}, 1);
        spinner->SetMinMax(0, 2000000);
        spinner->SetStyleBits(kKRSpinnerComma, true);
        spinner->SetStyleBits(kKRSpinnerCurrency, true);
        spinner->SetStyleBits(kKRSpinnerCurrency, false);
        spinner->SetValue(1234567);
        if (c.bit) spinner->SetStyleBits(c.bit, c.on);
        const uint32_t bits[] = {0x1000, 0x2000, 0x4000};
        uint32_t style = 0;
        for (uint32_t b : bits)
            if (spinner->HasStyle(b)) style |= b;
        EXPECT_EQ(style, c.styleAfter) << c.caption;
        EXPECT_STREQ(spinner->GetCaption(), c.caption);
    }
    // Currency switched on after the comma form leaves only the currency bit.
    cKRWinSpinner* spinner = MakeSpinner({0, 0, 100, 20}, 1);
    spinner->SetStyleBits(kKRSpinnerComma, true);
    spinner->SetStyleBits(kKRSpinnerCurrency, true);
    EXPECT_FALSE(spinner->HasStyle(kKRSpinnerComma));
    EXPECT_TRUE(spinner->HasStyle(kKRSpinnerCurrency));
}

// Arrows drawn without an image fill the window at placement 0; beside the text they are
// half the height, between 8 and 16 wide.
TEST_F(SpinnerTest, ArrowSizeWithoutAnImage) {
    struct Case {
        int32_t placement;
        cKRRect area;
        int32_t arrowWidth, arrowHeight;
        int32_t width, height;
    } const cases[] = {
        {0, {0, 0, 30, 20}, 30, 10, 30, 20},
        {0, {0, 0, 3, 5}, 8, 4, 8, 8},
        {1, {0, 0, 80, 50}, 16, 25, 80, 50},
    };
    for (const Case& c : cases) {
        cKRWinSpinner* spinner = MakeSpinner(c.area, c.placement);
        EXPECT_EQ(spinner->GetArrowWidth(), c.arrowWidth) << c.placement;
        EXPECT_EQ(spinner->GetArrowHeight(), c.arrowHeight) << c.placement;
        EXPECT_EQ(spinner->GetWidth(), c.width) << c.placement;
        EXPECT_EQ(spinner->GetHeight(), c.height) << c.placement;
    }
    // Beside the text the window is at least a line plus the vertical gutters high.
    cKRWinSpinner* spinner = MakeSpinner({0, 0, 80, 4}, 2);
    EXPECT_EQ(spinner->GetHeight(), font->GetLineHeight() + 2);
    EXPECT_EQ(spinner->GetArrowWidth(), 8);
}

// The arrows under the pointer: the text box hits nothing.
TEST_F(SpinnerTest, HitArrowByPlacement) {
    struct Case {
        int32_t placement, x, y, arrow;
    } const cases[] = {
        {0, 0, 0, 1},   {0, 29, 9, 1},  {0, 29, 10, 2}, {0, 30, 5, 0},  {0, -1, 5, 0},
        {1, 10, 5, 0},  {1, 70, 5, 1},  {1, 70, 30, 2}, {2, 70, 5, 0},  {2, 3, 40, 2},
    };
    for (const Case& c : cases) {
        cKRWinSpinner* spinner = MakeSpinner(c.placement ? cKRRect{0, 0, 80, 50} : cKRRect{0, 0, 30, 20}, c.placement);
        EXPECT_EQ(spinner->HitArrow(c.x, c.y), c.arrow) << c.placement << " " << c.x << "," << c.y;
    }
}

}  // namespace

namespace {

// The control manager makes a spinner by class id and hands it its range, step, value and
// placement in that order.
TEST_F(SpinnerTest, ControlManagerCreatesAConfiguredSpinner) {
    cKRAutoRef<cIKRWinSpinner> spinner;
    ASSERT_TRUE(controls->CreateSpinner(7, 0, 10, 2, 4, 1, spinner.ReceiveVoid()));
    ASSERT_TRUE(spinner);
    int32_t min = -1, max = -1, placement = -1;
    spinner->GetMinMax(&min, &max);
    spinner->GetDigitsPlacement(&placement);
    EXPECT_EQ(min, 0);
    EXPECT_EQ(max, 10);
    EXPECT_EQ(spinner->GetStepSize(), 2);
    EXPECT_EQ(spinner->GetValue(), 4);
    EXPECT_EQ(placement, 1);
    EXPECT_EQ(spinner->GetWindow()->GetId(), 7u);
    EXPECT_STREQ(spinner->GetWindow()->GetCaption(), "4");
}

}  // namespace
