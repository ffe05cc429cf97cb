#pragma once
#include "buffers2d/canvas/ITovBufferManager.h"
#include "framework/com/KRUnknownCounted.h"

#include <cstdint>

// The buffer manager's built-in canvas factory: a span canvas for any object that is a
// pixel buffer. The canvas binds to the target only when the renderer sets it.
class cTovSpanCanvasFactory final : public cKRUnknownOf<cITovCanvasFactory> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    bool CreateCanvas(cIKRUnknown* target, cITovCanvas** out) override;

private:
    ~cTovSpanCanvasFactory() override = default;

};
