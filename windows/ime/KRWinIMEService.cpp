/*
 * Shows the composition and candidate windows and opens or closes the input method as the focus
 * moves. Init takes the message server, the IME manager and the window manager, then listens for
 * the start, end, open and close messages, which DoMessage turns into windows. Ticks drive
 * CheckFocus, which also finds the position for the next composition window. Shutdown undoes this
 * while the services are still held; the fonts outlive it and go with the object.
 */
#include "windows/ime/KRWinIMEService.h"

#include "fonts/IKRFont.h"
#include "fonts/IKRFontSystem.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceLookups.h"
#include "framework/text/KRString.h"
#include "windows/IKRWin.h"
#include "windows/IKRWinCtrlMgr.h"
#include "windows/IKRWinMgr.h"

namespace {

constexpr uint32_t kListenedKinds[] = {kKRWinIMECompositionStart, kKRWinIMECompositionEnd, kKRWinIMECandidatesOpen,
                                       kKRWinIMECandidatesClose};
// The text edit's interface: a focus that answers it takes text.
constexpr uint32_t kTextEditIID = 0x231a1c57;

// A font the font system does not release, or one with no font system to ask, loses its reference
// directly. The slot ends null, so a second drop does nothing.
void DropFont(cIKRFont*& font) {
    if (!font) return;
    cIKRFontSystem* fonts = KRGetFontSystem();
    if (!fonts || fonts->ReleaseFont(font) == 0) font->Release();
    font = nullptr;
}

void HoldFont(cIKRFont*& slot, cIKRFont* font) {
    // Added before the old one is dropped: setting the font already held could otherwise free it
    // while it is still needed.
    if (font) font->AddRef();
    DropFont(slot);
    slot = font;
}

}  // namespace

cKRWinIMEService::cKRWinIMEService() : cKRSystemService(kServiceID, kServicePriority) {}

cIKRUnknown* cKRWinIMEService::Create() { return static_cast<cIKRSystemService*>(new cKRWinIMEService); }

cKRWinIMEService::~cKRWinIMEService() {
    Shutdown();
    ReleaseFonts();
}

bool cKRWinIMEService::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinIMEService::kIID) return KRAnswerInterface<cIKRWinIMEService>(this, out);
    if (iid == cIKRWinMessageReceiver::kIID) return KRAnswerInterface<cIKRWinMessageReceiver>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

bool cKRWinIMEService::Init() {
    if (mRunning) return true;
    mRunning = true;
    mServer = KRGetMessageServer();
    if (cIKRFrameWork* framework = KRGetFrameWork()) {
        framework->GetSystemService(cIKRWinIMEMgr::kServiceID, cIKRWinIMEMgr::kIID, mManager.ReceiveVoid());
        if (mManager) mManager->SetImeInput(true);
        mWinMgr = KRGetWinMgr();
        Listen(true);
        // Focus checks need an available manager; listening goes on without one.
        if (mManager && mManager->IsAvailable()) framework->AddToTickList(this);
    }
    return true;
}

bool cKRWinIMEService::Shutdown() {
    if (!mRunning) return true;
    mRunning = false;
    if (cIKRFrameWork* framework = KRGetFrameWork()) framework->RemoveFromTickList(this);
    // Closing needs mWinMgr to delete the windows, and Listen needs mServer, so the references are
    // dropped last.
    CloseComposition();
    CloseCandidates();
    mLastFocus.Reset();
    if (mManager) mManager->SetImeInput(false);
    Listen(false);
    mManager.Reset();
    mWinMgr.Reset();
    mServer.Reset();
    return true;
}

void cKRWinIMEService::Listen(bool on) {
    if (!mServer) return;
    for (uint32_t kind : kListenedKinds) {
        if (on)
            mServer->AddListener(this, kind);
        else
            mServer->RemoveListener(this, kind);
    }
}

void cKRWinIMEService::ReleaseFonts() {
    DropFont(mCompositionFont);
    DropFont(mCandidateFont);
}

bool cKRWinIMEService::SetCompositionFont(cIKRFont* font) {
    HoldFont(mCompositionFont, font);
    return true;
}

bool cKRWinIMEService::SetCandidateFont(cIKRFont* font) {
    HoldFont(mCandidateFont, font);
    return true;
}

bool cKRWinIMEService::EnableCompositionWindow(bool on) {
    mCompositionEnabled = on;
    return true;
}

bool cKRWinIMEService::EnableCandidateWindow(bool on) {
    mCandidateEnabled = on;
    return true;
}

bool cKRWinIMEService::GetCompositionPosition(int32_t* x, int32_t* y) const {
    if (x) *x = mPositionX;
    if (y) *y = mPositionY;
    // The outputs are written even when no position is known; at least one then holds kUnset and
    // the answer is false.
    return mPositionX != kUnset && mPositionY != kUnset;
}

bool cKRWinIMEService::DoMessage(cKRMessage* record) {
    if (!record) return false;
    switch (record->type) {
        case kKRWinIMECompositionStart: OpenComposition(); break;
        case kKRWinIMECompositionEnd: CloseComposition(); break;
        case kKRWinIMECandidatesOpen: OpenCandidates(); break;
        case kKRWinIMECandidatesClose: CloseCandidates(); break;
        default: return false;
    }
    return true;
}

void cKRWinIMEService::MakeFonts() {
    if (mFontsMade) return;
    // Set before the lookups, so the fonts are attempted once; a failed attempt is not repeated at
    // the next opening.
    mFontsMade = true;
    cIKRWinCtrlMgr* controls = KRGetWinCtrlMgr();
    cIKRFontSystem* fonts = KRGetFontSystem();
    cIKRFont* base = controls ? controls->GetFont(cIKRWinCtrlMgr::kDefaultFontID) : nullptr;
    if (!base || !fonts) return;
    cKRString face;
    base->GetFaceName(face);
    // A font the caller set stays.
    if (!mCompositionFont) mCompositionFont = fonts->CreateFont(face.CStr(), 0, kFontSize, 0, true);
    if (!mCandidateFont) mCandidateFont = fonts->CreateFont(face.CStr(), 0, kFontSize, 0, true);
}

bool cKRWinIMEService::Place(cIKRWin* window) {
    cIKRWin* root = mWinMgr ? mWinMgr->GetRootWindow() : nullptr;
    if (!root || !root->AddChild(window)) return false;
    window->BringToTop();
    return true;
}

// A failed step ends the attempt with mComposition still null, so a later start message can try
// again. The member is set last, and a non-null one keeps a second start from opening another
// window.
void cKRWinIMEService::OpenComposition() {
    if (!mCompositionEnabled || mComposition || !mWinMgr) return;
    cKRAutoRef<cIKRWinIMECompositionWin> window;
    // The window classes belong to the controls library, which registers them.
    if (!KRCreateInstance(cIKRWinIMECompositionWin::kCLSID, window.Receive())) return;
    MakeFonts();
    window->SetFont(mCompositionFont);
    if (!Place(window->GetWin())) return;
    // Without a position from the last focus check the window is not moved after it is placed.
    if (mPositionX != kUnset && mPositionY != kUnset) window->GetWin()->MoveTo(mPositionX, mPositionY);
    window->GetWin()->SetFlag(kKRWinFlagSortable, false);
    mComposition = window;
}

void cKRWinIMEService::OpenCandidates() {
    if (!mCandidateEnabled || mCandidate || !mWinMgr) return;
    // A list the input method opened empty shows nothing.
    const sKRWinIMECandidates* candidates = mManager ? mManager->GetCandidates() : nullptr;
    if (!candidates || candidates->count == 0) return;
    cKRAutoRef<cIKRWinIMECandidateWin> window;
    if (!KRCreateInstance(cIKRWinIMECandidateWin::kCLSID, window.Receive())) return;
    MakeFonts();
    window->SetFont(mCandidateFont);
    if (!Place(window->GetWin())) return;
    window->GetWin()->SetFlag(kKRWinFlagSortable, false);
    mCandidate = window;
}

void cKRWinIMEService::Close(cIKRWin* window) {
    if (window && mWinMgr) mWinMgr->DeleteWindow(window);
}

void cKRWinIMEService::CloseComposition() {
    if (!mComposition) return;
    Close(mComposition->GetWin());
    mComposition.Reset();
}

void cKRWinIMEService::CloseCandidates() {
    if (!mCandidate) return;
    Close(mCandidate->GetWin());
    mCandidate.Reset();
}

bool cKRWinIMEService::OnTick(uint32_t) {
    if (++mTicks % kWorkEvery == 0) CheckFocus();
    return true;
}

bool cKRWinIMEService::TakesText(cIKRWin* window) {
    // Tested before the null check, so even having no focus window counts as taking text.
    if (mSkipFocusCheck) return true;
    if (!window) return false;
    for (uint32_t iid : {kTextEditIID, cIKRWinIMECompositionWin::kIID, cIKRWinIMECandidateWin::kIID}) {
        cKRAutoRef<cIKRUnknown> part;
        if (window->QueryInterface(iid, part.ReceiveVoid())) return true;
    }
    return false;
}

void cKRWinIMEService::CheckFocus() {
    if (!mWinMgr || !mManager) return;
    cIKRWin* focus = mWinMgr->GetFocus();
    // With kWorkEvery 4 and kRecheckEvery 8, the checks at ticks 4 and 12 stop here when the focus
    // is unchanged, while those at 8 and 16 go on and ask again for a position.
    if (mFocusChecked && focus == mLastFocus.Get() && mTicks % kRecheckEvery != 0) return;
    mFocusChecked = true;
    mLastFocus = focus;
    // A position belongs to one check; the old one must not place a composition window for a
    // different focus.
    mPositionX = mPositionY = kUnset;
    bool textGoesSomewhere = TakesText(focus);
    if (!textGoesSomewhere && mServer) {
        cKRMessage query{kKRWinIMEPositionQuery, 0, 2, 2};
        mServer->SendMessage(&query);
        // A listener answers within SendMessage by setting param1 and leaving x and y in the other
        // two. The answer also counts as a place for text, so the input method is not closed.
        if (query.param1 != 0) {
            mPositionX = int32_t(intptr_t(query.param2));
            mPositionY = int32_t(intptr_t(query.param3));
            textGoesSomewhere = true;
        }
    }
    if (!textGoesSomewhere) {
        // Remembered only when this call closed an open input method; one that was already closed
        // is not opened again when the focus returns to text.
        if (mManager->IsOpen() && mManager->SetOpen(false)) mClosedForFocus = true;
    } else if (mClosedForFocus) {
        // Closed for a window without text: open again for the one that takes text.
        mClosedForFocus = false;
        mManager->SetOpen(true);
    }
}
