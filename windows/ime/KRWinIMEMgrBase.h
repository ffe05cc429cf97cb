#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "windows/ime/IKRWinIME.h"
#include "windows/ime/KRWinIMERecords.h"

#include <cstdint>

class cIKRMessageServer;
class cIKRMessageServer2;

// The system-service base of the IME manager: it owns the composition and candidate
// records and posts the records that describe their changes through the message server.
// The operations on the input method itself are the manager's; here they fail.
class cKRWinIMEMgrBase : public cKRSystemService, public cIKRWinIMEMgr {
public:
    cKRWinIMEMgrBase();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    // Takes the message servers; the first start switches the input method's hook on.
    bool Init() override;
    bool Shutdown() override;

    sKRWinIMEComposition* GetComposition() override { return &mComposition; }
    sKRWinIMECandidates* GetCandidates() override { return &mCandidates; }
    bool IsComposing() override { return mComposition.composing; }
    bool IsAvailable() override { return true; }
    bool IsOpen() override { return false; }
    bool SetOpen(bool) override { return false; }
    bool CancelComposition(bool) override { return false; }
    // Keeps a copy of the string in the composition record (the manager's setter calls it
    // once the input method took the string).
    bool SetCompositionString(const char16_t* text, uint32_t count) override;
    bool OpenCandidateList(bool) override { return false; }
    bool SelectCandidate(uint32_t) override { return false; }
    // Only remembers whether the hook is wanted at the first start.
    bool SetImeInput(bool on) override;
    bool SetCompositionArea(int32_t, int32_t, int32_t, int32_t) override { return false; }

    bool IsRunning() const { return mRunning; }

protected:
    ~cKRWinIMEMgrBase() override;

    // {kind, p1, p2, 0} through the message server, delivered in its tick.
    void Post(uint32_t kind, uintptr_t p1, uintptr_t p2 = 0);
    cIKRMessageServer2* SecondServer() { return mServer2.Get(); }

    cKRWinIMECompositionRecord mComposition;
    cKRWinIMECandidateRecord mCandidates;

private:
    bool mRunning = false;
    bool mEnablePending = true;
    cKRAutoRef<cIKRMessageServer> mSink;
    cKRAutoRef<cIKRMessageServer2> mServer2;
};
