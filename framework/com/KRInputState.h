/*
 * Declares the translator from input records to actions: an interface to bind actions and feed
 * records, and the class that implements it. Bindings live in two maps under a single integer made
 * from their parts, so finding one is a plain map lookup. The remaining members describe the
 * gesture in progress and are compared with each new mouse record.
 */
#pragma once
#include "framework/com/KRTypedValue.h"
#include "framework/com/KRUnknownBase.h"
#include "framework/com/KRWinMessage.h"

#include <map>

class cIKRConnectable;

// Turns key and mouse records into numbered actions on a target: key bindings by key and
// phase, gesture bindings by mode (which buttons or modifiers are held), phase (begin,
// update, end) and gesture index. An action is the target's HandleQuery(action, 0, value)
// with the binding's value (keys) or the scaled screen point (gestures).
class cIKRInputState : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x9c168262;

    struct sKeyBinding {
        int32_t word1;
        int32_t word2;
        int32_t phase;
        // Has to equal KRKeyBindingKey of the three fields above, because lookups go by this value
        // alone.
        int32_t key;
    };
    struct sGestureBinding {
        int32_t mode;
        int32_t phase;
        int32_t index;
        // Multiplies x and y before they reach the target; the products are truncated to whole
        // numbers.
        float scale;
        // Has to equal KRGestureKey(mode, phase, index); the lookup does not check the separate
        // fields.
        int32_t key;
    };

    virtual bool HandleInput(const cKRWinMessage& record, cIKRConnectable* target) = 0;
    virtual void BindKey(int32_t word1, int32_t word2, int32_t phase, uint32_t action, const cKRTypedValue* value) = 0;
    virtual void AddKeyBinding(const sKeyBinding& binding, uint32_t action, const cKRTypedValue* value) = 0;
    // Binds with a scale of 1; another scale needs AddGestureBinding.
    virtual void BindGesture(int32_t mode, int32_t phase, int32_t index, uint32_t action) = 0;
    virtual void AddGestureBinding(const sGestureBinding& binding, uint32_t action) = 0;
    // For a key press, word3 equal to 1 marks the first press and other values a repeat.
    virtual bool HandleKey(cIKRConnectable* target, uint32_t kind, int32_t word1, int32_t word2, int32_t word3) = 0;
    // Flags hold a signed wheel step in bits 0 to 15, the gesture index in bits 16 to 18 and three
    // mode flags in bits 20 to 22. For example, 0x120000 means index 2 with the lowest mode flag
    // set.
    virtual bool HandleMouse(cIKRConnectable* target, uint32_t kind, int32_t x, int32_t y, uint32_t flags) = 0;
};

// Key phases and gesture phases, modes and the "any" wildcard.
enum : int32_t {
    // A first press fires this phase and then kKRKeyPressOrRepeat as well.
    kKRKeyFirstPress = 1,
    kKRKeyPressOrRepeat = 2,
    kKRKeyRelease = 4,
    kKRGestureBegin = 1,
    kKRGestureUpdate = 2,
    kKRGestureEnd = 3,
    // Modes 0 to 2 stand for one flag and 5 to 7 for pairs. No mode is itself a mode, so movement
    // with nothing held can be bound too.
    kKRGestureModeNone = 3,
    kKRGestureModeWheel = 4,
    // One above the highest mode and the highest index (both 7), so a wildcard key never equals an
    // exact one.
    kKRGestureAny = 8,
};

int32_t KRKeyBindingKey(int32_t word1, int32_t word2, int32_t phase);
int32_t KRGestureKey(int32_t mode, int32_t phase, int32_t index);

class cKRInputState final : public cKRUnknownBase, public cIKRInputState {
public:
    static constexpr uint32_t kCLSID = 0xbc168268;

    cKRInputState() = default;
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRUnknownBase::AddRef(); }
    uint32_t Release() override { return cKRUnknownBase::Release(); }

    bool HandleInput(const cKRWinMessage& record, cIKRConnectable* target) override;
    void BindKey(int32_t word1, int32_t word2, int32_t phase, uint32_t action, const cKRTypedValue* value) override;
    void AddKeyBinding(const sKeyBinding& binding, uint32_t action, const cKRTypedValue* value) override;
    void BindGesture(int32_t mode, int32_t phase, int32_t index, uint32_t action) override;
    void AddGestureBinding(const sGestureBinding& binding, uint32_t action) override;
    bool HandleKey(cIKRConnectable* target, uint32_t kind, int32_t word1, int32_t word2, int32_t word3) override;
    bool HandleMouse(cIKRConnectable* target, uint32_t kind, int32_t x, int32_t y, uint32_t flags) override;

private:
    struct sKeyAction {
        uint32_t action;
        cKRTypedValueCopy value;
    };
    struct sGestureAction {
        sGestureBinding binding;
        uint32_t action;
    };

    bool FireKey(cIKRConnectable* target, int32_t word1, int32_t word2, int32_t phase);
    bool FireGesture(cIKRConnectable* target, int32_t mode, int32_t phase, int32_t index, int32_t x, int32_t y);
    // May overwrite x and y: a wheel record replaces them with 0 and the wheel sum.
    int32_t NewModeFor(uint32_t kind, uint32_t flags, int32_t* x, int32_t* y);

    std::map<int32_t, sKeyAction> mKeyBindings;
    std::map<int32_t, sGestureAction> mGestureBindings;
    int32_t mMode = kKRGestureModeNone;
    int32_t mIndex = 0;
    // Starting at -1 lets a first record at 0, 0 count as movement.
    int32_t mX = -1;
    int32_t mY = -1;
    int32_t mWheel = 0;
    bool mHeldA = false;
    bool mHeldB = false;
    bool mHeldC = false;
};
