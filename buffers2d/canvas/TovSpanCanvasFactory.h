#pragma once
#include "buffers2d/canvas/ITovBufferManager.h"

#include <cstdint>

// The buffer manager's built-in canvas factory: a span canvas for any object that is a
// pixel buffer. The canvas binds to the target only when the renderer sets it.
class cTovSpanCanvasFactory final : public cITovCanvasFactory {
public:
    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override;
    bool CreateCanvas(cIKRUnknown* target, cITovCanvas** out) override;

private:
    ~cTovSpanCanvasFactory() override = default;

    uint32_t mRefCount = 0;
};
