#pragma once
#include <cstdint>
#include <string_view>
#include <vector>

// Key-code bits above the 16-bit virtual-key code.
inline constexpr int32_t kBQKeyShift = 0x10000;
inline constexpr int32_t kBQKeyControl = 0x20000;
inline constexpr int32_t kBQKeyAlt = 0x40000;
inline constexpr int32_t kBQKeyReleased = 0x10000000;

// What one key stroke does: a command id and up to three parameters.
struct sBQKeyAcceleratorEntry {
    int32_t command = 0;
    int32_t parameters[3] = {0, 0, 0};
    bool operator==(const sBQKeyAcceleratorEntry&) const = default;
};

struct sBQKeyAcceleratorBinding {
    int32_t code = 0;
    sBQKeyAcceleratorEntry entry;
};

// Reads one line of the accelerator text ("control s = 0x1234 5"): the key part names a
// key with optional modifiers ("control", "shift", "alt", "up", "down", "all"), the value
// part gives up to four C integers. Appends the bindings the line defines (none for a
// comment, a line without "0x" or "=", or one that names no key; eight for "all").
void BQParseKeyAcceleratorLine(std::string_view line, std::vector<sBQKeyAcceleratorBinding>& out);
