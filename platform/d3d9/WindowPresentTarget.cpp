/*
 * Hands a presented frame to platform::PresentPixels. The source rectangle is first cut to the
 * frame, then the format picks the path: 32-bit pixels are passed in place with the frame's own
 * pitch, 16-bit ones go through a temporary packed buffer. An empty rectangle or a format outside
 * the switch returns false before the window is touched.
 */
#include "platform/d3d9/WindowPresentTarget.h"

#include "platform/Window.h"

#include <algorithm>
#include <vector>

namespace {

platform::WindowHandle HandleOf(HWND window) { return reinterpret_cast<platform::WindowHandle>(window); }

// The top bits of each channel are repeated in the freed low bits, so full range maps to full
// range: red 31 gives 248 | 7 = 255, while a plain shift would stop at 248. The top byte stays
// zero.
uint32_t Widen565(uint16_t p) {
    uint32_t r = (p >> 11) & 0x1F, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return (r << 3 | r >> 2) << 16 | (g << 2 | g >> 4) << 8 | (b << 3 | b >> 2);
}

uint32_t Widen555(uint16_t p) {
    uint32_t r = (p >> 10) & 0x1F, g = (p >> 5) & 0x1F, b = p & 0x1F;
    return (r << 3 | r >> 2) << 16 | (g << 3 | g >> 2) << 8 | (b << 3 | b >> 2);
}

}  // namespace

bool cKRWindowPresentTarget::PresentFrame(HWND window, const sKRD3DFrame& frame, const RECT* source, const RECT*) {
    int32_t left = 0, top = 0, right = int32_t(frame.width), bottom = int32_t(frame.height);
    // Right and bottom are clamped from the already clamped left and top, so the size cannot go
    // negative. In a 640-wide frame, 600 to 700 becomes 600 to 640, and 700 to 800 becomes empty.
    if (source) {
        left = std::clamp(source->left, 0, right);
        top = std::clamp(source->top, 0, bottom);
        right = std::clamp(source->right, left, right);
        bottom = std::clamp(source->bottom, top, bottom);
    }
    int32_t width = right - left, height = bottom - top;
    if (width <= 0 || height <= 0) return false;
    const uint8_t* origin = frame.pixels + size_t(top) * frame.pitch;
    switch (frame.format) {
    case D3DFMT_A8R8G8B8:
    case D3DFMT_X8R8G8B8:
        return platform::PresentPixels(HandleOf(window), origin + size_t(left) * 4, width, height, frame.pitch);
    case D3DFMT_R5G6B5:
    case D3DFMT_X1R5G5B5:
    case D3DFMT_A1R5G5B5: {
        std::vector<uint32_t> wide(size_t(width) * height);
        for (int32_t y = 0; y < height; ++y) {
            // The pitch counts bytes, so it is applied before the cast; left counts pixels, so it
            // is added after.
            auto* row = reinterpret_cast<const uint16_t*>(origin + size_t(y) * frame.pitch) + left;
            for (int32_t x = 0; x < width; ++x)
                wide[size_t(y) * width + x] = frame.format == D3DFMT_R5G6B5 ? Widen565(row[x]) : Widen555(row[x]);
        }
        return platform::PresentPixels(HandleOf(window), wide.data(), width, height, width * 4);
    }
    default:
        return false;
    }
}

bool cKRWindowPresentTarget::GetClientSize(HWND window, uint32_t* width, uint32_t* height) {
    platform::Rect client;
    if (!platform::GetClientScreenRect(HandleOf(window), &client)) return false;
    *width = uint32_t(client.right - client.left);
    *height = uint32_t(client.bottom - client.top);
    return true;
}

cKRWindowPresentTarget* KRGetWindowPresentTarget() {
    static cKRWindowPresentTarget target;
    return &target;
}
