#pragma once
// What the preview puts a picture on: pictures may be see-through, while the picture window
// shows whatever its buffer held before wherever a pixel is not opaque. So each picture is
// made opaque over the window's own fill first, and kept off the colour key of the buffer it
// lands in (a pixel of exactly that colour would show the window below).
#include <cstdint>

struct sKPPictureBackdrop {
    static constexpr uint32_t kWhite = 0xffffff;
    uint32_t fill = kWhite;  // 0xRRGGBB
    bool keyed = false;
    uint32_t key = 0;  // 0xRRGGBB, when keyed
};

// Blends every 32-bit ARGB pixel of the rectangle over the fill by its alpha (straight,
// not premultiplied, alpha; rounded to nearest), leaving it opaque.
void KPCompositeOverFill(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, uint32_t fill);

// Moves every ARGB pixel whose colour is exactly the key one level off it (its green
// channel's lowest bit flipped), so a picture never punches a hole through its window.
void KPAvoidKeyColour(uint8_t* pixels, int32_t pitch, uint32_t width, uint32_t height, uint32_t key);
