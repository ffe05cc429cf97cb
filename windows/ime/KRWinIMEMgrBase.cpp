/*
 * Keeps the IME manager's records and its link to the message servers between start and shutdown.
 * Init takes both servers first and then switches the hook on through the virtual SetImeInput;
 * Shutdown drops them and switches it off. Outside that span Post discards what it is given, while
 * the records stay readable.
 */
#include "windows/ime/KRWinIMEMgrBase.h"

#include "framework/com/KRServiceLookups.h"
#include "framework/readers/KRLocaleService.h"
#include "framework/threads/KRMessageServer.h"
#include "framework/threads/KRMessageServer2.h"

namespace {

// The language the records start with: the locale service's current one.
uint32_t CurrentLanguage() {
    cIKRLocaleService* locale = KRGetLocaleService();
    return locale ? locale->GetLanguage() : 0;
}

}  // namespace

cKRWinIMEMgrBase::cKRWinIMEMgrBase()
    : cKRSystemService(kServiceID, kServicePriority), mComposition(CurrentLanguage()), mCandidates(CurrentLanguage()) {}

cKRWinIMEMgrBase::~cKRWinIMEMgrBase() = default;

bool cKRWinIMEMgrBase::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinIMEMgr::kIID) return KRAnswerInterface<cIKRWinIMEMgr>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRWinIMEMgrBase::Init() {
    if (mRunning) return true;
    mRunning = true;
    mSink = KRGetMessageServer();
    mServer2 = KRGetMessageServer2();
    if (mEnablePending) {
        // Cleared before the virtual call, since a setter may write the flag again.
        mEnablePending = false;
        SetImeInput(true);
    }
    return true;
}

bool cKRWinIMEMgrBase::Shutdown() {
    if (!mRunning) return true;
    mRunning = false;
    mSink.Reset();
    mServer2.Reset();
    SetImeInput(false);
    return true;
}

bool cKRWinIMEMgrBase::SetCompositionString(const char16_t* text, uint32_t count) {
    std::u16string units;
    if (text && count) units.assign(text, count);
    // Read before the move: arguments are evaluated in no fixed order, so units could already be
    // empty when the attribute vector is sized.
    const uint32_t length = uint32_t(units.size());
    mComposition.Set(std::move(units), std::vector<uint8_t>(length, kKRWinIMEAttrInput), mComposition.cursor);
    return true;
}

bool cKRWinIMEMgrBase::SetImeInput(bool on) {
    mEnablePending = on;
    return true;
}

void cKRWinIMEMgrBase::Post(uint32_t kind, uintptr_t p1, uintptr_t p2) {
    if (!mSink) return;
    const cKRMessage record{kind, p1, p2, 0};
    mSink->PostMessage(&record, false);
}
