/*
 * Keeps one byte per virtual key, holding a down bit and a toggle bit, and answers queries from
 * it. A KeyTransition replays a recorded change through Press or ReleaseAll.
 */
#include "platform/KeyTable.h"

namespace platform {

void KeyTable::Set(uint32_t virtualKey, bool down) {
    uint8_t& state = mKeys[virtualKey & 0xFF];
    // Only the step from up to down flips the toggle, so auto-repeat leaves it alone: 0x00 becomes
    // 0x81, a repeat keeps 0x81, release gives 0x01 and the next press 0x80.
    if (down && !(state & kDown)) state ^= kToggled;
    state = uint8_t(down ? (state | kDown) : (state & ~kDown));
}

void KeyTable::Press(uint32_t virtualKey, bool down) {
    Set(virtualKey, down);
    const uint32_t generic = GenericModifierKey(virtualKey);
    // Runs after the sided key is set. Releasing left Shift while right is held sets the generic
    // code down again, which flips nothing.
    if (generic != virtualKey) Set(generic, down || IsDown(OtherSideKey(virtualKey)));
}

void KeyTable::ReleaseAll() {
    for (uint8_t& state : mKeys) state &= kToggled;
}

bool KeyTable::IsDown(uint32_t virtualKey) const { return (mKeys[virtualKey & 0xFF] & kDown) != 0; }

int16_t KeyTable::State(uint32_t virtualKey) const {
    const uint8_t state = mKeys[virtualKey & 0xFF];
    return int16_t(((state & kDown) ? 0x8000 : 0) | (state & kToggled));
}

void KeyTransition::ApplyTo(KeyTable& table) const {
    switch (kind) {
        case Kind::None: break;
        case Kind::Press: table.Press(virtualKey, true); break;
        case Kind::Release: table.Press(virtualKey, false); break;
        case Kind::ReleaseAll: table.ReleaseAll(); break;
    }
}

}  // namespace platform
