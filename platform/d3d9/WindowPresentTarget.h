#pragma once
#include "platform/d3d9/D3D9PresentTarget.h"

// Shows presented frames in the program's SDL windows: the window handle a device was
// made for is a window of the window stand-in. 32-bit frames go straight to the window;
// 16-bit frames are widened first. A source rectangle picks part of the frame; frames are
// shown at the window's top-left corner without scaling.
class cKRWindowPresentTarget final : public cIKRD3DPresentTarget {
public:
    bool PresentFrame(HWND window, const sKRD3DFrame& frame, const RECT* source, const RECT* dest) override;
    bool GetClientSize(HWND window, uint32_t* width, uint32_t* height) override;
};

// The one target of the process, installed with KRD3DSetPresentTarget by whoever opens
// the program's window.
cKRWindowPresentTarget* KRGetWindowPresentTarget();
