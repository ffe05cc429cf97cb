/*
 * Converts pixels by looking up each source byte in a table of its own and adding the entries.
 * Init does the channel arithmetic once for all 4 x 256 byte values, and ConvertRect then only
 * reads the tables, so Init must come first. Until then both pixel sizes are 0 and ConvertRect
 * returns without writing.
 */
#include "buffers2d/KRPixelConverter.h"

#include "buffers2d/TovBufferFormat.h"

#include <bit>
#include <cstring>

uint32_t KRLowestSetBit(uint32_t mask) { return mask ? uint32_t(std::countr_zero(mask)) : 0; }

void cKRPixelFormatMasks::SetFromFormat(uint32_t format) {
    switch (format) {
        case kTovFormatX1R5G5B5: *this = {16, 0, 0x7c00, 0x03e0, 0x001f}; break;
        case kTovFormatR5G6B5: *this = {16, 0, 0xf800, 0x07e0, 0x001f}; break;
        case kTovFormatA1R5G5B5: *this = {16, 0x8000, 0x7c00, 0x03e0, 0x001f}; break;
        case kTovFormatA4R4G4B4: *this = {16, 0xf000, 0x0f00, 0x00f0, 0x000f}; break;
        case kTovFormatX8R8G8B8: *this = {32, 0, 0xff0000, 0xff00, 0xff}; break;
        case kTovFormatA8R8G8B8: *this = {32, 0xff000000u, 0xff0000, 0xff00, 0xff}; break;
        default: *this = {}; break;
    }
}

namespace {

// How one channel moves from its source field to its destination field.
struct ChannelRule {
    uint32_t sourceMask;
    uint32_t sourceShift;
    uint32_t scale;      // 0xffffffff / the source maximum: value -> 32-bit fraction
    uint32_t destShift;  // 31 - the destination's top bit
    uint32_t destMask;
};

// For red from 0x7c00 to 0xff0000 the shift is 10, the maximum 31 and the scale 0x08421084. Source
// value 16 gives the fraction 0x84210840, and destShift 8 with the mask leaves 0x840000.
ChannelRule MakeRule(uint32_t destMask, uint32_t sourceMask) {
    ChannelRule rule{sourceMask, KRLowestSetBit(sourceMask), 0, 0, destMask};
    const uint32_t maximum = sourceMask >> rule.sourceShift;
    rule.scale = maximum ? 0xffffffffu / maximum : 0;
    // An empty mask is given top bit 31 so that destShift becomes 0; counting its leading zeros
    // would lead to a shift by 32, which is undefined.
    const uint32_t topBit = destMask ? 31 - uint32_t(std::countl_zero(destMask)) : 31;
    rule.destShift = 31 - topBit;
    return rule;
}

// A field split over two source bytes is scaled in two parts. Cutting each part before the
// addition can only lower the sum, so it never carries into a neighbouring channel.
uint32_t Contribution(const ChannelRule& rule, uint32_t word) {
    const uint32_t fraction = rule.scale * ((word & rule.sourceMask) >> rule.sourceShift);
    return (fraction >> rule.destShift) & rule.destMask;
}

}  // namespace

void cKRPixelConverter::Init(const cKRPixelFormatMasks& dest, const cKRPixelFormatMasks& source) {
    const ChannelRule rules[4] = {MakeRule(dest.alpha, source.alpha), MakeRule(dest.red, source.red),
                                  MakeRule(dest.green, source.green), MakeRule(dest.blue, source.blue)};
    // The full value of the channels the source lacks goes into table 0 alone, because each pixel
    // reads exactly one entry there; in more tables it would be added repeatedly.
    uint32_t constant = 0;
    for (const ChannelRule& rule : rules)
        if (rule.sourceMask == 0) constant += rule.destMask;
    for (uint32_t k = 0; k < 4; ++k) {
        for (uint32_t v = 0; v < 256; ++v) {
            const uint32_t word = v << (8 * k);
            uint32_t entry = k == 0 ? constant : 0;
            for (const ChannelRule& rule : rules) entry += Contribution(rule, word);
            mTables[k][v] = entry;
        }
    }
    mSourceBytes = source.bitsPerPixel / 8;
    mDestBytes = dest.bitsPerPixel / 8;
}

void cKRPixelConverter::ConvertRect(void* dest, int32_t destPitch, const void* source, int32_t sourcePitch,
                                    uint32_t width, uint32_t height) const {
    const bool known = mSourceBytes >= 2 && mSourceBytes <= 4 && mDestBytes >= 2 && mDestBytes <= 4;
    if (!known) return;
    uint8_t* d = static_cast<uint8_t*>(dest);
    const uint8_t* s = static_cast<const uint8_t*>(source);
    for (uint32_t y = 0; y < height; ++y, d += destPitch, s += sourcePitch) {
        const uint8_t* in = s;
        uint8_t* out = d;
        for (uint32_t x = 0; x < width; ++x, in += mSourceBytes, out += mDestBytes) {
            uint32_t value = mTables[0][in[0]] + mTables[1][in[1]];
            // Bytes beyond the source pixel are not read, as they belong to the next pixel or lie
            // past the row.
            if (mSourceBytes > 2) value += mTables[2][in[2]];
            if (mSourceBytes > 3) value += mTables[3][in[3]];
            // Little-endian bytes of the sum, as many as a destination pixel has.
            const uint8_t bytes[4] = {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
            std::memcpy(out, bytes, mDestBytes);
        }
    }
}
