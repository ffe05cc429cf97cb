/*
 * Implements a window that fills itself with one colour and leaves its input to others. Messages
 * go up to the parent, with mouse positions shifted into the parent's coordinates, while key
 * presses go to the notify target as new messages.
 */
#include "windows/layout/KRWinCustom.h"

#include "buffers2d/canvas/ITovShapeRenderer.h"
#include "framework/com/KRServiceLookups.h"

cIKRUnknown* cKRWinCustom::Create() {
    if (!KRGetWinMgr()) return nullptr;
    return static_cast<cIKRWin*>(new cKRWinCustom);
}

bool cKRWinCustom::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinCustom::kIID) {
        *out = static_cast<cIKRWinCustom*>(this);
        AddRef();
        return true;
    }
    return cKRWin::QueryInterface(iid, out);
}

namespace {

// Adds to the signed 16-bit field in the low half of a message word.
uintptr_t MoveLow16(uintptr_t word, int32_t by) {
    // Signed, so positions left of or above the window survive: 0xfffe is -2, and moving it by 10
    // gives 8. The bits above the low 16 stay as they were.
    const auto moved = uint16_t(int16_t(uint16_t(word)) + by);
    return (word & ~uintptr_t(0xffff)) | moved;
}

}  // namespace

bool cKRWinCustom::DoMessage(cKRMessage* message) {
    if (!message) return false;
    if (message->type == kKRWinLeftDown || message->type == kKRWinLeftUp || message->type == kKRWinMouseMove) {
        // Changed in place, so nested custom windows each add their own offset on the way up.
        message->param1 = MoveLow16(message->param1, GetLeft());
        message->param2 = MoveLow16(message->param2, GetTop());
    }
    cIKRWin* parent = GetParent();
    return parent && parent->DoMessage(message);
}

bool cKRWinCustom::DrawContent() {
    cITovShapeRenderer* canvas = GetTargetCanvas();
    if (!canvas) return false;
    uint32_t rgb = 0;
    GetFillColorWord(&rgb);
    const cKRRect local{0, 0, GetWidth(), GetHeight()};
    // The colour word's alpha bits are forced to opaque.
    canvas->SetColor0(0xff000000u | rgb);
    canvas->FillRect(&local);
    return true;
}

bool cKRWinCustom::ReportKey(uint32_t kind, uint32_t key, uintptr_t modifiers) {
    cIKRWin* target = GetNotifyTarget();
    if (!target) return false;
    cKRMessage message{kind, key, modifiers, 0};
    return target->DoMessage(&message);
}

bool cKRWinCustom::OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t) {
    return ReportKey(kKRWinKeyDown, key, modifiers);
}

bool cKRWinCustom::OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t) {
    return ReportKey(kKRWinKeyUp, key, modifiers);
}
