#include "framework/com/KRConnectable.h"
#include "framework/com/KRInputState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Notes every action as "action(x,y)" (points) or "action" (other values).
class ActionTarget final : public cKRConnectable {
public:
    bool HandleQuery(uint32_t action, uintptr_t, void* data) override {
        auto* value = static_cast<const cKRTypedValue*>(data);
        std::string entry = std::to_string(action);
        if (value && value->kind == kKRTypedScreenPoint) {
            auto* point = static_cast<const sKRScreenPoint*>(value);
            entry += "(" + std::to_string(point->x) + "," + std::to_string(point->y) + ")";
        }
        actions.push_back(entry);
        return answer;
    }
    std::vector<std::string> Take() { return std::exchange(actions, {}); }
    std::vector<std::string> actions;
    bool answer = true;
};

using Strings = std::vector<std::string>;

class InputStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        state = new cKRInputState;
        state->AddRef();
        target = new ActionTarget;
        target->AddRef();
    }
    void TearDown() override {
        state->Release();
        target->Release();
    }
    bool Mouse(uint32_t kind, int32_t x, int32_t y, uint32_t flags = 0) {
        return state->HandleInput(cKRWinMessage{kind, uint32_t(x), uint32_t(y), flags}, target);
    }
    // Binds begin (100 + mode), update (200 + mode) and end (300 + mode) of every listed mode.
    void BindPhases(std::initializer_list<int32_t> modes) {
        for (int32_t mode : modes) {
            state->BindGesture(mode, kKRGestureBegin, 0, 100 + mode);
            state->BindGesture(mode, kKRGestureUpdate, 0, 200 + mode);
            state->BindGesture(mode, kKRGestureEnd, 0, 300 + mode);
        }
    }
    cKRInputState* state = nullptr;
    ActionTarget* target = nullptr;
};

}  // namespace

TEST_F(InputStateTest, KeyPhases) {
    cKRTypedValueOf<0> none{{kKRTypedNone}};
    state->BindKey(65, 0, kKRKeyFirstPress, 1, &none);
    state->BindKey(65, 0, kKRKeyPressOrRepeat, 2, &none);
    state->BindKey(65, 0, kKRKeyRelease, 4, &none);
    EXPECT_TRUE(state->HandleInput({kKRWinKeyDown, 65, 0, 1}, target));
    EXPECT_EQ(target->Take(), (Strings{"1", "2"}));
    EXPECT_TRUE(state->HandleInput({kKRWinKeyDown, 65, 0, 3}, target));  // a repeat
    EXPECT_EQ(target->Take(), (Strings{"2"}));
    EXPECT_TRUE(state->HandleInput({kKRWinKeyUp, 65, 0, 0}, target));
    EXPECT_EQ(target->Take(), (Strings{"4"}));
    EXPECT_FALSE(state->HandleInput({kKRWinCharacter, 65, 0, 1}, target));
    EXPECT_FALSE(state->HandleInput({kKRWinKeyDown, 66, 0, 1}, target));  // not bound
    EXPECT_FALSE(state->HandleInput({99, 65, 0, 1}, target));
    EXPECT_TRUE(target->Take().empty());
    EXPECT_EQ(KRKeyBindingKey(65, 0, 1), 8 * 9 * 65 + 1);
}

TEST_F(InputStateTest, DragEndsAndAPlainMoveBeginsModeNone) {
    BindPhases({0, 3});
    constexpr uint32_t kM1 = 1u << 20;
    EXPECT_TRUE(Mouse(kKRWinMouseMove, 5, 5));  // from mode none, index 0 at (-1,-1): an update
    EXPECT_EQ(target->Take(), (Strings{"203(5,5)"}));
    EXPECT_FALSE(Mouse(kKRWinMouseMove, 5, 5));  // same place: nothing
    EXPECT_TRUE(target->Take().empty());
    EXPECT_TRUE(Mouse(kKRWinLeftDown, 6, 6, kM1));  // button A alone keeps mode none
    EXPECT_EQ(target->Take(), (Strings{"203(6,6)"}));
    EXPECT_TRUE(Mouse(kKRWinMouseMove, 10, 12, kM1));  // M1 held: mode 0 begins
    EXPECT_EQ(target->Take(), (Strings{"303(10,12)", "100(10,12)"}));
    Mouse(kKRWinMouseMove, 11, 12, kM1);
    EXPECT_EQ(target->Take(), (Strings{"200(11,12)"}));
    Mouse(kKRWinMouseMove, 20, 20, 0);  // released: the drag ends where the pointer is
    EXPECT_EQ(target->Take(), (Strings{"300(20,20)", "103(20,20)"}));
}

TEST_F(InputStateTest, WheelDeltasAddUpWhileTheWheelModeLasts) {
    BindPhases({3, 4});
    auto wheel = [](int16_t delta) { return uint32_t(uint16_t(delta)); };
    Mouse(kKRWinMouseMove, 7, 8);
    target->Take();
    EXPECT_TRUE(Mouse(kKRWinMouseWheel, 50, 60, wheel(120)));
    EXPECT_EQ(target->Take(), (Strings{"303(7,8)", "104(0,0)", "204(0,120)"}));
    Mouse(kKRWinMouseWheel, 50, 60, wheel(-240));
    EXPECT_EQ(target->Take(), (Strings{"204(0,-120)"}));
    Mouse(kKRWinMouseMove, 9, 9);  // leaving the wheel ends it at its last point
    EXPECT_EQ(target->Take(), (Strings{"304(0,-120)", "103(9,9)"}));
    EXPECT_TRUE(Mouse(kKRWinMouseWheel, 0, 0, wheel(30)));  // a new wheel starts from its own delta
    EXPECT_EQ(target->Take(), (Strings{"303(9,9)", "104(0,0)", "204(0,30)"}));
}

TEST_F(InputStateTest, ButtonChordsAndWildcardBindings) {
    constexpr uint32_t kIndex2 = 2u << 16;
    state->BindGesture(kKRGestureAny, kKRGestureBegin, kKRGestureAny, 1);
    state->BindGesture(7, kKRGestureBegin, kKRGestureAny, 2);
    state->BindGesture(kKRGestureAny, kKRGestureBegin, 2, 3);
    Mouse(kKRWinLeftDown, 1, 1);
    EXPECT_EQ(target->Take(), (Strings{}));  // mode none, index 0, same as before: an update
    // Right button while the left is held: mode 7 at index 2. No exact binding, so the
    // result is false although every wildcard fired.
    EXPECT_FALSE(Mouse(kKRWinRightDown, 2, 2, kIndex2));
    EXPECT_EQ(target->Take(), (Strings{"1(2,2)", "2(2,2)", "3(2,2)"}));
    // Scaled gesture bindings truncate toward zero.
    state->AddGestureBinding({5, kKRGestureBegin, 0, 0.5f, KRGestureKey(5, kKRGestureBegin, 0)}, 9);
    Mouse(kKRWinLeftUp, 0, 0);
    target->Take();
    Mouse(kKRWinMiddleDown, 0, 0);
    EXPECT_TRUE(Mouse(kKRWinLeftDown, -5, 7));  // middle then left: mode 5
    EXPECT_EQ(target->Take(), (Strings{"9(-2,3)", "1(-5,7)"}));  // the exact binding first
}
