#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRTimerObject.h"
#include "windows/IKRWinToolTip.h"

#include <cstdint>

// The tooltip manager: listens on the message bus for tip requests, keeps the number of the
// current tip and counts the ticks of its 750 ms timer to show a pending tip and to hide a
// shown one. The timer's callback runs on the timer thread and only posts the tick to the
// bus; everything else runs on the main thread. The tooltip window is the root's child with
// the tip window id; the manager finds it there each time and holds no pointer to it.
class cKRWinToolTipMgr final : public cKRUnknownOf<cIKRWinToolTipMgr, cIKRWinMessageReceiver> {
public:
    static constexpr uint32_t kCLSID = 0x22c010ce;
    static constexpr uint32_t kNoTip = 0xffffffff;
    // Ticks from a request to the tip, and from the tip to its time-out.
    static constexpr uint32_t kShowDelay = 1;
    static constexpr uint32_t kHideDelay = 3;
    static constexpr uint32_t kNever = 0;  // a hide delay: the tip has no time-out

    cKRWinToolTipMgr();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;

    bool Start(cIKRFont* font, uint8_t horizontalMargin, uint8_t verticalMargin) override;
    bool Stop() override;
    bool IsStarted() override { return mStarted; }
    bool DoMessage(cKRMessage* record) override;

    // The tick period (milliseconds) from the next start of the timer on.
    void SetTimerPeriod(uint32_t milliseconds) { mPeriod = milliseconds; }
    uint32_t GetCurrentTip() const { return mCurrent; }
    bool IsTipShown() const { return mShown; }
    bool IsTimerRunning() { return mTimer.IsRunning(); }

private:
    class cTimerPoster;
    ~cKRWinToolTipMgr();

    // The live tooltip window under the root (referenced), or false.
    bool FindTip(cIKRWinToolTip** out);
    bool SendToTip(uint32_t kind, uintptr_t p1 = 0);
    void ShowTip(sKRWinToolTipRequest* request);
    void UpdateTip(const sKRWinToolTipRequest* request);
    void HideTip(uint32_t number);
    void OnTimerTick();
    void ShowCurrentNow();
    void RestartTimer();
    void PostToBus(uint32_t type, uintptr_t p1);

    bool mStarted = false;
    cIKRMessageServer* mServer = nullptr;  // referenced while started
    cKRTimerObject mTimer;
    cKRAutoRef<cTimerPoster> mPoster;
    uint32_t mCurrent = kNoTip;
    uint32_t mCounter = 0;
    bool mShown = false;
    uint32_t mTicks = 0;
    uint32_t mShowDelay = kShowDelay;
    uint32_t mHideDelay = kHideDelay;
    uint32_t mPeriod = kTimerPeriod;
};
