/*
 * Answers a canvas request by checking that the target is a pixel buffer and then handing out a
 * new span canvas.
 */
#include "buffers2d/canvas/TovSpanCanvasFactory.h"

#include "buffers2d/ITovBuffer.h"
#include "buffers2d/canvas/TovSpanCanvas.h"
#include "framework/com/KRAutoRef.h"

bool cTovSpanCanvasFactory::QueryInterface(uint32_t iid, void** out) {
    if (iid == cIKRUnknown::kIID || iid == cITovCanvasFactory::kIID) return KRAnswerInterface<cITovCanvasFactory>(this, out);
    return false;
}

bool cTovSpanCanvasFactory::CreateCanvas(cIKRUnknown* target, cITovCanvas** out) {
    cKRAutoRef<cITovBuffer> buffer;
    if (!KRQueryInterface(target, buffer.Receive())) return false;
    cITovCanvas* canvas = new cTovSpanCanvas;
    // The reference taken here passes to the caller, who must release it.
    canvas->AddRef();
    *out = canvas;
    return true;
}
