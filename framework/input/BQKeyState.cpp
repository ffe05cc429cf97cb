/*
 * Holds the marked keys twice, as one flag per key for quick lookup and as a list in the order of
 * pressing. MarkDown and MarkUp must change both together. IsKeyDown and IsToggled ask the
 * platform and ignore the marks.
 */
#include "framework/input/BQKeyState.h"

#include "platform/KeyboardState.h"
#include "platform/VirtualKeys.h"

#include <algorithm>

void cBQKeyState::Reset() {
    mDown.fill(false);
    mMarked.clear();
}

// The match is exact: with Shift and Control marked, GetModifiers gives 3, so asking for 1 fails.
bool cBQKeyState::IsDownWith(uint32_t key, uint32_t modifiers) { return IsMarkedDown(key) && GetModifiers() == modifiers; }

bool cBQKeyState::IsMarkedDown(uint32_t key) { return key < kKeyCount && mDown[key]; }

bool cBQKeyState::IsKeyDown(uint32_t key) {
    if (key == platform::VK_LBUTTON && platform::AreMouseButtonsSwapped()) key = platform::VK_RBUTTON;
    return platform::IsAsyncKeyDown(key);
}

bool cBQKeyState::IsModifierKey(uint32_t key) {
    return key == platform::VK_SHIFT || key == platform::VK_CONTROL || key == platform::VK_MENU;
}

uint32_t cBQKeyState::GetModifiers() {
    uint32_t modifiers = 0;
    if (mDown[platform::VK_SHIFT]) modifiers |= kBQModifierShift;
    if (mDown[platform::VK_CONTROL]) modifiers |= kBQModifierControl;
    if (mDown[platform::VK_MENU]) modifiers |= kBQModifierAlt;
    return modifiers;
}

bool cBQKeyState::IsToggled(uint32_t key) { return platform::IsKeyToggled(key); }

void cBQKeyState::MarkDown(uint32_t key) {
    // Ignoring repeats keeps each key in the list once.
    if (key >= kKeyCount || mDown[key]) return;
    mDown[key] = true;
    mMarked.push_back(key);
}

void cBQKeyState::MarkUp(uint32_t key) {
    if (key >= kKeyCount || !mDown[key]) return;
    mDown[key] = false;
    // The flag was set, so find always hits; erasing end() would be undefined.
    mMarked.erase(std::find(mMarked.begin(), mMarked.end(), key));
}
