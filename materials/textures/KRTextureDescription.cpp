/*
 * Picks the format and size a texture can be created with on a given device. The format is settled
 * first, since size fitting depends on it: a supported and permitted format is kept, anything else
 * is reduced to colour and alpha bit counts and matched against the RGB formats the adapter
 * supports. The size is then fitted by texture kind, and the caller's description is written only
 * once all of this has succeeded.
 */
#include "materials/textures/KRTextureDescription.h"

#include "framework/com/KRAutoRef.h"
#include "graphics/device/KRGraphic4Device.h"
#include "graphics/device/KRGraphic4DeviceCaps.h"
#include "graphics/device/KRGraphic4FormatChoosers.h"
#include "graphics/formats/KRGraphic4PixelFormat.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/resources/KRGraphic4TextureFitting.h"
#include "scenegraph/persist/IKRSceneGraphSystem.h"
#include "scenegraph/api/SGMaterialsInterfaces.h"
#include "scenegraph/api/SGTextureInitInterfaces.h"

#include <vector>

namespace {

using namespace nKRGraphic4;

constexpr int32_t kShallowColourBits = 16;
constexpr int32_t kCompressedDeepColourBits = 24;
constexpr int32_t kCompressedShallowColourBits = 12;
constexpr int32_t kCompressedAlphaBits = 8;
constexpr int32_t kOneBitAlphaDXT = 1;

struct sWantedBits {
    int32_t colour = 0;
    int32_t alpha = 0;
};

bool IsCompressed(cIPixelFormat* format) { return format && format->GetKind() == cICompressedPixelFormat::kIID; }

// The two flags act separately: a compressed format is judged by the compression flag alone,
// whatever its depth, while an uncompressed one needs the deep flag only above 16 bits per pixel.
// The format must not be null here.
bool Allowed(cIPixelFormat* format, uint32_t flags) {
    if (IsCompressed(format)) return (flags & kKRTextureAllowCompressed) != 0;
    return format->GetBitsPerPixel() <= kShallowColourBits || (flags & kKRTextureAllowDeep) != 0;
}

// Block-compressed formats have no per-channel widths to add up, so nominal ones are used: with
// the deep flag DXT1 counts as 24 colour and 1 alpha bits, other compressed formats as 24 and 8.
sWantedBits CompressedBits(cIPixelFormat* format, uint32_t flags) {
    sWantedBits bits;
    bits.colour = (flags & kKRTextureAllowDeep) ? kCompressedDeepColourBits : kCompressedShallowColourBits;
    cKRAutoRef<cICompressedPixelFormat> compressed;
    const bool oneBitAlpha =
        KRQueryInterface(format, compressed.Receive()) && compressed->GetDXTNumber() == kOneBitAlphaDXT;
    bits.alpha = oneBitAlpha ? 1 : kCompressedAlphaBits;
    return bits;
}

// A format that is neither RGB nor luminance leaves both counts at 0. Without the deep flag 8:8:8
// colour drops from 24 to 16, but alpha is not capped.
sWantedBits UncompressedBits(cIPixelFormat* format, uint32_t flags) {
    sWantedBits bits;
    cKRAutoRef<cIRGBPixelFormat> rgb;
    cKRAutoRef<cILuminancePixelFormat> luminance;
    if (KRQueryInterface(format, rgb.Receive())) {
        bits.colour = rgb->GetRedBits() + rgb->GetGreenBits() + rgb->GetBlueBits();
        bits.alpha = rgb->GetAlphaBits();
    } else if (KRQueryInterface(format, luminance.Receive())) {
        bits.colour = luminance->GetLuminanceBits();
        bits.alpha = luminance->GetAlphaBits();
    }
    if (!(flags & kKRTextureAllowDeep) && bits.colour > kShallowColourBits) bits.colour = kShallowColourBits;
    return bits;
}

cIPixelFormat* SearchFormat(cIDeviceCaps* caps, cIPixelFormat* wanted, uint32_t flags, int32_t kind) {
    if (IsCompressed(wanted) && (flags & kKRTextureAllowCompressed) && caps->IsFormatSupportedForCurrentAdapter(wanted, kind))
        return wanted;
    const sWantedBits bits = IsCompressed(wanted) ? CompressedBits(wanted, flags) : UncompressedBits(wanted, flags);
    const std::vector<cIPixelFormat*> formats = caps->EnumFormatsForCurrentAdapter(kind, cIRGBPixelFormat::kIID);
    if (cIPixelFormat* found = FindBestPixelFormat(formats, bits.colour, bits.alpha)) return found;
    // Integer halving: 24 and 8 are retried as 12 and 4, while a single alpha bit becomes 0, which
    // drops the alpha request.
    return FindBestPixelFormat(formats, bits.colour / 2, bits.alpha / 2);
}

}  // namespace

uint32_t KRCurrentTextureFormatFlags() {
    uint32_t flags = kKRDefaultTextureFormatFlags;
    if (cIKRSceneGraphTextureManager* manager = GetSGTextureManager()) manager->GetTextureSettings(&flags, nullptr, nullptr);
    return flags;
}

bool KRChooseTextureDescription(sKRTextureDescription* out, cIDevice* device, uint32_t formatFlags, uint32_t width,
                                uint32_t height, int32_t levels, cIPixelFormat* format, bool convert, int32_t kind) {
    cIDeviceCaps* caps = device ? device->GetCaps() : nullptr;
    if (!out || !caps || !format) return false;
    // The swap precedes the support test, so the fallback search also starts from 24-bit RGB. If
    // the registry has no such format, the caller's stays.
    if (convert)
        if (cIPixelFormat* rgb = GetPixelFormatRegistry()->FindRGBPixelFormat(24, 0, 8, 8, 8)) format = rgb;
    cIPixelFormat* chosen = nullptr;
    if (caps->IsFormatSupportedForCurrentAdapter(format, kind) && Allowed(format, formatFlags))
        chosen = format;
    else
        chosen = SearchFormat(caps, format, formatFlags, kind);
    if (!chosen) return false;

    // The fitters change this local copy in place; kinds other than 2D and cube keep the requested
    // size and levels.
    sKRTextureDescription description{width, height, levels, chosen};
    if (kind == cIKRTextureInit::kKind2D) {
        FitTextureSizeToCaps(device, chosen, &description.width, &description.height, &description.levels, false);
    } else if (kind == cIKRTextureInit::kKindCube) {
        // 64-bit sum: two sides near the 32-bit limit must not wrap.
        uint32_t edge = uint32_t((uint64_t(width) + height) / 2);
        FitCubeTextureSizeToCaps(device, chosen, &edge, &description.levels);
        description.width = description.height = edge;
    }
    *out = description;
    return true;
}
