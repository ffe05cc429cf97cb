#pragma once
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRSystemService.h"
#include "graphics/draw2d/KRGraphic4IDraw2DService.h"

#include <cstdint>

namespace nKRGraphic4 {

class cDraw2D;

// The framework service that owns the one cDraw2D: makes it at start, offers its canvas
// to the 2D buffer manager for the device window's surface, and ticks it.
class cDraw2DService final : public cKRSystemService, public cIDraw2DService {
public:
    static constexpr uint32_t kCLSID = 0x4c9282f8;
    static constexpr int32_t kPriority = 1499999;

    cDraw2DService() : cKRSystemService(kServiceID, kPriority) {}
    static cIKRUnknown* Create();

    bool QueryInterface(uint32_t iid, void** out) override;
    uint32_t AddRef() override { return cKRSystemService::AddRef(); }
    uint32_t Release() override { return cKRSystemService::Release(); }

    bool Init() override;
    bool Shutdown() override;
    bool OnTick(uint32_t tick) override;
    cIDraw2D* GetDraw2D() override;

private:
    ~cDraw2DService() override;

    cKRAutoRef<cIDraw2D> mDraw2D;
};

}  // namespace nKRGraphic4
