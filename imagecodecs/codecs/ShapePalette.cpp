/*
 * Converts colour tables between their stored encodings and arrays of up to 256 blue, green, red,
 * alpha entries. Reading finds the type's entry size and channel bits in one table, unpacks entry
 * by entry (type 51 from two separate halves), then applies the transparent-entry rule for types
 * 34 and 36. ShapeReadPalette caps the count only at 256, so the limit set by the image's depth
 * has to come from ShapePaletteEntryCount beforehand. Images without a stored table get a computed
 * one in the same form. For writing, a type is chosen from channel widths, its entry size gives
 * the buffer length, and the entries are then packed.
 */
#include "imagecodecs/codecs/ShapePalette.h"

#include "imagecodecs/codecs/CodecSupport.h"
#include "imagecodecs/codecs/ShapeChannelWiden.h"
#include "imagecodecs/codecs/ShapePixelUnpack.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace {

// Byte offsets within a palette entry. Type 42 stores the same order, which is why
// ShapeWritePalette can copy its entries whole.
enum : uint32_t { kBlue = 0, kGreen = 1, kRed = 2, kAlpha = 3 };

struct PaletteType {
    uint8_t code;
    uint8_t entryBytes;  // 0: entries are left zero; type 51 counts its two halves' pair
    ShapeChannelBits bits;
};

// Each row gives the code, the stored entry size and the channel widths, alpha first. A code added
// here also needs a case in ReadEntry, whose default leaves the entry untouched, and a place in
// kTypeCodes.
constexpr PaletteType kTypes[] = {
    {32, 2, {1, 5, 5, 5}}, {33, 4, {8, 8, 8, 8}}, {34, 3, {0, 6, 6, 6}}, {35, 2, {1, 5, 5, 5}},
    {36, 3, {0, 8, 8, 8}}, {39, 0, {1, 8, 8, 8}}, {40, 0, {1, 8, 8, 8}}, {41, 2, {0, 5, 6, 5}},
    {42, 4, {8, 8, 8, 8}}, {44, 4, {8, 5, 6, 5}}, {45, 2, {1, 5, 5, 5}}, {46, 4, {8, 5, 5, 5}},
    {48, 2, {8, 8, 0, 0}}, {49, 2, {0, 5, 6, 5}}, {50, 2, {3, 5, 5, 5}}, {51, 4, {8, 8, 8, 8}},
    {56, 4, {8, 8, 8, 8}}, {57, 2, {1, 5, 5, 5}},
};
// Must list the same codes as kTypes: lookups go through that table, while ShapePaletteTypes hands
// out this one.
constexpr uint8_t kTypeCodes[] = {32, 33, 34, 35, 36, 39, 40, 41, 42, 44, 45, 46, 48, 49, 50, 51, 56, 57};

constexpr uint32_t kTransparentIndex = 255;
constexpr uint32_t kSwapRun = 32;
constexpr uint32_t kSwapFirst = 8;
constexpr uint32_t kSwapLast = 23;
constexpr uint32_t kSwapDistance = 24;
constexpr uint32_t kSplitHalfAlign = 32;

// Null for an unknown code; callers test for that before using the row.
const PaletteType* FindType(uint32_t typeByte) {
    const uint32_t code = typeByte & kShapeTypeCodeMask;
    for (const PaletteType& t : kTypes)
        if (t.code == code) return &t;
    return nullptr;
}

uint32_t LE16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }

void Set(uint8_t* out, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    out[kBlue] = blue;
    out[kGreen] = green;
    out[kRed] = red;
    out[kAlpha] = alpha;
}

// One stored entry of the types whose entries stand alone.
void ReadEntry(uint32_t code, const uint8_t* p, uint8_t* out) {
    switch (code) {
        case 32: ShapeUnpackBgr1555(LE16(p), out); break;
        case 33: Set(out, p[0], p[1], p[2], p[3]); break;
        case 34: Set(out, ShapeWiden(p[0], 6), ShapeWiden(p[1], 6), ShapeWiden(p[2], 6), 255); break;
        case 35: ShapeUnpackStp555(LE16(p), out); break;
        case 36: Set(out, p[0], p[1], p[2], 255); break;
        case 41:
        case 49: ShapeUnpack565(LE16(p), out); break;
        case 42: Set(out, p[2], p[1], p[0], p[3]); break;
        case 44:
            // The colour sits in the first two bytes and alpha in the fourth, so the alpha set by
            // the unpacking is overwritten; the third byte is not read.
            ShapeUnpack565(LE16(p), out);
            out[kAlpha] = p[3];
            break;
        case 45:
        case 57: ShapeUnpack1555(LE16(p), out); break;
        case 46:
            ShapeUnpack1555(LE16(p), out);
            out[kAlpha] = p[3];
            break;
        case 48: ShapeUnpackIa88(LE16(p), out); break;
        case 50: ShapeUnpackRgb5A3(LE16(p), out); break;
        case 56: Set(out, p[1], p[2], p[3], p[0]); break;
        default: break;
    }
}

// Maps a stored position to its palette slot. The exchange stays inside its run of 32, so a
// position below 256 gives a slot below 256.
uint32_t EntryIndex(uint32_t code, uint32_t blockFlags, uint32_t position) {
    const bool swaps = (code == kShapePalette1555Bgr || code == kShapePaletteRgba) && (blockFlags & kShapePaletteSwapFlag);
    const uint32_t inRun = position % kSwapRun;
    // Flipping the bits worth 8 and 16 swaps the two middle groups: 8 becomes 16, 15 becomes 23,
    // and 23 goes back to 15.
    return (swaps && inRun >= kSwapFirst && inRun <= kSwapLast) ? position ^ kSwapDistance : position;
}

// Type 51 keeps alpha and red pairs in the first half, green and blue pairs in the second.
void ReadSplit(const uint8_t* entries, size_t available, uint32_t count, ShapePalette* palette) {
    // The second half starts at the next multiple of 32 bytes: 20 entries fill 40 bytes, so it
    // begins at 64.
    const uint64_t secondHalf = (uint64_t(count) * 2 + kSplitHalfAlign - 1) / kSplitHalfAlign * kSplitHalfAlign;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t first = uint64_t(i) * 2, second = secondHalf + uint64_t(i) * 2;
        // The second half lies wholly after the first, so this one bound covers both reads.
        if (second + 2 > available) break;
        Set(palette->entries[i], entries[first + 1], entries[second], entries[second + 1], entries[first]);
    }
}

// Types 34 and 36: a full palette whose last stored entry is all zero makes that entry
// transparent and the rest opaque.
void ApplyTransparency(uint32_t code, const uint8_t* entries, size_t available, ShapePalette* palette) {
    if (code != kShapePaletteRgb6 && code != kShapePaletteRgb) return;
    // Entry 255 starts at byte 765, so the rule needs all 768 bytes present. The stored bytes are
    // tested, not the unpacked colour.
    const uint64_t last = uint64_t(kTransparentIndex) * 3;
    if (palette->count != kShapePaletteMaxEntries || last + 3 > available) return;
    if (entries[last] != 0 || entries[last + 1] != 0 || entries[last + 2] != 0) return;
    palette->entries[kTransparentIndex][kAlpha] = 0;
    // ReadEntry gave every other entry alpha 255, so one bit now describes the channel.
    palette->bits.alpha = 1;
}

}  // namespace

bool ShapeIsPaletteType(uint32_t typeByte) { return FindType(typeByte) != nullptr; }

const uint8_t* ShapePaletteTypes(uint32_t* count) {
    *count = uint32_t(std::size(kTypeCodes));
    return kTypeCodes;
}

uint32_t ShapePaletteEntryCount(int32_t stored, uint32_t imageBits) {
    // Capping from 9 bits up keeps the shift within range however deep the image is.
    const uint64_t full = imageBits >= 9 ? kShapePaletteMaxEntries : (uint64_t(1) << imageBits);
    if (stored == 0 || stored < 0) return uint32_t(std::min<uint64_t>(full, kShapePaletteMaxEntries));
    // With 4 image bits the full table is 16: stored 10 gives 10, while stored 300 is cut to 256
    // here and to 16 below.
    const uint64_t cut = std::min<uint64_t>(uint64_t(stored), kShapePaletteMaxEntries);
    return uint32_t(cut > full ? full : cut);
}

uint64_t ShapePaletteEntryBytes(uint32_t typeByte, uint32_t count) {
    const PaletteType* type = FindType(typeByte);
    if (!type) return 0;
    // Uses the same rounding as ReadSplit, and the two must agree: 20 entries take 64 + 40 = 104
    // bytes.
    if (type->code == kShapePaletteSplit)
        return (uint64_t(count) * 2 + kSplitHalfAlign - 1) / kSplitHalfAlign * kSplitHalfAlign + uint64_t(count) * 2;
    return uint64_t(count) * type->entryBytes;
}

bool ShapeReadPalette(uint32_t typeByte, uint32_t blockFlags, const uint8_t* entries, size_t available,
                      uint32_t count, ShapePalette* palette) {
    const PaletteType* type = FindType(typeByte);
    if (!type) return CodecRefuse("shape palette: type %u is not a palette encoding", typeByte);
    *palette = ShapePalette{};
    palette->count = std::min(count, kShapePaletteMaxEntries);
    palette->bits = type->bits;
    if (type->code == kShapePaletteSplit) {
        ReadSplit(entries, available, palette->count, palette);
        return true;
    }
    // Types 39 and 40 report their count and channel bits but leave the entries zero.
    if (type->entryBytes == 0) return true;
    for (uint32_t i = 0; i < palette->count; ++i) {
        const uint64_t at = uint64_t(i) * type->entryBytes;
        // An entry cut short by the end of the data is skipped whole, never read in part.
        if (at + type->entryBytes > available) break;
        ReadEntry(type->code, entries + at, palette->entries[EntryIndex(type->code, blockFlags, i)]);
    }
    ApplyTransparency(type->code, entries, available, palette);
    return true;
}

void ShapeGeneratedPalette(uint32_t imageCode, uint32_t imageBits, ShapePalette* palette) {
    *palette = ShapePalette{};
    // A stored count of 0 asks for the full table of the image's depth.
    const uint32_t count = ShapePaletteEntryCount(0, imageBits);
    palette->count = count;
    const uint32_t code = imageCode & kShapeTypeCodeMask;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* e = palette->entries[i];
        switch (code) {
            case 16: Set(e, uint8_t(i * 255 / 15), uint8_t(i * 255 / 15), uint8_t(i * 255 / 15), 255); break;
            case 17: Set(e, uint8_t(i), uint8_t(i), uint8_t(i), 255); break;
            case 18: {
                // The low four bits are grey and the high four alpha: index 58 is 3 x 16 + 10,
                // giving grey 170 and alpha 51.
                const uint8_t grey = uint8_t((i % 16) * 255 / 15);
                Set(e, grey, grey, grey, uint8_t((i / 16) * 255 / 15));
                break;
            }
            case kShapeCodeAlpha8: Set(e, 255, 255, 255, uint8_t(i)); break;
            default: {
                // Spreads the indices evenly from black to white, so 2 bits give 0, 85, 170 and
                // 255. A depth of 0 yields a single entry, which the test keeps from dividing by
                // zero.
                const uint8_t grey = uint8_t(count > 1 ? i * 255 / (count - 1) : 0);
                Set(e, grey, grey, grey, 255);
                break;
            }
        }
    }
    // Codes 16 to 18 state their grey width once, in the first colour slot, not in all three.
    switch (code) {
        case 16: palette->bits = {0, 4, 0, 0}; break;
        case 17: palette->bits = {0, 8, 0, 0}; break;
        case 18: palette->bits = {4, 4, 0, 0}; break;
        case kShapeCodeAlpha8: palette->bits = {8, 0, 0, 0}; break;
        default: palette->bits = {0, 8, 8, 8}; break;
    }
}

// Tests run from narrow to wide, since a later test also accepts the widths of an earlier one.
// Without extended formats, 6-6-6 colour with no alpha takes type 36; with them it takes type 34.
uint32_t ShapeChoosePaletteType(const ShapeChannelBits& c, bool extendedFormats) {
    if (!extendedFormats) {
        if (c.alpha <= 2 && c.red <= 5) {
            if (c.green <= 5 && c.blue <= 5) return kShapePalette1555;
            if (c.green <= 6 && c.blue <= 5) return kShapePalette565;
        }
        return (c.alpha > 0 || c.red > 8 || c.green > 8 || c.blue > 8) ? kShapePaletteBgra : kShapePaletteRgb;
    }
    if (c.alpha <= 2) {
        if (c.red <= 5 && c.green <= 5 && c.blue <= 5) return kShapePalette1555;
        if (c.red <= 5 && c.green <= 6 && c.blue <= 5) return kShapePalette565;
        if (c.red <= 6 && c.green <= 6 && c.blue <= 6) return kShapePaletteRgb6;
        if (c.red <= 8 && c.green <= 8 && c.blue <= 8) return kShapePaletteRgb;
    }
    // Reached with more than 2 alpha bits or a channel wider than 8. Widths 8-5-6-5, alpha first,
    // give type 44.
    if (c.red > 5) return kShapePaletteBgra;
    if (c.green <= 5 && c.blue <= 5) return kShapePalette1555Alpha;
    if (c.green <= 6 && c.blue <= 5) return kShapePalette565Alpha;
    return kShapePaletteBgra;
}

uint32_t ShapePaletteEntrySize(uint32_t type) {
    switch (type) {
        case kShapePalette1555:
        case kShapePalette565: return 2;
        case kShapePaletteRgb:
        case kShapePaletteRgb6: return 3;
        case kShapePaletteBgra:
        case kShapePalette565Alpha:
        case kShapePalette1555Alpha: return 4;
        default: return 0;
    }
}

// Channels are narrowed by dropping low bits, without rounding. For a type of entry size 0 nothing
// is written.
void ShapeWritePalette(uint32_t type, const uint8_t (*entries)[4], uint32_t count, uint8_t* output) {
    const uint32_t size = ShapePaletteEntrySize(type);
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = entries[i];
        uint8_t* out = output + size_t(i) * size;
        const uint32_t c565 = uint32_t(e[kRed] >> 3) << 11 | uint32_t(e[kGreen] >> 2) << 5 | uint32_t(e[kBlue] >> 3);
        // Alpha becomes one bit, set from 128 up: red 255, green 128, blue 0, alpha 255 packs to
        // 0xFE00.
        const uint32_t c1555 = (e[kAlpha] >= 128 ? 0x8000u : 0u) | uint32_t(e[kRed] >> 3) << 10 |
                               uint32_t(e[kGreen] >> 3) << 5 | uint32_t(e[kBlue] >> 3);
        switch (type) {
            case kShapePalette1555: StoreLE16(out, c1555); break;
            case kShapePalette565: StoreLE16(out, c565); break;
            case kShapePaletteRgb: out[0] = e[kRed], out[1] = e[kGreen], out[2] = e[kBlue]; break;
            case kShapePaletteRgb6:
                out[0] = uint8_t(e[kRed] >> 2), out[1] = uint8_t(e[kGreen] >> 2), out[2] = uint8_t(e[kBlue] >> 2);
                break;
            case kShapePaletteBgra: std::memcpy(out, e, 4); break;
            case kShapePalette565Alpha:
            case kShapePalette1555Alpha:
                // The top bit of the 1555 word is cleared because the full alpha goes into the
                // fourth byte, where ReadEntry takes it from.
                StoreLE16(out, type == kShapePalette565Alpha ? c565 : (c1555 & 0x7FFF));
                out[2] = 0;
                out[3] = e[kAlpha];
                break;
            default: break;
        }
    }
}
