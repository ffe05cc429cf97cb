#pragma once
#include <cstdint>

// A locked rectangle of pixels as the pixel routines see it: pixel (x, y) lies at
// data + y x pitch + x x bytesPerPixel. The pitch is signed: a negative pitch walks the
// rows upwards in memory.
struct TovSurfaceDesc {
    uint8_t* data = nullptr;
    int32_t pitch = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t format = 0;
    uint32_t bytesPerPixel = 0;
};

// The parameters of a pixel routine: the texture walk (16.16 start and step), the source
// mode, a colour word and the colour key. The rectangle blits use only the key and its flag.
struct TovTextureParams {
    uint32_t xStart = 0;
    uint32_t yStart = 0;
    uint32_t xStep = 0;
    uint32_t yStep = 0;
    uint32_t sourceMode = 0;
    uint32_t color = 0;
    uint32_t colorKey = 0;  // already ANDed with the source format's colour mask
    uint32_t keyFlag = 0;   // 1: pixels equal to the key are skipped
};
static_assert(sizeof(TovTextureParams) == 32);
