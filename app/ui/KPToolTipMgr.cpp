#include "app/ui/KPToolTipMgr.h"

#include "app/ui/NQWinTextBubble.h"
#include "buffers2d/ITovBuffer.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/com/KRUnknownBase.h"
#include "windows/IKRWinMgr.h"
#include "windows/layout/KRWinScriptResources.h"

#include <string_view>

namespace {

// The bus types the manager listens to; the two colour forwards are not handled.
constexpr uint32_t kListenedTypes[] = {
    cIKRWinToolTipMgr::kMessageShowTip,
    cKPToolTipMgr::kMessageShowTipAgain,
    cKPToolTipMgr::kMessageHideTipNow,
    cIKRWinToolTipMgr::kMessageHideTip,
    cIKRWinToolTipMgr::kMessageForwardTextColor,
    cIKRWinToolTipMgr::kMessageForwardBackgroundColor,
    cKPToolTipMgr::kMessagePoll,
};

// What the manager writes into a request it takes.
constexpr uint32_t kRequestTaken = 1;

cIKRWin* MainWindow() {
    cIKRWinMgr* manager = KRGetWinMgr();
    return manager ? manager->GetRootWindow() : nullptr;
}

}  // namespace

// What a timer thread touches: the bus and the record type to post, alive for as long as a
// callback may still run, whatever becomes of the manager.
class cKPToolTipMgr::cTimerPoster final : public cKRUnknownBaseMT {
public:
    cTimerPoster(cIKRMessageServer* server, uint32_t type) : mServer(server), mType(type) { mServer->AddRef(); }
    static void Post(uintptr_t argument) {
        const auto* poster = reinterpret_cast<cTimerPoster*>(argument);
        const cKRMessage record{poster->mType, 0, 0, 0};
        poster->mServer->PostMessage(&record, false);
    }

private:
    ~cTimerPoster() override { mServer->Release(); }
    cIKRMessageServer* mServer;
    uint32_t mType;
};

cKPToolTipMgr::cKPToolTipMgr() = default;

cKPToolTipMgr::~cKPToolTipMgr() { Shutdown(); }

bool cKPToolTipMgr::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid == cIKRUnknown::kIID || iid == cIKRWinToolTipMgr::kIID)
        return KRAnswerInterface<cIKRWinToolTipMgr>(this, out);
    if (iid == cIKRWinMessageReceiver::kIID) return KRAnswerInterface<cIKRWinMessageReceiver>(this, out);
    return false;
}

void cKPToolTipMgr::SetFonts() {
    mBubble->SetTitleFont(kTitleFontId);
    mBubble->SetTextFont(kTextFontId);
}

bool cKPToolTipMgr::Init() {
    if (mInitialized) return true;
    cIKRWin* main = MainWindow();
    if (!main) return true;
    if (cIKRMessageServer* server = KRGetMessageServer()) {
        mServer = server;
        mServer->AddRef();
        for (uint32_t type : kListenedTypes) mServer->AddListener(this, type);
    }
    mBubble.Adopt(static_cast<cINQWinTextBubble*>(cNQWinTextBubble::Create()));
    if (mBubble) {
        mBubble->AddRef();
        SetFonts();
        mBubble->GetWindow()->Hide();
        mFrameImage.Adopt(KRWinScriptGetUIImage(kFrameImageGroup, kFrameImageInstance));
        if (mFrameImage) mBubble->SetFrameImage(mFrameImage, kFrameBorderX, kFrameBorderY);
        main->AddChild(mBubble->GetWindow());
    }
    if (mServer) {
        mPollPoster = new cTimerPoster(mServer, kMessagePoll);
        mPollTimer.SetCallback(&cTimerPoster::Post, reinterpret_cast<uintptr_t>(mPollPoster.Get()));
        mPollTimer.SetPeriod(kIdlePollDelay);
        mPollTimer.SetFirstInterval(kIdlePollDelay);
        mHidePoster = new cTimerPoster(mServer, kMessageHideTip);
        mHideTimer.SetCallback(&cTimerPoster::Post, reinterpret_cast<uintptr_t>(mHidePoster.Get()));
        mHideTimer.SetPeriod(kHideDelay);
        mHideTimer.SetFirstInterval(kHideDelay);
    }
    mInitialized = true;
    return true;
}

void cKPToolTipMgr::StopTimers() {
    mPollTimer.Stop();
    mHideTimer.Stop();
}

bool cKPToolTipMgr::Shutdown() {
    if (!mInitialized) return true;
    StopTimers();
    if (mServer) {
        for (uint32_t type : kListenedTypes) mServer->RemoveListener(this, type);
        std::exchange(mServer, nullptr)->Release();
    }
    if (mBubble) {
        cIKRWin* main = MainWindow();
        if (main && main->IsChild(mBubble->GetWindow())) main->DeleteChild(mBubble->GetWindow());
        mBubble.Reset();
    }
    mFrameImage.Reset();
    mTipWanted = false;
    mInitialized = false;
    return true;
}

bool cKPToolTipMgr::DoMessage(cKRMessage* record) {
    if (!record) return false;
    switch (record->type) {
        case kMessageShowTip:
        case kMessageShowTipAgain: OnShow(reinterpret_cast<sKRWinToolTipRequest*>(record->param1)); return true;
        case kMessagePoll: OnPoll(); return true;
        case kMessageHideTipNow:
        case kMessageHideTip: OnHide(); return true;
        default: return false;
    }
}

void cKPToolTipMgr::OnShow(sKRWinToolTipRequest* request) {
    if (!request || !request->text || !*request->text || !mBubble) return;
    // "title|text|anything": a text without '|' is all title.
    const std::string_view all(request->text);
    const size_t bar = all.find('|');
    const std::string_view title = all.substr(0, bar);
    std::string_view text;
    if (bar != std::string_view::npos) {
        text = all.substr(bar + 1);
        text = text.substr(0, text.find('|'));
    }
    SetFonts();
    mBubble->SetTitle(cKRString(title));
    mBubble->SetText(cKRString(text));
    if (cIKRWin* main = MainWindow()) {
        const cKRRect* area = main->Area();
        mBubble->SetBounds({area->left + kBoundsInset, area->top + kBoundsInset, area->right - kBoundsInset,
                            area->bottom - kBoundsInset});
    }
    mBubble->SetMargins(kMargins);
    const cKRRect& control = request->anchor;
    mBubble->SetAnchor({int32_t((int64_t(control.left) + control.right) / 2),
                        int32_t((int64_t(control.top) + control.bottom) / 2)});
    StopTimers();
    request->tipNumber = kRequestTaken;
    mPollTimer.SetPeriod(kShowDelay);
    mPollTimer.StartOnce(0, mPollPoster.Get());
    if (!(request->options & kKRToolTipShowAtOnceUnlessShown)) mHideTimer.StartOnce(0, mHidePoster.Get());
    mTipWanted = true;
}

void cKPToolTipMgr::OnPoll() {
    if (!mTipWanted || !mBubble) return;
    cIKRWin* window = mBubble->GetWindow();
    window->BringToTop();
    if (!window->IsVisible()) window->Show();
}

void cKPToolTipMgr::OnHide() {
    StopTimers();
    if (mBubble) {
        cIKRWin* window = mBubble->GetWindow();
        if (window->IsVisible()) {
            window->Hide();
            window->Invalidate();
        }
    }
    mTipWanted = false;
}
