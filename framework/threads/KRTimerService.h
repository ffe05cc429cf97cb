#pragma once
#include "framework/com/KRSystemService.h"
#include "framework/threads/BQCallbackThread.h"

// The application's timer service: owns the callback thread that timer objects use.
class cIKRTimerService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x276c784b;
    // The service's callback thread, without a new reference.
    virtual cIBQCallbackThread* GetCallbackThread() = 0;
};

// A system service that is never ticked; it exists to own one reference-counted
// callback thread for the application's lifetime.
class cKRTimerService final : public cKRSystemService, public cIKRTimerService {
public:
    static constexpr uint32_t kServiceID = 0xa76c78e7;
    static constexpr int32_t kPriority = 2999999;

    cKRTimerService();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    cIBQCallbackThread* GetCallbackThread() override { return mThread; }

private:
    ~cKRTimerService() override;
    cBQCallbackThread* mThread;
};
