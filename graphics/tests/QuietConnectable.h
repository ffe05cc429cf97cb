#pragma once
#include "framework/com/KRConnectable.h"

#include <cstdint>

// Fakes of graphics interfaces need the connectable slots every such interface carries, but
// no test of theirs sends events: this answers them all with nothing.
template <class Interface>
class QuietConnectable : public Interface {
public:
    void HandleMessage(uint32_t, uintptr_t, void*, cIKRConnectable*) override {}
    bool HandleQuery(uint32_t, uintptr_t, void*) override { return false; }
    void BroadcastMessage(uint32_t, uintptr_t, void*) override {}
    bool BroadcastQuery(uint32_t, uintptr_t, void*) override { return false; }
    void SetAttribute(uint32_t, uint32_t, const cKRTypedValue*) override {}
    void Connect(uint32_t, cIKRConnectable*, uint32_t) override {}
    void Disconnect(uint32_t, cIKRConnectable*, uint32_t) override {}
    void GetAttribute(cKRTypedValue*, uint32_t, uint32_t) override {}
    bool HasConnections() override { return false; }
    uint32_t GetAttributeInfoCount() override { return 0; }
    cKREventTypeRange GetAttributeInfos() override { return {}; }
    sKREventType* FindAttributeInfo(sKREventType*, uint32_t) override { return nullptr; }
};
