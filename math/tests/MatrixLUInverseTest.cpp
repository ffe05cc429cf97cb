// The inverses run the LU record's algorithm in registers, in a fixed column order while no
// row swaps and in a pivoting form otherwise. Both must give the bits of the record's own
// step-by-step Decompose and Invert (one Solve per unit vector) for every input, above all
// where a shortcut would show: zero, NaN and infinite pivots and factors, signed zeros,
// denormals, ties and near-ties between pivot candidates (the fixed-order form learns from its
// quotients whether a row would have swapped), an overflowing or underflowing determinant and
// the early stop.
#include "math/MatrixLU.h"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kDenormal = 1e-40f;

// Equal bits, or both NaN: which NaN a product of two NaNs keeps depends on the operand order
// the compiler picks for a commutative operation, which IEEE leaves open.
bool SameFloat(float a, float b) {
    return std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (a != a && b != b);
}

template <int N>
void InvertFast(const float* m, float* out) {
    if constexpr (N == 3)
        KRInvertByLU3(m, out);
    else
        KRInvertByLU4(m, out);
}

template <int N>
std::string Show(const std::array<float, N * N>& m) {
    std::string text;
    char number[32];
    for (float e : m) {
        std::snprintf(number, sizeof number, "%a ", double(e));
        text += number;
    }
    return text;
}

// The inverse against the record, and the inverse in place against the inverse.
template <int N>
::testing::AssertionResult MatchesRecord(const std::array<float, N * N>& m) {
    std::array<float, N * N> fast, plain, inPlace = m;
    InvertFast<N>(m.data(), fast.data());
    tMatrixLU<N> lu;
    lu.Decompose(m.data());
    lu.Invert(plain.data());
    InvertFast<N>(inPlace.data(), inPlace.data());
    for (int i = 0; i < N * N; ++i) {
        if (!SameFloat(fast[i], plain[i]))
            return ::testing::AssertionFailure() << "element " << i << ": " << fast[i] << " against the record's "
                                                 << plain[i] << " for " << Show<N>(m);
        if (std::bit_cast<uint32_t>(inPlace[i]) != std::bit_cast<uint32_t>(fast[i]))
            return ::testing::AssertionFailure() << "element " << i << " in place: " << inPlace[i] << " against "
                                                 << fast[i] << " for " << Show<N>(m);
    }
    return ::testing::AssertionSuccess();
}

struct sCase3 {
    const char* name;
    std::array<float, 9> m;
};

const sCase3 kCases3[] = {
    {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"general", {2, 1, 0, 1, 3, 1, 0, 1, 4}},
    {"permutation: swaps in both steps", {0, 1, 0, 0, 0, 1, 1, 0, 0}},
    {"tie keeps the earlier column", {1, -1, 1, 2, 3, -1, -1, 2, 5}},
    {"tie with the column swapped in", {1, 2, -2, 1, 1, 3, 2, 0, 1}},
    {"tie in the second step", {4, 1, 2, 1, 3, -3, 2, 1, 1}},
    // The nearest candidates on either side of the pivot's magnitude: one float step decides.
    {"candidate one step above the pivot", {0x1.8p0f, 0x1.800002p0f, 0.5f, 1, 2, 0, 0, 1, 3}},
    {"candidate one step below the pivot", {0x1.800002p0f, -0x1.8p0f, 0.5f, 1, 2, 0, 0, 1, 3}},
    {"candidate one step above a pivot just below two", {-0x1.fffffep0f, 0, 2, 1, 3, 0, 0, 1, 4}},
    {"candidates one step below a pivot of two", {2, 0x1.fffffep0f, -0x1.fffffep0f, 1, 3, 0, 0, 1, 4}},
    {"zero first row: stop at once", {0, 0, 0, 1, 2, 3, 4, 5, 6}},
    {"negative zero pivot", {-0.0f, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"equal rows: zero second pivot", {1, 2, 3, 1, 2, 3, 4, 5, 6}},
    {"dependent rows: zero second pivot", {1, 2, 3, 2, 4, 6, 1, 0, 1}},
    {"zero last pivot", {1, 0, 0, 0, 1, 0, 0, 0, 0}},
    {"singular only in exact arithmetic", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}},
    {"near-singular", {1, 2, 3, 4, 5, 6, 7, 8, 9.000001f}},
    {"overflowing determinant, zero last pivot", {1e30f, 0, 0, 0, 1e30f, 0, 0, 0, 0}},
    {"overflowing determinant, regular", {1e30f, 0, 0, 0, 1e30f, 0, 0, 0, 1}},
    {"underflowing determinant", {1e-20f, 0, 0, 0, 1e-20f, 0, 0, 0, 1e-20f}},
    {"largest floats", {FLT_MAX, FLT_MAX, 0, -FLT_MAX, FLT_MAX, 1, 0, 1, FLT_MAX}},
    {"denormal pivot", {kDenormal, 0, 0, 0, 1, 0, 0, 0, 1}},
    {"denormal factors", {1, kDenormal, -kDenormal, kDenormal, 1, 0, -kDenormal, 0, 1}},
    {"signed zeros around the diagonal", {1, -0.0f, 0, -0.0f, 2, -0.0f, 0, -0.0f, -3}},
    {"negative zero factors with negative multipliers", {-2, -0.0f, -0.0f, -1, -3, -0.0f, -1, -0.0f, -5}},
    {"NaN pivot", {kNaN, 1, 2, 3, 4, 5, 6, 7, 8}},
    {"NaN candidate never wins", {1, kNaN, 2, 3, 4, 5, 6, 7, 9}},
    {"NaN in a later row", {2, 1, 0, 1, kNaN, 1, 0, 1, 4}},
    {"zero pivot beside NaN candidates", {0, kNaN, kNaN, 1, 2, 3, 4, 5, kInf}},
    {"infinite pivot", {kInf, 1, 0, 1, 2, 0, 0, 0, 1}},
    {"infinite candidate", {1, -kInf, 0, 1, 2, 3, 0, 1, 1}},
    {"infinite multiplier meets zero factors", {1, 0, 0, kInf, 1, 0, 0, 0, 1}},
    {"infinite last element", {1, 0, 0, 0, 1, 0, 0, 0, kInf}},
    // A zero multiplier times a NaN factor is NaN, so the last pivot is NaN rather than 0 and
    // the matrix is not singular.
    {"zero multiplier meets a NaN factor", {FLT_MAX, 0, 1, kInf, 0.5f, kDenormal, 0, -0.0f, 0}},
};

// The 3 x 3 cases as 4 x 4 ones: in the upper left with 1 below, and in the lower right
// under a leading row that keeps its pivot, once apart from it and once coupled to it.
std::vector<std::pair<std::string, std::array<float, 16>>> Cases4() {
    std::vector<std::pair<std::string, std::array<float, 16>>> cases;
    for (const sCase3& c : kCases3) {
        std::array<float, 16> upper{}, lower{};
        for (int r = 0; r < 3; ++r)
            for (int col = 0; col < 3; ++col) {
                upper[r * 4 + col] = c.m[r * 3 + col];
                lower[(r + 1) * 4 + col + 1] = c.m[r * 3 + col];
            }
        upper[15] = 1;
        lower[0] = 8;
        lower[1] = lower[2] = lower[3] = 1;
        cases.push_back({std::string(c.name) + ", upper left", upper});
        cases.push_back({std::string(c.name) + ", lower right", lower});
        lower[4] = -1;
        cases.push_back({std::string(c.name) + ", lower right, coupled", lower});
    }
    cases.push_back({"reversed order: a swap in every step", {0, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0}});
    cases.push_back({"zero third pivot", {1, 2, 3, 4, 0, 1, 2, 3, 1, 3, 5, 7, 2, 1, 0, 1}});
    cases.push_back({"tie in the third step", {4, 1, 1, 1, 1, 4, 1, 1, 1, 1, 3, -3, 1, 1, 2, 5}});
    cases.push_back({"overflow over three pivots", {1e20f, 0, 0, 0, 0, 1e20f, 0, 0, 0, 0, 1e20f, 0, 0, 0, 0, 0}});
    return cases;
}

TEST(MatrixLUInverse, HardCasesMatchTheRecord3) {
    for (const sCase3& c : kCases3) EXPECT_TRUE(MatchesRecord<3>(c.m)) << c.name;
}

TEST(MatrixLUInverse, HardCasesMatchTheRecord4) {
    for (const auto& [name, m] : Cases4()) EXPECT_TRUE(MatchesRecord<4>(m)) << name;
}

// Random matrices of ordinary numbers mixed with the values above, so that every step meets
// swaps, ties, zeros, infinities and NaNs in every position.
template <int N>
void ExpectRandomMixturesMatch(uint32_t seed) {
    const float special[] = {0.0f, -0.0f, 1.0f, -1.0f, 0.5f, -2.0f, 3.0f, kDenormal, -kDenormal,
                             kInf, -kInf, kNaN, 1e30f, -1e30f, 1e-30f, FLT_MAX};
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> ordinary(-2.0f, 2.0f);
    std::uniform_int_distribution<int> pick(0, int(std::size(special)) - 1);
    for (int specialShare : {0, 5, 20, 60, 100}) {
        std::uniform_int_distribution<int> percent(0, 99);
        for (int sample = 0; sample < 10000; ++sample) {
            std::array<float, N * N> m;
            for (float& e : m) e = percent(random) < specialShare ? special[pick(random)] : ordinary(random);
            ASSERT_TRUE(MatchesRecord<N>(m)) << "special share " << specialShare << "%, sample " << sample;
        }
    }
}

TEST(MatrixLUInverse, RandomMixturesMatchTheRecord) {
    ExpectRandomMixturesMatch<3>(11);
    ExpectRandomMixturesMatch<4>(12);
}

}  // namespace
