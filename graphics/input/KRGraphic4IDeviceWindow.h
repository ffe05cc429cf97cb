#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"
#include "graphics/input/IKRMessageHook.h"
#include "graphics/input/KRGraphic4DeviceWindowEvents.h"

#include <cstdint>

class cKRString;

namespace nKRGraphic4 {

class cIDisplayDeviceInfo;

inline constexpr uint32_t kDeviceWindowServiceID = 0xfb6372ee;

// The one top-level window the devices present into. Its events come through its event
// source (cIDeviceWindowEvents, the same object).
class cIDeviceWindow : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xbb6377fa;

    // Style flags: 1 sizable frame, 2 system menu and minimize box, 4 maximize box,
    // 8 caption. -1 keeps the flags and recomputes the style.
    virtual void SetStyleFlags(int32_t flags) = 0;
    // UTF-8.
    virtual void SetCaption(const char* caption) = 0;
    virtual void SetClientSize(int32_t width, int32_t height) = 0;
    virtual void SetMinimumClientSize(int32_t width, int32_t height) = 0;
    // Centres the normal client rectangle in the monitor's work area (shrunk to fit).
    virtual void CenterOnMonitor(cIDisplayDeviceInfo* display) = 0;
    // Behaviour flags: 1 equal-step sizing, 2 allow screen saver and power saving, 4 sleep
    // 15 ms before painting while not active, 8 repaint on every tick, 0x10 keep
    // rendering while minimized.
    virtual void SetBehaviourFlags(uint32_t flags) = 0;
    virtual void Activate(bool active) = 0;
    // Nested: while locked a paint only fills the window with its brush.
    virtual void LockUpdates() = 0;
    virtual void UnlockUpdates() = 0;
    virtual void Repaint() = 0;
    virtual void FillWithBrush() = 0;
    virtual int32_t GetStyleFlags() = 0;
    virtual void GetCaption(cKRString* out) = 0;
    virtual cKRRect GetClientScreenRect() = 0;
    virtual void GetMinimumClientSize(int32_t* width, int32_t* height) = 0;
    virtual uint32_t GetBehaviourFlags() = 0;
    virtual bool IsActive() = 0;
    virtual bool IsMinimized() = 0;
    virtual bool IsMaximized() = 0;
    virtual bool IsUnlocked() = 0;
    virtual void SetFullScreen(bool on) = 0;
    // While suspended, key and mouse messages send nothing.
    virtual void SetInputSuspended(bool suspended) = 0;
    virtual bool IsFullScreen() = 0;
    virtual uintptr_t GetWindowHandle() = 0;
    virtual uint16_t GetClassAtom() = 0;
    // 0 when the window is on no monitor.
    virtual uintptr_t GetMonitor() = 0;
    // add: false when already present; remove: false when absent.
    virtual bool SetMessageHook(cIKRMessageHook* hook, bool add) = 0;
};

}  // namespace nKRGraphic4
