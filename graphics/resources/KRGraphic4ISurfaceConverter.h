#pragma once
#include "framework/com/KRUnknown.h"
#include "framework/types/KRRect.h"

#include <cstdint>

namespace nKRGraphic4 {

class cISurface;
class cIPixelFormat;
class cIBaseTexture;
class cITexture;
class cICubeTexture;

// File kinds of SaveToFileRect.
enum eImageFileKind : uint32_t {
    kImageFileBMP = 0,
    kImageFileJPEG = 1,
    kImageFilePNG = 2,
};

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
    // Six 2D textures (faces 0 to 5) into the faces of a cube texture.
    virtual bool CopyCubeTexture(cITexture* const sources[6], cICubeTexture* destination) = 0;
    // Levels of the source's destination-sized level copied, else generated or scaled.
    virtual bool CopyTexture(cITexture* source, cITexture* destination) = 0;
    // A whole image file (any kind the image reader knows, or DDS) into the whole surface.
    virtual bool LoadFromFileInMemory(const void* data, uint32_t size, cISurface* destination,
                                      const uint32_t* colourKey) = 0;
    // path is UTF-8; kind one of eImageFileKind (others fail). The target is replaced
    // only once the whole file is written.
    virtual bool SaveToFileRect(const char* path, cISurface* surface, const cKRRect& rect, uint32_t kind) = 0;
    virtual bool SaveToFile(const char* path, cISurface* surface, uint32_t kind) = 0;
    // Regenerates every level below level 0.
    virtual bool UpdateMipLevels(cIBaseTexture* texture) = 0;
    // A normal map of the height map's luminance; the occlusion flag puts an occlusion
    // term in alpha.
    virtual bool MakeNormalMap(cITexture* source, cITexture* destination, float amplitude, uint8_t occlusion) = 0;

protected:
    ~cISurfaceConverter() override = default;
};

}  // namespace nKRGraphic4
