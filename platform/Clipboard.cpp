/*
 * Moves UTF-8 text between callers and the current backend, and keeps the head of the viewer chain
 * and the program's last write behind one mutex. A write reaches the backend first, is then
 * remembered, and is announced to the head viewer last. An outside change is announced the same
 * way unless its text equals the remembered write. Messages go out after the mutex is released,
 * because a window handling one may call back in here and the mutex is not recursive.
 */
#include "platform/Clipboard.h"

#include <SDL.h>

#include <atomic>
#include <mutex>

namespace platform {
namespace {

class SdlClipboard final : public ClipboardBackend {
public:
    bool ReadText(std::string* utf8) override {
        // SDL's clipboard belongs to its video subsystem, so without that the answer is false and
        // *utf8 keeps its old value.
        if (!SDL_WasInit(SDL_INIT_VIDEO) || !SDL_HasClipboardText()) return false;
        char* text = SDL_GetClipboardText();
        if (!text) return false;
        *utf8 = text;
        SDL_free(text);
        return true;
    }
    bool WriteText(const std::string& utf8) override {
        return SDL_WasInit(SDL_INIT_VIDEO) && SDL_SetClipboardText(utf8.c_str()) == 0;
    }
};

struct ViewerChain {
    std::mutex lock;
    WindowHandle head = 0;
    std::string lastWritten;
    bool wroteAny = false;
};

SdlClipboard gSdlClipboard;
std::atomic<ClipboardBackend*> gBackend{nullptr};

ClipboardBackend& Backend() {
    ClipboardBackend* backend = gBackend.load(std::memory_order_acquire);
    return backend ? *backend : gSdlClipboard;
}

ViewerChain& Chain() {
    static ViewerChain chain;
    return chain;
}

WindowHandle Head() {
    std::lock_guard<std::mutex> guard(Chain().lock);
    return Chain().head;
}

}  // namespace

void SetClipboardBackend(ClipboardBackend* backend) {
    gBackend.store(backend, std::memory_order_release);
    std::lock_guard<std::mutex> guard(Chain().lock);
    // The remembered write went to the former backend; kept, it could silence a real change in the
    // new one.
    Chain().wroteAny = false;
}

bool GetClipboardText(std::string* utf8) { return Backend().ReadText(utf8); }

bool SetClipboardText(const std::string& utf8) {
    if (!Backend().WriteText(utf8)) return false;
    {
        std::lock_guard<std::mutex> guard(Chain().lock);
        Chain().lastWritten = utf8;
        Chain().wroteAny = true;
    }
    if (WindowHandle head = Head()) SendMessage(head, WM_DRAWCLIPBOARD, 0, 0);
    return true;
}

WindowHandle SetClipboardViewer(WindowHandle viewer) {
    WindowHandle next;
    {
        std::lock_guard<std::mutex> guard(Chain().lock);
        next = Chain().head;
        Chain().head = viewer;
    }
    SendMessage(viewer, WM_DRAWCLIPBOARD, 0, 0);
    return next;
}

bool ChangeClipboardChain(WindowHandle remove, WindowHandle next) {
    WindowHandle head;
    {
        std::lock_guard<std::mutex> guard(Chain().lock);
        head = Chain().head;
        if (!head) return false;
        // Only the head is stored here, so a viewer further down has to be unlinked by the viewers
        // themselves, through the message below.
        if (head == remove) Chain().head = next;
    }
    if (head != remove) SendMessage(head, WM_CHANGECBCHAIN, remove, LParam(next));
    return true;
}

void NotifyClipboardChanged() {
    std::string text;
    bool hasText = Backend().ReadText(&text);
    {
        std::lock_guard<std::mutex> guard(Chain().lock);
        // After a write of "abc", reading back "abc" stops here; reading "abd" clears the mark, so
        // a later outside "abc" is announced.
        if (hasText && Chain().wroteAny && text == Chain().lastWritten) return;
        Chain().wroteAny = false;
    }
    if (WindowHandle head = Head()) SendMessage(head, WM_DRAWCLIPBOARD, 0, 0);
}

}  // namespace platform
