#pragma once
#include "platform/MessageQueue.h"

class cKRClipboardObject;
class cKRString;

// The system clipboard's side of clipboard 0: a hidden window in the system's chain of
// clipboard viewers that imports text copied in other programs, and the transfer of the
// program's text to the system. The reading and writing depths keep a transfer in one
// direction from echoing back in the other.
class cKRClipboardViewer {
public:
    static constexpr const char* kWindowClass = "Win32ClipboardSupportClass";
    static constexpr const char* kWindowTitle = "Win32ClipboardSupport";

    // Joins the chain; the system then offers its current text at once.
    explicit cKRClipboardViewer(cKRClipboardObject* owner);
    // Leaves the chain and destroys the window.
    ~cKRClipboardViewer();
    cKRClipboardViewer(const cKRClipboardViewer&) = delete;
    cKRClipboardViewer& operator=(const cKRClipboardViewer&) = delete;

    // False while writing, when the system clipboard cannot be read or holds no text.
    bool ReadSystemText(cKRString* out);
    // Nothing while reading (a paste from the system must not loop back).
    bool WriteSystemText(const cKRString& text);

private:
    static platform::LResult WindowProc(platform::WindowHandle window, uint32_t message, platform::WParam wParam,
                                        platform::LParam lParam);
    void OnDrawClipboard();

    cKRClipboardObject* mOwner;
    bool mEnabled = true;
    int32_t mReadingDepth = 0;
    int32_t mWritingDepth = 0;
    platform::WindowHandle mWindow = 0;
    platform::WindowHandle mNextViewer = 0;
};
