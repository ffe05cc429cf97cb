#pragma once
#include "framework/threads/KRMessageQueue.h"
#include "windows/IKRWin.h"

#include <cstdint>

// Key-code bits above the 16-bit virtual-key code: the modifier word of a key message moved
// up by 16, with the mouse-button bits cleared and bit 28 marking a key release.
enum : uint32_t {
    kKRKeyCodeShift = 0x10000,
    kKRKeyCodeControl = 0x20000,
    kKRKeyCodeAlt = 0x40000,
    kKRKeyCodeModifiers = 0x70000,
    kKRKeyCodeUp = 0x10000000,
};

// A table that binds key codes to messages, which it sends through the message server when
// the key arrives. It is the accelerator table a window holds (cIKRWinAccelerators), so it
// can be handed to a window's SetAccelerators as it is.
class cIKRWinKeyAccelerator : public cIKRWinAccelerators {
public:
    static constexpr uint32_t kIID = 0xe2c1b3c4;
    static constexpr uint32_t kCLSID = 0x42e967be;

    // Takes the message server (when there is one); repeats harmlessly. True.
    virtual bool Init() = 0;
    // Releases the message server; repeats harmlessly. True.
    virtual bool Shutdown() = 0;
    // Binds the message to the code unless the code is bound already; true either way.
    virtual bool AddAccelerator(uint32_t keyCode, const cKRMessage& message) = 0;
    virtual bool AddAcceleratorType(uint32_t keyCode, uint32_t messageType) = 0;
    // False when the code was not bound.
    virtual bool RemoveAccelerator(uint32_t keyCode) = 0;
    // Whether a stored code equals keyCode once its modifier bits (unless matchModifiers) and
    // its release bit (unless matchKeyUp) are cleared.
    virtual bool HasAccelerator(uint32_t keyCode, bool matchModifiers, bool matchKeyUp) = 0;
    // The message bound to the key with these modifiers; false for none, for Shift, Control
    // or Alt alone, and for the modifier word 0xFFFFFFFF (out untouched).
    virtual bool FindAccelerator(uint32_t virtualKey, uint32_t modifiers, bool keyDown, cKRMessage* out) = 0;
    virtual bool FindAcceleratorType(uint32_t virtualKey, uint32_t modifiers, bool keyDown, uint32_t* type) = 0;
    // FindAccelerator for a KeyDown or KeyUp message; false for other kinds.
    virtual bool TranslateKeyMessage(const cKRMessage& keyMessage, cKRMessage* out) = 0;
    virtual bool TranslateKeyMessageType(const cKRMessage& keyMessage, uint32_t* type) = 0;
    // *count holds the capacity of keys on entry and the number stored on return; answers
    // the number of codes bound to a message of that type (which may exceed the capacity).
    virtual uint32_t GetKeysForType(uint32_t messageType, uint32_t* keys, uint32_t* count) = 0;
    // Sends the bound message through the message server at once; true when the key was
    // bound (also when there is no server to send through).
    virtual bool TranslateAndSend(const cKRMessage& keyMessage) = 0;
};

// The key code of a key with its modifier word, as the table composes it.
uint32_t KRComposeKeyCode(uint32_t virtualKey, uint32_t modifiers, bool keyDown);
