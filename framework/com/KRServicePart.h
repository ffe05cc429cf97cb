#pragma once
#include "framework/com/KRSystemService.h"

#include <cstdint>

// The system-service face of an object whose identity lies elsewhere (an object with
// several faces answering one count): the component operations go to the owner, the part
// keeps the service id and the running flag, and starting, stopping and ticking call the
// owner's Init, Shutdown and, when it has one, OnTick.
template <class Owner>
class cKRServicePart final : public cIKRSystemService {
public:
    cKRServicePart(Owner* owner, uint32_t serviceId, int32_t priority)
        : mOwner(owner), mServiceId(serviceId), mPriority(priority) {}

    bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
    uint32_t AddRef() override { return mOwner->AddRef(); }
    uint32_t Release() override { return mOwner->Release(); }
    uint32_t GetServiceID() override { return mServiceId; }
    void SetServiceID(uint32_t id) override { mServiceId = id; }
    int32_t GetServicePriority() override { return mPriority; }
    bool IsServiceRunning() override { return mRunning; }
    void SetServiceRunning(bool running) override { mRunning = running; }
    bool Init() override { return mOwner->Init(); }
    bool Shutdown() override { return mOwner->Shutdown(); }
    bool OnTick(uint32_t) override {
        if constexpr (requires(Owner* owner) { owner->OnTick(); })
            return mOwner->OnTick();
        else
            return true;
    }
    bool OnIdle(uint32_t) override { return true; }
    int32_t GetServiceTickPriority() override { return mPriority; }

private:
    Owner* mOwner;
    uint32_t mServiceId;
    int32_t mPriority;
    bool mRunning = false;
};
