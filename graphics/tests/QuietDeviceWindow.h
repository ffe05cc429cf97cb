#pragma once
#include "graphics/input/KRGraphic4IDeviceWindow.h"

// A device window that is shown, active and windowed and does nothing asked of it: test
// windows derive from it (with their own reference counting) and answer only what they
// exercise.
class QuietDeviceWindow : public nKRGraphic4::cIDeviceWindow {
public:
    using cIDisplayDeviceInfo = nKRGraphic4::cIDisplayDeviceInfo;

    void SetStyleFlags(int32_t) override {}
    void SetCaption(const char*) override {}
    void SetClientSize(int32_t, int32_t) override {}
    void SetMinimumClientSize(int32_t, int32_t) override {}
    void CenterOnMonitor(cIDisplayDeviceInfo*) override {}
    void SetBehaviourFlags(uint32_t) override {}
    void Activate(bool) override {}
    void LockUpdates() override {}
    void UnlockUpdates() override {}
    void Repaint() override {}
    void FillWithBrush() override {}
    int32_t GetStyleFlags() override { return 0; }
    void GetCaption(cKRString*) override {}
    cKRRect GetClientScreenRect() override { return {}; }
    void GetMinimumClientSize(int32_t*, int32_t*) override {}
    uint32_t GetBehaviourFlags() override { return 0; }
    bool IsActive() override { return true; }
    bool IsMinimized() override { return false; }
    bool IsMaximized() override { return false; }
    bool IsUnlocked() override { return true; }
    void SetFullScreen(bool) override {}
    void SetInputSuspended(bool) override {}
    bool IsFullScreen() override { return false; }
    uintptr_t GetWindowHandle() override { return 0; }
    uint16_t GetClassAtom() override { return 0; }
    uintptr_t GetMonitor() override { return 0; }
    bool SetMessageHook(cIKRMessageHook*, bool) override { return false; }
};
