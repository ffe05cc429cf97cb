/*
 * Moves pixels between packed codec rows and 2D buffers in both directions. StoreImageRows checks
 * the sizes and then dispatches on the row depth: Store32 dithers, packs or copies colour rows,
 * while Store8 copies palette indices or looks them up. ReadBufferRect goes the other way,
 * widening a part of a buffer to 32-bit rows. PackerOf and ExpanderOf map a format code to its row
 * converter, and a null answer means the format has no 16-bit conversion. Rows are packed without
 * padding, whereas buffer rows are stepped by the buffer's pitch.
 */
#include "imagecodecs/ImagePixelConvert.h"

#include "buffers2d/ITovBuffer.h"
#include "framework/log/BQDebugMessage.h"

#include <cstring>

namespace {

constexpr const char* kLogGroup = "ImageCodec";
constexpr uint32_t kStoreLockBits = kTovLockWrite | kTovLockBlitSource;

// Multiplies before dividing so that full scale is reached: 31 gives 255, and 16 gives 4080 / 31 =
// 131 after truncation.
uint32_t Scale5(uint32_t c) { return c * 255 / 31; }
uint32_t Scale6(uint32_t c) { return c * 255 / 63; }
uint32_t Argb(uint32_t a, uint32_t r, uint32_t g, uint32_t b) { return (a << 24) | (r << 16) | (g << 8) | b; }

// Adds the newline itself; the overload below expects it inside the format.
bool Fail(const char* text) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, "%s\n", text);
    return false;
}

// The format must consume exactly one unsigned 32-bit value.
bool Fail(const char* format, uint32_t value) {
    cBQDebugMessage(8, __FILE__, __LINE__).Log(kLogGroup, 2, format, value);
    return false;
}

using tPack = void (*)(uint32_t, const uint32_t*, uint16_t*);
using tExpand = void (*)(uint32_t, const uint16_t*, uint32_t*);

tPack PackerOf(uint32_t format) {
    switch (format) {
    case kTovFormatX1R5G5B5: return &Pack8888To1555;
    case kTovFormatR5G6B5: return &Pack8888To565;
    case kTovFormatA1R5G5B5: return &Pack8888To1555Alpha;
    case kTovFormatA4R4G4B4: return &Pack8888To4444;
    default: return nullptr;
    }
}

tExpand ExpanderOf(uint32_t format) {
    switch (format) {
    case kTovFormatX1R5G5B5: return &Expand1555To8888;
    case kTovFormatR5G6B5: return &Expand565To8888;
    case kTovFormatA1R5G5B5: return &Expand1555AlphaTo8888;
    case kTovFormatA4R4G4B4: return &Expand4444To8888;
    default: return nullptr;
    }
}

// A palette entry as a 16-bit pixel of the format; 0xFFFF for formats without a rule.
// Palette images stored into the 1-bit-alpha format stay visible: the alpha bit is set.
uint16_t PalettePixel16(uint32_t format, const uint8_t* entry) {
    const uint8_t b = entry[0], g = entry[1], r = entry[2];
    switch (format) {
    case kTovFormatX1R5G5B5: return PackRGB555(r, g, b);
    case kTovFormatA1R5G5B5: return uint16_t(PackRGB555(r, g, b) | 0x8000);
    case kTovFormatR5G6B5: return PackRGB565(r, g, b);
    case kTovFormatA4R4G4B4: return PackRGB4444(r, g, b);
    default: return 0xFFFF;
    }
}

// Takes its own lock around the write. Dithering is tried first, because PackerOf also has a plain
// converter for 4-4-4-4 that would otherwise be chosen.
bool Store32(const ImageInfo* info, const uint8_t* rows, cITovBuffer* buffer, ImageDitherState* dither) {
    cTovBufferFormat format;
    buffer->GetFormat(&format);
    const int32_t pitch = buffer->GetPitch();
    if (!buffer->Lock(kStoreLockBits)) return Fail("buffer of format %u cannot be locked\n", format.format);
    const int32_t width = info->width;
    const int32_t height = info->height;
    const size_t sourceStride = size_t(width) * 4;
    // The data pointer is fetched only once the lock is held.
    uint8_t* out = buffer->GetData();
    bool ok = true;
    // Dithering needs all four conditions: a state, its switch on, an automatic default format and
    // a 4-4-4-4 buffer. Otherwise such a buffer gets plain truncation.
    if (dither && dither->enabled && dither->defaultFormat == kTovFormatAuto && format.format == kTovFormatA4R4G4B4) {
        DitherRowsTo4444(rows, width, height, out, pitch, dither->errorRows);
    } else if (tPack pack = PackerOf(format.format)) {
        // Each row passes through typed vectors because the byte pointers need not be aligned for
        // 32-bit or 16-bit access.
        std::vector<uint32_t> source(static_cast<size_t>(width));
        std::vector<uint16_t> packed(static_cast<size_t>(width));
        for (int32_t y = 0; y < height; ++y) {
            std::memcpy(source.data(), rows + size_t(y) * sourceStride, sourceStride);
            pack(uint32_t(width), source.data(), packed.data());
            // The row offset is computed signed, so a negative pitch steps backwards through
            // memory correctly.
            std::memcpy(out + intptr_t(y) * pitch, packed.data(), size_t(width) * 2);
        }
    } else if (format.format == kTovFormatX8R8G8B8 || format.format == kTovFormatA8R8G8B8) {
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(out + intptr_t(y) * pitch, rows + size_t(y) * sourceStride, sourceStride);
    } else {
        // Records the failure instead of returning, so that the unlock below still runs.
        ok = Fail("32-bit rows cannot be stored into format %u\n", format.format);
    }
    buffer->Unlock(kStoreLockBits);
    return ok;
}

// Takes no lock itself, unlike Store32, so the caller's lock must cover the whole call.
bool Store8(const ImageInfo* info, const uint8_t* rows, cITovBuffer* buffer) {
    const uint32_t bits = buffer->GetBitsPerPixel();
    cTovBufferFormat format;
    buffer->GetFormat(&format);
    const int32_t width = info->width;
    const int32_t height = info->height;
    uint8_t* out = buffer->GetData();
    const uint32_t paletteCount = info->paletteCount > 256 ? 256 : info->paletteCount;
    // Only the indices are copied here; the palette is not passed on to the buffer.
    if (bits == 8) {
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(out + intptr_t(y) * buffer->GetPitch(), rows + size_t(y) * size_t(width), size_t(width));
        return true;
    }
    if (bits == 16) {
        uint16_t table[256];
        // Table entries are converted on first use, so an image pays only for the indices it
        // contains. The flag is what makes reading the uninitialised table valid.
        bool made[256] = {};
        // Rounds the pitch down to whole 16-bit pixels: 101 becomes 100.
        const int32_t pitch = buffer->GetPitch() & ~1;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* s = rows + size_t(y) * size_t(width);
            uint8_t* d = out + intptr_t(y) * pitch;
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t i = s[x];
                if (!made[i]) {
                    static const uint8_t kBlack[4] = {0, 0, 0, 255};
                    // An index at or beyond the palette count becomes black rather than reading an
                    // entry the image did not define.
                    table[i] = PalettePixel16(format.format, i < paletteCount ? info->palette[i] : kBlack);
                    made[i] = true;
                }
                std::memcpy(d + size_t(x) * 2, &table[i], 2);
            }
        }
        return true;
    }
    if (bits == 32) {
        const int32_t pitch = buffer->GetPitch() & ~3;
        // The fourth byte of a palette entry is alpha only when the codec says the palette
        // has alpha (a PNG transparency chunk); elsewhere it is reserved and often 0.
        const bool paletteAlpha = info->alphaBits != 0 && format.format == kTovFormatA8R8G8B8;
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* s = rows + size_t(y) * size_t(width);
            uint8_t* d = out + intptr_t(y) * pitch;
            for (int32_t x = 0; x < width; ++x) {
                const uint8_t* e = info->palette[s[x]];
                const uint32_t alpha = paletteAlpha ? e[3] : 255;
                // Palette bytes lie in blue, green, red, alpha order. An entry 10 20 30 80 (hex)
                // gives 0x80302010 with palette alpha and 0xFF302010 without. Indices past the
                // count are opaque black in both cases.
                const uint32_t v = s[x] < paletteCount ? Argb(alpha, e[2], e[1], e[0]) : 0xFF000000u;
                std::memcpy(d + size_t(x) * 4, &v, 4);
            }
        }
        return true;
    }
    return Fail("8-bit rows cannot be stored into a buffer of %u bits\n", bits);
}

}  // namespace

// Red 255, green 128, blue 8 gives 0xF800 | 0x0400 | 0x0001 = 0xFC01.
uint16_t PackRGB565(uint8_t r, uint8_t g, uint8_t b) { return uint16_t(((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3)); }
// Leaves bit 15 clear; PalettePixel16 adds it for the format with alpha.
uint16_t PackRGB555(uint8_t r, uint8_t g, uint8_t b) { return uint16_t(((r & 0xF8) << 7) | ((g & 0xF8) << 2) | (b >> 3)); }
// The top four bits are set, so the pixel is opaque.
uint16_t PackRGB4444(uint8_t r, uint8_t g, uint8_t b) { return uint16_t(0xF000 | ((r & 0xF0) << 4) | (g & 0xF0) | (b >> 4)); }

// Bit 15 is ignored and alpha is always 255.
void Expand1555To8888(uint32_t count, const uint16_t* s, uint32_t* d) {
    for (uint32_t i = 0; i < count; ++i)
        d[i] = Argb(255, Scale5((s[i] >> 10) & 31), Scale5((s[i] >> 5) & 31), Scale5(s[i] & 31));
}
void Expand565To8888(uint32_t count, const uint16_t* s, uint32_t* d) {
    for (uint32_t i = 0; i < count; ++i)
        d[i] = Argb(255, Scale5(s[i] >> 11), Scale6((s[i] >> 5) & 63), Scale5(s[i] & 31));
}
// The single alpha bit becomes either 0 or 255.
void Expand1555AlphaTo8888(uint32_t count, const uint16_t* s, uint32_t* d) {
    for (uint32_t i = 0; i < count; ++i)
        d[i] = Argb((s[i] & 0x8000) ? 255 : 0, Scale5((s[i] >> 10) & 31), Scale5((s[i] >> 5) & 31), Scale5(s[i] & 31));
}
// Multiplying by 17 repeats the four bits, so 0xA becomes 0xAA and the pixel 0x8F0A becomes
// 0x88FF00AA.
void Expand4444To8888(uint32_t count, const uint16_t* s, uint32_t* d) {
    for (uint32_t i = 0; i < count; ++i)
        d[i] = Argb(((s[i] >> 12) & 15) * 17, ((s[i] >> 8) & 15) * 17, ((s[i] >> 4) & 15) * 17, (s[i] & 15) * 17);
}

// Sets bit 15 whatever the source alpha is: 0xFF804020 becomes 0xC104.
void Pack8888To1555(uint32_t count, const uint32_t* s, uint16_t* d) {
    for (uint32_t i = 0; i < count; ++i)
        d[i] = uint16_t(0x8000 | ((s[i] >> 9) & 0x7C00) | ((s[i] >> 6) & 0x03E0) | ((s[i] >> 3) & 0x1F));
}
// Each shift drops a channel's low bits and lands it in its field in one step: 0xFF804020 becomes
// 0x8204. Alpha is lost.
void Pack8888To565(uint32_t count, const uint32_t* s, uint16_t* d) {
    for (uint32_t i = 0; i < count; ++i)
        d[i] = uint16_t(((s[i] >> 8) & 0xF800) | ((s[i] >> 5) & 0x07E0) | ((s[i] >> 3) & 0x1F));
}
// Bit 15 is the top bit of the source alpha, so alpha 128 and above counts as opaque and 127 as
// transparent.
void Pack8888To1555Alpha(uint32_t count, const uint32_t* s, uint16_t* d) {
    for (uint32_t i = 0; i < count; ++i)
        d[i] = uint16_t(((s[i] >> 16) & 0x8000) | ((s[i] >> 9) & 0x7C00) | ((s[i] >> 6) & 0x03E0) | ((s[i] >> 3) & 0x1F));
}
void Pack8888To4444(uint32_t count, const uint32_t* s, uint16_t* d) {
    for (uint32_t i = 0; i < count; ++i)
        d[i] = uint16_t(((s[i] >> 16) & 0xF000) | ((s[i] >> 12) & 0x0F00) | ((s[i] >> 8) & 0x00F0) | ((s[i] >> 4) & 0x0F));
}

// Each pixel keeps the top four bits of every channel and spreads the low four over its neighbours
// in 7, 1, 5 and 3 sixteenths. An error word holds four sums, one per byte, so a single
// multiplication scales all channels at once. Rows alternate in direction, with a holding the
// errors for the current row and b those for the next.
void DitherRowsTo4444(const uint8_t* rows, int32_t width, int32_t height, uint8_t* dest, int32_t pitch,
                      std::vector<uint32_t>& errorRows) {
    if (width <= 0 || height <= 0) return;
    const size_t rowWords = size_t(width) + 2;  // a guard word before and after
    // Clears whatever an earlier image left behind; the guard words let x - d and x + d run one
    // past either edge.
    errorRows.assign(rowWords * 2, 0);
    uint32_t* a = errorRows.data() + 1;
    uint32_t* b = errorRows.data() + rowWords + 1;
    // Seeds the first row only. Each byte starts at 72, which the shift below turns into 4.
    for (size_t i = 0; i < rowWords; ++i) errorRows[i] = 0x48484848;
    int32_t x = 0;
    int32_t d = 1;
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* source = rows + size_t(y) * size_t(width) * 4;
        uint8_t* out = dest + intptr_t(y) * pitch;
        // No pixel precedes the first one in scan order, so the low four bits of its own first
        // byte stand in for that error. They reach only the lowest channel.
        const uint32_t s = source[size_t(x) * 4] & 15;
        a[x] += 7 * s;
        b[x] += s;
        uint32_t q = 0;
        for (int32_t n = 0; n < width; ++n, x += d) {
            const uint8_t* p = source + size_t(x) * 4;
            uint32_t v[4];
            q = 0;
            for (int k = 0; k < 4; ++k) {
                // The shift by 4 divides the sum by 16, and subtracting 8 centres the correction.
                // If the first pixel's corrected value is 0x5B, it leaves 11; in the first row the
                // next sum is 72 + 7 * 11 = 149, 149 / 16 = 9, so that channel is raised by 1.
                int32_t value = int32_t(p[k]) + int32_t((a[x] >> (8 * k + 4)) & 15) - 8;
                value = value < 0 ? 0 : (value > 255 ? 255 : value);
                v[k] = uint32_t(value);
                q |= (v[k] & 15) << (8 * k);
            }
            const uint16_t pixel = uint16_t(((v[3] >> 4) << 12) | ((v[2] >> 4) << 8) | ((v[1] >> 4) << 4) | (v[0] >> 4));
            std::memcpy(out + size_t(x) * 2, &pixel, 2);
            a[x + d] += 7 * q;
            // Assigns rather than adds: this is the row's first touch of that word, which still
            // holds sums from an earlier row.
            b[x + d] = q;
            b[x] += 5 * q;
            b[x - d] += 3 * q;
        }
        x -= d;  // the last pixel of the row
        // The neighbour that would have added this share lies beyond the edge, so the last pixel's
        // error is used again.
        b[x] += 3 * q;
        std::swap(a, b);
        // x stays on the last pixel, which is where the next row starts in the opposite direction.
        d = -d;
    }
}

// The dither state may be null and matters only for 32-bit rows. The image may be smaller than the
// buffer, in which case it fills the top left part.
bool StoreImageRows(const ImageInfo* info, const uint8_t* rows, cITovBuffer* buffer, ImageDitherState* dither) {
    if (!info || !rows || !buffer) return Fail("image rows, their info or the buffer is missing");
    if (info->width <= 0 || info->height <= 0 || info->width > buffer->GetWidth() || info->height > buffer->GetHeight())
        return Fail("image of width %u does not fit the buffer\n", uint32_t(info->width));
    if (info->rowDepth == 32) return Store32(info, rows, buffer, dither);
    if (info->rowDepth == 8) return Store8(info, rows, buffer);
    return Fail("image row depth %u is not 8 or 32\n", info->rowDepth);
}

// Only the rectangle's left and top are used; the size comes from info, and rows must hold width *
// height * 4 bytes.
bool ReadBufferRect(cITovBuffer* buffer, const cKRRect* rect, const ImageInfo* info, uint8_t* rows) {
    if (!buffer || !rect || !info || !rows) return Fail("buffer, rectangle, info or rows missing for a buffer read");
    // The sums are 64-bit because a large left or top plus the size could overflow 32 bits and
    // slip past the bounds test.
    const int64_t right = int64_t(rect->left) + info->width;
    const int64_t bottom = int64_t(rect->top) + info->height;
    if (rect->left < 0 || rect->top < 0 || info->width <= 0 || info->height <= 0 || right > buffer->GetWidth() ||
        bottom > buffer->GetHeight())
        return Fail("rectangle at left %u leaves the buffer\n", uint32_t(rect->left));
    cTovBufferFormat format;
    buffer->GetFormat(&format);
    const int32_t pitch = buffer->GetPitch();
    if (!buffer->Lock(kStoreLockBits)) return Fail("buffer of format %u cannot be locked\n", format.format);
    const uint32_t bytes = buffer->GetBitsPerPixel() / 8;
    // With 16-bit pixels, pitch 64, left 3 and top 2, the first pixel lies at 2 * 3 + 64 * 2 = 134
    // bytes.
    const uint8_t* first = buffer->GetData() + size_t(bytes) * size_t(rect->left) + intptr_t(pitch) * rect->top;
    const size_t width = size_t(info->width);
    bool ok = true;
    tExpand expand = ExpanderOf(format.format);
    const bool plain32 = format.format == kTovFormatX8R8G8B8 || format.format == kTovFormatA8R8G8B8;
    if (!expand && !plain32) {
        ok = Fail("buffer format %u cannot be read as 32-bit rows\n", format.format);
    } else {
        // Both scratch rows stay empty for 32-bit formats, which are copied directly.
        std::vector<uint16_t> source(expand ? width : 0);
        std::vector<uint32_t> wide(expand ? width : 0);
        for (int32_t y = 0; y < info->height; ++y) {
            const uint8_t* s = first + intptr_t(y) * pitch;
            uint8_t* d = rows + size_t(y) * width * 4;
            if (plain32) {
                // The fourth byte is copied as it stands, even for the format without alpha.
                std::memcpy(d, s, width * 4);
                continue;
            }
            std::memcpy(source.data(), s, width * 2);
            expand(uint32_t(width), source.data(), wide.data());
            std::memcpy(d, wide.data(), width * 4);
        }
    }
    buffer->Unlock(kStoreLockBits);
    return ok;
}
