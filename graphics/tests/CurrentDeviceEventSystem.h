#pragma once
#include "graphics/base/KRGraphic4Messages.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/tests/QuietSystem.h"

#include <vector>

// The graphics system of one device that keeps the current-device connections and sends
// them the device events a test asks for.
class CurrentDeviceEventSystem final : public QuietSystem {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == nKRGraphic4::cISystem::kIID) return KRAnswerInterface<nKRGraphic4::cISystem>(this, out);
        return QuietSystem::QueryInterface(iid, out);
    }
    int32_t GetCurrentDeviceIndex() override { return device ? 0 : -1; }
    int32_t GetDeviceCount() override { return device ? 1 : 0; }
    nKRGraphic4::cIDevice* GetDevice(int32_t) override { return device; }
    void Connect(uint32_t messageId, cIKRConnectable* target, uint32_t) override {
        if (messageId == nKRGraphic4::kMsgCurrentDeviceEvent) listeners.push_back(target);
    }
    void Disconnect(uint32_t messageId, cIKRConnectable* target, uint32_t) override {
        if (messageId == nKRGraphic4::kMsgCurrentDeviceEvent) std::erase(listeners, target);
    }
    void SendDeviceEvent(int32_t kind) {
        int32_t record[2] = {int32_t(nKRGraphic4::kDeviceEventParameterType), kind};
        // A copy: a listener may disconnect while it hears the event.
        for (cIKRConnectable* listener : std::vector<cIKRConnectable*>(listeners))
            listener->HandleMessage(nKRGraphic4::kMsgCurrentDeviceEvent, 0, record, nullptr);
    }

    nKRGraphic4::cIDevice* device = nullptr;  // not counted
    std::vector<cIKRConnectable*> listeners;

private:
    ~CurrentDeviceEventSystem() override = default;
};
