/*
 * Samples smooth gradient noise in one to three dimensions and sums octaves of it into fractal
 * noise. A float coordinate is first split into a 32-bit cell and a fraction; the lattice
 * functions turn the cell into table entries and blend the corner contributions, and the fractal
 * functions repeat that while doubling cell and fraction. All sampling reads the gradient and
 * permutation tables that Init fills, so Init has to run first, with a dimension count at least as
 * high as the noise that will be asked for. Sampling itself changes no member.
 */
#include "math/KRGradientNoise.h"

#include "framework/threads/KRRandom.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr float kTwoPi = 6.2831855f;
// The first float beyond the 32-bit cell range; floats this large are whole numbers.
constexpr float kCellRange = 2147483648.0f;
// 256 - 1 = 255 keeps the low eight bits. Masking equals a modulo only while the table size is a
// power of two.
constexpr uint32_t kIndexMask = cKRGradientNoise::kTableSize - 1;

// The slope is 0 at t = 0 and t = 1, so neighbouring cells join without a crease. Ease(0.25) =
// 0.0625 * 2.5 = 0.15625.
inline float Ease(float t) { return t * t * (3.0f - 2.0f * t); }
inline float Lerp(float a, float b, float t) { return a + t * (b - a); }

// Cells wrap as unsigned words: the lattice uses only their low eight bits, and no
// arithmetic on them may overflow a signed type.
inline uint32_t Index(int32_t cell, uint32_t add = 0) { return (static_cast<uint32_t>(cell) + add) & kIndexMask; }

// The next octave: twice the frequency, kept exact by doubling cell and fraction apart.
inline void DoubleCoordinate(int32_t& cell, float& fraction) {
    // For 3.75, cell 3 and fraction 0.75 become 6 and 1.5, then 7 and 0.5. For -1.25, cell -2 and
    // fraction 0.75 become -4 and 1.5, then -3 and 0.5, which is -2.5.
    uint32_t doubled = static_cast<uint32_t>(cell) * 2u;
    fraction *= 2.0f;
    if (fraction >= 1.0f) {
        doubled += 1u;
        fraction -= 1.0f;
    }
    cell = static_cast<int32_t>(doubled);
}

}  // namespace

// Casts through cIKRGradientNoise, the same path QueryInterface takes to its result. No reference
// is added here.
cIKRUnknown* cKRGradientNoise::Create() { return static_cast<cIKRGradientNoise*>(new cKRGradientNoise); }

// A refused request leaves *out untouched. A granted one adds a reference that the caller has to
// release.
bool cKRGradientNoise::QueryInterface(uint32_t iid, void** out) {
    if (!out) return false;
    if (iid != cIKRUnknown::kIID && iid != cIKRGradientNoise::kIID) return false;
    *out = static_cast<cIKRGradientNoise*>(this);
    AddRef();
    return true;
}

// One generator feeds every table, so the order and number of draws are part of what a seed means:
// adding, dropping or moving a draw changes the noise. The dimension count matters too, because
// the 2D and 3D draws fall between the 1D ones.
void cKRGradientNoise::Init(uint32_t dimensionCount, int32_t seed) {
    cKRRandom random(static_cast<uint32_t>(seed));  // -1 is the generator's clock seed
    auto unit = [&random] { return static_cast<float>(random.NextUnit()); };
    mDimensionCount = dimensionCount;
    for (int i = 0; i < kTableSize; ++i) {
        mPermutation[i] = static_cast<uint8_t>(i);
        // Maps the draw to a signed slope: 0 gives 1, 0.75 gives -0.5.
        mGradients1[i] = 1.0f - 2.0f * unit();
        if (dimensionCount > 1) {
            float angle = unit() * kTwoPi;
            mGradients2[i] = {std::cos(angle), std::sin(angle)};
        }
        if (dimensionCount > 2) {
            // Inside the unit ball and away from zero; components as drawn, so every
            // gradient lies in the positive octant.
            float x, y, z, lengthSquared;
            // Discarding points outside the ball keeps directions from bunching toward the cube's
            // corner. The number of draws per entry therefore varies.
            do {
                do {
                    x = unit();
                    y = unit();
                    z = unit();
                    lengthSquared = x * x + y * y + z * z;
                } while (lengthSquared > 1.0f);
            } while (lengthSquared <= 0.0f);
            float length = std::sqrt(lengthSquared);
            mGradients3[i] = {x / length, y / length, z / length};
        }
    }
    // Swapping only exchanges entries, so the table stays a permutation of 0 to 255. This needs
    // its own pass after the fill, since the partner may lie beyond i.
    for (int i = 0; i < kTableSize; ++i) std::swap(mPermutation[i], mPermutation[random.NextBelow(kTableSize)]);
}

void cKRGradientNoise::SplitCoordinate(float v, int32_t& cell, float& fraction) {
    // The conversion to int32_t is defined only inside this range. NaN fails the comparison and so
    // goes on to the non-finite test below.
    if (std::fabs(v) < kCellRange) {
        int32_t c = static_cast<int32_t>(v);
        float f = v - static_cast<float>(c);
        // Conversion truncates toward zero, so negative values need a step down to reach the
        // floor: -1.25 gives -1 and -0.25, then -2 and 0.75. A whole number such as -3 has no
        // remainder and keeps its cell.
        if (v < 0.0f && f < 0.0f) {
            c -= 1;
            f += 1.0f;
        }
        cell = c;
        fraction = f;
        return;
    }
    fraction = 0.0f;
    if (!std::isfinite(v)) {
        cell = 0;
        return;
    }
    // fmod keeps the sign of v, so a negative remainder is lifted into the unsigned range:
    // -2147483648 becomes 2147483648, whose bits are the same cell. Floats this large are
    // multiples of 256, so their table index is 0.
    double wrapped = std::fmod(static_cast<double>(v), 4294967296.0);
    if (wrapped < 0.0) wrapped += 4294967296.0;
    cell = static_cast<int32_t>(static_cast<uint32_t>(wrapped));
}

// Each end contributes its slope times the signed distance from it. With slopes 0.5 and -0.5 and
// fx = 0.5 both contributions are 0.25, and so is the result. At fx = 0 the result is 0 whatever
// the slopes.
float cKRGradientNoise::NoiseLattice1(int32_t ix, float fx) {
    float g0 = mGradients1[Index(ix)];
    // For ix = -1 the two indices are 255 and 0, so the lattice repeats every 256 cells without a
    // seam.
    float g1 = mGradients1[Index(ix, 1)];
    return Lerp(fx * g0, (fx - 1.0f) * g1, Ease(fx));
}

float cKRGradientNoise::Noise1(float x) {
    int32_t ix;
    float fx;
    SplitCoordinate(x, ix, fx);
    return NoiseLattice1(ix, fx);
}

// The x cell goes through the permutation, then y is added to choose the gradient. A permuted
// value of 200 with y index 100 gives 300, masked to 44.
float cKRGradientNoise::NoiseLattice2(int32_t ix, float fx, int32_t iy, float fy) {
    uint32_t p0 = mPermutation[Index(ix)];
    uint32_t p1 = mPermutation[Index(ix, 1)];
    uint32_t y0 = Index(iy), y1 = Index(iy, 1);
    const sGradient2& g00 = mGradients2[(p0 + y0) & kIndexMask];
    const sGradient2& g10 = mGradients2[(p1 + y0) & kIndexMask];
    const sGradient2& g01 = mGradients2[(p0 + y1) & kIndexMask];
    const sGradient2& g11 = mGradients2[(p1 + y1) & kIndexMask];
    // Each corner's offset is the fraction minus the corner's position, hence the - 1 on an axis
    // where the corner is the far one.
    float v00 = fx * g00.x + fy * g00.y;
    float v10 = (fx - 1.0f) * g10.x + fy * g10.y;
    float v01 = fx * g01.x + (fy - 1.0f) * g01.y;
    float v11 = (fx - 1.0f) * g11.x + (fy - 1.0f) * g11.y;
    float sx = Ease(fx);
    return Lerp(Lerp(v00, v10, sx), Lerp(v01, v11, sx), Ease(fy));
}

float cKRGradientNoise::Noise2(float x, float y) {
    int32_t ix, iy;
    float fx, fy;
    SplitCoordinate(x, ix, fx);
    SplitCoordinate(y, iy, fy);
    return NoiseLattice2(ix, fx, iy, fy);
}

// Chains the lookup one step further than 2D: permute x, add y, permute again, add z, then pick
// the gradient. The permuted x values are shared by the corners with the same a, and q by the two
// corners that differ only in z.
float cKRGradientNoise::NoiseLattice3(int32_t ix, float fx, int32_t iy, float fy, int32_t iz, float fz) {
    uint32_t p[2] = {mPermutation[Index(ix)], mPermutation[Index(ix, 1)]};
    uint32_t y = static_cast<uint32_t>(iy);
    uint32_t z = static_cast<uint32_t>(iz);
    float v[2][2][2];  // [c][b][a]: corner (a, b, c)
    for (uint32_t b = 0; b < 2; ++b)
        for (uint32_t a = 0; a < 2; ++a) {
            // Masking after the sum is enough, because the high bits of y cannot affect the low
            // eight bits of the result.
            uint32_t q = mPermutation[(y + b + p[a]) & kIndexMask];
            for (uint32_t c = 0; c < 2; ++c) {
                const Vector3f& g = mGradients3[(z + c + q) & kIndexMask];
                v[c][b][a] = g.x * (fx - float(a)) + g.y * (fy - float(b)) + g.z * (fz - float(c));
            }
        }
    float sx = Ease(fx), sy = Ease(fy);
    // Blends along x, then y, on the face at c = 0; the next line does the same at c = 1, and fz
    // blends the two faces.
    float near = Lerp(Lerp(v[0][0][0], v[0][0][1], sx), Lerp(v[0][1][0], v[0][1][1], sx), sy);
    float far = Lerp(Lerp(v[1][0][0], v[1][0][1], sx), Lerp(v[1][1][0], v[1][1][1], sx), sy);
    return Lerp(near, far, Ease(fz));
}

float cKRGradientNoise::Noise3(float x, float y, float z) {
    int32_t ix, iy, iz;
    float fx, fy, fz;
    SplitCoordinate(x, ix, fx);
    SplitCoordinate(y, iy, fy);
    SplitCoordinate(z, iz, fz);
    return NoiseLattice3(ix, fx, iy, fy, iz, fz);
}

// The sum is not normalised: amplitude 1 and persistence 0.5 over three octaves give weights 1,
// 0.5 and 0.25, so the range grows with the octaves. Zero octaves give 0.
float cKRGradientNoise::FractalLattice1(int32_t ix, float fx, float amplitude, float persistence, uint32_t octaves) {
    float sum = 0.0f;
    for (uint32_t o = 0; o < octaves; ++o) {
        sum = sum + NoiseLattice1(ix, fx) * amplitude;
        DoubleCoordinate(ix, fx);
        amplitude *= persistence;
    }
    return sum;
}

// Splits only once; later octaves come from doubling the cell and fraction, and the cell simply
// wraps when it grows too large.
float cKRGradientNoise::Fractal1(float x, float amplitude, float persistence, uint32_t octaves) {
    int32_t ix;
    float fx;
    SplitCoordinate(x, ix, fx);
    return FractalLattice1(ix, fx, amplitude, persistence, octaves);
}

float cKRGradientNoise::FractalLattice2(int32_t ix, float fx, int32_t iy, float fy, float amplitude,
                                        float persistence, uint32_t octaves) {
    float sum = 0.0f;
    for (uint32_t o = 0; o < octaves; ++o) {
        sum = sum + NoiseLattice2(ix, fx, iy, fy) * amplitude;
        DoubleCoordinate(ix, fx);
        // Both axes must double together, or the octave would be stretched along one of them.
        DoubleCoordinate(iy, fy);
        amplitude *= persistence;
    }
    return sum;
}

float cKRGradientNoise::Fractal2(float x, float y, float amplitude, float persistence, uint32_t octaves) {
    int32_t ix, iy;
    float fx, fy;
    SplitCoordinate(x, ix, fx);
    SplitCoordinate(y, iy, fy);
    return FractalLattice2(ix, fx, iy, fy, amplitude, persistence, octaves);
}

// Coordinates and amplitude are passed by value, so the doubling here never reaches the caller.
float cKRGradientNoise::FractalLattice3(int32_t ix, float fx, int32_t iy, float fy, int32_t iz, float fz,
                                        float amplitude, float persistence, uint32_t octaves) {
    float sum = 0.0f;
    for (uint32_t o = 0; o < octaves; ++o) {
        sum = sum + NoiseLattice3(ix, fx, iy, fy, iz, fz) * amplitude;
        DoubleCoordinate(ix, fx);
        DoubleCoordinate(iy, fy);
        DoubleCoordinate(iz, fz);
        amplitude *= persistence;
    }
    return sum;
}

float cKRGradientNoise::Fractal3(float x, float y, float z, float amplitude, float persistence, uint32_t octaves) {
    int32_t ix, iy, iz;
    float fx, fy, fz;
    SplitCoordinate(x, ix, fx);
    SplitCoordinate(y, iy, fy);
    SplitCoordinate(z, iz, fz);
    return FractalLattice3(ix, fx, iy, fy, iz, fz, amplitude, persistence, octaves);
}

int32_t cKRGradientNoise::OctaveCount(float maxFrequency, float amplitude, float persistence, float frequency,
                                      float minAmplitude) {
    // With no persistence only the first octave has any weight, and 1 / persistence below would
    // divide by zero.
    if (persistence == 0.0f) return 1;
    // -1 means that neither limit was given. Callers must test for it before passing the count on,
    // as the fractal functions take an unsigned count and would see 4294967295.
    if (minAmplitude == 0.0f && frequency == 0.0f) return -1;
    // Stands for no limit; if neither test lowers it, the result saturates at the end.
    float t = FLT_MAX;
    // Persistence 1 never decays: its logarithm is 0, and an amplitude above the minimum then
    // gives infinity, which leaves the frequency to decide.
    if (minAmplitude != 0.0f) t = std::log(amplitude / minAmplitude) / std::log(1.0f / persistence);
    if (frequency > 0.0f) {
        float untilMax = std::log2(maxFrequency / frequency);
        if (untilMax < t) t = untilMax;
    }
    // A NaN count (say a negative ratio's logarithm) becomes 1 like any count below 1, and
    // a count beyond the 32-bit range (no limit applies) saturates instead of overflowing
    // the conversion.
    if (!(t >= 1.0f)) t = 1.0f;
    // Adding a half before truncation rounds to the nearest count: 2.4 gives 2, 2.6 gives 3.
    float rounded = t + 0.5f;
    if (rounded >= kCellRange) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(rounded);
}
