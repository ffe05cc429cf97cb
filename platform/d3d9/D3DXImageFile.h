#pragma once
#include "platform/d3d9/D3D9Device.h"

#include <cstdint>
#include <string>
#include <vector>

// The D3DX image-file functions for the software device. DDS files are read here; every
// other kind is decoded and encoded by the codecs the program installs (its own image
// reader and writer), since this layer sits below them.

enum D3DXIMAGE_FILEFORMAT : uint32_t {
    D3DXIFF_BMP = 0,
    D3DXIFF_JPG = 1,
    D3DXIFF_TGA = 2,
    D3DXIFF_PNG = 3,
    D3DXIFF_DDS = 4,
};

struct D3DXIMAGE_INFO {
    uint32_t Width = 0;
    uint32_t Height = 0;
    uint32_t Depth = 0;
    uint32_t MipLevels = 0;
    D3DFORMAT Format = D3DFMT_UNKNOWN;
    D3DRESOURCETYPE ResourceType = D3DRTYPE_SURFACE;
    D3DXIMAGE_FILEFORMAT ImageFileFormat = D3DXIFF_BMP;
};

// Texels are 0xAARRGGBB, row by row.
struct sKRD3DXImageFileCodec {
    // A whole image file into texels; false (with the reason) for bytes it cannot read.
    bool (*decode)(const uint8_t* data, uint64_t size, std::vector<uint32_t>* texels, uint32_t* width,
                   uint32_t* height, D3DXIMAGE_FILEFORMAT* kind, std::string* error);
    // Texels into the bytes of a file of the kind; false for a kind it cannot write.
    bool (*encode)(D3DXIMAGE_FILEFORMAT kind, const uint32_t* texels, uint32_t width, uint32_t height,
                   std::vector<uint8_t>* file, std::string* error);
};

// The codecs for every later call (null removes them); the object must stay alive.
void KRD3DXSetImageFileCodec(const sKRD3DXImageFileCodec* codec);
const sKRD3DXImageFileCodec* KRD3DXGetImageFileCodec();

// The source rectangle of the image (null: all of it) into the destination rectangle
// (null: the whole surface), converted and scaled as the surface loads do.
// D3DERR_INVALIDCALL for bytes no reader takes or rectangles outside their image.
HRESULT D3DXLoadSurfaceFromFileInMemory(IDirect3DSurface9* destination, const PALETTEENTRY* destinationPalette,
                                        const RECT* destinationRect, const void* data, uint32_t size,
                                        const RECT* sourceRect, uint32_t filter, uint32_t colourKey,
                                        D3DXIMAGE_INFO* info);

// The rectangle (null: the whole surface) written as a file of the kind. The path is
// taken as given (UTF-8, a program path); the bytes go to a new file beside the target
// that then replaces it in one step, so a failed save leaves the old file whole.
// D3DERR_INVALIDCALL for a kind without an encoder (DDS included) or a failed write.
HRESULT D3DXSaveSurfaceToFileA(const char* path, D3DXIMAGE_FILEFORMAT kind, IDirect3DSurface9* surface,
                               const PALETTEENTRY* palette, const RECT* rect);
