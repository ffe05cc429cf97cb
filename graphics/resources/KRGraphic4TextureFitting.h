#pragma once
#include "platform/d3d9/D3D9Types.h"

#include <cstdint>

// Fitting requested texture sizes, level counts and sampling setups to what the device
// can do. Materials, images and the texture services call these before they create
// textures or set samplers. The capabilities are the device's current ones; a device
// without them leaves every request as it is.
namespace nKRGraphic4 {

class cIDevice;
class cIPixelFormat;
class cITexture;
class cICubeTexture;
class cTextureFilterState;
class cTextureMipFilterState;

// Sizes become what the device can make (powers of two, block multiples, limits and
// aspect ratio) and the level count at most the fitted size's full chain; a negative
// count becomes 0 (the full chain). preferSmaller rounds down to powers of two when both
// sides exceed 32, and keeps sizes that are not powers of two where the device allows.
void FitTextureSizeToCaps(cIDevice* device, cIPixelFormat* format, uint32_t* width, uint32_t* height,
                          int32_t* levels, bool preferSmaller);
void FitCubeTextureSizeToCaps(cIDevice* device, cIPixelFormat* format, uint32_t* edge, int32_t* levels);

// Filters, anisotropy, mip filter and level-of-detail bias the device cannot do become
// the nearest it can; a format the device cannot filter samples by points.
void FitTextureSamplingToCaps(cIDevice* device, cTextureFilterState& filter, cTextureMipFilterState& mip,
                              cITexture* texture);
void FitCubeTextureSamplingToCaps(cIDevice* device, cTextureFilterState& filter, cTextureMipFilterState& mip,
                                  cICubeTexture* texture);

// Whether the texture's device can filter its format. Failed queries throw
// nBQGraphic4::cD3DException.
bool IsTextureFormatFilterable(IDirect3DTexture9* texture);
bool IsCubeTextureFormatFilterable(IDirect3DCubeTexture9* texture);

// An unnormalised direction.
struct sTexelDirection {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    bool operator==(const sTexelDirection&) const = default;
};

// The direction through texel (u, v) of a cube face of the given edge; faces in
// Direct3D order, any other face (0, 0, 0). An edge below 2 gives the face's centre.
void GetCubeFaceTexelDirection(sTexelDirection* out, uint32_t face, int32_t u, int32_t v, int32_t edge);

}  // namespace nKRGraphic4
