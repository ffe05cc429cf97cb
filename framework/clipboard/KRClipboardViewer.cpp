/*
 * Links clipboard 0 to the system through a window in the clipboard viewer chain. A draw message
 * makes OnDrawClipboard read the system's text into the owner, while the owner's SetData calls
 * WriteSystemText for the other direction. Each direction raises a depth that makes the other
 * return early.
 */
#include "framework/clipboard/KRClipboardViewer.h"

#include "framework/clipboard/KRClipboard.h"
#include "framework/text/KRString.h"
#include "platform/Clipboard.h"

#include <string>

cKRClipboardViewer::cKRClipboardViewer(cKRClipboardObject* owner) : mOwner(owner) {
    mWindow = platform::CreateWindowHandle(WindowProc, this);
    mNextViewer = platform::SetClipboardViewer(mWindow);
}

cKRClipboardViewer::~cKRClipboardViewer() {
    // Leaves the chain while the window still exists, so its neighbours are joined up before the
    // handle goes.
    platform::ChangeClipboardChain(mWindow, mNextViewer);
    platform::DestroyWindowHandle(mWindow);
}

bool cKRClipboardViewer::ReadSystemText(cKRString* out) {
    if (mWritingDepth > 0) return false;
    std::string text;
    if (!platform::GetClipboardText(&text)) return false;
    *out = cKRString(text);
    return true;
}

bool cKRClipboardViewer::WriteSystemText(const cKRString& text) {
    if (mReadingDepth > 0) return false;
    ++mWritingDepth;
    bool written = platform::SetClipboardText(std::string(text.CStr(), text.Length()));
    --mWritingDepth;
    return written;
}

void cKRClipboardViewer::OnDrawClipboard() {
    cKRString text;
    if (mEnabled && ReadSystemText(&text)) {
        // SetText ends in WriteSystemText, which this depth makes refuse.
        ++mReadingDepth;
        mOwner->SetText(text, true);
        --mReadingDepth;
    }
}

platform::LResult cKRClipboardViewer::WindowProc(platform::WindowHandle window, uint32_t message,
                                                 platform::WParam wParam, platform::LParam lParam) {
    auto* self = static_cast<cKRClipboardViewer*>(platform::GetWindowUserData(window));
    if (!self) return 0;
    if (message == platform::WM_CHANGECBCHAIN) {
        // If the leaving window is the next one, its successor takes its place; otherwise the
        // message travels on.
        if (wParam == self->mNextViewer)
            self->mNextViewer = platform::WindowHandle(lParam);
        else if (self->mNextViewer)
            platform::SendMessage(self->mNextViewer, message, wParam, lParam);
        return 0;
    }
    if (message == platform::WM_DRAWCLIPBOARD) {
        self->OnDrawClipboard();
        if (self->mNextViewer) platform::SendMessage(self->mNextViewer, message, wParam, lParam);
        return 0;
    }
    return 0;
}
