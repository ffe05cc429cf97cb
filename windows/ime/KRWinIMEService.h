#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "framework/threads/KRMessageServer.h"
#include "windows/ime/IKRWinIME.h"

#include <cstdint>

class cIKRWin;
class cIKRWinMgr;

// The IME user-interface service: opens the composition window when a composition starts
// and the candidate window when a candidate list opens (both made by class id, over the
// root window), closes them again, and while the keyboard focus rests on a window that
// takes no text it asks who knows where text goes and otherwise closes the input method,
// opening it again once the focus is back on text.
class cKRWinIMEService final : public cKRSystemService, public cIKRWinIMEService, public cIKRWinMessageReceiver {
public:
    static constexpr uint32_t kCLSID = cIKRWinIMEService::kCLSID;
    static constexpr int32_t kUnset = 0x7FFFFFFF;
    static constexpr uint32_t kFontSize = 18;
    static constexpr uint32_t kWorkEvery = 4;    // ticks
    static constexpr uint32_t kRecheckEvery = 8;  // ticks: even when the focus stayed

    cKRWinIMEService();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;

    bool DoMessage(cKRMessage* record) override;

    bool IsCompositionWindowEnabled() override { return mCompositionEnabled; }
    bool EnableCompositionWindow(bool on) override;
    cIKRWinIMECompositionWin* GetCompositionWindow() override { return mComposition.Get(); }
    cIKRFont* GetCompositionFont() override { return mCompositionFont; }
    bool SetCompositionFont(cIKRFont* font) override;
    bool IsCandidateWindowEnabled() override { return mCandidateEnabled; }
    bool EnableCandidateWindow(bool on) override;
    cIKRWinIMECandidateWin* GetCandidateWindow() override { return mCandidate.Get(); }
    cIKRFont* GetCandidateFont() override { return mCandidateFont; }
    bool SetCandidateFont(cIKRFont* font) override;

    // When set, every focus window counts as one that takes text.
    void SetSkipFocusCheck(bool on) { mSkipFocusCheck = on; }
    bool GetCompositionPosition(int32_t* x, int32_t* y) const;
    // One focus check now, as the tick makes it.
    void CheckFocus();

private:
    ~cKRWinIMEService() override;

    void Listen(bool on);
    void OpenComposition();
    void OpenCandidates();
    void Close(cIKRWin* window);
    void CloseComposition();
    void CloseCandidates();
    // Both windows' fonts, once: the default interface face at the IME size.
    void MakeFonts();
    // Over the root, on top, not re-sorted.
    bool Place(cIKRWin* window);
    bool TakesText(cIKRWin* window);
    void ReleaseFonts();

    bool mRunning = false;
    uint32_t mTicks = 0;
    cKRAutoRef<cIKRMessageServer> mServer;
    cKRAutoRef<cIKRWinIMEMgr> mManager;
    cKRAutoRef<cIKRWinMgr> mWinMgr;
    int32_t mPositionX = kUnset, mPositionY = kUnset;
    bool mSkipFocusCheck = false;
    cKRAutoRef<cIKRWin> mLastFocus;
    bool mFocusChecked = false;
    // The service closed the input method for a window that takes no text.
    bool mClosedForFocus = false;
    bool mCompositionEnabled = true, mCandidateEnabled = true;
    cKRAutoRef<cIKRWinIMECompositionWin> mComposition;
    cKRAutoRef<cIKRWinIMECandidateWin> mCandidate;
    cIKRFont* mCompositionFont = nullptr;  // referenced
    cIKRFont* mCandidateFont = nullptr;    // referenced
    bool mFontsMade = false;
};
