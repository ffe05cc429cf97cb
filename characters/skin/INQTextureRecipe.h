#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cIImageData;
class cILevelInfo;

// A texture kept as its recipe: the size and format of the result and the layer images
// it is made of, each with its own size and raw bytes. The image it presents is only
// the result's size; nothing here composes the layers.
class cINQTextureRecipe : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x6aede884;

    // The image-data interface of the same object, no reference added.
    virtual cIImageData* GetImage() = 0;
    // The result's size and format; the base level holds no bytes. False (nothing
    // changed) when a level of that size would not fit 32-bit sizes.
    virtual bool SetBase(uint32_t width, uint32_t height, uint8_t format) = 0;
    // Appends a layer of that size and format holding a copy of the bytes; false (no
    // layer) for a size as SetBase refuses or bytes missing for a non-zero count.
    virtual bool AddLayer(uint32_t width, uint32_t height, uint8_t format, const uint8_t* data,
                          uint32_t byteCount) = 0;

    virtual uint32_t GetLayerCount() = 0;
    // The layer (its bytes are its pixels), no reference added; null past the count.
    virtual cILevelInfo* GetLayer(uint32_t index) = 0;
};
