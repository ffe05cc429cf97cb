#pragma once
#include "app/ui/INQWinTextBubble.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownCounted.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRTimerObject.h"
#include "windows/IKRWinToolTip.h"

#include <cstdint>

class cITovBuffer;

// The application's tooltips: it takes the tip requests that controls send on the message
// bus and shows them in its own text bubble (cNQWinTextBubble) beside the control, on the
// side with room, instead of the window system's tooltip window. A request places the
// bubble at once; a one-shot timer shows it 50 ms later and a second one hides it three
// seconds after the request, unless the request asks it to stay. The timers' callbacks run
// on the timer thread and only post to the bus; everything else runs on the main thread.
class cKPToolTipMgr final : public cKRUnknownOf<cIKRWinToolTipMgr, cIKRWinMessageReceiver> {
public:
    static constexpr uint32_t kMessagePoll = 0xca56dd76;
    // Font ids of the bubble's title and text.
    static constexpr uint32_t kTitleFontId = 0xe9c86c9d;
    static constexpr uint32_t kTextFontId = 0xa85f1a83;
    // The bubble's frame image and its borders.
    static constexpr uint32_t kFrameImageGroup = 0x499db772;
    static constexpr uint32_t kFrameImageInstance = 0x14416190;
    static constexpr int32_t kFrameBorderX = 8;
    static constexpr int32_t kFrameBorderY = 6;
    // The bubble keeps this far inside the main window and this far from the control's centre.
    static constexpr int32_t kBoundsInset = 16;
    static constexpr cKRRect kMargins{-8, -8, 8, 8};
    // Milliseconds: the poll timer's interval before the first request and after it, and
    // the time a tip stays up.
    static constexpr uint32_t kIdlePollDelay = 750;
    static constexpr uint32_t kShowDelay = 50;
    static constexpr uint32_t kHideDelay = 3000;
    // Second request type and hide-by-number type the manager also takes.
    static constexpr uint32_t kMessageShowTipAgain = 0x22c010d1;
    static constexpr uint32_t kMessageHideTipNow = 0x22c010d2;

    cKPToolTipMgr();

    bool QueryInterface(uint32_t iid, void** out) override;
    bool DoMessage(cKRMessage* record) override;

    // Listens on the bus, makes the bubble under the main window and sets up the timers;
    // nothing without a window manager, nothing when already done. Answers true.
    bool Init();
    // Stops the timers and listening and destroys the bubble.
    bool Shutdown();

    // cIKRWinToolTipMgr: the window system's names of the same two steps (the font and
    // margins are the bubble's own and are ignored).
    bool Start(cIKRFont*, uint8_t, uint8_t) override { return Init(); }
    bool Stop() override { return Shutdown(); }
    bool IsStarted() override { return mInitialized; }

    bool IsTipWanted() const { return mTipWanted; }
    cINQWinTextBubble* GetBubble() { return mBubble.Get(); }

private:
    class cTimerPoster;
    ~cKPToolTipMgr();

    void OnShow(sKRWinToolTipRequest* request);
    void OnPoll();
    void OnHide();
    void StopTimers();
    void SetFonts();

    bool mInitialized = false;
    bool mTipWanted = false;
    cKRAutoRef<cINQWinTextBubble> mBubble;
    cKRAutoRef<cITovBuffer> mFrameImage;
    cKRTimerObject mPollTimer;
    cKRTimerObject mHideTimer;
    cKRAutoRef<cTimerPoster> mPollPoster;
    cKRAutoRef<cTimerPoster> mHidePoster;
    cIKRMessageServer* mServer = nullptr;  // referenced while initialised
};
