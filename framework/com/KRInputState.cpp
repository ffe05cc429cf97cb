/*
 * Translates key and mouse records into action calls by packing the parts of a binding into one
 * integer and looking that up in a map. HandleInput sorts records by type; keys go on to FireKey,
 * while for the mouse NewModeFor picks a mode, and HandleMouse compares it and the index with the
 * stored ones to send an update or to end one gesture and begin the next. Mode, index, position,
 * wheel sum and held buttons carry over between calls, so records have to arrive in the order they
 * happened.
 */
#include "framework/com/KRInputState.h"

#include "framework/com/KRConnectable.h"

#include <cmath>

namespace {

constexpr uint32_t kFlagIndexShift = 16;
constexpr uint32_t kFlagIndexMask = 0x7;
constexpr uint32_t kFlagM1 = 1u << 20;
constexpr uint32_t kFlagM2 = 1u << 21;
constexpr uint32_t kFlagM3 = 1u << 22;

bool CallAction(cIKRConnectable* target, uint32_t action, const cKRTypedValue* value) {
    return target && target->HandleQuery(action, 0, const_cast<cKRTypedValue*>(value));
}

}  // namespace

// The phases 1, 2 and 4 stay below the factor 8, and word2 has to stay within 0 to 8 for distinct
// word pairs to give distinct keys. Words 65 and 2 with phase 1 give 8 * (2 + 585) + 1 = 4697.
int32_t KRKeyBindingKey(int32_t word1, int32_t word2, int32_t phase) { return 8 * (word2 + 9 * word1) + phase; }

// Nine modes (0 to 8, the wildcard included) times four phase values make 36 keys per index. Mode
// 5, phase 1, index 2 gives 5 + 9 + 72 = 86.
int32_t KRGestureKey(int32_t mode, int32_t phase, int32_t index) { return mode + 9 * phase + 36 * index; }

cIKRUnknown* cKRInputState::Create() { return static_cast<cIKRInputState*>(new cKRInputState); }

bool cKRInputState::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRInputState::kIID || iid == cIKRUnknown::kIID) return KRAnswerInterface<cIKRInputState>(this, out);
    return false;
}

bool cKRInputState::HandleInput(const cKRWinMessage& record, cIKRConnectable* target) {
    if (record.type >= kKRWinCharacter && record.type <= kKRWinKeyUp)
        return HandleKey(target, record.type, int32_t(record.param1), int32_t(record.param2), int32_t(record.param3));
    if (record.type >= kKRWinLeftDown && record.type <= kKRWinMouseWheel)
        return HandleMouse(target, record.type, int32_t(record.param1), int32_t(record.param2), uint32_t(record.param3));
    return false;
}

void cKRInputState::BindKey(int32_t word1, int32_t word2, int32_t phase, uint32_t action, const cKRTypedValue* value) {
    AddKeyBinding({word1, word2, phase, KRKeyBindingKey(word1, word2, phase)}, action, value);
}

void cKRInputState::AddKeyBinding(const sKeyBinding& binding, uint32_t action, const cKRTypedValue* value) {
    // Stored under binding.key as passed in, and a second binding with the same key replaces the
    // first.
    mKeyBindings.insert_or_assign(binding.key, sKeyAction{action, cKRTypedValueCopy(value)});
}

void cKRInputState::BindGesture(int32_t mode, int32_t phase, int32_t index, uint32_t action) {
    AddGestureBinding({mode, phase, index, 1.0f, KRGestureKey(mode, phase, index)}, action);
}

void cKRInputState::AddGestureBinding(const sGestureBinding& binding, uint32_t action) {
    mGestureBindings.insert_or_assign(binding.key, sGestureAction{binding, action});
}

bool cKRInputState::FireKey(cIKRConnectable* target, int32_t word1, int32_t word2, int32_t phase) {
    auto it = mKeyBindings.find(KRKeyBindingKey(word1, word2, phase));
    if (it == mKeyBindings.end()) return false;
    return CallAction(target, it->second.action, it->second.value.Get());
}

bool cKRInputState::HandleKey(cIKRConnectable* target, uint32_t kind, int32_t word1, int32_t word2, int32_t word3) {
    if (kind == kKRWinKeyDown) {
        // The two phases are fired in separate statements, since a direct || would skip the second
        // call whenever the first was handled. A repeat, with word3 above 1, reaches only the
        // second.
        bool first = word3 == 1 && FireKey(target, word1, word2, kKRKeyFirstPress);
        bool repeat = FireKey(target, word1, word2, kKRKeyPressOrRepeat);
        return first || repeat;
    }
    if (kind == kKRWinKeyUp) return FireKey(target, word1, word2, kKRKeyRelease);
    return false;
}

bool cKRInputState::FireGesture(cIKRConnectable* target, int32_t mode, int32_t phase, int32_t index, int32_t x,
                                int32_t y) {
    // The exact binding's answer counts; the wildcard bindings are called as well.
    const int32_t keys[] = {KRGestureKey(mode, phase, index), KRGestureKey(kKRGestureAny, phase, kKRGestureAny),
                            KRGestureKey(mode, phase, kKRGestureAny), KRGestureKey(kKRGestureAny, phase, index)};
    bool exact = false;
    for (size_t i = 0; i < 4; ++i) {
        auto it = mGestureBindings.find(keys[i]);
        if (it == mGestureBindings.end()) continue;
        float scale = it->second.binding.scale;
        // Truncation goes towards zero on both sides: at scale 0.5, 15 becomes 7 and -15 becomes
        // -7.
        sKRScreenPoint point(static_cast<int32_t>(std::trunc(x * scale)), static_cast<int32_t>(std::trunc(y * scale)));
        bool result = CallAction(target, it->second.action, &point);
        if (i == 0) exact = result;
    }
    return exact;
}

// Picks the mode for a record and updates the held buttons and the wheel sum on the way, so it
// must run once per record. A button press is judged by the buttons already held: left then right
// gives 7, a single press gives no mode yet. Releasing one button forgets all three, and the flags
// then decide.
int32_t cKRInputState::NewModeFor(uint32_t kind, uint32_t flags, int32_t* x, int32_t* y) {
    switch (kind) {
    case kKRWinLeftDown:
        mHeldA = true;
        return mHeldC ? 5 : mHeldB ? 7 : kKRGestureModeNone;
    case kKRWinRightDown:
        mHeldB = true;
        return mHeldC ? 6 : mHeldA ? 7 : kKRGestureModeNone;
    case kKRWinMiddleDown:
        mHeldC = true;
        return mHeldA ? 5 : mHeldB ? 6 : kKRGestureModeNone;
    case kKRWinLeftUp:
    case kKRWinRightUp:
    case kKRWinMiddleUp:
        mHeldA = mHeldB = mHeldC = false;
        break;
    default:
        break;
    }
    if (mMode != 2 && kind == kKRWinMouseWheel) {
        // The low 16 bits are signed: 0xff88 is -120. Consecutive wheel records add up, so two of
        // 120 report y as 120 and then 240; a wheel record arriving in another mode starts a new
        // sum.
        int32_t delta = static_cast<int16_t>(flags & 0xffff);
        mWheel = mMode == kKRGestureModeWheel ? mWheel + delta : delta;
        *x = 0;
        *y = mWheel;
        return kKRGestureModeWheel;
    }
    bool m1 = flags & kFlagM1, m2 = flags & kFlagM2, m3 = flags & kFlagM3;
    // Pairs are tested before single flags, which would otherwise match first.
    if (m1 && m3) return 5;
    if (m3 && m2) return 6;
    if (m1 && m2) return 7;
    if (m1) return 0;
    if (m2) return 1;
    // Leaving the wheel with only m3 set passes through no mode for one record; the next one then
    // gets mode 2.
    if (mMode == kKRGestureModeWheel) return kKRGestureModeNone;
    if (m3) return 2;
    return kKRGestureModeNone;
}

bool cKRInputState::HandleMouse(cIKRConnectable* target, uint32_t kind, int32_t x, int32_t y, uint32_t flags) {
    int32_t index = static_cast<int32_t>((flags >> kFlagIndexShift) & kFlagIndexMask);
    int32_t mode = NewModeFor(kind, flags, &x, &y);
    if (mode == mMode && index == mIndex) {
        // A record that changes neither mode, index nor position fires nothing.
        if (x == mX && y == mY) return false;
        bool result = FireGesture(target, mMode, kKRGestureUpdate, mIndex, x, y);
        mX = x;
        mY = y;
        return result;
    }
    // In wheel mode x and y hold the wheel sum instead of a position. Ending with the stored pair
    // gives the old gesture coordinates of its own kind.
    bool wheelInvolved = mode == kKRGestureModeWheel || mMode == kKRGestureModeWheel;
    FireGesture(target, mMode, kKRGestureEnd, mIndex, wheelInvolved ? mX : x, wheelInvolved ? mY : y);
    bool result;
    if (mode == kKRGestureModeWheel && mMode != kKRGestureModeWheel) {
        // The wheel gesture begins at 0, 0 and the first step follows as an update, sent only if
        // the begin was handled.
        result = FireGesture(target, mode, kKRGestureBegin, index, 0, 0);
        if (result) FireGesture(target, mode, kKRGestureUpdate, index, x, y);
    } else {
        result = FireGesture(target, mode, kKRGestureBegin, index, x, y);
    }
    // Stored even when the begin was not handled, so later records in this mode still fire
    // updates.
    mMode = mode;
    mIndex = index;
    mX = x;
    mY = y;
    return result;
}
