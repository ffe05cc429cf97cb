#pragma once
#include "framework/com/KRIteratorRange.h"
#include "framework/com/KRUnknown.h"
#include "framework/com/KRUnknownOwned.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/formats/KRGraphic4PixelFormatList.h"

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace nKRGraphic4 {

// A walk over a new descriptor list: first cursor, the list, end cursor.
using cPixelFormatRange = cKRIteratorRange<cIPixelFormatList>;

// Descriptors by code, by layout, and in order. A process-wide static object: its AddRef
// and Release do nothing; the descriptors it answers carry no reference.
class cIPixelFormatRegistry : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xdac38a6f;

    // Every registered descriptor of the kind (0: all), in IsLess order.
    virtual cPixelFormatRange EnumeratePixelFormats(uint32_t kind) = 0;
    // The descriptor of the code, or the "UNKNOWN" descriptor.
    virtual cIPixelFormat* GetPixelFormat(uint32_t code) = 0;
    virtual cIPixelFormat* GetUnknownPixelFormat() = 0;
    // The registered descriptor (lowest code) with exactly the layout asked for, or null.
    virtual cIRGBPixelFormat* FindRGBPixelFormat(int32_t bits, int32_t alpha, int32_t red, int32_t green,
                                                 int32_t blue) = 0;
    virtual cILuminancePixelFormat* FindLuminancePixelFormat(int32_t bits, int32_t alpha, int32_t luminance) = 0;
    virtual cIFloatPixelFormat* FindFloatPixelFormat(int32_t alpha, int32_t blue, int32_t green, int32_t red) = 0;
    virtual cIFourCCPixelFormat* FindFourCCPixelFormat(char c0, char c1, char c2, char c3) = 0;
    virtual cICompressedPixelFormat* FindCompressedPixelFormat(int32_t dxtNumber) = 0;
    virtual cIDepthStencilPixelFormat* FindDepthStencilPixelFormat(int32_t bits, int32_t depth, int32_t stencil,
                                                                   bool floatDepth) = 0;
};

class cPixelFormatRegistry final : public cKRUnknownOwned<cIPixelFormatRegistry> {
public:
    cPixelFormatRegistry();
    ~cPixelFormatRegistry() override = default;

    bool QueryInterface(uint32_t iid, void** out) override;

    cPixelFormatRange EnumeratePixelFormats(uint32_t kind) override;
    cIPixelFormat* GetPixelFormat(uint32_t code) override;
    cIPixelFormat* GetUnknownPixelFormat() override;
    cIRGBPixelFormat* FindRGBPixelFormat(int32_t bits, int32_t alpha, int32_t red, int32_t green,
                                         int32_t blue) override;
    cILuminancePixelFormat* FindLuminancePixelFormat(int32_t bits, int32_t alpha, int32_t luminance) override;
    cIFloatPixelFormat* FindFloatPixelFormat(int32_t alpha, int32_t blue, int32_t green, int32_t red) override;
    cIFourCCPixelFormat* FindFourCCPixelFormat(char c0, char c1, char c2, char c3) override;
    cICompressedPixelFormat* FindCompressedPixelFormat(int32_t dxtNumber) override;
    cIDepthStencilPixelFormat* FindDepthStencilPixelFormat(int32_t bits, int32_t depth, int32_t stencil,
                                                           bool floatDepth) override;

private:
    // The first registered descriptor whose layout equals the probe's, as T; or null.
    template <class T>
    T* FindLike(cIPixelFormat* probe);

    std::unordered_map<uint32_t, cIPixelFormat*> mByCode;
    std::vector<cIPixelFormat*> mSorted;
};

// The process-wide registry, built on first request and kept until exit.
cIPixelFormatRegistry* GetPixelFormatRegistry();

}  // namespace nKRGraphic4
