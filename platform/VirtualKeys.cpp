/*
 * Translates between SDL scancodes and Windows virtual key codes in both directions, and between
 * the generic and the left or right codes of Shift, Control and Alt. The scancode functions index
 * arrays that BuildTables fills once, on first use, from runs of consecutive keys and from kTable;
 * after that the arrays are constant. The modifier functions use a small table of their own and
 * don't depend on SDL.
 */
#include "platform/VirtualKeys.h"

#include <SDL_scancode.h>

#include <array>

namespace platform {
namespace {

// The extended flag is the one Windows carries in key messages. It tells apart keys that share a
// virtual key: both Enter keys give VK_RETURN, but only the keypad's is extended.
struct ScancodeKey {
    SDL_Scancode scancode;
    uint32_t virtualKey;
    bool extended;
};

// Left and right modifiers map to their sided codes: Windows reports VK_SHIFT in key
// messages, but GetKeyState answers both the generic and the sided codes, and the key
// tables (KeyTable) derive the generic one from these.
constexpr ScancodeKey kTable[] = {
    {SDL_SCANCODE_RETURN, VK_RETURN, false},
    {SDL_SCANCODE_ESCAPE, VK_ESCAPE, false},
    {SDL_SCANCODE_BACKSPACE, VK_BACK, false},
    {SDL_SCANCODE_TAB, VK_TAB, false},
    {SDL_SCANCODE_SPACE, VK_SPACE, false},
    {SDL_SCANCODE_MINUS, VK_OEM_MINUS, false},
    {SDL_SCANCODE_EQUALS, VK_OEM_PLUS, false},
    {SDL_SCANCODE_LEFTBRACKET, VK_OEM_4, false},
    {SDL_SCANCODE_RIGHTBRACKET, VK_OEM_6, false},
    {SDL_SCANCODE_BACKSLASH, VK_OEM_5, false},
    {SDL_SCANCODE_NONUSHASH, VK_OEM_5, false},
    {SDL_SCANCODE_SEMICOLON, VK_OEM_1, false},
    {SDL_SCANCODE_APOSTROPHE, VK_OEM_7, false},
    {SDL_SCANCODE_GRAVE, VK_OEM_3, false},
    {SDL_SCANCODE_COMMA, VK_OEM_COMMA, false},
    {SDL_SCANCODE_PERIOD, VK_OEM_PERIOD, false},
    {SDL_SCANCODE_SLASH, VK_OEM_2, false},
    {SDL_SCANCODE_CAPSLOCK, VK_CAPITAL, false},
    {SDL_SCANCODE_PRINTSCREEN, VK_SNAPSHOT, true},
    {SDL_SCANCODE_SCROLLLOCK, VK_SCROLL, false},
    {SDL_SCANCODE_PAUSE, VK_PAUSE, false},
    {SDL_SCANCODE_INSERT, VK_INSERT, true},
    {SDL_SCANCODE_HOME, VK_HOME, true},
    {SDL_SCANCODE_PAGEUP, VK_PRIOR, true},
    {SDL_SCANCODE_DELETE, VK_DELETE, true},
    {SDL_SCANCODE_END, VK_END, true},
    {SDL_SCANCODE_PAGEDOWN, VK_NEXT, true},
    {SDL_SCANCODE_RIGHT, VK_RIGHT, true},
    {SDL_SCANCODE_LEFT, VK_LEFT, true},
    {SDL_SCANCODE_DOWN, VK_DOWN, true},
    {SDL_SCANCODE_UP, VK_UP, true},
    {SDL_SCANCODE_NUMLOCKCLEAR, VK_NUMLOCK, true},
    {SDL_SCANCODE_KP_DIVIDE, VK_DIVIDE, true},
    {SDL_SCANCODE_KP_MULTIPLY, VK_MULTIPLY, false},
    {SDL_SCANCODE_KP_MINUS, VK_SUBTRACT, false},
    {SDL_SCANCODE_KP_PLUS, VK_ADD, false},
    {SDL_SCANCODE_KP_ENTER, VK_RETURN, true},
    {SDL_SCANCODE_KP_PERIOD, VK_DECIMAL, false},
    {SDL_SCANCODE_NONUSBACKSLASH, VK_OEM_102, false},
    {SDL_SCANCODE_APPLICATION, VK_APPS, true},
    {SDL_SCANCODE_HELP, VK_HELP, false},
    {SDL_SCANCODE_CLEAR, VK_CLEAR, false},
    {SDL_SCANCODE_LCTRL, VK_LCONTROL, false},
    {SDL_SCANCODE_LSHIFT, VK_LSHIFT, false},
    {SDL_SCANCODE_LALT, VK_LMENU, false},
    {SDL_SCANCODE_LGUI, VK_LWIN, true},
    {SDL_SCANCODE_RCTRL, VK_RCONTROL, true},
    {SDL_SCANCODE_RSHIFT, VK_RSHIFT, false},
    {SDL_SCANCODE_RALT, VK_RMENU, true},
    {SDL_SCANCODE_RGUI, VK_RWIN, true},
};

// Arrays indexed directly by code, so callers must check the range first. The zero initialization
// matters: an entry that is never filled reads as virtual key 0, not extended, or
// SDL_SCANCODE_UNKNOWN, which is 0.
struct Tables {
    std::array<uint32_t, SDL_NUM_SCANCODES> toVirtual{};
    std::array<bool, SDL_NUM_SCANCODES> extended{};
    std::array<int, kVirtualKeyCount> toScancode{};
};

Tables BuildTables() {
    Tables t;
    auto add = [&t](SDL_Scancode code, uint32_t vk, bool extended) {
        t.toVirtual[code] = vk;
        t.extended[code] = extended;
        // Several scancodes may share a virtual key, and the first one added wins the way back.
        // VK_RETURN leads to the main Enter key and VK_OEM_5 to the backslash key because those
        // rows stand first in kTable, so the order of rows matters.
        if (t.toScancode[vk] == SDL_SCANCODE_UNKNOWN) t.toScancode[vk] = code;
    };
    // Virtual keys of letters and digits are their ASCII codes, and SDL numbers the letters in a
    // row: i = 2 maps SDL_SCANCODE_C to 'C'.
    for (int i = 0; i < 26; ++i) add(SDL_Scancode(SDL_SCANCODE_A + i), 'A' + i, false);
    // SDL orders the digit row 1..9 then 0.
    for (int i = 0; i < 9; ++i) add(SDL_Scancode(SDL_SCANCODE_1 + i), '1' + i, false);
    add(SDL_SCANCODE_0, '0', false);
    for (int i = 0; i < 12; ++i) add(SDL_Scancode(SDL_SCANCODE_F1 + i), VK_F1 + i, false);
    // SDL numbers F13 to F24 as a separate run, while the virtual keys carry straight on from F12;
    // hence the added 12.
    for (int i = 0; i < 12; ++i) add(SDL_Scancode(SDL_SCANCODE_F13 + i), VK_F1 + 12 + i, false);
    // The keypad digits also run 1..9 and then 0 in SDL, so i = 0 gives VK_NUMPAD0 + 1 and zero is
    // added by itself.
    for (int i = 0; i < 9; ++i) add(SDL_Scancode(SDL_SCANCODE_KP_1 + i), VK_NUMPAD0 + 1 + i, false);
    add(SDL_SCANCODE_KP_0, VK_NUMPAD0, false);
    for (const ScancodeKey& key : kTable) add(key.scancode, key.virtualKey, key.extended);
    // The generic modifiers stand for their left key.
    t.toScancode[VK_SHIFT] = SDL_SCANCODE_LSHIFT;
    // Written straight into the array and not through add, which would also overwrite the left
    // key's sided virtual code with the generic one.
    t.toScancode[VK_CONTROL] = SDL_SCANCODE_LCTRL;
    t.toScancode[VK_MENU] = SDL_SCANCODE_LALT;
    return t;
}

const Tables& GetTables() {
    // A function-local static is initialized once, on the first call, even when several threads
    // arrive together.
    static const Tables tables = BuildTables();
    return tables;
}

}  // namespace

// 0 means "no virtual key", both for a scancode outside the array and for one without a mapping.
uint32_t VirtualKeyFromScancode(int scancode) {
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return 0;
    return GetTables().toVirtual[scancode];
}

int ScancodeFromVirtualKey(uint32_t virtualKey) {
    // The parameter is unsigned, so the upper bound is the only check needed before indexing.
    if (virtualKey >= kVirtualKeyCount) return SDL_SCANCODE_UNKNOWN;
    return GetTables().toScancode[virtualKey];
}

// False also covers unknown scancodes, so it does not prove that the key is mapped.
bool IsExtendedScancode(int scancode) {
    if (scancode <= SDL_SCANCODE_UNKNOWN || scancode >= SDL_NUM_SCANCODES) return false;
    return GetTables().extended[scancode];
}

namespace {

struct ModifierPair {
    uint32_t generic;
    uint32_t left;
    uint32_t right;
};

// Searched from both sides: by sided code in GenericModifierKey and OtherSideKey, by generic code
// in ModifierSides.
constexpr ModifierPair kModifierPairs[] = {
    {VK_SHIFT, VK_LSHIFT, VK_RSHIFT},
    {VK_CONTROL, VK_LCONTROL, VK_RCONTROL},
    {VK_MENU, VK_LMENU, VK_RMENU},
};

}  // namespace

// VK_RSHIFT gives VK_SHIFT. A code that is already generic, or is no modifier, comes back
// unchanged, so any key can be passed through.
uint32_t GenericModifierKey(uint32_t virtualKey) {
    for (const ModifierPair& pair : kModifierPairs)
        if (virtualKey == pair.left || virtualKey == pair.right) return pair.generic;
    return virtualKey;
}

// VK_LMENU gives VK_RMENU and the reverse. A result equal to the argument means that the key has
// no other side; this includes the generic codes.
uint32_t OtherSideKey(uint32_t virtualKey) {
    for (const ModifierPair& pair : kModifierPairs) {
        if (virtualKey == pair.left) return pair.right;
        if (virtualKey == pair.right) return pair.left;
    }
    return virtualKey;
}

// Accepts generic codes only: VK_SHIFT gives both sides, VK_LSHIFT gives false. The outputs are
// written only on a match, and then both pointers must be valid.
bool ModifierSides(uint32_t virtualKey, uint32_t* left, uint32_t* right) {
    for (const ModifierPair& pair : kModifierPairs) {
        if (virtualKey != pair.generic) continue;
        *left = pair.left;
        *right = pair.right;
        return true;
    }
    return false;
}

}  // namespace platform
