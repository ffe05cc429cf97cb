#pragma once
#include <cstdint>

// Bit index of the lowest set bit of a mask; 0 for 0.
uint32_t KRLowestSetBit(uint32_t mask);

// A pixel layout as channel masks, for layouts beyond the buffer formats (3-byte pixels,
// foreign masks).
struct cKRPixelFormatMasks {
    uint32_t bitsPerPixel = 0;
    uint32_t alpha = 0;
    uint32_t red = 0;
    uint32_t green = 0;
    uint32_t blue = 0;

    // The masks of a buffer format code (4 to 9); all zero for any other code.
    void SetFromFormat(uint32_t format);
};

// Converts pixels between two mask layouts by table: a destination pixel is the sum of
// four table entries, one per byte of the source pixel. Each channel is scaled as a 32-bit
// fraction of its maximum and cut to the destination field; a channel the source lacks
// comes out full (so a source without alpha gives opaque pixels).
class cKRPixelConverter {
public:
    // Note the order: destination first.
    void Init(const cKRPixelFormatMasks& dest, const cKRPixelFormatMasks& source);
    // Converts a rectangle; pitches may be negative. Source pixels of 2, 3 or 4 bytes and
    // destination pixels of 2, 3 or 4 bytes; any other combination converts nothing.
    void ConvertRect(void* dest, int32_t destPitch, const void* source, int32_t sourcePitch, uint32_t width,
                     uint32_t height) const;

    uint32_t GetEntry(uint32_t bytePosition, uint32_t value) const { return mTables[bytePosition & 3][value & 0xff]; }
    uint32_t GetSourceBytes() const { return mSourceBytes; }
    uint32_t GetDestBytes() const { return mDestBytes; }

private:
    uint32_t mTables[4][256] = {};
    uint32_t mSourceBytes = 0;
    uint32_t mDestBytes = 0;
};
