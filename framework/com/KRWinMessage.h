#pragma once
#include <cstdint>

// The window system's 16-byte message record, as the input trackers below the window
// system read it: kinds 4 to 6 are keys (p1, p2 name the key; p3 is 1 for a key's first
// press and higher for repeats), kinds 7 to 14 mouse records (p1 x, p2 y, p3 flags).
struct cKRWinMessage {
    uint32_t kind = 0;
    uint32_t p1 = 0;
    uint32_t p2 = 0;
    uint32_t p3 = 0;
};
static_assert(sizeof(cKRWinMessage) == 16);

enum : uint32_t {
    kKRWinCharacter = 4,
    kKRWinKeyDown = 5,
    kKRWinKeyUp = 6,
    kKRWinLeftDown = 7,
    kKRWinRightDown = 8,
    kKRWinMiddleDown = 9,
    kKRWinLeftUp = 10,
    kKRWinRightUp = 11,
    kKRWinMiddleUp = 12,
    kKRWinMouseMove = 13,
    kKRWinMouseWheel = 14,
};
