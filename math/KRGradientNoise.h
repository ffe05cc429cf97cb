#pragma once
#include "framework/com/KRUnknownCounted.h"
#include "math/IKRGradientNoise.h"
#include "math/Vector3f.h"

#include <array>
#include <cstdint>

// Lattice gradient noise: a random gradient at each integer lattice point (chosen through a
// permutation table in 2D and 3D), each corner of the cell contributing the dot product of
// its gradient with the offset from that corner, blended with the ease curve 3t² - 2t³.
// Every table lives in the object. The 3D gradients keep the generator's quirk of lying in
// the positive octant (components drawn in [0, 1)). The noise lattice is computed in
// single-precision SSE floats and unsigned wrapping index arithmetic, so a seed gives the
// same samples on every build. One reference count, not atomic.
class cKRGradientNoise final : public cKRUnknownOf<cIKRGradientNoise> {
public:
    static constexpr uint32_t kCLSID = 0x9d332114;
    static constexpr int kTableSize = 256;

    // The class factory: dimension count 0, tables unfilled, count 0.
    static cIKRUnknown* Create();

    // Answers 1 and cIKRGradientNoise.
    bool QueryInterface(uint32_t iid, void** out) override;

    void Init(uint32_t dimensionCount, int32_t seed) override;
    bool SupportsDimensions(uint32_t n) override { return mDimensionCount >= n; }
    float NoiseLattice1(int32_t ix, float fx) override;
    float Noise1(float x) override;
    float NoiseLattice2(int32_t ix, float fx, int32_t iy, float fy) override;
    float Noise2(float x, float y) override;
    float NoiseLattice3(int32_t ix, float fx, int32_t iy, float fy, int32_t iz, float fz) override;
    float Noise3(float x, float y, float z) override;
    float FractalLattice1(int32_t ix, float fx, float amplitude, float persistence, uint32_t octaves) override;
    float Fractal1(float x, float amplitude, float persistence, uint32_t octaves) override;
    float FractalLattice2(int32_t ix, float fx, int32_t iy, float fy, float amplitude, float persistence,
                          uint32_t octaves) override;
    float Fractal2(float x, float y, float amplitude, float persistence, uint32_t octaves) override;
    float FractalLattice3(int32_t ix, float fx, int32_t iy, float fy, int32_t iz, float fz, float amplitude,
                          float persistence, uint32_t octaves) override;
    float Fractal3(float x, float y, float z, float amplitude, float persistence, uint32_t octaves) override;
    int32_t OctaveCount(float maxFrequency, float amplitude, float persistence, float frequency,
                        float minAmplitude) override;

    // The cell (floor) and fraction in [0, 1) of a coordinate. Coordinates beyond the 32-bit
    // cell range are whole numbers: their cell wraps as the lattice does and the fraction is
    // 0; a non-finite coordinate samples cell 0 at fraction 0.
    static void SplitCoordinate(float v, int32_t& cell, float& fraction);

private:
    struct sGradient2 {
        float x, y;
    };

    cKRGradientNoise() = default;
    ~cKRGradientNoise() = default;

    uint32_t mDimensionCount = 0;
    std::array<float, kTableSize> mGradients1{};
    std::array<sGradient2, kTableSize> mGradients2{};
    std::array<Vector3f, kTableSize> mGradients3{};
    std::array<uint8_t, kTableSize> mPermutation{};
};

// The other name the material code uses for the same class.
using cKRNoise = cKRGradientNoise;
