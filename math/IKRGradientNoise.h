#pragma once
#include "framework/com/KRUnknown.h"

#include <cstdint>

// Smooth pseudo-random gradient noise in one, two or three dimensions, and fractal sums of
// it over octaves. Init with a dimension count and a seed first; sampling a dimension above
// the initialised count reads tables Init did not fill, so callers check
// SupportsDimensions. Lattice forms take a cell and a fraction in [0, 1) per coordinate;
// the other forms split the coordinate (cell = floor). Octave counts are unsigned; 0
// octaves give 0. Sampling changes nothing, so an initialised object may be sampled from
// several threads.
class cIKRGradientNoise : public cIKRUnknown {
public:
    static constexpr uint32_t kIID = 0xbd33210e;
    // The seed that makes the generator seed itself from the clock.
    static constexpr int32_t kSeedFromClock = -1;

    // Builds the gradient and permutation tables from the framework's random generator
    // seeded with seed; may be called again to re-seed.
    virtual void Init(uint32_t dimensionCount, int32_t seed) = 0;
    // True when the dimension count is at least n.
    virtual bool SupportsDimensions(uint32_t n) = 0;
    virtual float NoiseLattice1(int32_t ix, float fx) = 0;
    virtual float Noise1(float x) = 0;
    virtual float NoiseLattice2(int32_t ix, float fx, int32_t iy, float fy) = 0;
    virtual float Noise2(float x, float y) = 0;
    virtual float NoiseLattice3(int32_t ix, float fx, int32_t iy, float fy, int32_t iz, float fz) = 0;
    virtual float Noise3(float x, float y, float z) = 0;
    // Σ noise·amplitude over the octaves, doubling the frequency and multiplying the
    // amplitude by persistence after each.
    virtual float FractalLattice1(int32_t ix, float fx, float amplitude, float persistence, uint32_t octaves) = 0;
    virtual float Fractal1(float x, float amplitude, float persistence, uint32_t octaves) = 0;
    virtual float FractalLattice2(int32_t ix, float fx, int32_t iy, float fy, float amplitude, float persistence,
                                  uint32_t octaves) = 0;
    virtual float Fractal2(float x, float y, float amplitude, float persistence, uint32_t octaves) = 0;
    virtual float FractalLattice3(int32_t ix, float fx, int32_t iy, float fy, int32_t iz, float fz, float amplitude,
                                  float persistence, uint32_t octaves) = 0;
    virtual float Fractal3(float x, float y, float z, float amplitude, float persistence, uint32_t octaves) = 0;
    // The octaves worth summing: until the amplitude falls to minAmplitude or the frequency
    // reaches maxFrequency, whichever comes first, rounded, at least 1. 1 when persistence
    // is 0; -1 when both minAmplitude and frequency are 0.
    virtual int32_t OctaveCount(float maxFrequency, float amplitude, float persistence, float frequency,
                                float minAmplitude) = 0;
};
