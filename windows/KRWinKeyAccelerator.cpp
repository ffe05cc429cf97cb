/*
 * Maps composed key codes to messages and turns key-down and key-up messages into the message
 * bound to them. A code holds the virtual key in its low 16 bits and the modifiers with the
 * release bit above, and lookups build it with KRComposeKeyCode. TranslateAccelerator passes
 * through TranslateKeyMessage and FindAccelerator, then sends the result through the message
 * server that Init fetched. Lookups work without Init, but nothing is sent then.
 */
#include "windows/KRWinKeyAccelerator.h"

#include "framework/com/KRFrameWork.h"
#include "framework/threads/KRMessageServer.h"
#include "platform/VirtualKeys.h"
#include "resdb/persist/BQWinKeyAcceleratorRes.h"

namespace {

// Mouse buttons held during a key stroke do not change the key.
constexpr uint32_t kMouseButtonBits = kKRWinModLeftButton | kKRWinModRightButton | kKRWinModMiddleButton;
// The modifier-word bit that marks a release once moved up into the key code.
constexpr uint32_t kReleaseModifierBit = kKRKeyCodeUp >> 16;
// A modifier word no key message carries: the caller had no key state.
constexpr uint32_t kNoModifiers = 0xffffffff;

// Shift, Control and Alt on their own (either side) never trigger a binding.
bool IsModifierKey(uint32_t virtualKey) {
    const uint32_t generic = platform::GenericModifierKey(virtualKey);
    return generic == platform::VK_SHIFT || generic == platform::VK_CONTROL || generic == platform::VK_MENU;
}

// Copies each entry of a resource into a table it only borrows, so the table must outlive the
// enumeration.
class cBindingCopier final : public cIBQWinKeyAcceleratorVisitor {
public:
    explicit cBindingCopier(cIKRWinKeyAccelerator* table) : mTable(table) {}
    void OnAccelerator(int32_t code, const sBQKeyAcceleratorEntry& entry) override {
        const cKRMessage message{uint32_t(entry.command), uint32_t(entry.parameters[0]),
                                 uint32_t(entry.parameters[1]), uint32_t(entry.parameters[2])};
        mTable->AddAccelerator(uint32_t(code), message);
    }

private:
    cIKRWinKeyAccelerator* mTable;
};

}  // namespace

// The virtual key must fit in 16 bits or it would run into the modifiers, and only the low 16 bits
// of the modifier word survive the shift. Key 0x41 pressed without modifiers gives 0x41; its
// release gives the same with kKRKeyCodeUp added.
uint32_t KRComposeKeyCode(uint32_t virtualKey, uint32_t modifiers, bool keyDown) {
    uint32_t high = modifiers & ~kMouseButtonBits;
    if (!keyDown) high |= kReleaseModifierBit;
    return virtualKey | (high << 16);
}

cIKRUnknown* cKRWinKeyAccelerator::Create() {
    return static_cast<cIKRWinKeyAccelerator*>(new cKRWinKeyAccelerator);
}

cKRWinKeyAccelerator::~cKRWinKeyAccelerator() {
    Shutdown();
}

// The out pointer must not be null; it is left untouched when the interface is unknown.
bool cKRWinKeyAccelerator::QueryInterface(uint32_t iid, void** out) {
    if (iid != cIKRWinKeyAccelerator::kIID && iid != cIKRUnknown::kIID) return false;
    *out = static_cast<cIKRWinKeyAccelerator*>(this);
    AddRef();
    return true;
}

bool cKRWinKeyAccelerator::TranslateAccelerator(cIKRWin*, cKRWinMessage* message) {
    return message && TranslateAndSend(*message);
}

// Succeeds even when no framework or message server is found; keys are then still translated but
// not sent.
bool cKRWinKeyAccelerator::Init() {
    if (mInitialized) return true;
    if (cIKRFrameWork* framework = KRGetFrameWork()) {
        cIKRMessageServer* server = nullptr;
        if (framework->GetSystemService(cKRMessageServer::kServiceID, cIKRMessageServer::kIID,
                                        reinterpret_cast<void**>(&server)))
            mServer = server;
    }
    mInitialized = true;
    return true;
}

bool cKRWinKeyAccelerator::Shutdown() {
    if (!mInitialized) return true;
    // Gives back the reference obtained in Init. The bindings stay, so a later Init can go on with
    // the same table.
    if (mServer) mServer->Release();
    mServer = nullptr;
    mInitialized = false;
    return true;
}

bool cKRWinKeyAccelerator::AddAccelerator(uint32_t keyCode, const cKRMessage& message) {
    // A code that is already bound keeps its first message, and the call still returns true. To
    // replace a binding, remove it first.
    mBindings.try_emplace(keyCode, message);
    return true;
}

bool cKRWinKeyAccelerator::AddAcceleratorType(uint32_t keyCode, uint32_t messageType) {
    return AddAccelerator(keyCode, cKRMessage{messageType, 0, 0, 0});
}

bool cKRWinKeyAccelerator::RemoveAccelerator(uint32_t keyCode) {
    return mBindings.erase(keyCode) != 0;
}

// The ignored bits are stripped from the stored codes only, so keyCode must come without them or
// nothing matches. With matchKeyUp false, a binding stored for the release of 0x41 is found by
// 0x41. Masked codes cannot be looked up directly, hence the scan.
bool cKRWinKeyAccelerator::HasAccelerator(uint32_t keyCode, bool matchModifiers, bool matchKeyUp) {
    uint32_t ignored = 0;
    if (!matchModifiers) ignored |= kKRKeyCodeModifiers;
    if (!matchKeyUp) ignored |= kKRKeyCodeUp;
    for (const auto& [stored, message] : mBindings)
        if ((stored & ~ignored) == keyCode) return true;
    return false;
}

// The modifiers must match exactly, mouse buttons aside: a binding without Shift is not found
// while Shift is held. On failure out is left unchanged.
bool cKRWinKeyAccelerator::FindAccelerator(uint32_t virtualKey, uint32_t modifiers, bool keyDown,
                                           cKRMessage* out) {
    if (IsModifierKey(virtualKey) || modifiers == kNoModifiers) return false;
    const auto it = mBindings.find(KRComposeKeyCode(virtualKey, modifiers, keyDown));
    if (it == mBindings.end()) return false;
    if (out) *out = it->second;
    return true;
}

bool cKRWinKeyAccelerator::FindAcceleratorType(uint32_t virtualKey, uint32_t modifiers, bool keyDown,
                                               uint32_t* type) {
    cKRMessage found;
    if (!FindAccelerator(virtualKey, modifiers, keyDown, &found)) return false;
    if (type) *type = found.type;
    return true;
}

bool cKRWinKeyAccelerator::TranslateKeyMessage(const cKRMessage& keyMessage, cKRMessage* out) {
    // Other message types are turned away before their parameters are read as a virtual key and a
    // modifier word.
    if (keyMessage.type != kKRWinKeyDown && keyMessage.type != kKRWinKeyUp) return false;
    return FindAccelerator(uint32_t(keyMessage.param1), uint32_t(keyMessage.param2),
                           keyMessage.type == kKRWinKeyDown, out);
}

bool cKRWinKeyAccelerator::TranslateKeyMessageType(const cKRMessage& keyMessage, uint32_t* type) {
    cKRMessage found;
    if (!TranslateKeyMessage(keyMessage, &found)) return false;
    if (type) *type = found.type;
    return true;
}

// On entry count is the room in keys, on return the number stored, while the result counts all
// matches. With three matches and room for two, count stays 2 and the result is 3. A null keys
// stores nothing but still counts, which gives the size needed.
uint32_t cKRWinKeyAccelerator::GetKeysForType(uint32_t messageType, uint32_t* keys, uint32_t* count) {
    const uint32_t capacity = count ? *count : 0;
    uint32_t stored = 0, matches = 0;
    for (const auto& [code, message] : mBindings) {
        if (message.type != messageType) continue;
        ++matches;
        if (stored < capacity && keys) keys[stored++] = code;
    }
    if (count) *count = stored;
    return matches;
}

bool cKRWinKeyAccelerator::TranslateAndSend(const cKRMessage& keyMessage) {
    cKRMessage bound;
    if (!TranslateKeyMessage(keyMessage, &bound)) return false;
    if (mServer) mServer->SendMessage(&bound);
    // A bound key counts as translated even when there is no server to send its message.
    return true;
}

// Adds to what the table already holds, and codes bound earlier keep their messages.
bool KRFillKeyAccelerator(cIBQWinKeyAcceleratorRes* resource, cIKRWinKeyAccelerator* table) {
    if (!resource || !table) return false;
    cBindingCopier copier(table);
    return resource->Enumerate(&copier);
}
