#pragma once
#include "controls/KRWinFileBrowser.h"

#include <cstdint>

// The marker the application's file browser answers, so that its dialog can tell it from
// the toolkit's browser.
class cIKPWinFileBrowser : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0f7e2bf3;
    static constexpr uint32_t kCLSID = 0x0f7e23e0;
};

// The application's folder chooser: the toolkit's file browser without its file-name
// field, file-type box and their two labels. Its OK and Cancel buttons stay the browser's.
class cKPWinFileBrowser final : public cKRWinFileBrowser, public cIKPWinFileBrowser {
public:
    static constexpr uint32_t kCLSID = cIKPWinFileBrowser::kCLSID;

    cKPWinFileBrowser();
    // The class factory: the browser's marker interface, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }

private:
    ~cKPWinFileBrowser() override = default;
};
