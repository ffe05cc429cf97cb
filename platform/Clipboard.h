#pragma once
#include "platform/MessageQueue.h"

#include <string>

// The system clipboard's text and the chain of clipboard viewers. The text travels as
// UTF-8, the form the desktop's clipboard speaks. A viewer window gets WM_DRAWCLIPBOARD
// when the text changes (the first viewer of the chain; each passes it on) and
// WM_CHANGECBCHAIN when a viewer leaves the chain, as on Windows.
namespace platform {

constexpr uint32_t WM_DRAWCLIPBOARD = 0x0308;
constexpr uint32_t WM_CHANGECBCHAIN = 0x030D;

// Where the text really lives: SDL's clipboard by default; tests install their own.
class ClipboardBackend {
public:
    virtual ~ClipboardBackend() = default;
    // False when the clipboard cannot be opened or holds no text.
    virtual bool ReadText(std::string* utf8) = 0;
    virtual bool WriteText(const std::string& utf8) = 0;
};
// Null restores SDL's clipboard. The backend is not owned.
void SetClipboardBackend(ClipboardBackend* backend);

bool GetClipboardText(std::string* utf8);
// Replaces the clipboard's text and tells the viewer chain at once (main thread).
bool SetClipboardText(const std::string& utf8);

// Puts the window at the head of the viewer chain and answers the previous head (the
// window's next viewer). The new viewer gets WM_DRAWCLIPBOARD right away.
WindowHandle SetClipboardViewer(WindowHandle viewer);
// Takes a viewer out of the chain: the head viewer gets WM_CHANGECBCHAIN (wParam the
// window leaving, lParam its next viewer). False when the chain is empty.
bool ChangeClipboardChain(WindowHandle remove, WindowHandle next);
// The text changed outside: the head viewer gets WM_DRAWCLIPBOARD. A change that only
// echoes the program's own last write is not announced again.
void NotifyClipboardChanged();

}  // namespace platform
