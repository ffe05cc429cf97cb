#pragma once
// Texel layouts of the source modes for the span routine generator: bytes per texel, key
// mask and the expansion to 8-bit 0xAARRGGBB. Each expansion is written once over a lane
// type, so that one pixel (uint32_t) and four pixels (TovLanes4, SSE2) give the same bits.
#include "buffers2d/spans/TovSourceMode.h"

#include <cstdint>
#include <emmintrin.h>

// Four 32-bit lanes.
struct TovLanes4 {
    __m128i v;
};

inline TovLanes4 operator&(TovLanes4 a, uint32_t mask) { return {_mm_and_si128(a.v, _mm_set1_epi32(int32_t(mask)))}; }
inline TovLanes4 operator|(TovLanes4 a, TovLanes4 b) { return {_mm_or_si128(a.v, b.v)}; }
inline TovLanes4 operator|(TovLanes4 a, uint32_t bits) { return {_mm_or_si128(a.v, _mm_set1_epi32(int32_t(bits)))}; }

template <int N>
inline uint32_t Shl(uint32_t x) { return x << N; }
template <int N>
inline uint32_t Shr(uint32_t x) { return x >> N; }
template <int N>
inline uint32_t Sar(uint32_t x) { return uint32_t(int32_t(x) >> N); }
template <int N>
inline TovLanes4 Shl(TovLanes4 x) { return {_mm_slli_epi32(x.v, N)}; }
template <int N>
inline TovLanes4 Shr(TovLanes4 x) { return {_mm_srli_epi32(x.v, N)}; }
template <int N>
inline TovLanes4 Sar(TovLanes4 x) { return {_mm_srai_epi32(x.v, N)}; }

// 5-bit red, green and blue of a 1-5-5-5 texel, each widened to 8 bits by (v << 3) | (v >> 2).
template <class T>
inline T TovExpandRGB555(T x) {
    return Shl<9>(x & 0x7C00) | Shl<4>(x & 0x7000) | Shl<6>(x & 0x03E0) | Shl<1>(x & 0x0380) | Shl<3>(x & 0x1F) |
           Shr<2>(x & 0x1C);
}

template <uint32_t Mode>
struct TovSource;

template <>
struct TovSource<kTovSourceA4R4G4B4> {
    static constexpr uint32_t kBytes = 2, kKeyMask = 0x0FFF;
    // Each nibble n becomes n x 17: the nibbles spread to the low halves of the bytes, then
    // copied into the high halves.
    template <class T>
    static T Expand(T x) {
        const T spread = Shl<12>(x & 0xF000) | Shl<8>(x & 0x0F00) | Shl<4>(x & 0x00F0) | (x & 0x000F);
        return spread | Shl<4>(spread);
    }
};

template <>
struct TovSource<kTovSourceA1R5G5B5> {
    static constexpr uint32_t kBytes = 2, kKeyMask = 0x7FFF;
    // The alpha bit moves to bit 31 and is copied down through the alpha byte.
    template <class T>
    static T Expand(T x) {
        return Sar<7>(Shl<16>(x & 0x8000)) | TovExpandRGB555(x);
    }
};

template <>
struct TovSource<kTovSourceX1R5G5B5> {
    static constexpr uint32_t kBytes = 2, kKeyMask = 0x7FFF;
    template <class T>
    static T Expand(T x) {
        return TovExpandRGB555(x) | 0xFF000000u;
    }
};

template <>
struct TovSource<kTovSourceR5G6B5> {
    static constexpr uint32_t kBytes = 2, kKeyMask = 0xFFFF;
    // Red and blue (v << 3) | (v >> 2), green (v << 2) | (v >> 4).
    template <class T>
    static T Expand(T x) {
        return Shl<8>(x & 0xF800) | Shl<3>(x & 0xE000) | Shl<5>(x & 0x07E0) | Shr<1>(x & 0x0600) |
               Shl<3>(x & 0x001F) | Shr<2>(x & 0x001C) | 0xFF000000u;
    }
};

template <>
struct TovSource<kTovSourceA8R8G8B8> {
    static constexpr uint32_t kBytes = 4, kKeyMask = 0xFFFFFF;
    template <class T>
    static T Expand(T x) {
        return x;
    }
};

template <>
struct TovSource<kTovSourceX8R8G8B8> {
    static constexpr uint32_t kBytes = 4, kKeyMask = 0xFFFFFF;
    template <class T>
    static T Expand(T x) {
        return x | 0xFF000000u;
    }
};

template <>
struct TovSource<kTovSourceAlpha8> {
    static constexpr uint32_t kBytes = 1, kKeyMask = 0;  // never keyed
    // White with the byte as alpha.
    template <class T>
    static T Expand(T x) {
        return Shl<24>(x) | 0x00FFFFFFu;
    }
};
