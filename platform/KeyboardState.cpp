/*
 * Answers questions about keys, locks and buttons by forwarding each call to one current source.
 * An installed source comes first; while the pointer is null the SDL source answers, so callers
 * need no check. The pointer is borrowed, so an installed source must stay alive until it has been
 * replaced and no call is still inside it.
 */
#include "platform/KeyboardState.h"

#include "platform/VirtualKeys.h"

#include <SDL.h>

#include <atomic>

namespace platform {
namespace {

// Codes without a scancode (0 or less) and scancodes past the end of SDL's array count as up.
bool ScancodeDown(const Uint8* keys, int count, uint32_t virtualKey) {
    int scancode = ScancodeFromVirtualKey(virtualKey);
    return scancode > 0 && scancode < count && keys[scancode];
}

// SDL's keyboard and mouse state; all keys up while no window system runs.
class SdlKeySource final : public KeySource {
public:
    bool IsKeyDown(uint32_t virtualKey) override {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
        // Buttons are not in SDL's keyboard array, so they are read from the mouse mask.
        // SDL_BUTTON turns a button number into its bit: right is 3, which gives 1 << 2 = 4.
        if (virtualKey == VK_LBUTTON || virtualKey == VK_RBUTTON || virtualKey == VK_MBUTTON) {
            Uint32 buttons = SDL_GetGlobalMouseState(nullptr, nullptr);
            int button = virtualKey == VK_LBUTTON ? SDL_BUTTON_LEFT : virtualKey == VK_RBUTTON ? SDL_BUTTON_RIGHT : SDL_BUTTON_MIDDLE;
            return (buttons & SDL_BUTTON(button)) != 0;
        }
        int count = 0;
        const Uint8* keys = SDL_GetKeyboardState(&count);
        // The generic modifiers stand for either side.
        uint32_t left = 0, right = 0;
        if (ModifierSides(virtualKey, &left, &right))
            return ScancodeDown(keys, count, left) || ScancodeDown(keys, count, right);
        return ScancodeDown(keys, count, virtualKey);
    }
    bool IsKeyToggled(uint32_t virtualKey) override {
        if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
        SDL_Keymod mods = SDL_GetModState();
        // The masked bit converts to bool, so a non-zero value is true. Keys other than the three
        // locks have no toggle here.
        if (virtualKey == VK_CAPITAL) return mods & KMOD_CAPS;
        if (virtualKey == VK_NUMLOCK) return mods & KMOD_NUM;
        if (virtualKey == VK_SCROLL) return mods & KMOD_SCROLL;
        return false;
    }
    // Desktops swap the buttons before SDL sees them, so SDL's left is the user's primary.
    bool AreMouseButtonsSwapped() override { return false; }
};

SdlKeySource gSdlSource;
std::atomic<KeySource*> gSource{nullptr};

KeySource& Source() {
    // Acquire pairs with the release in SetKeySource, so a thread that sees the new pointer also
    // sees the source fully built.
    KeySource* source = gSource.load(std::memory_order_acquire);
    return source ? *source : gSdlSource;
}

}  // namespace

void SetKeySource(KeySource* source) { gSource.store(source, std::memory_order_release); }
bool IsAsyncKeyDown(uint32_t virtualKey) { return Source().IsKeyDown(virtualKey); }
bool IsKeyToggled(uint32_t virtualKey) { return Source().IsKeyToggled(virtualKey); }
bool AreMouseButtonsSwapped() { return Source().AreMouseButtonsSwapped(); }

}  // namespace platform
