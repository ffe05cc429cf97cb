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
// field, file-type box and their two labels. Its OK and Cancel buttons stay the browser's;
// they stand side by side in its bottom right corner, and the folder list fills the rest
// of the area its layout gives it.
class cKPWinFileBrowser final : public cKRWinFileBrowser, public cIKPWinFileBrowser {
public:
    static constexpr uint32_t kCLSID = cIKPWinFileBrowser::kCLSID;
    // The program's labels that name the buttons in the user's language.
    static constexpr uint32_t kCaptionGroup = 0x7f8760bb;
    static constexpr uint32_t kOKCaption = 0x00080012;
    static constexpr uint32_t kCancelCaption = 0x00080025;

    cKPWinFileBrowser();
    // The class factory: the browser's marker interface, null when no window manager runs.
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRWin::AddRef(); }
    uint32_t Release() override { return cKRWin::Release(); }
    bool Init() override;
    bool LayoutElements() override;

private:
    ~cKPWinFileBrowser() override = default;
    void NameButtons();
};
