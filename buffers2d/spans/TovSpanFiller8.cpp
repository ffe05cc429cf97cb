#include "buffers2d/spans/TovSpanFiller8.h"

#include "buffers2d/spans/TovSpanRoutine.h"

#include <cstring>
#include <type_traits>

namespace {

// Whether every texel of a mode is opaque, so that no operation's result depends on it.
constexpr bool Opaque(uint32_t mode) {
    return mode == kTovSourceX1R5G5B5 || mode == kTovSourceR5G6B5 || mode == kTovSourceX8R8G8B8;
}

// The source of the routines that read no texel: one routine serves every source mode. The
// one-byte step keeps the untouched walk inside the source of any mode.
struct NoTexel {
    static constexpr uint32_t kBytes = 1, kKeyMask = 0;
};

// The 8-bit alpha of a texel: the top byte of its expansion.
template <uint32_t Mode>
inline uint32_t SourceAlpha(uint32_t texel) {
    if constexpr (Opaque(Mode)) return 255;
    else return TovSource<Mode>::Expand(texel) >> 24;
}

// (alpha x colour alpha + 128) >> 8.
inline uint32_t ModulateAlpha(uint32_t alpha, uint32_t colourAlpha) { return (alpha * colourAlpha + 128) >> 8; }

// d moved towards 255 by w of 128: d + ((255 - d) x w + 64) >> 7, the 32-bit filler's
// rounding with a non-negative step.
inline uint32_t TowardsFull(uint32_t d, uint32_t w) { return d + (((255 - d) * w + 64) >> 7); }
inline uint32_t Weight128(uint32_t alpha) { return (alpha >> 1) + (alpha >> 7); }

template <class SourceLayout, bool ReadsTexel>
struct Base8 {
    using Pixel = uint8_t;
    using Source = SourceLayout;
    static constexpr bool kReadsTexel = ReadsTexel, kRawCopy = false, kWide = false;
};

template <uint32_t Mode, uint32_t Operation>
struct Op8;

template <uint32_t Mode>
struct Op8<Mode, kTovSpanCopy> : Base8<TovSource<Mode>, !Opaque(Mode)> {
    explicit Op8(const TovTextureParams&) {}
    uint8_t operator()(uint8_t, uint32_t texel) const { return uint8_t(SourceAlpha<Mode>(texel)); }
};

template <uint32_t Mode>
struct Op8<Mode, kTovSpanModulate> : Base8<TovSource<Mode>, !Opaque(Mode)> {
    uint32_t colourAlpha;
    explicit Op8(const TovTextureParams& p) : colourAlpha(p.color >> 24) {}
    uint8_t operator()(uint8_t, uint32_t texel) const {
        return uint8_t(ModulateAlpha(SourceAlpha<Mode>(texel), colourAlpha));
    }
};

// The same byte as modulate, as a routine of its own.
template <uint32_t Mode>
struct Op8<Mode, kTovSpanModulateAdd> : Op8<Mode, kTovSpanModulate> {
    using Op8<Mode, kTovSpanModulate>::Op8;
};

template <uint32_t Mode>
struct Op8<Mode, kTovSpanModulateBlend> : Base8<TovSource<Mode>, !Opaque(Mode)> {
    uint32_t colourAlpha;
    explicit Op8(const TovTextureParams& p) : colourAlpha(p.color >> 24) {}
    uint8_t operator()(uint8_t d, uint32_t texel) const {
        return uint8_t(TowardsFull(d, Weight128(ModulateAlpha(SourceAlpha<Mode>(texel), colourAlpha))));
    }
};

// The source takes no part in the constant-alpha blend; keyed blocks still test the key on
// the texels of their layout.
template <class SourceLayout>
struct Blend8 : Base8<SourceLayout, false> {
    uint32_t w;
    explicit Blend8(const TovTextureParams& p) : w(Weight128(p.color >> 24)) {}
    uint8_t operator()(uint8_t d, uint32_t) const { return uint8_t(TowardsFull(d, w)); }
};

// Stores 255 without reading the source.
struct OpaqueCopy8 : Base8<NoTexel, false> {
    explicit OpaqueCopy8(const TovTextureParams&) {}
    uint8_t operator()(uint8_t, uint32_t) const { return 255; }
};

// The keyed blends of layouts with the same texel size and key bits share a routine.
constexpr uint32_t KeyedBlendMode(uint32_t mode) {
    if (mode == kTovSourceX1R5G5B5) return kTovSourceA1R5G5B5;
    if (mode == kTovSourceX8R8G8B8) return kTovSourceA8R8G8B8;
    return mode;
}

// Entries whose result cannot differ share routines: the unkeyed constant-alpha blends of all
// modes, the unkeyed copies of the opaque modes, and the keyed blends of the 1-5-5-5 modes and
// of the 32-bit modes.
struct Family8 {
    template <uint32_t Mode, bool Keyed, uint32_t Operation>
    using Op = std::conditional_t<
        Operation == kTovSpanBlend,
        std::conditional_t<Keyed, Blend8<TovSource<KeyedBlendMode(Mode)>>, Blend8<NoTexel>>,
        std::conditional_t<Operation == kTovSpanCopy && !Keyed && Opaque(Mode), OpaqueCopy8, Op8<Mode, Operation>>>;
};

constexpr TovSpanTable kTable = TovMakeSpanTable<Family8>();

}  // namespace

const TovSpanTable& cTovSpanFiller8::GetSpanTable() { return kTable; }

void cTovSpanFiller8::FillSolid(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour) {
    TovForEachSpan<uint8_t>(spans, count, dest,
                            [&](uint8_t* d, const TovSpan& span) { std::memset(d, int(colour & 0xFF), span.Count()); });
}

void cTovSpanFiller8::FillGradient(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                   const TovGradient& gradient) {
    TovForEachSpan<uint8_t>(spans, count, dest, [&](uint8_t* d, const TovSpan& span) {
        uint32_t value = gradient.ValueAt(kTovAlpha, span.FirstColumn(), span.Row());
        const uint32_t step = uint32_t(gradient.column[kTovAlpha]);
        for (uint32_t i = 0, n = span.Count(); i < n; ++i, value += step) d[i] = uint8_t(value >> 16);
    });
}

void cTovSpanFiller8::FillSolidBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest, uint32_t colour,
                                     uint32_t) {
    FillSolid(spans, count, dest, colour);
}

void cTovSpanFiller8::FillGradientBlend(const TovSpan* spans, uint32_t count, const TovSurfaceDesc& dest,
                                        const TovGradient& gradient) {
    FillGradient(spans, count, dest, gradient);
}

void cTovSpanFiller8::FillTextured(const void* first, uint32_t count, const TovSurfaceDesc& dest,
                                   const TovSurfaceDesc& source, const TovTextureParams& params, uint32_t entry) {
    CallSpanRoutine(kTable, first, count, dest, source, params, entry);
}
