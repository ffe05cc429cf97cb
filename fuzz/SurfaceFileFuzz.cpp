// Loads arbitrary bytes as an image file held in memory into surfaces of three formats
// (32-bit, 16-bit with a colour key, and DXT1, which scales and re-encodes), so the DDS
// reader, the codecs behind the image-file load and the conversions see hostile files.
#include "framework/com/KRAutoRef.h"
#include "graphics/resources/KRGraphic4MemorySurface.h"
#include "graphics/resources/KRGraphic4Surface.h"
#include "graphics/resources/KRGraphic4SurfaceConverter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

struct sTarget {
    D3DFORMAT format;
    uint32_t width, height, pitch, rows;
};

constexpr sTarget kTargets[] = {
    {D3DFMT_A8R8G8B8, 8, 8, 32, 8},
    {D3DFMT_R5G6B5, 5, 3, 10, 3},
    {D3DFMT_DXT1, 12, 4, 24, 1},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > UINT32_MAX) return 0;
    const uint32_t key = 0xFF000000u;
    for (const sTarget& t : kTargets) {
        std::vector<uint8_t> pixels(size_t(t.pitch) * t.rows, 0x5A);
        cKRAutoRef<nKRGraphic4::cMemorySurface> surface(new nKRGraphic4::cMemorySurface(
            pixels.data(), nKRGraphic4::PixelFormatOfCode(t.format), t.width, t.height, int32_t(t.pitch)));
        nKRGraphic4::GetSurfaceConverter()->LoadFromFileInMemory(data, uint32_t(size), surface,
                                                                 t.format == D3DFMT_R5G6B5 ? &key : nullptr);
    }
    return 0;
}
