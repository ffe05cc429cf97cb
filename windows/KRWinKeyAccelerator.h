#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "windows/IKRWinKeyAccelerator.h"

#include <cstdint>
#include <map>

class cIKRMessageServer;
class cIBQWinKeyAcceleratorRes;

// The key accelerator table: one message per key code, looked up when a key message comes
// and sent to the listeners of its type. Not a window; made through the component system.
class cKRWinKeyAccelerator final : public cKRUnknownOf<cIKRWinKeyAccelerator> {
public:
    static constexpr uint32_t kCLSID = cIKRWinKeyAccelerator::kCLSID;

    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool TranslateAccelerator(cIKRWin* window, cKRWinMessage* message) override;

    bool Init() override;
    bool Shutdown() override;
    bool AddAccelerator(uint32_t keyCode, const cKRMessage& message) override;
    bool AddAcceleratorType(uint32_t keyCode, uint32_t messageType) override;
    bool RemoveAccelerator(uint32_t keyCode) override;
    bool HasAccelerator(uint32_t keyCode, bool matchModifiers, bool matchKeyUp) override;
    bool FindAccelerator(uint32_t virtualKey, uint32_t modifiers, bool keyDown, cKRMessage* out) override;
    bool FindAcceleratorType(uint32_t virtualKey, uint32_t modifiers, bool keyDown, uint32_t* type) override;
    bool TranslateKeyMessage(const cKRMessage& keyMessage, cKRMessage* out) override;
    bool TranslateKeyMessageType(const cKRMessage& keyMessage, uint32_t* type) override;
    uint32_t GetKeysForType(uint32_t messageType, uint32_t* keys, uint32_t* count) override;
    bool TranslateAndSend(const cKRMessage& keyMessage) override;

private:
    ~cKRWinKeyAccelerator() override;

    bool mInitialized = false;
    std::map<uint32_t, cKRMessage> mBindings;
    cIKRMessageServer* mServer = nullptr;  // referenced while initialized
};

// Adds every binding of an accelerator resource to the table (the first binding of a code
// wins, as in the table itself); false when either is missing.
bool KRFillKeyAccelerator(cIBQWinKeyAcceleratorRes* resource, cIKRWinKeyAccelerator* table);
