/*
 * Locates one mip level inside a DDS file held in memory and describes it without copying pixels.
 * The header fields are read through Load32, FormatOf turns the pixel format block into a
 * D3DFORMAT, and a walk over the levels adds up their sizes to find the wanted one. The checks
 * build on each other, so their order matters: the length check comes before the header reads, and
 * the side limits before the size arithmetic. The resulting image points into the caller's buffer,
 * which must outlive it.
 */
#include "platform/d3d9/DDSReader.h"

#include "platform/d3d9/D3D9FormatInfo.h"
#include "platform/d3d9/DXTBlock.h"

#include <algorithm>

namespace {

constexpr uint32_t kMagic = 0x20534444;  // "DDS "
constexpr uint32_t kMagicBytes = 4;
constexpr uint32_t kHeaderBytes = 124;
constexpr uint32_t kPixelFormatBytes = 32;
// Header offsets start after the magic, so this one is byte 76 of the file.
constexpr uint32_t kPixelFormatOffset = 72;  // within the header
constexpr uint32_t kCaps2Offset = 108;
constexpr uint32_t kMipCountOffset = 24;
constexpr uint32_t kCaps2Volume = 0x200000;
constexpr uint32_t kLayoutFourCC = 0x4;
constexpr uint32_t kLayoutRGB = 0x40;
constexpr uint32_t kLayoutLuminance = 0x20000;
constexpr uint32_t kLayoutAlphaOnly = 0x2;
constexpr uint32_t kLayoutAlphaPixels = 0x1;

// Putting the value together from bytes gives the same little-endian result on any host and needs
// no alignment.
uint32_t Load32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr uint32_t FourCC(char a, char b, char c, char d) {
    // The uint8_t casts stop a negative char from sign-extending over the other bytes. The first
    // letter lands in the lowest byte, as Load32 reads it.
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

struct sMasks {
    uint32_t flags, bits, r, g, b, a;
};

struct sLayoutFormat {
    D3DFORMAT format;
    sMasks masks;
};

// The uncompressed layouts read, by their bit count and channel masks.
constexpr sLayoutFormat kLayouts[] = {
    {D3DFMT_A8R8G8B8, {kLayoutRGB | kLayoutAlphaPixels, 32, 0xFF0000, 0xFF00, 0xFF, 0xFF000000}},
    {D3DFMT_X8R8G8B8, {kLayoutRGB, 32, 0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DFMT_A8B8G8R8, {kLayoutRGB | kLayoutAlphaPixels, 32, 0xFF, 0xFF00, 0xFF0000, 0xFF000000}},
    {D3DFMT_X8B8G8R8, {kLayoutRGB, 32, 0xFF, 0xFF00, 0xFF0000, 0}},
    {D3DFMT_R8G8B8, {kLayoutRGB, 24, 0xFF0000, 0xFF00, 0xFF, 0}},
    {D3DFMT_R5G6B5, {kLayoutRGB, 16, 0xF800, 0x7E0, 0x1F, 0}},
    {D3DFMT_X1R5G5B5, {kLayoutRGB, 16, 0x7C00, 0x3E0, 0x1F, 0}},
    {D3DFMT_A1R5G5B5, {kLayoutRGB | kLayoutAlphaPixels, 16, 0x7C00, 0x3E0, 0x1F, 0x8000}},
    {D3DFMT_A4R4G4B4, {kLayoutRGB | kLayoutAlphaPixels, 16, 0xF00, 0xF0, 0xF, 0xF000}},
    {D3DFMT_L8, {kLayoutLuminance, 8, 0xFF, 0, 0, 0}},
    {D3DFMT_A8L8, {kLayoutLuminance | kLayoutAlphaPixels, 16, 0xFF, 0, 0, 0xFF00}},
    {D3DFMT_A8, {kLayoutAlphaOnly, 8, 0, 0, 0, 0xFF}},
};

// pf is the start of the pixel format block, of which bytes 4 to 31 are read. A FourCC flag
// decides alone; the masks are then ignored.
D3DFORMAT FormatOf(const uint8_t* pf) {
    const uint32_t flags = Load32(pf + 4);
    if (flags & kLayoutFourCC) {
        const uint32_t code = Load32(pf + 8);
        // The D3DFMT_DXT values are themselves the FourCC codes, so the code compares directly.
        // Other codes are refused.
        for (D3DFORMAT f : {D3DFMT_DXT1, D3DFMT_DXT2, D3DFMT_DXT3, D3DFMT_DXT4, D3DFMT_DXT5})
            if (code == uint32_t(f)) return f;
        return D3DFMT_UNKNOWN;
    }
    // Flags outside these four are dropped so that they cannot spoil a match. The alpha flag
    // stays: 32 bits with flags 0x41 and alpha mask 0xFF000000 is A8R8G8B8, while 0x40 with no
    // alpha mask is X8R8G8B8.
    const sMasks m{flags & (kLayoutRGB | kLayoutLuminance | kLayoutAlphaOnly | kLayoutAlphaPixels), Load32(pf + 12),
                   Load32(pf + 16), Load32(pf + 20), Load32(pf + 24), Load32(pf + 28)};
    for (const sLayoutFormat& l : kLayouts) {
        const sMasks& k = l.masks;
        if (m.flags == k.flags && m.bits == k.bits && m.r == k.r && m.g == k.g && m.b == k.b && m.a == k.a)
            return l.format;
    }
    return D3DFMT_UNKNOWN;
}

// Returns false so that a check can report and leave in one statement. A null error drops the
// reason.
bool Fail(std::string* error, std::string reason) {
    if (error) *error = std::move(reason);
    return false;
}

}  // namespace

static_assert(FourCC('D', 'D', 'S', ' ') == kMagic);

bool KRD3DXIsDDS(const uint8_t* data, uint64_t size) { return data && size >= kMagicBytes && Load32(data) == kMagic; }

// image may already be filled when a later level fails the walk, so use it only after a true
// result. levelCount is written on success alone.
bool KRD3DXReadDDSLevel(const uint8_t* data, uint64_t size, uint32_t level, sKRD3DXImage* image,
                        uint32_t* levelCount, std::string* error) {
    if (!KRD3DXIsDDS(data, size)) return Fail(error, "no DDS magic");
    if (size < uint64_t(kMagicBytes) + kHeaderBytes)
        return Fail(error, "header needs " + std::to_string(kMagicBytes + kHeaderBytes) + " bytes, file has " +
                               std::to_string(size));
    const uint8_t* header = data + kMagicBytes;
    if (Load32(header) != kHeaderBytes) return Fail(error, "header size " + std::to_string(Load32(header)));
    if (Load32(header + kPixelFormatOffset) != kPixelFormatBytes)
        return Fail(error, "pixel format size " + std::to_string(Load32(header + kPixelFormatOffset)));
    if (Load32(header + kCaps2Offset) & kCaps2Volume) return Fail(error, "volume textures are not read");
    const uint32_t height = Load32(header + 8), width = Load32(header + 12);
    // The limit also keeps the pitch within 32 bits: 16384 texels of 4 bytes make 65536.
    if (width == 0 || height == 0 || width > kKRDDSMaxSide || height > kKRDDSMaxSide)
        return Fail(error, "size " + std::to_string(width) + " x " + std::to_string(height) + " outside 1.." +
                               std::to_string(kKRDDSMaxSide));
    const D3DFORMAT format = FormatOf(header + kPixelFormatOffset);
    if (format == D3DFMT_UNKNOWN) return Fail(error, "pixel layout names no format this reader knows");
    // Counts the halvings until the longer side is gone: 256 and 300 both give 9. This also keeps
    // the shifts in the level walk well below 32.
    uint32_t maxLevels = 1;
    while ((std::max(width, height) >> maxLevels) != 0) ++maxLevels;
    // A count of zero means the top level alone.
    const uint32_t count = std::max(Load32(header + kMipCountOffset), 1u);
    if (count > maxLevels)
        return Fail(error, std::to_string(count) + " levels, a " + std::to_string(width) + " x " +
                               std::to_string(height) + " image has at most " + std::to_string(maxLevels));
    if (level >= count)
        return Fail(error, "level " + std::to_string(level) + " of " + std::to_string(count));
    // info stays unset for DXT formats, which are sized by blocks below.
    sKRD3DFormatInfo info;
    if (!KRD3DIsDXTFormat(format) && !KRD3DGetFormatInfo(format, &info)) return Fail(error, "format without a pixel size");
    // Every declared level must lie inside the file, not only the one asked for.
    uint64_t offset = uint64_t(kMagicBytes) + kHeaderBytes;
    for (uint32_t i = 0; i < count; ++i) {
        // The shorter side stops at 1 while the longer one shrinks on: 8 x 2 goes 4 x 1, 2 x 1, 1
        // x 1.
        const uint32_t w = std::max(width >> i, 1u), h = std::max(height >> i, 1u);
        uint64_t pitch = 0, rows = h;
        if (KRD3DIsDXTFormat(format)) {
            // Partial blocks are stored whole: a width of 5 takes two blocks, and a 1 x 1 DXT1
            // level still takes 8 bytes.
            pitch = uint64_t((w + 3) / 4) * KRD3DDXTBlockBytes(format);
            rows = (uint64_t(h) + 3) / 4;
        } else {
            // Rows are taken as tightly packed; the header's own pitch field is not consulted.
            pitch = uint64_t(w) * (info.bitsPerPixel / 8);
        }
        const uint64_t needed = pitch * rows;
        // offset starts no higher than size and grows only after this test, so the subtraction
        // cannot wrap.
        if (needed > size - offset)
            return Fail(error, "level " + std::to_string(i) + " needs " + std::to_string(needed) + " bytes, " +
                                   std::to_string(size - offset) + " are left");
        // The const_cast only suits the image type, which the surface code also uses for writing.
        // The bytes here belong to the caller and should just be read.
        if (i == level) *image = {format, const_cast<uint8_t*>(data + offset), uint32_t(pitch), w, h, nullptr};
        offset += needed;
    }
    if (levelCount) *levelCount = count;
    return true;
}

bool KRD3DXReadDDS(const uint8_t* data, uint64_t size, sKRD3DXImage* image, std::string* error) {
    return KRD3DXReadDDSLevel(data, size, 0, image, nullptr, error);
}
