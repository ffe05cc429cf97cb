#pragma once
#include <cstdint>

// Colour helpers the controls share: shared colours of the control manager and device
// colours through the graphics system.

// An opaque 0xAARRGGBB colour.
constexpr uint32_t KRWinOpaqueColor(uint8_t red, uint8_t green, uint8_t blue) {
    return 0xff000000u | uint32_t(red) << 16 | uint32_t(green) << 8 | blue;
}

// The control manager's colour of the id as opaque 0xAARRGGBB, or the fallback when the
// manager is absent or has no such colour.
uint32_t KRWinSharedColor(uint32_t id, uint32_t fallback);

// Splits a device colour through the graphics system; false (and nothing written) without it.
bool KRWinSplitDeviceColor(uint32_t device, uint8_t* red, uint8_t* green, uint8_t* blue);

// Packs the colour's red, green and blue for the screen; 0 without the graphics system.
uint32_t KRWinPackDeviceColor(uint32_t argb);
