#pragma once
#include "windows/KRWin.h"

// The custom window's own interface.
class cIKRWinCustom : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x678d1e84;
    virtual cIKRWin* GetWindow() = 0;
};

// A plain filled rectangle whose parent handles its input: the class layout scripts fall
// back to when an element's class cannot be made, and one scripts may name directly.
class cKRWinCustom final : public cKRWin, public cIKRWinCustom {
public:
    static constexpr uint32_t kCLSID = 0x478d1e6f;

    cKRWinCustom() = default;
    // The window part of a new custom window; null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }
    cIKRWin* GetWindow() override { return this; }

    // Mouse positions become the parent's and every message goes to the parent.
    bool DoMessage(cKRMessage* message) override;
    bool DrawContent() override;
    // Keys are reported to the notify target.
    bool OnKeyDown(uint32_t key, uintptr_t modifiers, uintptr_t unused) override;
    bool OnKeyUp(uint32_t key, uintptr_t modifiers, uintptr_t unused) override;

private:
    bool ReportKey(uint32_t kind, uint32_t key, uintptr_t modifiers);
};
