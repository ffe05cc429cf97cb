#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

namespace nKRGraphic4 {

class cISurface;
class cIPixelFormat;

// The graphics layer's one place for pixel copies that change format or size. Every
// operation answers true on success; a copy clipped to nothing also succeeds. A colour
// key is a D3DCOLOR by pointer, null or 0 for none.
class cISurfaceConverter : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x1b954bf1;

    virtual bool CopyRect(cISurface* source, const cKRRect& sourceRect, cISurface* destination,
                          const cKRRect& destinationRect, const uint32_t* colourKey) = 0;
    virtual bool Copy(cISurface* source, cISurface* destination) = 0;
    // pixels hold height rows of width pixels of format, pitch bytes apart.
    virtual bool LoadFromMemoryRect(const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height,
                                    uint32_t pitch, cISurface* destination, const cKRRect& destinationRect,
                                    const uint32_t* colourKey) = 0;
    virtual bool LoadFromMemory(const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height,
                                uint32_t pitch, cISurface* destination) = 0;

protected:
    ~cISurfaceConverter() override = default;
};

}  // namespace nKRGraphic4
