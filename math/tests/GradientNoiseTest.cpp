/*
 * Tests seeded gradient noise from single samples up to fractal sums, then its creation through
 * the component system. Init has to run before sampling, because it fills the gradient tables from
 * the seed for the requested number of dimensions. The float calls split a coordinate into an
 * integer cell and a fraction, and the lattice calls take that pair directly, which lets the tests
 * probe exact positions.
 */
#include "framework/com/KRAutoRef.h"
#include "framework/com/KRCOM.h"
#include "framework/com/tests/FrameWorkTestSupport.h"
#include "math/KRGradientNoise.h"
#include "math/KRMathCOMDirector.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

constexpr int32_t kSeed = 12345;

// A noise object held by one reference, initialised.
cKRAutoRef<cIKRGradientNoise> MakeNoise(uint32_t dimensions, int32_t seed = kSeed) {
    cKRAutoRef<cIKRGradientNoise> noise;
    cIKRUnknown* made = cKRGradientNoise::Create();
    // A non-fatal check is needed here, since the ASSERT macros return without a value and this
    // function returns the reference.
    EXPECT_TRUE(made->QueryInterface(cIKRGradientNoise::kIID, noise.ReceiveVoid()));
    noise->Init(dimensions, seed);
    return noise;
}

TEST(KRGradientNoise, ZeroAtLatticePoints) {
    auto noise = MakeNoise(3);
    // The values cover negative cells, both sides of the 256 wrap and the top of the range. The
    // lowest int32 is left out because -i is passed below, and negating it would overflow.
    for (int32_t i : {-300, -1, 0, 1, 7, 255, 256, 1000, std::numeric_limits<int32_t>::max()}) {
        EXPECT_EQ(noise->NoiseLattice1(i, 0), 0.0f);
        EXPECT_EQ(noise->NoiseLattice2(i, 0, -i, 0), 0.0f);
        EXPECT_EQ(noise->NoiseLattice3(i, 0, 3, 0, i, 0), 0.0f);
        EXPECT_EQ(noise->Noise3(float(i % 1000), 2, -5), 0.0f);
    }
}

// The slope at a lattice point is that point's gradient alone (the ease curve is flat
// there), so finite differences read the tables back: 1D values in (-1, 1], 2D unit
// vectors, 3D unit vectors with no negative component.
TEST(KRGradientNoise, GradientsReadBackFromTheSlopes) {
    auto noise = MakeNoise(3);
    // The noise is 0 at the lattice point, so noise(h) / h approximates the slope. A power of two
    // keeps the division exact.
    constexpr float h = 1.0f / 1024;
    bool anyNegative1D = false;
    // 256 consecutive cells cover every value of the low eight bits.
    for (int32_t i = 0; i < 256; ++i) {
        float g1 = noise->NoiseLattice1(i, h) / h;
        EXPECT_GT(g1, -1.01f);
        EXPECT_LE(g1, 1.01f);
        anyNegative1D |= g1 < 0;
        float gx = noise->NoiseLattice2(i, h, i * 7, 0) / h, gy = noise->NoiseLattice2(i, 0, i * 7, h) / h;
        EXPECT_NEAR(gx * gx + gy * gy, 1.0f, 0.02f) << i;
        float x = noise->NoiseLattice3(i, h, -i, 0, 3 * i, 0) / h;
        float y = noise->NoiseLattice3(i, 0, -i, h, 3 * i, 0) / h;
        float z = noise->NoiseLattice3(i, 0, -i, 0, 3 * i, h) / h;
        EXPECT_NEAR(x * x + y * y + z * z, 1.0f, 0.02f) << i;
        EXPECT_GE(x, -0.01f);
        EXPECT_GE(y, -0.01f);
        EXPECT_GE(z, -0.01f);
    }
    // The range checks above would also pass for a table without negative values, so the sign is
    // checked separately.
    EXPECT_TRUE(anyNegative1D);
}

TEST(KRGradientNoise, SameSeedSameSamplesAndOtherSeedsDiffer) {
    auto a = MakeNoise(3), b = MakeNoise(3), c = MakeNoise(3, kSeed + 1);
    int differing = 0;
    for (int i = 0; i < 200; ++i) {
        float x = i * 0.37f - 20, y = i * 0.11f, z = -i * 0.23f;
        // Comparing bit patterns is stricter than ==, which treats 0 and -0 as equal.
        EXPECT_EQ(std::bit_cast<uint32_t>(a->Noise3(x, y, z)), std::bit_cast<uint32_t>(b->Noise3(x, y, z)));
        EXPECT_EQ(a->Fractal2(x, y, 1, 0.5f, 5), b->Fractal2(x, y, 1, 0.5f, 5));
        differing += a->Noise3(x, y, z) != c->Noise3(x, y, z);
    }
    // Some samples may agree across seeds. At i = 0 the point is (-20, 0, 0), a lattice point,
    // where both give 0.
    EXPECT_GT(differing, 150);
    // Re-initialising re-seeds.
    c->Init(3, kSeed);
    EXPECT_EQ(a->Noise3(0.3f, 0.4f, 0.5f), c->Noise3(0.3f, 0.4f, 0.5f));
}

TEST(KRGradientNoise, SplittingCoordinates) {
    // The split rounds down rather than towards zero: -0.25 becomes cell -1 plus 0.75. For 1e10
    // the low 32 bits remain, 10000000000 - 2 * 4294967296 = 1410065408. Infinity and NaN give
    // cell 0 and fraction 0.
    struct Case {
        float v;
        int32_t cell;
        float fraction;
    } cases[] = {
        {-0.25f, -1, 0.75f}, {2.5f, 2, 0.5f}, {-3.0f, -3, 0.0f}, {0.0f, 0, 0.0f},
        // Beyond the 32-bit cell range: whole numbers, the cell wrapping.
        {1e10f, int32_t(uint32_t(uint64_t(1e10) & 0xFFFFFFFFu)), 0.0f},
        {-4294967296.0f * 3, 0, 0.0f},
        {std::numeric_limits<float>::infinity(), 0, 0.0f},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        // 99 is not an expected result, so an output left unwritten fails the comparison.
        int32_t cell = 99;
        float fraction = 99;
        cKRGradientNoise::SplitCoordinate(c.v, cell, fraction);
        EXPECT_EQ(cell, c.cell);
        EXPECT_EQ(fraction, c.fraction);
    }
    auto noise = MakeNoise(1);
    EXPECT_EQ(noise->Noise1(-0.25f), noise->NoiseLattice1(-1, 0.75f));
    // At this size the fraction is 0, so the sample falls on a lattice point.
    EXPECT_EQ(noise->Noise1(1e10f), 0.0f);
}

TEST(KRGradientNoise, FractalSums) {
    auto noise = MakeNoise(3);
    EXPECT_FLOAT_EQ(noise->Fractal2(1.3f, -2.7f, 0.8f, 0.5f, 1), noise->Noise2(1.3f, -2.7f) * 0.8f);
    EXPECT_EQ(noise->Fractal3(1.3f, -2.7f, 4.1f, 0.8f, 0.5f, 0), 0.0f);
    // Two octaves: the second at twice the frequency and half the amplitude.
    float two = noise->Fractal1(0.3f, 1, 0.5f, 2);
    EXPECT_FLOAT_EQ(two, noise->Noise1(0.3f) + noise->Noise1(0.6f) * 0.5f);
    float three = noise->Fractal3(0.75f, 0.25f, 1.5f, 2, 0.25f, 2);
    // The second octave's amplitude is 2 * 0.25 = 0.5, and its coordinates are doubled.
    EXPECT_FLOAT_EQ(three, noise->Noise3(0.75f, 0.25f, 1.5f) * 2 + noise->Noise3(1.5f, 0.5f, 3.0f) * 0.5f);
    // Doubling a cell far beyond its range wraps (only the low eight bits matter).
    float far = noise->FractalLattice1(std::numeric_limits<int32_t>::max(), 0.5f, 1, 0.5f, 40);
    EXPECT_TRUE(std::isfinite(far));
    // 1 << 30 doubled once is already past the int32 maximum, so the cells wrap early in the 40
    // octaves.
    float farX = noise->FractalLattice3(std::numeric_limits<int32_t>::min(), 0.5f, -1, 0.25f, 1 << 30, 0.75f, 1, 0.5f, 40);
    EXPECT_TRUE(std::isfinite(farX));
}

TEST(KRGradientNoise, OctaveCounts) {
    auto noise = MakeNoise(1);
    // Two limits compete and the smaller is cut to a whole number: log2(64 / 1) = 6 from the
    // frequency, log2(1 / 0.01) = 6.64 from the amplitude. A minimum amplitude of 0 drops the
    // second limit. With frequency 0 as well the result is -1, while frequency -1 gives the int32
    // maximum, so a caller looping on the count must handle both.
    struct Case {
        const char* name;
        float maxFrequency, amplitude, persistence, frequency, minAmplitude;
        int32_t expected;
    } cases[] = {
        {"persistence 0", 64, 1, 0, 1, 0.01f, 1},
        {"no limits", 64, 1, 0.5f, 0, 0, -1},
        {"smaller of 6 and 6.64", 64, 1, 0.5f, 1, 0.01f, 6},
        {"amplitude decides", 1024, 1, 0.5f, 1, 0.1f, 3},
        {"frequency alone", 8, 1, 0.5f, 1, 0, 3},
        {"at least one", 1, 1, 0.5f, 1, 0.9f, 1},
        {"a negative ratio's logarithm", 64, -1, 0.5f, 0, 0.01f, 1},
        {"unbounded saturates", 64, 1, 0.5f, -1, 0, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(noise->OctaveCount(c.maxFrequency, c.amplitude, c.persistence, c.frequency, c.minAmplitude),
                  c.expected);
    }
}

class GradientNoiseDirector : public FrameWorkFixture {
protected:
    void SetUp() override {
        FrameWorkFixture::SetUp();
        // A failure here leaves SetUp before the directors are linked, and the test body is then
        // not run.
        ASSERT_TRUE(mFrameWork->GetCOM()->Init());
        LinkDirectors({GetKRMathCOMDirector()});
    }
};

// The user pointer must be a std::vector<uint32_t>, as the cast cannot check it.
void Collect(uint32_t classId, uint32_t, void* user) { static_cast<std::vector<uint32_t>*>(user)->push_back(classId); }

TEST_F(GradientNoiseDirector, MadeByClassIdThroughTheComponentSystem) {
    cKRMathCOMDirector* director = GetKRMathCOMDirector();
    EXPECT_EQ(director, GetKRMathCOMDirector());
    EXPECT_EQ(director->GetDirectorID(), 0xFD21F3F0u);
    std::vector<uint32_t> classes;
    director->EnumClassObjects(&Collect, &classes);
    EXPECT_EQ(classes, std::vector<uint32_t>{0x9D332114u});

    cKRAutoRef<cIKRGradientNoise> noise;
    ASSERT_TRUE(KRCreateInstance(cKRGradientNoise::kCLSID, noise.Receive()));
    EXPECT_FALSE(noise->SupportsDimensions(1));  // nothing initialised yet
    noise->Init(1, kSeed);
    EXPECT_TRUE(noise->SupportsDimensions(1));
    EXPECT_FALSE(noise->SupportsDimensions(2));
    noise->Init(5, kSeed);  // above 3 fills all three tables
    EXPECT_TRUE(noise->SupportsDimensions(3));
    // The middle of a cell is sampled because a lattice point would give 0 whatever the tables
    // hold.
    EXPECT_NE(noise->Noise3(0.5f, 0.5f, 0.5f), 0.0f);

    void* none = nullptr;
    EXPECT_FALSE(noise->QueryInterface(0x12345678, &none));
    EXPECT_EQ(none, nullptr);
    EXPECT_FALSE(noise->QueryInterface(cIKRGradientNoise::kIID, nullptr));
    cKRAutoRef<cIKRUnknown> unknown;
    EXPECT_TRUE(noise->QueryInterface(cIKRUnknown::kIID, unknown.ReceiveVoid()));
}

}  // namespace
