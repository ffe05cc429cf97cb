#pragma once
#include "platform/VirtualKeys.h"

#include <array>
#include <cstdint>

// Down and toggled bits per virtual-key code, moved by presses and releases. The window
// layer keeps one as the keys were when each event came in, the message queue another as
// the messages taken from it left them (what GetKeyState answers); both move by this one
// rule, so sided codes, generic codes and toggles agree between them.
namespace platform {

class KeyTable {
public:
    // A sided Shift, Control or Alt moves its generic code too (down while either side
    // is); a key going down from up flips its toggle (Caps Lock and the like).
    void Press(uint32_t virtualKey, bool down);
    // Every key up; toggles stay.
    void ReleaseAll();
    bool IsDown(uint32_t virtualKey) const;
    // GetKeyState's form: 0x8000 (negative) while down, bit 0 toggled.
    int16_t State(uint32_t virtualKey) const;

private:
    void Set(uint32_t virtualKey, bool down);

    static constexpr uint8_t kDown = 0x80;
    static constexpr uint8_t kToggled = 0x01;
    std::array<uint8_t, kVirtualKeyCount> mKeys{};
};

// What an input message did to the keys when its event came in; the queue applies it to
// its table when the message is taken out.
struct KeyTransition {
    enum class Kind : uint8_t { None, Press, Release, ReleaseAll };
    Kind kind = Kind::None;
    uint8_t virtualKey = 0;

    void ApplyTo(KeyTable& table) const;
};

}  // namespace platform
