#pragma once
#include "app/ui/IKRUIController.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "windows/IKRWin.h"

// The program's own small login service for the UI controller: the remember setting and the
// value of cancel requests, kept in memory for the run, and the dialog window it was handed
// during a transfer or a wait. The program signs in to nothing; this is only what the
// controller asks of such a service.
class cKRUILoginService final : public cKRSystemService, public cIKRUILoginService {
public:
    static constexpr uint32_t kCLSID = 0x8bfc2f68;
    static constexpr int32_t kPriority = 2000000;

    cKRUILoginService();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }
    bool Shutdown() override;

    bool GetRemember() override { return mRemember; }
    void SetRemember(bool on) override { mRemember = on; }
    uint32_t GetCancelValue() override { return mCancelValue; }
    void SetCancelValue(uint32_t value) { mCancelValue = value; }
    bool AcceptWindow(cIKRWin* window) override;
    cIKRWin* GetAcceptedWindow() const { return mWindow.Get(); }

private:
    ~cKRUILoginService() override = default;
    bool mRemember = false;
    uint32_t mCancelValue = 0;
    cKRAutoRef<cIKRWin> mWindow;
};
