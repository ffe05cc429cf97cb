// The 36 format-pair routines of the rectangle blit, each with a plain and a keyed form.
// Every pair is its own instantiation, so the inner loops carry no format decisions.
#include "buffers2d/KRBlitRect.h"
#include "buffers2d/TovBufferFormat.h"

#include <array>
#include <cstring>

namespace {

struct Field {
    uint32_t shift;
    uint32_t bits;  // 0: the format has no such field
};

// Channel layout of one blit format.
struct Layout {
    uint32_t bytes;
    Field alpha, red, green, blue;
    uint32_t ignoredBits;  // set in every stored pixel of a format without alpha
};

constexpr Layout LayoutOf(uint32_t format) {
    switch (format) {
        case kTovFormatX1R5G5B5: return {2, {15, 0}, {10, 5}, {5, 5}, {0, 5}, 0x8000};
        case kTovFormatR5G6B5: return {2, {0, 0}, {11, 5}, {5, 6}, {0, 5}, 0};
        case kTovFormatA1R5G5B5: return {2, {15, 1}, {10, 5}, {5, 5}, {0, 5}, 0};
        case kTovFormatA4R4G4B4: return {2, {12, 4}, {8, 4}, {4, 4}, {0, 4}, 0};
        case kTovFormatX8R8G8B8: return {4, {24, 0}, {16, 8}, {8, 8}, {0, 8}, 0xff000000u};
        default: return {4, {24, 8}, {16, 8}, {8, 8}, {0, 8}, 0};  // A8R8G8B8
    }
}

constexpr uint32_t Ones(uint32_t bits) { return bits >= 32 ? 0xffffffffu : (1u << bits) - 1; }

// A channel of From bits as To bits: narrowing keeps the top bits, widening repeats them
// into the new low bits (4 -> 8 is c x 17, a 1-bit alpha becomes all ones or zero).
// Written in closed form so that every cell's loop vectorises.
template <uint32_t From, uint32_t To>
constexpr uint32_t Resize(uint32_t c) {
    if constexpr (To <= From) {
        return c >> (From - To);
    } else if constexpr (From == 1) {
        return (0u - c) & Ones(To);
    } else {
        static_assert(To <= 2 * From, "one repeat of the top bits fills the new low bits");
        return c << (To - From) | c >> (2 * From - To);
    }
}

template <Field From, Field To>
inline uint32_t Channel(uint32_t s) {
    return Resize<From.bits, To.bits>((s >> From.shift) & Ones(From.bits)) << To.shift;
}

template <uint32_t Dest, uint32_t Source>
inline uint32_t ConvertPixel(uint32_t s) {
    constexpr Layout d = LayoutOf(Dest);
    constexpr Layout src = LayoutOf(Source);
    uint32_t out = Channel<src.red, d.red>(s) | Channel<src.green, d.green>(s) | Channel<src.blue, d.blue>(s);
    if constexpr (d.alpha.bits == 0)
        out |= d.ignoredBits;
    else if constexpr (src.alpha.bits == 0)
        out |= Ones(d.alpha.bits) << d.alpha.shift;
    else
        out |= Channel<src.alpha, d.alpha>(s);
    return out;
}

template <uint32_t Bytes>
inline uint32_t Load(const uint8_t* p) {
    if constexpr (Bytes == 2) {
        uint16_t v;
        std::memcpy(&v, p, 2);
        return v;
    } else {
        uint32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
}

template <uint32_t Bytes>
inline void Store(uint8_t* p, uint32_t value) {
    if constexpr (Bytes == 2) {
        uint16_t v = uint16_t(value);
        std::memcpy(p, &v, 2);
    } else {
        std::memcpy(p, &value, 4);
    }
}

// Cells that keep the pixel as it is: plain copies of whole rows.
template <uint32_t Dest, uint32_t Source>
constexpr bool kIsRowCopy = Dest == Source && LayoutOf(Dest).ignoredBits == 0;

template <uint32_t Dest, uint32_t Source, bool Keyed>
void BlitCell(uint32_t width, uint32_t height, const TovSurfaceDesc* dest, const TovSurfaceDesc* source,
              const TovTextureParams* params) {
    constexpr uint32_t dBytes = LayoutOf(Dest).bytes;
    constexpr uint32_t sBytes = LayoutOf(Source).bytes;
    constexpr uint32_t sourceMask = Source == kTovFormatR5G6B5   ? 0xffffu
                                    : Source == kTovFormatA4R4G4B4 ? 0x0fffu
                                    : sBytes == 2                 ? 0x7fffu
                                                                  : 0xffffffu;
    const uint32_t key = params->colorKey;
    uint8_t* d = dest->data;
    const uint8_t* s = source->data;
    for (uint32_t y = 0; y < height; ++y, d += dest->pitch, s += source->pitch) {
        if constexpr (kIsRowCopy<Dest, Source> && !Keyed) {
            std::memmove(d, s, size_t(width) * dBytes);
        } else {
            for (uint32_t x = 0; x < width; ++x) {
                uint32_t pixel = Load<sBytes>(s + size_t(x) * sBytes);
                if constexpr (Keyed) {
                    if ((pixel & sourceMask) == key) continue;
                }
                Store<dBytes>(d + size_t(x) * dBytes, ConvertPixel<Dest, Source>(pixel));
            }
        }
    }
}

struct Cell {
    tKRBlitRoutine plain;
    tKRBlitRoutine keyed;
};

template <uint32_t Dest, uint32_t Source>
constexpr Cell MakeCell() {
    return {&BlitCell<Dest, Source, false>, &BlitCell<Dest, Source, true>};
}

template <uint32_t Dest>
constexpr std::array<Cell, 6> MakeRow() {
    return {MakeCell<Dest, 4>(), MakeCell<Dest, 5>(), MakeCell<Dest, 6>(),
            MakeCell<Dest, 7>(), MakeCell<Dest, 8>(), MakeCell<Dest, 9>()};
}

// Rows: destination index, columns: source index (cTovBufferFormatIndex).
constexpr std::array<std::array<Cell, 6>, 6> kTable = {MakeRow<4>(), MakeRow<5>(), MakeRow<6>(),
                                                       MakeRow<7>(), MakeRow<8>(), MakeRow<9>()};

static_assert(Resize<4, 8>(0xf) == 0xff && Resize<4, 6>(0x8) == 0x22 && Resize<1, 4>(1) == 0xf);
static_assert(Resize<5, 8>(0x1f) == 0xff && Resize<5, 6>(0x10) == 0x21 && Resize<6, 4>(0x3f) == 0xf);

}  // namespace

tKRBlitRoutine KRSelectBlit(uint32_t destFormat, uint32_t sourceFormat) {
    return kTable[cTovBufferFormatIndex(destFormat)][cTovBufferFormatIndex(sourceFormat)].plain;
}

tKRBlitRoutine KRSelectKeyedBlit(uint32_t destFormat, uint32_t sourceFormat) {
    return kTable[cTovBufferFormatIndex(destFormat)][cTovBufferFormatIndex(sourceFormat)].keyed;
}
