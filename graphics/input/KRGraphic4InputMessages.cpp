/*
 * Gives each of the three message classes its own pool, built on first use with blocks of exactly
 * that class's size, and holds the mouse and key setters, which overwrite the whole payload in one
 * call.
 */
#include "graphics/input/KRGraphic4InputMessages.h"

namespace nKRGraphic4 {

// The pools live until the process ends: a message may be dropped by anyone, late.
cKRFixedSizeAllocator& cNotificationMessage::Pool() {
    static auto* pool = new cKRFixedSizeAllocator(sizeof(cNotificationMessage));
    return *pool;
}

cKRFixedSizeAllocator& cMouseMessage::Pool() {
    static auto* pool = new cKRFixedSizeAllocator(sizeof(cMouseMessage));
    return *pool;
}

cKRFixedSizeAllocator& cKeyMessage::Pool() {
    static auto* pool = new cKRFixedSizeAllocator(sizeof(cKeyMessage));
    return *pool;
}

void cMouseMessage::Set(int32_t kind, const sInputPoint* position, uint32_t modifiers, int32_t wheelDelta) {
    mKind = kind;
    // A null position is stored as (0, 0), so no point from an earlier Set survives.
    mPosition = position ? *position : sInputPoint{};
    mModifiers = modifiers;
    mWheelDelta = wheelDelta;
}

void cKeyMessage::Set(int32_t kind, int32_t code, uint32_t modifiers, int32_t repeatCount) {
    mKind = kind;
    mCode = code;
    mModifiers = modifiers;
    mRepeatCount = repeatCount;
}

}  // namespace nKRGraphic4
