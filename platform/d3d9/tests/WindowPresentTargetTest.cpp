/*
 * Shows a small 16-bit frame in a window on SDL's dummy video driver and reads the window surface
 * back, so no display is needed. The driver must be chosen before the window is created, and the
 * window's handle then stands for it in each call to the present target.
 */
#include "platform/Window.h"
#include "platform/d3d9/WindowPresentTarget.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {
platform::LResult IgnoreMessages(platform::WindowHandle, uint32_t, platform::WParam, platform::LParam) { return 0; }
}  // namespace

// A presented frame lands in the window's surface, 16-bit frames widened, a source
// rectangle picking its part; unknown windows and formats are refused.
TEST(WindowPresentTarget, FramesReachTheWindowSurface) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    platform::WindowHandle window = platform::CreateTopLevelWindow(IgnoreMessages, nullptr, "present", 0, 0);
    ASSERT_NE(window, 0u);
    platform::SetWindowPos(window, 0, 0, 0, 8, 4, 0);
    HWND hwnd = reinterpret_cast<HWND>(window);
    cKRWindowPresentTarget* target = KRGetWindowPresentTarget();
    uint32_t width = 0, height = 0;
    ASSERT_TRUE(target->GetClientSize(hwnd, &width, &height));

    std::vector<uint16_t> frame565(4 * 2, 0xF800);  // red
    frame565[1] = 0x07E0;                           // green at (1, 0)
    sKRD3DFrame frame{reinterpret_cast<const uint8_t*>(frame565.data()), 8, 4, 2, D3DFMT_R5G6B5};
    // Right and bottom are exclusive, so this picks two pixels of row 0: green from (1, 0) and red
    // from (2, 0). They must land at (0, 0) and (1, 0) unstretched.
    RECT part{1, 0, 3, 1};
    ASSERT_TRUE(target->PresentFrame(hwnd, frame, &part, nullptr));
    SDL_Surface* surface = SDL_GetWindowSurface(platform::GetSDLWindow(window));
    ASSERT_NE(surface, nullptr);
    SDL_LockSurface(surface);
    auto pixel = [&](int x, int y) {
        // The pitch counts bytes, so the row is found on a byte pointer before indexing 32-bit
        // pixels.
        uint32_t value = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch)[x];
        uint8_t r, g, b;
        SDL_GetRGB(value, surface->format, &r, &g, &b);
        return uint32_t(r) << 16 | uint32_t(g) << 8 | b;
    };
    EXPECT_EQ(pixel(0, 0), 0x00FF00u);
    EXPECT_EQ(pixel(1, 0), 0xFF0000u);
    SDL_UnlockSurface(surface);

    // Only the format changes, so the refusal can't come from the size or the window.
    frame.format = D3DFMT_DXT1;
    EXPECT_FALSE(target->PresentFrame(hwnd, frame, nullptr, nullptr));
    EXPECT_FALSE(target->GetClientSize(reinterpret_cast<HWND>(uintptr_t(0xdead)), &width, &height));
    platform::DestroyTopLevelWindow(window);
}
