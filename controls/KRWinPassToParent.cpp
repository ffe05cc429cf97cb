#include "controls/KRWinPassToParent.h"

#include "windows/IKRWin.h"

namespace {

// Replaces the signed 16-bit coordinate in the low half of a word, keeping the rest.
uintptr_t WithCoordinate(uintptr_t word, int32_t value) {
    return (word & ~uintptr_t(0xffff)) | uint16_t(value);
}

}  // namespace

bool KRWinPassToParent(cIKRWin* window, const cKRWinMessage* message) {
    cIKRWin* parent = window ? window->GetParent() : nullptr;
    if (!parent || !message) return false;
    cKRWinMessage moved = *message;
    if (KRWinIsMouseMessage(moved.type)) {
        moved.param1 = WithCoordinate(moved.param1, KRWinMouseX(moved) + window->GetLeft());
        moved.param2 = WithCoordinate(moved.param2, KRWinMouseY(moved) + window->GetTop());
    }
    return parent->DoMessage(&moved);
}
