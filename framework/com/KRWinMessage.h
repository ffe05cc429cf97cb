#pragma once
#include "framework/threads/KRMessageQueue.h"

#include <cstdint>

// The window system's message record is the message bus's record: a 32-bit kind and three
// pointer-sized parameters, since several kinds carry window or record pointers. Windows
// and bus listeners take it through the one receiver interface (cIKRWinMessageReceiver).
// Mouse kinds keep their packing in the low 32 bits of the words: x in the low half of p1
// and y in the low half of p2 as signed 16-bit values, the wheel delta (signed) in the
// low half of p3 and the modifier word in its high half. Kinds 4 to 6 are keys (p1, p2
// name the key; p3 is 1 for a key's first press and higher for repeats).
using cKRWinMessage = cKRMessage;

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

// The mouse fields of a record.
inline int32_t KRWinMouseX(const cKRWinMessage& m) { return int16_t(uint16_t(m.param1)); }
inline int32_t KRWinMouseY(const cKRWinMessage& m) { return int16_t(uint16_t(m.param2)); }
inline int32_t KRWinMouseWheel(const cKRWinMessage& m) { return int16_t(uint16_t(m.param3)); }
inline uint32_t KRWinMouseModifiers(const cKRWinMessage& m) { return uint32_t(m.param3 >> 16) & 0xffff; }
