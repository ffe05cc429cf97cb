#pragma once
#include "app/ui/KPDialog.h"

#include <string>
#include <utility>

// The file dialog (layout 0xBECA0999) around the application's file browser (window
// 0x10006): OK (0xBAA55D58) ends it with 2, Cancel (0xBAA55D59) with 0, any other button
// with 4. The browser lists folders only while the dialog runs.
class cKPFileDialog : public cKPDialog {
public:
    static constexpr uint32_t kFileDialogLayout = 0xbeca0999;
    static constexpr uint32_t kBrowserWindowId = 0x10006;
    static constexpr uint32_t kOKButtonId = 0xbaa55d58;
    static constexpr uint32_t kCancelButtonId = 0xbaa55d59;
    // What the buttons end the modal run with, and what the dialog answers for them.
    static constexpr int32_t kModalOK = 0x10003;
    static constexpr int32_t kModalCancel = 0x10001;
    // The marker interface the application's file browser answers.
    static constexpr uint32_t kBrowserMarkerIID = 0x0f7e2bf3;

    cKPFileDialog() : cKPDialog(kFileDialogLayout) {}

    bool DoMessage(cIKRWin* window, cKRWinMessage* message) override;
    // The full path of the folder selected in the browser ("C:\\dir\\"), or of the folder
    // it shows when only the way back is highlighted; false without a browser or when a
    // file is selected.
    bool GetSelectedPath(std::string& out);
    // The folder the browser lists first; without one, or when it does not exist, the
    // browser starts at its own start path.
    void SetStartFolder(std::string folder) { mStartFolder = std::move(folder); }

protected:
    ~cKPFileDialog() override = default;
    bool PrepareWindow(cIKRWin* window) override;
    int32_t MapResult(int32_t modal) override;

private:
    cKRAutoRef<cIKRUnknown> mBrowser;
    std::string mStartFolder;
};
