#pragma once
#include <SDL.h>

#include <cstdint>

// SDL events as the keyboard and mouse deliver them to one window, for tests that push them
// into SDL's queue and pump them through the platform layer.
namespace sdltest {

inline SDL_Event KeyEvent(uint32_t windowId, uint32_t type, SDL_Scancode scancode) {
    SDL_Event event{};
    event.type = type;
    event.key.windowID = windowId;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.keysym.scancode = scancode;
    return event;
}

inline SDL_Event ButtonEvent(uint32_t windowId, uint32_t type, uint8_t button, int x, int y, uint8_t clicks) {
    SDL_Event event{};
    event.type = type;
    event.button.windowID = windowId;
    event.button.button = button;
    event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.button.clicks = clicks;
    event.button.x = x;
    event.button.y = y;
    return event;
}

}  // namespace sdltest
