#pragma once
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// One presented frame: the rows of the back buffer, valid during the call only.
struct sKRD3DFrame {
    const uint8_t* pixels;
    int32_t pitch;
    uint32_t width;
    uint32_t height;
    D3DFORMAT format;
};

// Where Present sends its frames: the window layer shows them in the window that the
// handle names. Without a target (headless runs) frames stay in the device, readable
// through GetFrontBufferData and the back buffer.
class cIKRD3DPresentTarget {
public:
    // source: the part of the frame to show, dest: where in the window; null means
    // the whole frame and the whole window. False when the window could not show it.
    virtual bool PresentFrame(HWND window, const sKRD3DFrame& frame, const RECT* source, const RECT* dest) = 0;
    // The size of the window's drawing area; a windowed device without a back-buffer
    // size takes it. False when the window is unknown.
    virtual bool GetClientSize(HWND window, uint32_t* width, uint32_t* height) = 0;

protected:
    virtual ~cIKRD3DPresentTarget() = default;
};

// The process's present target (not owned); null clears it. Main thread only.
void KRD3DSetPresentTarget(cIKRD3DPresentTarget* target);
cIKRD3DPresentTarget* KRD3DGetPresentTarget();
