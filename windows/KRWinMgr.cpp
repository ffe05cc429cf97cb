/*
 * Keeps the registry of live windows and, on top of it, the windows that hold capture, focus,
 * mouse-over and the modal slot. Direct sends check the registry and run the handler at once,
 * while posted messages wait in a queue until OnTick delivers them and then sends ticks. Handlers
 * may delete windows or call back into the manager, so registration numbers are compared again
 * before a remembered window is used. Deletions asked for inside a BeginDeferDeletions and
 * EndDeferDeletions pair are collected and carried out when the outermost pair closes. Init links
 * framework, cursor set, root and device window; Shutdown lets go of them.
 */
#include "windows/KRWinMgr.h"

#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/KRFrameWork.h"
#include "framework/com/KRServiceRef.h"
#include "graphics/input/BQCursorSet.h"
#include "graphics/input/KRGraphic4InputMessages.h"
#include "graphics/input/KRGraphic4InputService.h"
#include "platform/Clock.h"
#include "platform/Window.h"
#include "windows/KRWin.h"

#include <algorithm>

// The listeners only store the manager's pointer and their event type here, so no manager method
// runs before construction has finished.
cKRWinMgr::cKRWinMgr()
    : cKRSystemService(kServiceID, kServicePriority),
      mNotificationListener(this, nKRGraphic4::kNotificationMessageType),
      mMouseListener(this, nKRGraphic4::kMouseMessageType),
      mKeyListener(this, nKRGraphic4::kKeyMessageType) {}

cIKRUnknown* cKRWinMgr::Create() {
    return static_cast<cIKRSystemService*>(new cKRWinMgr);
}

// Shutdown leaves the global hooks in place, so they outlast a shutdown followed by a new Init;
// their references are dropped only here.
cKRWinMgr::~cKRWinMgr() {
    Shutdown();
    for (cIKRWinMessageHook* hook : mGlobalHooks) hook->Release();
}

bool cKRWinMgr::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRWinMgr::kIID) return KRAnswerInterface<cIKRWinMgr>(this, out);
    return cKRSystemService::QueryInterface(iid, out);
}

// Creates a root only when SetRootWindow has not supplied one already. A second call on a started
// manager changes nothing.
bool cKRWinMgr::Init() {
    if (mStarted) return true;
    mClockStart = platform::MonotonicMilliseconds();
    if (!mRoot) {
        cKRAutoRef<cIKRWin> root(new cKRWin(this, &mKeyboard));
        Hold(mRoot, root);
    }
    // No reference is counted for this pointer: Shutdown leaves the tick list and clears it
    // without a Release.
    mFrameWork = KRGetFrameWork();
    if (mFrameWork) mFrameWork->AddToTickList(this);
    cIKRCOM* com = mFrameWork ? mFrameWork->GetCOM() : nullptr;
    // The component system is asked first; without it, or when it fails, the cursor set is made
    // directly.
    if (!com || !com->CreateInstance(cBQCursorSet::kCLSID, cIBQCursorSet::kIID, reinterpret_cast<void**>(&mCursorSet)))
        KRQueryInterface(cBQCursorSet::Create(), &mCursorSet);
    if (mCursorSet) mCursorSet->Init();
    // Set before the root's Init, so that a nested Init returns at once and a SetRootWindow call
    // acts as on a running manager.
    mStarted = true;
    mRoot->Init();
    SetFocus(mRoot);
    // The input service is the device window; without one (no display) nothing comes in.
    cKRServiceRef<nKRGraphic4::cIInputWindowControl> deviceWindow(nKRGraphic4::kInputServiceID);
    // Comes after the root exists, because attaching also sizes the root to the client area.
    if (deviceWindow) AttachDeviceWindow(deviceWindow.Get());
    return true;
}

// The early exit needs both tests: a root may have been set without Init ever running. The device
// window goes first so that no event arrives during the teardown, and the slots are emptied
// through Hold, which sends no capture or focus messages.
bool cKRWinMgr::Shutdown() {
    if (!mStarted && !mRoot) return true;
    mStarted = false;
    AttachDeviceWindow(nullptr);
    Hold(mModal, nullptr);
    Hold(mCapture, nullptr);
    Hold(mFocus, nullptr);
    Hold(mMouseOver, nullptr);
    if (mRoot) {
        // The local reference keeps the root alive through its own Shutdown, while code called
        // from there already finds no root in the manager.
        cKRAutoRef<cIKRWin> root(mRoot);
        Hold(mRoot, nullptr);
        root->Shutdown();
    }
    if (mCursorSet) {
        mCursorSet->Shutdown();
        std::exchange(mCursorSet, nullptr)->Release();
    }
    if (mFrameWork) std::exchange(mFrameWork, nullptr)->RemoveFromTickList(this);
    return true;
}

// Posted messages go before ticks, so what a tick handler posts normally waits for the next
// framework tick.
bool cKRWinMgr::OnTick(uint32_t) {
    DeliverPostedMessages();
    SendTicks();
    return true;
}

// Counts from Init unless a clock was set: a start of 5000 and a reading of 5250 give 250. The
// 32-bit result wraps after about 49.7 days, so compare times by unsigned difference.
uint32_t cKRWinMgr::GetMilliseconds() {
    if (mClock) return mClock();
    return uint32_t(platform::MonotonicMilliseconds() - mClockStart);
}

// The new window is referenced before the old one is released, so storing the same window again
// cannot drop its last reference. The slot is switched before Release, so code run by a destructor
// sees the new value.
void cKRWinMgr::Hold(cIKRWin*& slot, cIKRWin* window) {
    if (window) window->AddRef();
    if (cIKRWin* old = std::exchange(slot, window)) old->Release();
}

// --- registry -----------------------------------------------------------------------

bool cKRWinMgr::RegisterWindow(cIKRWin* window) {
    if (!window || mRegistry.Contains(window)) return false;
    // A window registered again keeps its serial but gets a fresh registration number.
    if (window->GetSerial() == 0) window->SetSerial(mNextSerial++);
    // PostMessage looks up its target under this lock, so changes of the registry have to take it
    // too.
    std::lock_guard lock(mQueueLock);
    mRegistry.Insert(window, mNextRegistration++);
    return true;
}

bool cKRWinMgr::UnregisterWindow(cIKRWin* window) {
    const uint64_t registration = mRegistry.Find(window);
    if (registration == 0) return false;
    // Erasing a map entry invalidates iterators to it, so a tick walk standing on this window is
    // moved on first. With 5, 7 and 9 ticking and the cursor on 7, it moves to 9.
    mTickCursor = mTickCursor != mTickWindows.end() && mTickCursor->second == window ? std::next(mTickCursor)
                                                                                      : mTickCursor;
    mTickWindows.erase(registration);
    std::lock_guard lock(mQueueLock);
    mRegistry.Erase(window);
    return true;
}

bool cKRWinMgr::IsWindowValid(cIKRWin* window) {
    return mRegistry.Contains(window);
}

uint64_t cKRWinMgr::RegistrationOf(cIKRWin* window) {
    return mRegistry.Find(window);
}

bool cKRWinMgr::MarkAllDirty() {
    mRegistry.ForEach([](cIKRWin* window, uint64_t) { window->MarkDirty(); });
    return true;
}

cIKRWin* cKRWinMgr::RootWindowAtPoint(int32_t x, int32_t y) {
    return mRoot ? mRoot->WindowAtPoint(x, y) : nullptr;
}

// Before Init the window is merely stored, and Init sets it up later. On a running manager the
// focus and capture are given up while the old root is still held, so its windows still get their
// messages.
bool cKRWinMgr::SetRootWindow(cIKRWin* window) {
    if (window == mRoot) return true;
    if (mStarted) {
        SetFocus(nullptr);
        SetCapture(nullptr);
    }
    Hold(mRoot, window);
    if (mStarted && mRoot) {
        // The new root covers the device window's client area before it lays itself out.
        ResizeRootToDeviceWindow();
        mRoot->Init();
        SetFocus(mRoot);
    }
    return true;
}

bool cKRWinMgr::QueryRootWindow(uint32_t iid, void** out) {
    return mRoot && mRoot->QueryInterface(iid, out);
}

bool cKRWinMgr::RepaintAll() {
    return mPaintingEnabled && mRoot && mRoot->PaintAll();
}

// --- messages -----------------------------------------------------------------------

bool cKRWinMgr::SendMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    cKRWinMessage message{kind, p1, p2, p3};
    return SendMessage(target, &message);
}

// Runs the handler before returning. False means either that the target is not registered or that
// its handler returned false, and a caller cannot tell the two apart. The handler gets the
// caller's own message and may change it.
bool cKRWinMgr::SendMessage(cIKRWin* target, cKRWinMessage* message) {
    return message && IsWindowValid(target) && target->DoMessage(message);
}

bool cKRWinMgr::PostMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) {
    const cKRWinMessage message{kind, p1, p2, p3};
    return PostMessage(target, &message);
}

// Lookup and queueing share one lock, so the stored number belongs to the window registered at
// that moment. A null target means the windows registered at delivery, not at posting.
bool cKRWinMgr::PostMessage(cIKRWin* target, const cKRWinMessage* message) {
    if (!message) return false;
    std::lock_guard lock(mQueueLock);
    uint64_t registration = 0;
    if (target) {
        registration = mRegistry.Find(target);
        // A message for a window that is gone already can never be delivered.
        if (registration == 0) return true;
    }
    mPosted.push_back({target, registration, *message});
    return true;
}

size_t cKRWinMgr::GetPostedCount() {
    std::lock_guard lock(mQueueLock);
    return mPosted.size();
}

// The budget is the queue length at the start of a round, so handlers that keep posting cannot
// hold the loop for ever: with three queued and one posted meanwhile, three are delivered and one
// stays. As a member it is shared with a nested call from a handler, which carries on with the
// rest of the same round.
bool cKRWinMgr::DeliverPostedMessages() {
    if (mBudget == 0) {
        std::lock_guard lock(mQueueLock);
        mBudget = mPosted.size();
    }
    while (mBudget > 0) {
        --mBudget;
        sPosted entry;
        {
            // The lock covers only the removal. Handlers run outside it because they may post, and
            // std::mutex must not be locked twice by one thread.
            std::lock_guard lock(mQueueLock);
            if (mPosted.empty()) {
                mBudget = 0;
                break;
            }
            entry = mPosted.front();
            mPosted.pop_front();
        }
        if (!entry.target) {
            Broadcast(&entry.message);
        } else if (RegistrationOf(entry.target) == entry.registration) {
            // Nothing here touches the target after its handler: it may delete itself.
            entry.target->DoMessage(&entry.message);
        }
    }
    return true;
}

// Works on a snapshot, so windows registered by a handler do not get this message. Deletions
// through DeleteWindow wait until the walk is over.
void cKRWinMgr::Broadcast(cKRWinMessage* message) {
    BeginDeferDeletions();
    std::vector<std::pair<cIKRWin*, uint64_t>> windows;
    windows.reserve(mRegistry.Size());
    mRegistry.ForEach([&](cIKRWin* window, uint64_t registration) { windows.emplace_back(window, registration); });
    // Puts the windows in order of registration, oldest first, whatever order the registry walks
    // in.
    std::sort(windows.begin(), windows.end(), [](auto& a, auto& b) { return a.second < b.second; });
    for (auto& [window, registration] : windows) {
        if (RegistrationOf(window) != registration) continue;
        // Each window gets its own copy, so a handler's changes to the message do not reach the
        // next window.
        cKRWinMessage copy = *message;
        window->DoMessage(&copy);
    }
    EndDeferDeletions();
}

// --- capture, focus, mouse-over -----------------------------------------------------

bool cKRWinMgr::SetCapture(cIKRWin* window) {
    // Setting the present holder again sends nothing. Without mCaptureTakeOver a second window is
    // refused until the holder lets go; null is accepted either way.
    if (window == mCapture) return true;
    if (window && !IsWindowValid(window)) return false;
    if (!mCaptureTakeOver && mCapture && window) return false;
    cKRAutoRef<cIKRWin> old(mCapture);
    // The slot changes before the messages go out, so both handlers already see the new holder.
    // Both get the same pair, old window first and new window second.
    Hold(mCapture, window);
    cKRAutoRef<cIKRWin> now(window);
    const auto p1 = reinterpret_cast<uintptr_t>(old.Get()), p2 = reinterpret_cast<uintptr_t>(window);
    if (old) SendMessage(old, kKRWinCaptureChanged, p1, p2, 0);
    if (window) SendMessage(window, kKRWinCaptureChanged, p1, p2, 0);
    return true;
}

// Only the holder can give capture back. The simulated move is posted to the device window, so
// mouse-over changes when that message comes in, not during this call.
bool cKRWinMgr::ReleaseCapture(cIKRWin* window) {
    if (!window || window != mCapture) return false;
    SetCapture(nullptr);
    // The window under the cursor is found again through the normal input path.
    SimulateMouse(kKRWinMouseMove, mMouseX, mMouseY, mModifiers);
    return true;
}

// Returns the window that really has the focus afterwards, so a refused request shows as a result
// other than the window asked for.
cIKRWin* cKRWinMgr::SetFocus(cIKRWin* window) {
    if (window == mFocus) return mFocus;
    if (window && !IsWindowValid(window)) return mFocus;
    if (window && !window->TestFlag(kKRWinFlagAcceptFocus)) return mFocus;
    // Hidden windows hand the focus on to their notify targets; a ring of them would
    // hand it round for ever.
    if (mFocusDepth >= kMaxFocusHandOn) return mFocus;
    // Counts nested calls and takes the count back on every return path. With a limit of 16, the
    // seventeenth call inside the others is turned away.
    struct Depth {
        int32_t& depth;
        explicit Depth(int32_t& d) : depth(++d) {}
        ~Depth() { --depth; }
    } depth(mFocusDepth);
    cKRAutoRef<cIKRWin> old(mFocus);
    cKRAutoRef<cIKRWin> now(window);
    if (old) SendMessage(old, kKRWinFocusLost, reinterpret_cast<uintptr_t>(window), 0, 0);
    // A handler of the loss may have deleted the new window.
    if (window && !IsWindowValid(window)) window = nullptr;
    // The slot changes between the two messages: the loser still reads as focused during its
    // handler, the winner already does during its own.
    Hold(mFocus, window);
    if (window) SendMessage(window, kKRWinFocusGained, reinterpret_cast<uintptr_t>(old.Get()), 0, 0);
    // Read again, because the handler of the gain may have passed the focus on.
    return mFocus;
}

// Returns true only when the window changed. A remembered window that is no longer registered is
// dropped without an exit message.
bool cKRWinMgr::SetMouseOver(cIKRWin* window) {
    if (mMouseOver && !IsWindowValid(mMouseOver)) Hold(mMouseOver, nullptr);
    if (window && !IsWindowValid(window)) window = nullptr;
    if (window == mMouseOver) return false;
    cKRAutoRef<cIKRWin> old(mMouseOver);
    cKRAutoRef<cIKRWin> now(window);
    if (old) SendMessage(old, kKRWinMouseExit, reinterpret_cast<uintptr_t>(window), 0, 0);
    if (window) SendMessage(window, kKRWinMouseEnter, reinterpret_cast<uintptr_t>(old.Get()), 0, 0);
    // Stored only after both messages, so GetMouseOver gives the old window inside the handlers.
    // The second check covers an enter handler that deleted the window.
    Hold(mMouseOver, window && IsWindowValid(window) ? window : nullptr);
    return true;
}

// A window counts as inside itself, and null is inside nothing, so empty slots can be passed in.
bool cKRWinMgr::IsInside(cIKRWin* window, cIKRWin* container) {
    return window && (window == container || window->IsDescendantOf(container));
}

// Clears the slots that point to the window or to a descendant, so it must run while the parent
// links still stand.
bool cKRWinMgr::ForgetWindow(cIKRWin* window) {
    if (!window) return false;
    if (IsInside(mCapture, window)) SetCapture(nullptr);
    if (IsInside(mFocus, window) || (mFocus && !IsWindowValid(mFocus))) {
        cIKRWin* next = window->GetNotifyTarget();
        // A notify target that is gone or lies within the closing subtree cannot take the focus;
        // the root does so instead, unless it is closing too.
        if (!IsWindowValid(next) || IsInside(next, window)) next = nullptr;
        cIKRWin* fallback = mRoot && !IsInside(mRoot, window) ? mRoot : nullptr;
        // Emptied first so that SetFocus sends no loss message into the closing subtree. If the
        // next window refuses, the focus stays empty.
        Hold(mFocus, nullptr);
        SetFocus(next ? next : fallback);
    }
    if (IsInside(mMouseOver, window)) Hold(mMouseOver, nullptr);
    if (IsInside(mModal, window)) Hold(mModal, nullptr);
    return true;
}

bool cKRWinMgr::GetMousePos(int32_t* x, int32_t* y) {
    if (!x || !y) return false;
    *x = mMouseX, *y = mMouseY;
    return true;
}

bool cKRWinMgr::GetMousePosIn(cIKRWin* window, int32_t* x, int32_t* y) {
    return IsWindowValid(window) && GetMousePos(x, y) && window->RootToLocal(x, y);
}

// The position is recorded even when the system cursor cannot be moved and the result is false.
bool cKRWinMgr::SetMousePos(int32_t x, int32_t y) {
    mMouseX = x, mMouseY = y;
    cKRAutoRef<cIKRFrameWorkW32> w32;
    if (!mFrameWork || !mFrameWork->QueryInterface(cIKRFrameWorkW32::kIID, w32.ReceiveVoid())) return false;
    return platform::SetCursorClientPos(w32->GetMainWindow(), x, y);
}

// The cursor set keeps the system's display counter at exactly shown or hidden.
bool cKRWinMgr::ShowCursor(bool on) {
    if (!mCursorSet) return false;
    if (on)
        mCursorSet->ShowSystemCursor();
    else
        mCursorSet->HideSystemCursor();
    return true;
}

void cKRWinMgr::SetLastMouse(int32_t x, int32_t y, uint32_t modifiers) {
    mMouseX = x, mMouseY = y, mModifiers = modifiers;
}

// --- deletion -----------------------------------------------------------------------

bool cKRWinMgr::DeleteWindow(cIKRWin* window) {
    // Inside a deferral, true means only that the deletion is noted. A window below one already
    // pending is not added, since it goes with its ancestor.
    if (mDeferCount < 1) return DeleteWindowNow(window);
    if (!IsWindowValid(window)) return false;
    if (!IsPendingDeletion(window)) mPendingDeletions.emplace_back(window, RegistrationOf(window));
    return true;
}

bool cKRWinMgr::DeleteWindowNow(cIKRWin* window) {
    if (!IsWindowValid(window)) return false;
    ForgetWindow(window);
    cIKRWin* parent = window->GetParent();
    // A registered parent removes its own child; a window without one is shut down here under a
    // temporary reference.
    if (IsWindowValid(parent)) return parent->DeleteChild(window);
    cKRAutoRef<cIKRWin> hold(window);
    window->Shutdown();
    return true;
}

bool cKRWinMgr::IsPendingDeletion(cIKRWin* window) {
    for (auto& [pending, registration] : mPendingDeletions)
        if (RegistrationOf(pending) == registration && IsInside(window, pending)) return true;
    return false;
}

bool cKRWinMgr::BeginDeferDeletions() {
    ++mDeferCount;
    return true;
}

bool cKRWinMgr::EndDeferDeletions() {
    // An extra End stops at zero, so the next Begin still defers.
    mDeferCount = std::max(0, mDeferCount - 1);
    if (mDeferCount == 0) FlushDeletions();
    return true;
}

bool cKRWinMgr::FlushDeletions() {
    if (mFlushing) return false;
    mFlushing = true;
    // The list is swapped out before the walk, so deletions noted meanwhile go into a new list.
    // The nested flush returns false, and they wait for the next one.
    for (auto& [window, registration] : std::exchange(mPendingDeletions, {}))
        // A window that went another way meanwhile (or whose address was reused) is skipped.
        if (RegistrationOf(window) == registration) DeleteWindowNow(window);
    mFlushing = false;
    return true;
}

// --- ticks and hooks ----------------------------------------------------------------

bool cKRWinMgr::StartTicks(cIKRWin* window) {
    // Unregistered windows give 0 and are refused. Asking twice leaves the single existing entry.
    const uint64_t registration = RegistrationOf(window);
    if (registration == 0) return false;
    mTickWindows.emplace(registration, window);
    return true;
}

bool cKRWinMgr::StopTicks(cIKRWin* window) {
    auto it = mTickWindows.find(RegistrationOf(window));
    if (it == mTickWindows.end()) return false;
    if (mTickCursor == it) ++mTickCursor;
    mTickWindows.erase(it);
    return true;
}

bool cKRWinMgr::SendTicks() {
    if (mTickWindows.empty()) return true;
    const uint32_t now = GetMilliseconds();
    // The cursor lives in the manager: a window that stops ticking (or is deleted) during
    // the walk moves it on instead of breaking it.
    for (mTickCursor = mTickWindows.begin(); mTickCursor != mTickWindows.end();) {
        cIKRWin* window = mTickCursor->second;
        // Moved on before the send, so the handler may remove its own window. A nested SendTicks
        // leaves the cursor at the end, which also finishes the outer walk.
        ++mTickCursor;
        SendMessage(window, kKRWinTick, now, 0, 0);
    }
    return true;
}

bool cKRWinMgr::AddGlobalHook(cIKRWinMessageHook* hook) {
    if (!hook || std::find(mGlobalHooks.begin(), mGlobalHooks.end(), hook) != mGlobalHooks.end()) return false;
    hook->AddRef();
    mGlobalHooks.push_back(hook);
    return true;
}

bool cKRWinMgr::RemoveGlobalHook(cIKRWinMessageHook* hook) {
    auto it = std::find(mGlobalHooks.begin(), mGlobalHooks.end(), hook);
    if (it == mGlobalHooks.end()) return false;
    mGlobalHooks.erase(it);
    hook->Release();
    return true;
}

bool cKRWinMgr::OfferToGlobalHooks(cKRWinMessage* message) {
    // The copy holds references, so a hook may add or remove hooks during the call; one removed by
    // an earlier hook still sees this message. The first to return true ends the offer.
    std::vector<cKRAutoRef<cIKRWinMessageHook>> hooks(mGlobalHooks.begin(), mGlobalHooks.end());
    for (auto& hook : hooks)
        if (hook->OnWinMessage(nullptr, message)) return true;
    return false;
}
