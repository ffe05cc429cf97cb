#pragma once
#include "framework/com/KRSystemService.h"
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRUnknownOwned.h"
#include "framework/input/BQKeyState.h"
#include "framework/threads/KRMessageServer2.h"
#include "windows/IKRWinMgr.h"
#include "windows/KRWinRegistry.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

class cIKRFrameWork;
class cIKRWinMsgBox;

// The window manager service (registry, capture, focus, mouse-over, posted messages,
// deferred deletions, ticks). Liveness is by registration: every registration gets a
// number that is never reused, and a posted message remembers its target's number, so a
// message for a deleted window is dropped even when a new window takes the same address.
class cKRWinMgr final : public cKRSystemService, public cIKRWinMgr {
public:
    static constexpr uint32_t kCLSID = 0x84174448;

    cKRWinMgr();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;

    cIKRWin* GetRootWindow() override { return mRoot; }
    bool SetRootWindow(cIKRWin* window) override;
    bool QueryRootWindow(uint32_t iid, void** out) override;
    bool RepaintAll() override;
    bool SendMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) override;
    bool SendMessage(cIKRWin* target, cKRWinMessage* message) override;
    bool PostMessage(cIKRWin* target, uint32_t kind, uintptr_t p1, uintptr_t p2, uintptr_t p3) override;
    bool PostMessage(cIKRWin* target, const cKRWinMessage* message) override;
    bool DeliverPostedMessages() override;
    bool RegisterWindow(cIKRWin* window) override;
    bool UnregisterWindow(cIKRWin* window) override;
    bool ForgetWindow(cIKRWin* window) override;
    bool DeleteWindow(cIKRWin* window) override;
    bool IsWindowValid(cIKRWin* window) override;
    cIKRWin* RootWindowAtPoint(int32_t x, int32_t y) override;
    bool SetMouseOver(cIKRWin* window) override;
    cIKRWin* GetMouseOver() override { return mMouseOver; }
    bool StartTicks(cIKRWin* window) override;
    bool StopTicks(cIKRWin* window) override;
    cIKRWin* GetCapture() override { return mCapture; }
    bool SetCapture(cIKRWin* window) override;
    bool ReleaseCapture(cIKRWin* window) override;
    cIBQCursorSet* GetCursorSet() override { return mCursorSet; }
    bool ShowCursor(bool on) override;
    bool GetMousePos(int32_t* x, int32_t* y) override;
    bool GetMousePosIn(cIKRWin* window, int32_t* x, int32_t* y) override;
    bool SetMousePos(int32_t x, int32_t y) override;
    cIKRWin* GetFocus() override { return mFocus; }
    cIKRWin* SetFocus(cIKRWin* window) override;
    cBQKeyState* GetKeyboardState() override { return &mKeyboard; }
    bool AddGlobalHook(cIKRWinMessageHook* hook) override;
    bool RemoveGlobalHook(cIKRWinMessageHook* hook) override;
    bool MarkAllDirty() override;
    bool DeleteWindowNow(cIKRWin* window) override;
    bool FlushDeletions() override;
    bool IsPendingDeletion(cIKRWin* window) override;
    bool BeginDeferDeletions() override;
    bool EndDeferDeletions() override;
    bool SendTicks() override;
    bool OfferToGlobalHooks(cKRWinMessage* message) override;
    uint32_t GetMilliseconds() override;
    bool ProcessMouseMessage(cKRWinMessage* message) override;
    bool ProcessKeyMessage(cKRWinMessage* message) override;
    bool SimulateInput(uint32_t kind, uintptr_t modifiers, uintptr_t lparam) override;
    bool SimulateMouse(uint32_t kind, int32_t x, int32_t y, uint32_t modifiers) override;
    nKRGraphic4::cIInputWindowControl* GetDeviceWindow() override { return mDeviceWindow.Get(); }
    int32_t DoModal(cIKRWin* window) override;
    bool IsModalActive() override { return mModalDepth > 0; }
    int32_t GetModalDepth() override { return mModalDepth; }
    using cIKRWinMgr::EndModal;
    bool EndModal(uintptr_t id, int32_t result) override;
    bool RecordModalEnd(uintptr_t id, int32_t result) override;
    int32_t RunModalLoop(uintptr_t id, cIKRFrameWork* framework, int32_t failResult, int32_t quitResult) override;
    int32_t MessageBox(const char* text, const char* caption, uint32_t style) override;

    // Links the device window and listens to its event source (Init takes the input
    // service's; null unlinks).
    bool AttachDeviceWindow(nKRGraphic4::cIInputWindowControl* window);
    // The window that holds input while a dialog runs modally (null: none).
    void SetModalWindow(cIKRWin* window) { Hold(mModal, window); }
    cIKRWin* GetModalWindow() { return mModal; }

    // Tests run fades and ticks on a clock of their own (null: the monotonic clock).
    void SetClock(std::function<uint32_t()> clock) { mClock = std::move(clock); }
    // Records the mouse position and modifiers of the last mouse message.
    void SetLastMouse(int32_t x, int32_t y, uint32_t modifiers);
    size_t GetPostedCount();

private:
    ~cKRWinMgr() override;

    // One listener per event stream of the device window; they live inside the manager.
    class cEventListener final : public cKRUnknownOwned<cIKRMessageTarget2> {
    public:
        cEventListener(cKRWinMgr* manager, uint32_t type) : mManager(manager), mType(type) {}
        bool QueryInterface(uint32_t iid, void** out) override;
        bool DoMessage(cIKRMessage2* message) override;
        uint32_t Type() const { return mType; }

    private:
        cKRWinMgr* mManager;
        uint32_t mType;
    };
    bool OnDeviceNotification(cIKRMessage2* event);
    bool OnMouseEvent(cIKRMessage2* event);
    bool OnKeyEvent(cIKRMessage2* event);
    bool ResizeRootToDeviceWindow();
    bool RouteCapturedMouse(cKRWinMessage* message, int32_t x, int32_t y);
    bool OfferKeyUpwards(cIKRWin* target, cKRWinMessage* record, bool stopAtModal);
    // The start of each modal-loop pass: one framework tick, and a yield every few passes.
    static void TickModalPass(cIKRFrameWork* framework, uint32_t pass);
    bool PostModalRecord(uint32_t kind, cIKRWin* window);
    // Asks the second message server for a message-box dialog; true with one in box.
    static bool RequestMessageBox(cKRAutoRef<cIKRWinMsgBox>& box);
    void RestoreFocusAfterModal(cIKRWin* dialog, cIKRWin* focus, cIKRWin* modal);

    struct sPosted {
        cIKRWin* target;        // null: every window
        uint64_t registration;  // the target's registration number
        cKRWinMessage message;
    };
    // A window reference held by the manager (capture, focus, mouse-over, root).
    void Hold(cIKRWin*& slot, cIKRWin* window);
    uint64_t RegistrationOf(cIKRWin* window);
    bool IsInside(cIKRWin* window, cIKRWin* container);
    void Broadcast(cKRWinMessage* message);

    std::mutex mQueueLock;  // guards the queue, and changes of the registry
    std::deque<sPosted> mPosted;
    size_t mBudget = 0;
    bool mStarted = false;
    cIKRWin* mCapture = nullptr;
    cIKRWin* mFocus = nullptr;
    cIKRWin* mMouseOver = nullptr;
    cIKRWin* mRoot = nullptr;
    cIKRWin* mModal = nullptr;
    cKRAutoRef<nKRGraphic4::cIInputWindowControl> mDeviceWindow;
    cKRAutoRef<cIKRMessageServer2> mEventSource;
    cEventListener mNotificationListener;
    cEventListener mMouseListener;
    cEventListener mKeyListener;
    cKRWinRegistry mRegistry;
    uint64_t mNextRegistration = 1;
    cIKRFrameWork* mFrameWork = nullptr;
    cBQKeyState mKeyboard;
    cIBQCursorSet* mCursorSet = nullptr;  // referenced
    int32_t mMouseX = 0, mMouseY = 0;
    uint32_t mModifiers = 0;
    bool mPaintingEnabled = true;
    int32_t mDeferCount = 0;
    std::vector<std::pair<cIKRWin*, uint64_t>> mPendingDeletions;
    bool mFlushing = false;
    uint32_t mNextSerial = 1;
    std::vector<cIKRWinMessageHook*> mGlobalHooks;  // referenced
    std::map<uint64_t, cIKRWin*> mTickWindows;      // by registration: the order windows asked
    std::map<uint64_t, cIKRWin*>::iterator mTickCursor = mTickWindows.end();
    std::function<uint32_t()> mClock;
    uint64_t mClockStart = 0;
    int32_t mFocusDepth = 0;  // nested SetFocus calls (focus handed on by hidden windows)
    static constexpr int32_t kMaxFocusHandOn = 16;
    int32_t mModalDepth = 0;
    std::map<uintptr_t, int32_t> mModalResults;  // ends that arrived for outer dialogs
    // Settings fixed at construction.
    bool mCaptureTakeOver = true;
    bool mModalReleasesCapture = true;
    bool mModalShows = true;
    bool mModalBringsToTop = true;
    bool mModalRemovesFromParent = false;
    bool mModalRemovesAddedToRoot = true;
};
