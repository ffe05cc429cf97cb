#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/com/KRWinMessage.h"

#include <cstdint>

class cIKRWin;

// A handler attached to a window: it sees the window's messages and frame events before the
// window's own processing. The window offers each message whole first and, when that is not
// handled, as its separate parts; the message counts as handled when either form answers
// true. Words that carry addresses are pointer-sized.
class cIKRWinMessageHandler : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x22e85d8e;

    virtual bool DoMessage(cIKRWin* window, cKRWinMessage* message) = 0;
    virtual bool DoMessageParts(cIKRWin* window, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) = 0;
};
