/*
 * Checks the tables between SDL scancodes and Windows virtual-key codes in both directions, and
 * the helpers that relate left and right modifier keys to their common code. The calls are lookups
 * without state between them, so the tests need no window and no order.
 */
#include "platform/VirtualKeys.h"

#include <SDL_keyboard.h>
#include <gtest/gtest.h>

using namespace platform;

// Both Enter keys give VK_RETURN and only the extended flag tells them apart. A key without a
// code, here mute, gives 0.
TEST(VirtualKeys, ScancodesMapToTheirWindowsCodes) {
    struct Case {
        SDL_Scancode scancode;
        uint32_t virtualKey;
        bool extended;
    } cases[] = {
        {SDL_SCANCODE_A, 'A', false},        {SDL_SCANCODE_Z, 'Z', false},
        {SDL_SCANCODE_1, '1', false},        {SDL_SCANCODE_0, '0', false},
        {SDL_SCANCODE_F1, VK_F1, false},     {SDL_SCANCODE_F12, VK_F1 + 11, false},
        {SDL_SCANCODE_KP_0, VK_NUMPAD0, false}, {SDL_SCANCODE_KP_9, VK_NUMPAD0 + 9, false},
        {SDL_SCANCODE_RETURN, VK_RETURN, false}, {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
        {SDL_SCANCODE_LEFT, VK_LEFT, true},  {SDL_SCANCODE_DELETE, VK_DELETE, true},
        {SDL_SCANCODE_LSHIFT, VK_LSHIFT, false}, {SDL_SCANCODE_RCTRL, VK_RCONTROL, true},
        {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false}, {SDL_SCANCODE_GRAVE, VK_OEM_3, false},
        {SDL_SCANCODE_MUTE, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VirtualKeyFromScancode(c.scancode), c.virtualKey) << SDL_GetScancodeName(c.scancode);
        EXPECT_EQ(IsExtendedScancode(c.scancode), c.extended) << SDL_GetScancodeName(c.scancode);
    }
}

TEST(VirtualKeys, ReverseLookupAndOutOfRangeValues) {
    EXPECT_EQ(ScancodeFromVirtualKey('Q'), SDL_SCANCODE_Q);
    EXPECT_EQ(ScancodeFromVirtualKey(VK_RETURN), SDL_SCANCODE_RETURN);  // the main key, not the pad's
    // A code without a side has to settle on one physical key, and the left one is chosen.
    EXPECT_EQ(ScancodeFromVirtualKey(VK_SHIFT), SDL_SCANCODE_LSHIFT);
    EXPECT_EQ(ScancodeFromVirtualKey(VK_MENU), SDL_SCANCODE_LALT);
    EXPECT_EQ(ScancodeFromVirtualKey(0xFF), SDL_SCANCODE_UNKNOWN);
    EXPECT_EQ(ScancodeFromVirtualKey(4096), SDL_SCANCODE_UNKNOWN);
    // The bounds on both sides: -1 lies before the first scancode and SDL_NUM_SCANCODES one past
    // the last. Both give 0, like a key without a code.
    EXPECT_EQ(VirtualKeyFromScancode(-1), 0u);
    EXPECT_EQ(VirtualKeyFromScancode(SDL_NUM_SCANCODES), 0u);
    EXPECT_FALSE(IsExtendedScancode(100000));
}

TEST(VirtualKeys, ModifierSidesAndTheirGenericCodes) {
    EXPECT_EQ(GenericModifierKey(VK_RSHIFT), VK_SHIFT);
    EXPECT_EQ(GenericModifierKey(VK_LMENU), VK_MENU);
    EXPECT_EQ(GenericModifierKey('A'), uint32_t('A'));
    EXPECT_EQ(OtherSideKey(VK_LCONTROL), VK_RCONTROL);
    // A key that has no other side comes back unchanged.
    EXPECT_EQ(OtherSideKey(VK_SHIFT), VK_SHIFT);
    uint32_t left = 0, right = 0;
    ASSERT_TRUE(ModifierSides(VK_CONTROL, &left, &right));
    EXPECT_EQ(left, VK_LCONTROL);
    EXPECT_EQ(right, VK_RCONTROL);
    // Only a common code can be split; a key that already names its side is refused.
    EXPECT_FALSE(ModifierSides(VK_LSHIFT, &left, &right));
}
