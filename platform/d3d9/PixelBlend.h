#pragma once
#include <cstdint>

// Blending of a shaded pixel with the target: source and destination factors, the blend
// operation, the blend-factor colour. Each term is a rounded 8-bit product, so the span
// code and the per-pixel code agree exactly.
struct sKRBlendState {
    bool enabled = false;
    uint32_t source = 2, dest = 1, op = 1;  // ONE, ZERO, ADD
    uint32_t factor = 0xFFFFFFFFu;
    // The target has no alpha channel: its alpha reads 255 and is written 255.
    bool opaqueTarget = false;
};

// The vectors the row blends work in: the widest the processor has (AVX2, eight pixels,
// where it is there), or SSE2's four alone, so that tests can compare the two.
enum class eKRBlendLanes { kWidest, kSSE2 };

uint32_t KRBlendPixel(const sKRBlendState& blend, uint32_t source, uint32_t dest);
// Blends count source pixels onto 32-bit destination pixels; the source-alpha and
// premultiplied (one, inverse source alpha) additions run in vectors.
void KRBlendSpan32(const sKRBlendState& blend, const uint32_t* source, uint32_t* dest, uint32_t count,
                   eKRBlendLanes lanes = eKRBlendLanes::kWidest);

// Blends one colour onto count 32-bit destination pixels (solid fills) on each of rows
// rows pitch bytes apart, the source terms worked out once.
void KRBlendSolid32(const sKRBlendState& blend, uint32_t source, uint32_t* dest, uint32_t count, uint32_t rows = 1,
                    uint32_t pitch = 0, eKRBlendLanes lanes = eKRBlendLanes::kWidest);
// Exactly what KRBlendSpan32 gives for count copies of one colour, which differs from
// KRBlendSolid32 in one case: the span code leaves the target alone under a transparent
// source-over colour.
void KRBlendSpanSolid32(const sKRBlendState& blend, uint32_t source, uint32_t* dest, uint32_t count,
                        uint32_t rows = 1, uint32_t pitch = 0, eKRBlendLanes lanes = eKRBlendLanes::kWidest);

// The common texture-stage shape in SSE2: the channels in alphaMask take each texel's
// alpha, every channel is multiplied by up to two packed multipliers in turn, then the
// channels in constantMask are replaced by the constants.
struct sKRModulation {
    uint32_t multiplier0, multiplier1;
    uint32_t constantMask, constants;
    uint32_t alphaMask;
};
void KRModulateSpan(const uint32_t* texels, uint32_t count, const sKRModulation& m, uint32_t* out);
