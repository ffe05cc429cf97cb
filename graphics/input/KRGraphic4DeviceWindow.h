#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRServicePart.h"
#include "framework/com/KRSystemService.h"
#include "framework/text/KRString.h"
#include "framework/types/KRRect.h"
#include "graphics/input/KRGraphic4IDeviceWindow.h"
#include "graphics/base/KRGraphic4ObjectBase.h"
#include "platform/Window.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nKRGraphic4 {

// The device window: the program's one top-level window, a framework service. It turns
// window messages into its events (paint and activation notices, size and move records,
// mouse and key records, a close request, posted words), keeps the frame style, the
// client size and full screen, and throttles painting while nothing is to be seen.
//
// On this platform the window manager draws the frame and no system-wide mouse
// decorations exist, so there is nothing to hide or restore while the mouse is over the
// window; the screen saver is held off through the window layer.
class cDeviceWindow final : public cObjectBase, public cIDeviceWindow {
public:
    static constexpr uint32_t kCLSID = 0xbb637286;
    static constexpr uint32_t kServiceID = kDeviceWindowServiceID;
    static constexpr int32_t kPriority = 1500002;
    // Answered by the window system's part (its one operation answers true).
    static constexpr uint32_t kWindowSystemPartIID = 0xe98b2f57;
    static constexpr uint32_t kDefaultStyleFlags = 15;
    static constexpr uint32_t kInitBehaviourFlags = 10;
    static constexpr uint32_t kBrushColour = 0x025EA8;  // red 2, green 94, blue 168
    static constexpr uintptr_t kTimerID = 0;
    static constexpr uint32_t kTimerPeriodMillis = 2000;
    // The private message whose wParam becomes a PostedMsgEvent.
    static constexpr uint32_t kPostedMessage = 0x702;

    cDeviceWindow();
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cObjectBase::AddRef(); }
    uint32_t Release() override { return cObjectBase::Release(); }

    // cIDeviceWindow
    void SetStyleFlags(int32_t flags) override;
    void SetCaption(const char* caption) override;
    void SetClientSize(int32_t width, int32_t height) override;
    void SetMinimumClientSize(int32_t width, int32_t height) override;
    void CenterOnMonitor(cIDisplayDeviceInfo* display) override;
    void SetBehaviourFlags(uint32_t flags) override;
    void Activate(bool active) override;
    void LockUpdates() override;
    void UnlockUpdates() override;
    void Repaint() override;
    void FillWithBrush() override;
    int32_t GetStyleFlags() override { return int32_t(mStyleFlags); }
    void GetCaption(cKRString* out) override;
    cKRRect GetClientScreenRect() override;
    void GetMinimumClientSize(int32_t* width, int32_t* height) override;
    uint32_t GetBehaviourFlags() override { return mBehaviourFlags; }
    bool IsActive() override;
    bool IsMinimized() override;
    bool IsMaximized() override;
    bool IsUnlocked() override { return mUpdateLocks == 0; }
    void SetFullScreen(bool on) override;
    void SetInputSuspended(bool suspended) override;
    bool IsFullScreen() override { return mFullScreen; }
    uintptr_t GetWindowHandle() override { return mWindow; }
    uint16_t GetClassAtom() override { return mClassAtom; }
    uintptr_t GetMonitor() override;
    bool SetMessageHook(cIKRMessageHook* hook, bool add) override;

    // Service operations (reached through the service part).
    bool Init();
    bool Shutdown();
    bool OnTick();

    // The window's message handling (after the hooks); public for the window procedure.
    intptr_t HandleOwnMessage(uint32_t message, uintptr_t wParam, intptr_t lParam);
    // The input code page's encoding number (KRConvertText): 16 when the language has none.
    int32_t GetInputEncoding() const { return mInputEncoding; }
    bool IsPaintPending() const { return mPaintPending; }

protected:
    const cKREventTypeTable& GetEventTable() override;

private:
    ~cDeviceWindow() override = default;

    class cWindowSystemPart final : public cIKRUnknown {
    public:
        explicit cWindowSystemPart(cDeviceWindow* owner) : mOwner(owner) {}
        bool QueryInterface(uint32_t iid, void** out) override { return mOwner->QueryInterface(iid, out); }
        uint32_t AddRef() override { return mOwner->AddRef(); }
        uint32_t Release() override { return mOwner->Release(); }
        virtual bool Answer() { return true; }

    private:
        cDeviceWindow* mOwner;
    };

    static intptr_t WindowProc(uintptr_t window, uint32_t message, uintptr_t wParam, intptr_t lParam);

    void BroadcastCanvasEvent(int32_t kind);
    void BroadcastSizeMove(const cKRRect& rect, uint32_t flags);
    void SendMouse(int32_t kind, int32_t x, int32_t y, uintptr_t keyFlags, bool doubleClick, int32_t wheelDelta);
    void SendKey(int32_t kind, int32_t code, int32_t repeatCount, uint32_t modifiers);
    void CollectCharacterByte(uint8_t byte, int32_t repeatCount);
    void StartMouseTracking();
    void UpdateRenderActive();
    void SaveRect();
    void ApplySavedRect();
    bool IsNormalState();
    void OnPaint();
    void OnSizing(uint32_t edge, platform::Rect* rect);
    void OnSize(uint32_t type);
    void OnEndSizeMove();
    void SetInputCodePage(uint32_t codePage);
    static uint32_t KeyStateModifiers();
    static uint32_t MouseModifiers(uintptr_t keyFlags);

    cKRServicePart<cDeviceWindow> mService{this, kServiceID, kPriority};
    cWindowSystemPart mWindowSystemPart{this};
    uint32_t mStyleFlags = kDefaultStyleFlags;
    uint32_t mBehaviourFlags = 0;
    bool mFullScreen = false;
    bool mInputSuspended = false;
    bool mInSizeMove = false;
    bool mMovedInSizeMove = false;
    bool mResizedInSizeMove = false;
    bool mMouseTracked = false;
    bool mPaintPending = false;
    std::string mCharacterBytes;  // the bytes of one character being typed
    uint32_t mCharacterLength = 0;
    cKRString mCaption;
    int32_t mUpdateLocks = 0;
    int32_t mMinimumWidth = 0;
    int32_t mMinimumHeight = 0;
    cKRRect mSavedRect;
    uint16_t mClassAtom = 0;
    uintptr_t mWindow = 0;
    uint32_t mWindowStyle = 0;
    uint32_t mWindowExStyle = 0;
    int32_t mInputEncoding = 16;
    std::vector<cKRAutoRef<cIKRMessageHook>> mHooks;
};

}  // namespace nKRGraphic4
