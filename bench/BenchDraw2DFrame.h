#pragma once
// The interface frame drawn through the 2D drawer, the same in every benchmark that times
// the drawer over some device: the outlined panels through the solid brush, then the
// blended canvas rectangles, between a clear and the end of the scene.
#include "bench/BenchInterfaceFrame.h"
#include "buffers2d/TovBuffer.h"
#include "graphics/draw2d/KRGraphic4Draw2D.h"
#include "graphics/draw2d/KRGraphic4SolidBrush.h"
#include "platform/d3d9/D3D9Device.h"

namespace benchframe {

inline void DrawInterfaceFrameThrough(IDirect3DDevice9* d3d, nKRGraphic4::cDraw2D* draw2D,
                                      nKRGraphic4::cSolidBrush* brush, cITovBuffer* target) {
    cITovCanvas* canvas = draw2D;
    const cKRRect all{0, 0, kWidth, kHeight};
    d3d->Clear(0, nullptr, D3DCLEAR_TARGET, kBackground, 1.0f, 0);
    d3d->BeginScene();
    draw2D->SetBrush(brush);
    for (const Fill& f : Fills()) {
        brush->SetFillColor(&f.fill);
        brush->SetLineColor(&f.line);
        draw2D->FillRect(f.x, f.y, f.w, f.h);
    }
    canvas->SetTarget(target);
    canvas->SetClip(&all);
    canvas->SetColors(0, 1, &kQuadColour);
    canvas->SetBlendMode(3);
    canvas->DrawPrimitive(kTovPrimitiveRectangles, Quads().data(), uint32_t(Quads().size() / 2));
    canvas->Flush();
    canvas->ReleaseTarget();
    d3d->EndScene();
}

}  // namespace benchframe
