#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "windows/IKRWinMessageHandler.h"
#include "framework/com/KRAutoRef.h"

#include <atomic>
#include <cstdint>

class cIKRWin;
class cIKRFont;

// A modal dialog of the application: a layout resource loaded through the layout loader
// into a parent, its framed window (0x10000) centred and run in the window manager's modal
// loop, ended by the button that closed it. Buttons 0x10001, 0x10002 and 0x10003 end it
// with results 0, 1 and 2; 4 means it could not be shown (no layout, or PrepareWindow
// refused). The dialog makes itself the framed window's handler to see the buttons. It
// loads its layout on first use and takes it down after each run unless kept loaded.
class cKPDialog : public cKRUnknownOfMT<cIKRWinMessageHandler> {
public:
    // The layout's windows.
    static constexpr uint32_t kFramedWindowId = 0x10000;
    static constexpr uint32_t kFirstResultButtonId = 0x10001;
    static constexpr uint32_t kLastResultButtonId = 0x10003;
    static constexpr int32_t kResultNotShown = 4;

    explicit cKPDialog(uint32_t layoutId);
    cKPDialog(const cKPDialog&) = delete;
    cKPDialog& operator=(const cKPDialog&) = delete;

    bool QueryInterface(uint32_t iid, void** out) override;
    // Ends the run on a result button; never consumes the message.
    bool DoMessage(cIKRWin* window, cKRWinMessage* message) override;
    bool DoMessageParts(cIKRWin*, uint32_t, uintptr_t, uintptr_t, uintptr_t) override { return false; }

    virtual void SetFont(cIKRFont* font);
    // Hides the dialog window, takes it out of its parent and shuts it down.
    virtual void Close();
    int32_t DoModal(cIKRWin* parent, bool centre);
    void SetKeepLoaded(bool keep) { mKeepLoaded = keep; }

protected:
    ~cKPDialog() override;
    // False keeps the dialog from running (the result is then 4).
    virtual bool PrepareWindow(cIKRWin*) { return true; }
    virtual int32_t OnResult2() { return 2; }
    virtual int32_t OnResult1() { return 1; }
    virtual int32_t OnResult0() { return 0; }
    // The button id of an activated button command shown while the dialog runs, else 0.
    uint32_t ActivatedButton(cKRWinMessage* message);

    cIKRWin* DialogWindow() const { return mWindow.Get(); }
    cIKRFont* Font() const { return mFont.Get(); }

    // The modal loop's result as the dialog answers it: 0, 1 and 2 through OnResult0..2,
    // any other value unchanged.
    virtual int32_t MapResult(int32_t modal);

private:
    bool Load(cIKRWin* parent);

    uint32_t mLayoutId;
    cKRAutoRef<cIKRWin> mWindow;
    cKRAutoRef<cIKRFont> mFont;
    bool mKeepLoaded = false;
    bool mLoaded = false;
};
