/*
 * Shows and hides the one shared tooltip window in answer to bus records and timer ticks. Start
 * attaches the listeners, the window and the timer and has to come first; Stop takes them away
 * again. A show request fills the window, gets a new tip number and, unless the tip is to stay up,
 * restarts the timer, whose ticks OnTimerTick counts to bring the tip up and later take it down.
 * Hide and colour requests carrying the number of a replaced tip no longer match mCurrent.
 */
#include "windows/KRWinToolTipMgr.h"

#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRUnknownBase.h"
#include "windows/IKRWinMgr.h"
#include "windows/KRWinToolTip.h"

namespace {

// The bus types the manager listens to.
constexpr uint32_t kListenedTypes[] = {
    cIKRWinToolTipMgr::kMessageShowTip,          cIKRWinToolTipMgr::kMessageUpdateTip,
    cIKRWinToolTipMgr::kMessageHideTipNumber,    cIKRWinToolTipMgr::kMessageHideTip,
    cIKRWinToolTipMgr::kMessageForwardTextColor, cIKRWinToolTipMgr::kMessageForwardBackgroundColor,
    cIKRWinToolTipMgr::kMessageTimer,
};

}  // namespace

// What the timer thread touches: the bus to post the tick to, alive for as long as a
// callback may still run, whatever becomes of the manager.
class cKRWinToolTipMgr::cTimerPoster final : public cKRUnknownBaseMT {
public:
    explicit cTimerPoster(cIKRMessageServer* server) : mServer(server) { mServer->AddRef(); }
    // Runs on the timer thread, so the argument is the poster's address and not the manager's; the
    // counters change later, when the bus delivers the tick to DoMessage.
    static void Post(uintptr_t argument) {
        const cKRMessage tick{kMessageTimer, 0, 0, 0};
        reinterpret_cast<cTimerPoster*>(argument)->mServer->PostMessage(&tick, false);
    }

private:
    ~cTimerPoster() override { mServer->Release(); }
    cIKRMessageServer* mServer;
};

cKRWinToolTipMgr::cKRWinToolTipMgr() = default;

cIKRUnknown* cKRWinToolTipMgr::Create() {
    return static_cast<cIKRWinToolTipMgr*>(new cKRWinToolTipMgr);
}

cKRWinToolTipMgr::~cKRWinToolTipMgr() {
    Stop();
}

bool cKRWinToolTipMgr::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cIKRWinToolTipMgr::kIID)
        return KRAnswerInterface<cIKRWinToolTipMgr>(this, out);
    if (iid == cIKRWinMessageReceiver::kIID) return KRAnswerInterface<cIKRWinMessageReceiver>(this, out);
    return false;
}

bool cKRWinToolTipMgr::Start(cIKRFont* font, uint8_t horizontalMargin, uint8_t verticalMargin) {
    cIKRWinMgr* manager = KRGetWinMgr();
    cIKRWin* root = manager ? manager->GetRootWindow() : nullptr;
    if (!root) return true;
    // A second Start would otherwise register the listeners twice and put another window with the
    // same id under the root.
    Stop();
    if (cIKRMessageServer* server = KRGetMessageServer()) {
        mServer = server;
        mServer->AddRef();
        for (uint32_t type : kListenedTypes) mServer->AddListener(this, type);
    }
    cKRAutoRef<cKRWinToolTip> tip(new cKRWinToolTip);
    tip->Setup(font, horizontalMargin, verticalMargin);
    tip->SetId(cIKRWinToolTip::kWindowID);
    tip->Hide();
    if (!root->AddChild(tip.Get())) {
        Stop();
        return false;
    }
    if (mServer) {
        mPoster = new cTimerPoster(mServer);
        mTimer.SetCallback(&cTimerPoster::Post, reinterpret_cast<uintptr_t>(mPoster.Get()));
        mTimer.SetPeriod(mPeriod);
        mTimer.Start(mPeriod, mPoster.Get());
    }
    mStarted = true;
    return true;
}

// The timer and the poster go first, so no new ticks are started for a manager being taken apart.
// The null tests let this run before the first Start and twice in a row, as Start and the
// destructor need.
bool cKRWinToolTipMgr::Stop() {
    mTimer.Stop();
    mPoster.Reset();
    if (mServer) {
        for (uint32_t type : kListenedTypes) mServer->RemoveListener(this, type);
        std::exchange(mServer, nullptr)->Release();
    }
    cIKRWinMgr* manager = KRGetWinMgr();
    cIKRWin* root = manager ? manager->GetRootWindow() : nullptr;
    if (cIKRWin* tip = root ? root->FindChild(cIKRWinToolTip::kWindowID) : nullptr) manager->DeleteWindow(tip);
    mCurrent = kNoTip;
    mShown = false;
    mStarted = false;
    return true;
}

// For show and update, param1 is the address of the request, which must still exist at delivery;
// for the hide and forward types it is a tip number, and a forward's param2 is the colour.
bool cKRWinToolTipMgr::DoMessage(cKRMessage* record) {
    if (!record) return false;
    switch (record->type) {
        case kMessageShowTip: ShowTip(reinterpret_cast<sKRWinToolTipRequest*>(record->param1)); return true;
        case kMessageUpdateTip: UpdateTip(reinterpret_cast<const sKRWinToolTipRequest*>(record->param1)); return true;
        case kMessageHideTipNumber:
        case kMessageHideTip: HideTip(uint32_t(record->param1)); return true;
        case kMessageForwardTextColor:
        case kMessageForwardBackgroundColor:
            // The first test matters when no tip is current: a param1 of 0xffffffff would
            // otherwise equal kNoTip and pass.
            if (mCurrent != kNoTip && uint32_t(record->param1) == mCurrent)
                SendToTip(record->type == kMessageForwardTextColor ? cIKRWinToolTip::kMessageSetTextColor
                                                                   : cIKRWinToolTip::kMessageSetBackgroundColor,
                          record->param2);
            return true;
        case kMessageTimer: OnTimerTick(); return true;
        default: return false;
    }
}

bool cKRWinToolTipMgr::FindTip(cIKRWinToolTip** out) {
    cIKRWinMgr* manager = KRGetWinMgr();
    cIKRWin* root = manager ? manager->GetRootWindow() : nullptr;
    if (!root || !root->FindChildAs(cIKRWinToolTip::kWindowID, cIKRWinToolTip::kIID, reinterpret_cast<void**>(out)))
        return false;
    if (manager->IsWindowValid((*out)->GetWin())) return true;
    // Clearing the pointer along with the release keeps the caller's reference holder from
    // releasing the window a second time.
    std::exchange(*out, nullptr)->Release();
    return false;
}

// Posted, not sent: the tip acts in the window manager's delivery, and a tip deleted before
// then never gets it.
bool cKRWinToolTipMgr::SendToTip(uint32_t kind, uintptr_t p1) {
    cIKRWinMgr* manager = KRGetWinMgr();
    cKRAutoRef<cIKRWinToolTip> tip;
    return manager && FindTip(tip.Receive()) && manager->PostMessage(tip->GetWin(), kind, p1, 0, 0);
}

void cKRWinToolTipMgr::PostToBus(uint32_t type, uintptr_t p1) {
    const cKRMessage record{type, p1, 0, 0};
    if (mServer) mServer->PostMessage(&record, false);
}

// Stopping first makes the next tick come a whole period after the request instead of at the rest
// of the running one.
void cKRWinToolTipMgr::RestartTimer() {
    mTimer.Stop();
    if (mPoster) mTimer.Start(mPeriod, mPoster.Get());
}

void cKRWinToolTipMgr::ShowTip(sKRWinToolTipRequest* request) {
    cKRAutoRef<cIKRWinToolTip> tip;
    if (!request || !KRGetWinMgr() || !FindTip(tip.Receive())) return;
    // Posted before the new tip's show; a hide queued after it would take the new tip down.
    HideTip(mCurrent);
    tip->SetContent(*request);
    // Tip numbers never take the two values that mean "none" and "any".
    do {
        ++mCounter;
    } while (mCounter == kNoTip || mCounter == kAnyTip);
    request->tipNumber = mCounter;
    mCurrent = mCounter;
    if (request->options & kKRToolTipShowAtOnceUnlessShown) {
        // Stays up until a hide request; a tick already posted changes nothing.
        mTimer.Stop();
        mHideDelay = kNever;
        if (!mShown) ShowCurrentNow();
        return;
    }
    // With a 750 ms period and delays of 1 and 3, the first tick shows the tip at 750 ms and sets
    // mTicks back to 0, and the third tick after that hides it at 3000 ms. A tip shown at once
    // goes at 2250 ms.
    mTicks = 0;
    mShowDelay = kShowDelay;
    mHideDelay = kHideDelay;
    if (request->options & kKRToolTipShowAtOnce) ShowCurrentNow();
    RestartTimer();
}

void cKRWinToolTipMgr::ShowCurrentNow() {
    SendToTip(cIKRWinToolTip::kMessageShow);
    mShown = true;
    mTicks = 0;
}

void cKRWinToolTipMgr::UpdateTip(const sKRWinToolTipRequest* request) {
    cKRAutoRef<cIKRWinToolTip> tip;
    if (!request || !mShown || !FindTip(tip.Receive())) return;
    tip->SetContent(*request);
    SendToTip(cIKRWinToolTip::kMessageShow);
}

// A number from an earlier tip changes nothing here, while kAnyTip takes down whichever tip is
// current.
void cKRWinToolTipMgr::HideTip(uint32_t number) {
    if (mCurrent == kNoTip || (number != mCurrent && number != kAnyTip)) return;
    mCurrent = kNoTip;
    mTimer.Stop();
    mShown = false;
    SendToTip(cIKRWinToolTip::kMessageHide);
}

void cKRWinToolTipMgr::OnTimerTick() {
    // A tick posted before the last hide finds no tip and changes nothing.
    if (mCurrent == kNoTip) return;
    ++mTicks;
    // Kept because HideTip sets mCurrent to kNoTip before the record is posted.
    const uint32_t number = mCurrent;
    // kNever is 0, which a tick count always reaches, so it has to be ruled out before the
    // comparison.
    if (mShown && mHideDelay != kNever && mTicks >= mHideDelay) {
        HideTip(number);
        PostToBus(kMessageTipHidden, number);
    } else if (!mShown && mTicks >= mShowDelay) {
        ShowCurrentNow();
        PostToBus(kMessageTipShown, number);
    }
}
