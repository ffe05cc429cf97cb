#pragma once
// Texture images of the scene graph: image data ("_txtr") made of faces, each a chain of
// mip levels ("_lifo"), all in one pixel format (SGImageFormats.h).
#include "framework/com/KRUnknown.h"

#include <cstdint>

class cISGResource;
namespace nKRGraphic4 {
class cIPixelFormat;
}

// One mip level: its size, row pitch, byte size and pixel bytes, and whether the image
// writes it as a record of its own.
class cILevelInfo : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0x0d54228e;

    // The level's resource part (name, key, segment), no reference added.
    virtual cISGResource* GetSGResource() = 0;
    virtual void SetExternal(bool external) = 0;
    virtual bool IsExternal() = 0;
    // Copies size, pitch, byte size, the external flag and the pixel bytes of other.
    virtual void CopyLevelData(cILevelInfo* other) = 0;
    virtual uint32_t GetWidth() = 0;
    virtual uint32_t GetHeight() = 0;
    virtual uint32_t GetPitch() = 0;
    virtual uint32_t GetByteSize() = 0;
    // The pixel buffer and its length (which a level read from a record may hold
    // otherwise than its byte size says only when the record was written so).
    virtual uint8_t* GetPixels() = 0;
    virtual uint32_t GetPixelCount() = 0;
};

// The image. Level and pixel operations address the current face; level 0 is the
// largest. Queries outside the faces or levels answer 0 (null for pointers).
class cIImageData : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xfc49f6ee;

    // A new image sharing this one's levels, with copies of its format, scale, face
    // colours and amplitudes, current face and image name, and a resource part of its own
    // (no name, no key); one reference for the caller.
    virtual bool Clone(cIImageData** out) = 0;
    // No reference added.
    virtual cISGResource* GetSGResource() = 0;
    // faceCount faces, each a fresh mip chain of at most levelCount levels from (width,
    // height) with zeroed pixels; the current face becomes 0. False, changing nothing,
    // when a side exceeds the largest texture or there are more than six faces.
    virtual bool Init(uint32_t width, uint32_t height, uint32_t levelCount, uint32_t format, float scale,
                      uint32_t faceCount) = 0;
    virtual void SetCurrentFace(uint32_t index) = 0;
    virtual uint8_t* GetLevelPixels(uint32_t level) = 0;
    virtual void SetScale(float scale) = 0;
    // Alpha, red, green, blue.
    virtual void SetFaceColour(const float argb[4]) = 0;
    virtual void SetNormalMapAmplitude(float amplitude) = 0;
    // The image's own text (not its resource name: the resource part has that).
    virtual void SetImageName(const char* text) = 0;
    // The level's resource part, no reference added.
    virtual cISGResource* GetLevelResource(uint32_t level) = 0;
    virtual void SetLevelExternal(uint32_t level, bool external) = 0;

    // Pixel operations. Colours are floats, rgb as red, green, blue and argb as alpha, red,
    // green, blue; they become bytes as round(value x 256) clamped to 0..255 (NaN as 0) and
    // come back as byte / 255. A face, level or pixel outside the image writes nothing and
    // reads the value given for formats without that channel.

    // Keeps level 0 and makes the rest of the current face's chain anew, scaled from it.
    virtual void RebuildMipChain() = 0;
    // Removes up to count of the current face's largest levels, always leaving one.
    virtual void DropTopLevels(uint32_t count) = 0;
    // Converts every face to the format: between the codes 1 to 8, or a height map (6, 7)
    // into a normal map (9). False, changing nothing, for another pair or when a level
    // cannot be converted.
    virtual bool ConvertFormat(uint32_t format) = 0;
    // One colour into every pixel of the level, or of every level for kAllLevels: ARGB32
    // takes it with alpha 255 (FillARGB: its alpha), RGB24 without alpha; other formats
    // are left as they are.
    static constexpr int32_t kAllLevels = -1;
    virtual void FillRGB(const float rgb[3], int32_t level) = 0;
    virtual void FillARGB(const float argb[4], int32_t level) = 0;
    // ARGB32 (alpha 255) and RGB24 only.
    virtual void SetPixelRGB(uint32_t x, uint32_t y, const float rgb[3], uint32_t level) = 0;
    // ARGB32 only.
    virtual void SetPixelARGB(uint32_t x, uint32_t y, const float argb[4], uint32_t level) = 0;
    // ARGB32's alpha byte or Alpha8's byte.
    virtual void SetPixelAlpha(uint32_t x, uint32_t y, float alpha, uint32_t level) = 0;
    // ARGB32 and RGB24; 1, 1, 1 otherwise.
    virtual void GetPixelRGB(float rgb[3], uint32_t x, uint32_t y, uint32_t level) = 0;
    // ARGB32, and RGB24 with alpha 1; 1, 1, 1, 1 otherwise.
    virtual void GetPixelARGB(float argb[4], uint32_t x, uint32_t y, uint32_t level) = 0;
    // ARGB32's alpha or Alpha8's byte; 1 otherwise.
    virtual float GetPixelAlpha(uint32_t x, uint32_t y, uint32_t level) = 0;

    // A current face whose level 0 has pixels.
    virtual bool HasPixels() = 0;
    virtual uint32_t GetFaceCount() = 0;
    virtual uint32_t GetLevelWidth(uint32_t level) = 0;
    virtual uint32_t GetLevelHeight(uint32_t level) = 0;
    virtual uint32_t GetLevelPitch(uint32_t level) = 0;
    // The buffer lengths of the current face's levels together.
    virtual uint64_t GetTotalByteSize() = 0;
    virtual uint32_t GetLevelByteSize(uint32_t level) = 0;
    virtual uint32_t GetLevelCount() = 0;
    virtual uint32_t GetFormat() = 0;
    // The graphics layer's descriptor of the format (never null).
    virtual nKRGraphic4::cIPixelFormat* GetPixelFormat() = 0;
    virtual float GetScale() = 0;
    virtual void GetFaceColour(float argb[4]) = 0;
    virtual float GetNormalMapAmplitude() = 0;
    // The image's own text; null when empty.
    virtual const char* GetImageName() = 0;
};
