#pragma once
#include "framework/com/KRUnknownOwned.h"
#include "graphics/resources/KRGraphic4ISurfaceConverter.h"

namespace nKRGraphic4 {

// Stateless: a process-wide static object, owned by the process. The
// conversion and scaling are the D3DX surface loads'; this chooses the rectangles, the
// palette (the system's alpha ramp for P8 surfaces) and the filter.
class cSurfaceConverter final : public cKRUnknownOwned<cISurfaceConverter> {
public:
    bool QueryInterface(uint32_t iid, void** out) override;

    bool CopyRect(cISurface* source, const cKRRect& sourceRect, cISurface* destination, const cKRRect& destinationRect,
                  const uint32_t* colourKey) override;
    bool Copy(cISurface* source, cISurface* destination) override;
    bool LoadFromMemoryRect(const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height, uint32_t pitch,
                            cISurface* destination, const cKRRect& destinationRect,
                            const uint32_t* colourKey) override;
    bool LoadFromMemory(const void* pixels, cIPixelFormat* format, uint32_t width, uint32_t height, uint32_t pitch,
                        cISurface* destination) override;
    bool CopyCubeTexture(cITexture* const sources[6], cICubeTexture* destination) override;
    bool CopyTexture(cITexture* source, cITexture* destination) override;
    bool LoadFromFileInMemory(const void* data, uint32_t size, cISurface* destination,
                              const uint32_t* colourKey) override;
    bool SaveToFileRect(const char* path, cISurface* surface, const cKRRect& rect, uint32_t kind) override;
    bool SaveToFile(const char* path, cISurface* surface, uint32_t kind) override;
    bool UpdateMipLevels(cIBaseTexture* texture) override;
    bool MakeNormalMap(cITexture* source, cITexture* destination, float amplitude, uint8_t occlusion) override;
};

// The process-wide converter (the graphics system's GetSurfaceConverter answers it).
cISurfaceConverter* GetSurfaceConverter();

}  // namespace nKRGraphic4
