#pragma once
#include "graphics/draw2d/KRGraphic4IDraw2D.h"

#include <cstdint>

namespace nKRGraphic4 {

// The service that owns the one 2D drawer.
class cIDraw2DService : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x4c9282f2;
    static constexpr uint32_t kServiceID = 0x89027355;

    // No reference added; null before Init or after Shutdown.
    virtual cIDraw2D* GetDraw2D() = 0;

protected:
    ~cIDraw2DService() override = default;
};

// The drawer of the running service; null without one.
cIDraw2D* GetDraw2D();

}  // namespace nKRGraphic4
