/*
 * Moves rectangles of pixels between surface memory and 0xAARRGGBB texels held as tightly packed
 * rows. Reading and writing first check format, rectangle and pitch, then go pixel by pixel
 * through Unpack and Pack, or block by block for DXT formats. KRD3DXCopyRect skips that round trip
 * when both sides share a format and size, and moves the raw bytes. The helpers that touch pixels
 * rely on the checks of these entry points, so a new caller has to make them too. When a read,
 * write or copy returns false, nothing has been written.
 */
#include "platform/d3d9/D3DXPixelRows.h"

#include "platform/d3d9/D3D9FormatInfo.h"
#include "platform/d3d9/DXTBlock.h"
#include "platform/d3d9/DXTEncoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr uint32_t kPaletteSize = 256;
constexpr uint32_t kTenBitMax = 1023;

// Assembles the value lowest byte first, whatever the alignment of p: bytes 34 12 (hex) give
// 0x1234. n may be at most 4.
uint32_t LoadBytes(const uint8_t* p, uint32_t n) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i) v |= uint32_t(p[i]) << (8 * i);
    return v;
}
// The mirror of LoadBytes; bits above the nth byte are dropped.
void StoreBytes(uint8_t* p, uint32_t n, uint32_t v) {
    for (uint32_t i = 0; i < n; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Its own inverse, so Unpack and Pack share it: 0xFF112233 becomes 0xFF332211 and back. Alpha and
// green stay in place.
uint32_t SwapRedBlue(uint32_t c) { return (c & 0xFF00FF00u) | (c >> 16 & 0xFF) | (c & 0xFF) << 16; }

// Both directions round to nearest, so an 8-bit value survives the trip through ten bits: 128
// becomes 514, and 514 becomes 128 again.
uint32_t TenToEight(uint32_t v) { return (v * 255 + kTenBitMax / 2) / kTenBitMax; }
uint32_t EightToTen(uint32_t v) { return (v * kTenBitMax + 127) / 255; }

// Formats the 8-bit pack and unpack of the device's format table cover.
bool IsTableColour(D3DFORMAT f) {
    return f == D3DFMT_A8R8G8B8 || f == D3DFMT_X8R8G8B8 || f == D3DFMT_R8G8B8 || f == D3DFMT_R5G6B5 ||
           f == D3DFMT_X1R5G5B5 || f == D3DFMT_A1R5G5B5 || f == D3DFMT_A4R4G4B4 || f == D3DFMT_X4R4G4B4 ||
           f == D3DFMT_A8;
}

// Formats without alpha come out opaque. DXT formats do not get here, since KRD3DXReadRect sends
// them to ReadBlocks.
uint32_t Unpack(const sKRD3DXImage& image, uint32_t pixel) {
    switch (image.format) {
    case D3DFMT_A8B8G8R8: return SwapRedBlue(pixel);
    case D3DFMT_X8B8G8R8: return SwapRedBlue(pixel) | 0xFF000000u;
    case D3DFMT_A2R10G10B10:
        // Two alpha bits spread over the full range: 0, 1, 2 and 3 become 0, 85, 170 and 255.
        return ((pixel >> 30) * 85) << 24 | TenToEight(pixel >> 20 & kTenBitMax) << 16 |
               TenToEight(pixel >> 10 & kTenBitMax) << 8 | TenToEight(pixel & kTenBitMax);
    // The multiplication repeats the grey in red, green and blue: 0x80 becomes 0x808080.
    case D3DFMT_L8: return 0xFF000000u | pixel * 0x010101u;
    case D3DFMT_A8L8: return (pixel >> 8) << 24 | (pixel & 0xFF) * 0x010101u;
    case D3DFMT_P8: {
        // KRD3DXReadRect has already refused a null palette, and the mask keeps the index within
        // 256 entries. Alpha is taken from peFlags.
        const PALETTEENTRY& e = image.palette[pixel & (kPaletteSize - 1)];
        return uint32_t(e.peFlags) << 24 | uint32_t(e.peRed) << 16 | uint32_t(e.peGreen) << 8 | e.peBlue;
    }
    default: return KRD3DUnpackColor(image.format, pixel);
    }
}

uint32_t Pack(D3DFORMAT format, uint32_t argb) {
    switch (format) {
    case D3DFMT_A8B8G8R8: return SwapRedBlue(argb);
    case D3DFMT_X8B8G8R8: return SwapRedBlue(argb) | 0xFF000000u;
    case D3DFMT_A2R10G10B10:
        // Alpha is rounded to the nearest of four steps: 42 becomes 0, 43 becomes 1 and 128
        // becomes 2.
        return ((argb >> 24) * 3 + 127) / 255 << 30 | EightToTen(argb >> 16 & 0xFF) << 20 |
               EightToTen(argb >> 8 & 0xFF) << 10 | EightToTen(argb & 0xFF);
    case D3DFMT_L8: return KRD3DXLuminance(argb);
    case D3DFMT_A8L8: return (argb >> 24) << 8 | KRD3DXLuminance(argb);
    default: {
        const uint32_t packed = KRD3DPackColor(format, argb);
        // Formats with X bits store them set, as the device does.
        if (format == D3DFMT_X8R8G8B8) return packed | 0xFF000000u;
        return packed;
    }
    }
}

// Meaningful only for formats with whole bytes per pixel; DXT formats branch off before this is
// called.
uint32_t BytesPerPixel(D3DFORMAT format) {
    sKRD3DFormatInfo info;
    if (!KRD3DGetFormatInfo(format, &info)) return 0;
    return info.bitsPerPixel / 8;
}

// Refusing empty rectangles also protects the block loops, where bottom - 1 would wrap if bottom
// were 0.
bool RectInside(const sKRD3DXImage& image, const sKRD3DXRect& rect) {
    return rect.left < rect.right && rect.top < rect.bottom && rect.right <= image.width &&
           rect.bottom <= image.height && image.bits != nullptr;
}

// The image's rows must hold the rectangle at its pitch.
bool PitchHolds(const sKRD3DXImage& image, const sKRD3DXRect& rect) {
    // DXT pitch counts the bytes of a row of blocks, not of texels. A right edge of 5 needs (5 +
    // 3) / 4 = 2 blocks, which is 16 bytes in DXT1.
    if (KRD3DIsDXTFormat(image.format))
        return uint64_t(image.pitch) >= uint64_t((rect.right + 3) / 4) * KRD3DDXTBlockBytes(image.format);
    return uint64_t(image.pitch) >= uint64_t(rect.right) * BytesPerPixel(image.format);
}

bool ReadBlocks(const sKRD3DXImage& image, const sKRD3DXRect& rect, uint32_t* out) {
    const uint32_t blockBytes = KRD3DDXTBlockBytes(image.format), width = rect.Width();
    uint32_t texels[kKRD3DBlockTexels];
    // Visits each block the rectangle touches, even in part: columns 3 to 5, with 5 exclusive, lie
    // in blocks 0 and 1.
    for (uint32_t by = rect.top / 4; by <= (rect.bottom - 1) / 4; ++by) {
        for (uint32_t bx = rect.left / 4; bx <= (rect.right - 1) / 4; ++bx) {
            KRD3DDecodeDXTBlock(image.format, image.bits + uint64_t(by) * image.pitch + uint64_t(bx) * blockBytes, texels);
            for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
                const uint32_t x = bx * 4 + t % 4, y = by * 4 + t / 4;
                // A block decodes whole, so texels outside the rectangle are skipped; out has room
                // only for the rectangle.
                if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) continue;
                out[uint64_t(y - rect.top) * width + (x - rect.left)] = texels[t];
            }
        }
    }
    return true;
}

// Every block the rectangle touches is re-encoded: texels inside the rectangle come from
// in, texels of the image outside it keep their decoded value, and texels beyond the
// image's edge repeat the nearest edge texel so they do not pull the endpoints.
bool WriteBlocks(const sKRD3DXImage& image, const sKRD3DXRect& rect, const uint32_t* in) {
    const uint32_t blockBytes = KRD3DDXTBlockBytes(image.format), width = rect.Width();
    uint32_t texels[kKRD3DBlockTexels];
    for (uint32_t by = rect.top / 4; by <= (rect.bottom - 1) / 4; ++by) {
        for (uint32_t bx = rect.left / 4; bx <= (rect.right - 1) / 4; ++bx) {
            uint8_t* block = image.bits + uint64_t(by) * image.pitch + uint64_t(bx) * blockBytes;
            // Decoded first because a partly covered block must keep its other texels, and
            // encoding replaces all 16.
            KRD3DDecodeDXTBlock(image.format, block, texels);
            for (uint32_t t = 0; t < kKRD3DBlockTexels; ++t) {
                // Clamping finds the nearest texel inside the image. In an image 6 wide, columns 6
                // and 7 of the second block both take column 5. The clamped position is never
                // right of or below the current one, so the slot it copies from is already final.
                const uint32_t x = std::min(bx * 4 + t % 4, image.width - 1), y = std::min(by * 4 + t / 4, image.height - 1);
                if (x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom)
                    texels[t] = in[uint64_t(y - rect.top) * width + (x - rect.left)];
                else if (x != bx * 4 + t % 4 || y != by * 4 + t / 4)
                    texels[t] = texels[(y - by * 4) * 4 + (x - bx * 4)];
            }
            KRD3DEncodeDXTBlock(image.format, texels, block);
        }
    }
    return true;
}

// A rectangle of whole blocks: its corners on block boundaries or the image's edge.
bool BlockAligned(const sKRD3DXImage& image, const sKRD3DXRect& rect) {
    // In an image 6 wide, a right edge of 4 or 6 passes and 5 does not, because column 5 shares
    // its block.
    return rect.left % 4 == 0 && rect.top % 4 == 0 && (rect.right % 4 == 0 || rect.right == image.width) &&
           (rect.bottom % 4 == 0 || rect.bottom == image.height);
}

bool CopyBlocks(const sKRD3DXImage& destination, const sKRD3DXRect& to, const sKRD3DXImage& source,
                const sKRD3DXRect& from) {
    // Blocks can only move whole. A source 2 wide cannot go to columns 0 and 1 of a surface 8
    // wide, since its block would overwrite columns 2 and 3 as well.
    if (!BlockAligned(destination, to) || !BlockAligned(source, from) ||
        (to.right % 4 != 0) != (from.right % 4 != 0) || (to.bottom % 4 != 0) != (from.bottom % 4 != 0))
        return false;
    const uint32_t blockBytes = KRD3DDXTBlockBytes(source.format);
    const uint64_t rowBytes = uint64_t((from.Width() + 3) / 4) * blockBytes;
    // Rows here are rows of blocks, the last perhaps partial: a height of 6 takes 2.
    for (uint32_t row = 0; row < (from.Height() + 3) / 4; ++row)
        std::memmove(destination.bits + uint64_t(to.top / 4 + row) * destination.pitch + uint64_t(to.left / 4) * blockBytes,
                     source.bits + uint64_t(from.top / 4 + row) * source.pitch + uint64_t(from.left / 4) * blockBytes,
                     rowBytes);
    return true;
}

}  // namespace

bool KRD3DXCanRead(D3DFORMAT f) {
    return IsTableColour(f) || f == D3DFMT_A8B8G8R8 || f == D3DFMT_X8B8G8R8 || f == D3DFMT_A2R10G10B10 ||
           f == D3DFMT_L8 || f == D3DFMT_A8L8 || f == D3DFMT_P8 || KRD3DIsDXTFormat(f);
}

// Palette images can only be read; writing one would need a search for the nearest palette entry.
bool KRD3DXCanWrite(D3DFORMAT f) {
    return KRD3DXCanRead(f) && f != D3DFMT_P8;
}

// Tests the rectangle and the pitch only; whether the format can be read or written is a separate
// question.
bool KRD3DXRectFits(const sKRD3DXImage& image, const sKRD3DXRect& rect) {
    return RectInside(image, rect) && PitchHolds(image, rect);
}

// out must hold Width() * Height() texels, filled row by row without gaps.
bool KRD3DXReadRect(const sKRD3DXImage& image, const sKRD3DXRect& rect, uint32_t* out) {
    if (!KRD3DXCanRead(image.format) || !RectInside(image, rect) || !PitchHolds(image, rect)) return false;
    if (image.format == D3DFMT_P8 && !image.palette) return false;
    if (KRD3DIsDXTFormat(image.format)) return ReadBlocks(image, rect, out);
    const uint32_t bytes = BytesPerPixel(image.format);
    for (uint32_t y = rect.top; y < rect.bottom; ++y) {
        const uint8_t* row = image.bits + uint64_t(y) * image.pitch + uint64_t(rect.left) * bytes;
        for (uint32_t x = 0; x < rect.Width(); ++x) *out++ = Unpack(image, LoadBytes(row + uint64_t(x) * bytes, bytes));
    }
    return true;
}

// Takes texels in the layout KRD3DXReadRect produces, so the output of one can be fed to the
// other.
bool KRD3DXWriteRect(const sKRD3DXImage& image, const sKRD3DXRect& rect, const uint32_t* in) {
    if (!KRD3DXCanWrite(image.format) || !RectInside(image, rect) || !PitchHolds(image, rect)) return false;
    if (KRD3DIsDXTFormat(image.format)) return WriteBlocks(image, rect, in);
    const uint32_t bytes = BytesPerPixel(image.format);
    for (uint32_t y = rect.top; y < rect.bottom; ++y) {
        uint8_t* row = image.bits + uint64_t(y) * image.pitch + uint64_t(rect.left) * bytes;
        for (uint32_t x = 0; x < rect.Width(); ++x) StoreBytes(row + uint64_t(x) * bytes, bytes, Pack(image.format, *in++));
    }
    return true;
}

bool KRD3DXCopyRect(const sKRD3DXImage& destination, const sKRD3DXRect& destinationRect, const sKRD3DXImage& source,
                    const sKRD3DXRect& sourceRect) {
    // Raw bytes can neither be converted nor scaled, so format and size must match exactly.
    if (destination.format != source.format || !KRD3DXCanWrite(destination.format) ||
        destinationRect.Width() != sourceRect.Width() || destinationRect.Height() != sourceRect.Height())
        return false;
    if (!RectInside(destination, destinationRect) || !PitchHolds(destination, destinationRect) ||
        !RectInside(source, sourceRect) || !PitchHolds(source, sourceRect))
        return false;
    if (KRD3DIsDXTFormat(source.format)) return CopyBlocks(destination, destinationRect, source, sourceRect);
    // Pixels are copied undecoded, so unused bits arrive as they were, unlike in KRD3DXWriteRect,
    // which sets those of the X8 formats.
    const uint32_t bytes = BytesPerPixel(source.format);
    const uint64_t rowBytes = uint64_t(sourceRect.Width()) * bytes;
    for (uint32_t y = 0; y < sourceRect.Height(); ++y)
        std::memmove(destination.bits + uint64_t(destinationRect.top + y) * destination.pitch +
                         uint64_t(destinationRect.left) * bytes,
                     source.bits + uint64_t(sourceRect.top + y) * source.pitch + uint64_t(sourceRect.left) * bytes,
                     rowBytes);
    return true;
}

// Compares all 32 bits, alpha included: key 0xFF00FF00 clears opaque green but not 0x8000FF00.
// Matches become transparent black, so a key of 0 changes nothing.
void KRD3DXApplyColourKey(uint32_t key, uint32_t* texels, uint64_t count) {
    for (uint64_t i = 0; i < count; ++i)
        if (texels[i] == key) texels[i] = 0;
}

uint32_t KRD3DXLuminance(uint32_t argb) {
    // The weights add up to 1, so white gives 255 and the result fits a byte. Pure red gives
    // 54.19, rounded to 54; alpha plays no part.
    const double l = 0.2125 * double(argb >> 16 & 0xFF) + 0.7154 * double(argb >> 8 & 0xFF) + 0.0721 * double(argb & 0xFF);
    return uint32_t(std::lround(l));
}
