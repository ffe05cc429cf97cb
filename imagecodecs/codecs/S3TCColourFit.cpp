// The full encoder's colour fit: least-squares end points over contiguous clusters of the
// block's colours ordered along an axis (the principal axis, and the axis through the two
// colours farthest apart), iterated along the fitted line until an ordering recurs.
#include "imagecodecs/codecs/S3TCColourBlockWrite.h"
#include "imagecodecs/codecs/S3TCColourRefine.h"
#include "imagecodecs/codecs/S3TCEncoder.h"
#include "platform/SystemInfo.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

constexpr int kChannels = 3;  // red, green, blue
constexpr const float (&kMetric)[kChannels] = kS3TCColourMetric;
constexpr int kGrid[kChannels] = {31, 63, 31};
constexpr uint8_t kTransparencyCut = 64;  // pixels at or below take no part with transparency
constexpr float kSameColour = 1.0f / 2048.0f;
constexpr int kMaxOrderings = 16;
constexpr int kPowerIterations = 8;
constexpr uint8_t kTransparentIndex = 3;
// Line positions of the palette entries in cluster order, and the index each cluster gets.
constexpr float kFourT[4] = {0.0f, 3.0f / 8.0f, 5.0f / 8.0f, 1.0f};
constexpr uint8_t kFourIndex[4] = {0, 2, 3, 1};
constexpr float kThreeT[3] = {0.0f, 0.5f, 1.0f};
constexpr uint8_t kThreeIndex[3] = {0, 2, 1};

using Vec = std::array<float, kChannels>;

struct sFitPoint {
    Vec x;  // metric-scaled colour
    float weight;
};

// The distinct colours of a block (at most 16) and their bounding box.
struct sFitSet {
    sFitPoint point[kS3TCBlockPixels];
    size_t count = 0;
    Vec low{}, high{};  // metric-scaled
    const sFitPoint* begin() const { return point; }
    const sFitPoint* end() const { return point + count; }
};

// An ordering of a set's points.
struct sOrder {
    uint8_t index[kS3TCBlockPixels];
    size_t count = 0;
    bool operator==(const sOrder& o) const {
        return count == o.count && std::equal(index, index + count, o.index);
    }
};

struct sFitResult {
    float error = std::numeric_limits<float>::max();
    Vec a{}, b{};        // end points before quantisation, metric-scaled
    uint16_t c0 = 0, c1 = 0;
};

float Dot(const Vec& p, const Vec& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }

// Widened values of every quantised component, metric-scaled, per channel.
struct sWidenedTable {
    float value[kChannels][64];
};

const sWidenedTable& Widened() {
    static const sWidenedTable table = [] {
        sWidenedTable t{};
        for (int c = 0; c < kChannels; ++c)
            for (int q = 0; q <= kGrid[c]; ++q)
                t.value[c][q] = float((q * 255 + (kGrid[c] + 1) / 2) / kGrid[c]) / 255.0f * kMetric[c];
        return t;
    }();
    return table;
}

float Dequantised(int q, int channel) { return Widened().value[channel][q]; }

// Nearest grid step of a metric-scaled component in 0..metric (never negative: + 0.5 cut).
int Quantise(float scaled, int channel) {
    const int q = int(scaled * (float(kGrid[channel]) / kMetric[channel]) + 0.5f);
    return std::clamp(q, 0, kGrid[channel]);
}

uint16_t Pack565(const int q[kChannels]) { return uint16_t(q[0] << 11 | q[1] << 5 | q[2]); }

// Quantises an end point, answering the 5-6-5 code and the widened point.
uint16_t QuantisePoint(const Vec& p, Vec* widened) {
    int q[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        q[c] = Quantise(p[c], c);
        (*widened)[c] = Dequantised(q[c], c);
    }
    return Pack565(q);
}

Vec PixelPoint(const uint8_t* bgra) {
    return {float(bgra[2]) / 255.0f * kMetric[0], float(bgra[1]) / 255.0f * kMetric[1],
            float(bgra[0]) / 255.0f * kMetric[2]};
}

bool SamePoint(const Vec& p, const Vec& q) {
    for (int c = 0; c < kChannels; ++c)
        if (std::fabs(p[c] - q[c]) > kSameColour * kMetric[c]) return false;
    return true;
}

sFitSet CollectPoints(const uint8_t* pixels, const bool taking[kS3TCBlockPixels]) {
    sFitSet set;
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        if (!taking[p]) continue;
        const Vec x = PixelPoint(&pixels[p * 4]);
        size_t i = 0;
        while (i < set.count && !(set.point[i].x == x)) ++i;
        if (i < set.count)
            set.point[i].weight += 1.0f;
        else
            set.point[set.count++] = {x, 1.0f};
    }
    set.low = set.high = set.point[0].x;
    for (const sFitPoint& point : set)
        for (int c = 0; c < kChannels; ++c) {
            set.low[c] = std::min(set.low[c], point.x[c]);
            set.high[c] = std::max(set.high[c], point.x[c]);
        }
    return set;
}

Vec PrincipalAxis(const sFitSet& set) {
    float total = 0;
    Vec mean{};
    for (const sFitPoint& point : set) {
        total += point.weight;
        for (int c = 0; c < kChannels; ++c) mean[c] += point.weight * point.x[c];
    }
    for (float& m : mean) m /= total;
    float cov[kChannels][kChannels] = {};
    for (const sFitPoint& point : set)
        for (int i = 0; i < kChannels; ++i)
            for (int j = 0; j < kChannels; ++j)
                cov[i][j] += point.weight * (point.x[i] - mean[i]) * (point.x[j] - mean[j]);
    Vec axis = {1.0f, 1.0f, 1.0f};
    for (int iteration = 0; iteration < kPowerIterations; ++iteration) {
        Vec next{};
        for (int i = 0; i < kChannels; ++i)
            for (int j = 0; j < kChannels; ++j) next[i] += cov[i][j] * axis[j];
        const float largest = std::max({std::fabs(next[0]), std::fabs(next[1]), std::fabs(next[2])});
        if (largest <= 0.0f) break;
        for (int c = 0; c < kChannels; ++c) axis[c] = next[c] / largest;
    }
    return axis;
}

Vec FarthestPairAxis(const sFitSet& set) {
    float best = -1.0f;
    Vec axis = {1.0f, 1.0f, 1.0f};
    for (size_t i = 0; i < set.count; ++i)
        for (size_t j = i + 1; j < set.count; ++j) {
            Vec d;
            for (int c = 0; c < kChannels; ++c) d[c] = set.point[j].x[c] - set.point[i].x[c];
            const float length = Dot(d, d);
            if (length > best) best = length, axis = d;
        }
    return axis;
}

sOrder OrderAlong(const sFitSet& set, const Vec& axis) {
    sOrder order;
    order.count = set.count;
    float key[kS3TCBlockPixels];
    for (size_t i = 0; i < set.count; ++i) key[i] = Dot(set.point[i].x, axis);
    // Insertion keeps equal keys in point order (a stable sort) without the buffer a library
    // stable sort asks the heap for; at most 16 points.
    for (size_t i = 0; i < set.count; ++i) {
        size_t at = i;
        while (at > 0 && key[i] < key[order.index[at - 1]]) {
            order.index[at] = order.index[at - 1];
            --at;
        }
        order.index[at] = uint8_t(i);
    }
    return order;
}

// Running sums of one ordering: weight, weighted colour and nothing else is needed, since
// the constant term of the error is the same for every split.
struct sPrefix {
    float weight[kS3TCBlockPixels + 1];
    Vec sum[kS3TCBlockPixels + 1];
};

sPrefix PrefixSums(const sFitSet& set, const sOrder& order) {
    sPrefix prefix;
    prefix.weight[0] = 0.0f;
    prefix.sum[0] = Vec{};
    for (size_t i = 0; i < order.count; ++i) {
        const sFitPoint& point = set.point[order.index[i]];
        prefix.weight[i + 1] = prefix.weight[i] + point.weight;
        for (int c = 0; c < kChannels; ++c) prefix.sum[i + 1][c] = prefix.sum[i][c] + point.weight * point.x[c];
    }
    return prefix;
}

// The running sums once more with one array per quantity, padded past the last point with
// copies of the total, so that the errors of a row of splits are computed several lanes at
// a time: four (SSE2, every x86-64 processor) or eight (AVX, where the processor has it).
struct sS3TCColourFitFour {
    using tVec = float __attribute__((vector_size(16)));
    using tMask = int32_t __attribute__((vector_size(16)));
    static constexpr int kWidth = 4;
};
struct sS3TCColourFitEight {
    using tVec = float __attribute__((vector_size(32)));
    using tMask = int32_t __attribute__((vector_size(32)));
    static constexpr int kWidth = 8;
};
constexpr int kS3TCColourFitLanes = 24;  // 17 cut positions, padded to whole vectors of eight

struct sS3TCColourFitLanes {
    alignas(32) float weight[kS3TCColourFitLanes];
    alignas(32) float sum[kChannels][kS3TCColourFitLanes];
};

sS3TCColourFitLanes S3TCColourFitLanesOf(const sPrefix& prefix, size_t n) {
    sS3TCColourFitLanes lanes;
    for (size_t k = 0; k < size_t(kS3TCColourFitLanes); ++k) {
        const size_t at = std::min(k, n);
        lanes.weight[k] = prefix.weight[at];
        for (int c = 0; c < kChannels; ++c) lanes.sum[c][k] = prefix.sum[at][c];
    }
    return lanes;
}

// The normal equations of a split are linear in the running sums at its cuts: each of the
// five quantities is a fixed part (the cuts before the last free one and the total) plus a
// factor times the running sum at the free cut.
struct sS3TCColourFitRow {
    float alpha2, beta2, alphaBeta;
    Vec alphaX, betaX;
};

// Per channel: grid / metric, 255 / grid, ((grid + 1) / 2 + 0.5) / grid and metric / 255.
struct sS3TCColourFitGridConstants {
    float toStep[kChannels];
    float stepSpan[kChannels];
    float halfPerStep[kChannels];
    float toMetric[kChannels];
};

constexpr sS3TCColourFitGridConstants S3TCColourFitGridConstantsOf() {
    sS3TCColourFitGridConstants k{};
    for (int c = 0; c < kChannels; ++c) {
        k.toStep[c] = float(kGrid[c]) / kMetric[c];
        k.stepSpan[c] = 255.0f / float(kGrid[c]);
        k.halfPerStep[c] = (float((kGrid[c] + 1) / 2) + 0.5f) / float(kGrid[c]);
        k.toMetric[c] = kMetric[c] / 255.0f;
    }
    return k;
}
constexpr sS3TCColourFitGridConstants kS3TCColourFitGrid = S3TCColourFitGridConstantsOf();

// step * 255 / grid + ((grid + 1) / 2 + 0.5) / grid lies at least 0.5 / grid from a whole
// number, far beyond the floats' rounding, so cutting it gives the integer widening for
// every step: checked here with the same float operations the lanes use.
constexpr bool S3TCColourFitWideningHolds() {
    for (int c = 0; c < kChannels; ++c)
        for (int q = 0; q <= kGrid[c]; ++q)
            if (int(float(q) * kS3TCColourFitGrid.stepSpan[c] + kS3TCColourFitGrid.halfPerStep[c]) !=
                (q * 255 + (kGrid[c] + 1) / 2) / kGrid[c])
                return false;
    return true;
}
static_assert(S3TCColourFitWideningHolds());

// What every row of one ordering shares per channel, spread over the lanes once: the
// free cut's factors, the box and the grid's constants. (Vectors pass by reference only:
// the eight-lane code is compiled for AVX where it is inlined, not in these templates.)
template <class tLanes>
struct sS3TCColourFitChannelSpread {
    using tVec = typename tLanes::tVec;
    tVec alphaX, betaX;
    tVec low, high;
    tVec toStep, stepSpan, halfPerStep, toMetric;
};

template <class tLanes>
struct sS3TCColourFitSpread {
    typename tLanes::tVec alpha2, beta2, alphaBeta;
    sS3TCColourFitChannelSpread<tLanes> channel[kChannels];
};

template <class tLanes>
void S3TCColourFitSpreadOf(const sS3TCColourFitRow& factor, const Vec& low, const Vec& high,
                           sS3TCColourFitSpread<tLanes>* spread) {
    using tVec = typename tLanes::tVec;
    spread->alpha2 = tVec{} + factor.alpha2;
    spread->beta2 = tVec{} + factor.beta2;
    spread->alphaBeta = tVec{} + factor.alphaBeta;
    for (int c = 0; c < kChannels; ++c) {
        sS3TCColourFitChannelSpread<tLanes>& channel = spread->channel[c];
        channel.alphaX = tVec{} + factor.alphaX[c];
        channel.betaX = tVec{} + factor.betaX[c];
        channel.low = tVec{} + low[c];
        channel.high = tVec{} + high[c];
        channel.toStep = tVec{} + kS3TCColourFitGrid.toStep[c];
        channel.stepSpan = tVec{} + kS3TCColourFitGrid.stepSpan[c];
        channel.halfPerStep = tVec{} + kS3TCColourFitGrid.halfPerStep[c];
        channel.toMetric = tVec{} + kS3TCColourFitGrid.toMetric[c];
    }
}

// A component kept inside the box (max and min answer their second operand when the
// first is NaN: a degenerate lane becomes low).
template <class tLanes>
inline void S3TCColourFitClamp(typename tLanes::tVec& v, const sS3TCColourFitChannelSpread<tLanes>& box) {
    v = v > box.low ? v : box.low;
    v = v < box.high ? v : box.high;
}

// A component inside the box, its nearest grid step widened back to a metric-scaled value,
// lane by lane, by the steps of Quantise and the widened table. The component is at most
// the metric, so the step needs no clamping.
template <class tLanes>
inline void S3TCColourFitWiden(typename tLanes::tVec& v, const sS3TCColourFitChannelSpread<tLanes>& grid) {
    using tVec = typename tLanes::tVec;
    using tMask = typename tLanes::tMask;
    const tVec step = __builtin_convertvector(__builtin_convertvector(v * grid.toStep + 0.5f, tMask), tVec);
    // (step * 255 + (grid + 1) / 2) / grid in integers (see S3TCColourFitWideningHolds).
    v = __builtin_convertvector(__builtin_convertvector(step * grid.stepSpan + grid.halfPerStep, tMask), tVec) *
        grid.toMetric;
}

// A row's fixed parts spread over the lanes.
template <class tLanes>
struct sS3TCColourFitRowSpread {
    using tVec = typename tLanes::tVec;
    tVec alpha2, beta2, alphaBeta;
    tVec alphaX[kChannels], betaX[kChannels];
};

template <class tLanes>
void S3TCColourFitRowSpreadOf(const sS3TCColourFitRow& row, sS3TCColourFitRowSpread<tLanes>* spread) {
    using tVec = typename tLanes::tVec;
    spread->alpha2 = tVec{} + row.alpha2;
    spread->beta2 = tVec{} + row.beta2;
    spread->alphaBeta = tVec{} + row.alphaBeta;
    for (int c = 0; c < kChannels; ++c) {
        spread->alphaX[c] = tVec{} + row.alphaX[c];
        spread->betaX[c] = tVec{} + row.betaX[c];
    }
}

// The quantised error (up to the common constant) of the splits in one vector of a row,
// the free cut at lanes at..at + width - 1: the least-squares end points kept inside the
// box and quantised. Degenerate splits get +infinity. With `ends`, the end points inside
// the box are kept too (a, then b, per channel), so a winner's fit is this very
// arithmetic.
template <class tLanes>
inline void S3TCColourFitVectorErrors(const sS3TCColourFitLanes& lanes, const sS3TCColourFitRowSpread<tLanes>& base,
                                      const sS3TCColourFitSpread<tLanes>& factor, int at, typename tLanes::tVec* error,
                                      typename tLanes::tVec* ends) {
    using tVec = typename tLanes::tVec;
    using tMask = typename tLanes::tMask;
    constexpr float kDegenerate = 1e-12f;
    tVec w;
    std::memcpy(&w, &lanes.weight[at], sizeof w);
    const tVec alpha2 = base.alpha2 + factor.alpha2 * w;
    const tVec beta2 = base.beta2 + factor.beta2 * w;
    const tVec alphaBeta = base.alphaBeta + factor.alphaBeta * w;
    const tVec det = alpha2 * beta2 - alphaBeta * alphaBeta;
    const tVec inverse = 1.0f / det;
    tVec total{};
#pragma GCC unroll 3
    for (int c = 0; c < kChannels; ++c) {
        const sS3TCColourFitChannelSpread<tLanes>& channel = factor.channel[c];
        tVec x;
        std::memcpy(&x, &lanes.sum[c][at], sizeof x);
        const tVec alphaX = base.alphaX[c] + channel.alphaX * x;
        const tVec betaX = base.betaX[c] + channel.betaX * x;
        tVec qa = (alphaX * beta2 - betaX * alphaBeta) * inverse;
        tVec qb = (betaX * alpha2 - alphaX * alphaBeta) * inverse;
        S3TCColourFitClamp<tLanes>(qa, channel);
        S3TCColourFitClamp<tLanes>(qb, channel);
        if (ends) ends[c] = qa, ends[kChannels + c] = qb;
        S3TCColourFitWiden<tLanes>(qa, channel);
        S3TCColourFitWiden<tLanes>(qb, channel);
        total += qa * qa * alpha2 + qb * qb * beta2 + 2.0f * (qa * qb * alphaBeta - qa * alphaX - qb * betaX);
    }
    const tMask degenerate = (det < kDegenerate) & (det > -kDegenerate);
    *error = degenerate ? tVec{} + std::numeric_limits<float>::infinity() : total;
}

// Lane numbers, as floats so that comparing them needs no wide integer instructions.
constexpr float kS3TCColourFitLaneNumber[kS3TCColourFitLanes] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                                                 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};

// The errors of a row's splits whose free cut runs over lanes 0..last (only the vectors
// holding them are computed); answers whether any of them is below `lead`.
template <class tLanes>
inline bool S3TCColourFitRowErrors(const sS3TCColourFitLanes& lanes, const sS3TCColourFitRowSpread<tLanes>& base,
                                   const sS3TCColourFitSpread<tLanes>& factor, size_t last, float lead,
                                   float error[kS3TCColourFitLanes]) {
    using tVec = typename tLanes::tVec;
    using tMask = typename tLanes::tMask;
    constexpr int kWidth = tLanes::kWidth;
    const tVec lastLane = tVec{} + float(last);
    const tVec leadLanes = tVec{} + lead;
    tMask beats{};
    const int end = std::min(int(last) / kWidth + 1, kS3TCColourFitLanes / kWidth);
    for (int v = 0; v < end; ++v) {
        tVec result, number;
        S3TCColourFitVectorErrors<tLanes>(lanes, base, factor, v * kWidth, &result, nullptr);
        std::memcpy(&number, &kS3TCColourFitLaneNumber[v * kWidth], sizeof number);
        beats |= (result < leadLanes) & (number <= lastLane);
        std::memcpy(&error[v * kWidth], &result, sizeof result);
    }
    uint64_t words[sizeof beats / sizeof(uint64_t)];
    std::memcpy(words, &beats, sizeof words);
    uint64_t any = 0;
    for (uint64_t word : words) any |= word;
    return any != 0;
}

// The end points inside the box of the split at one lane of a row.
template <class tLanes>
void S3TCColourFitLaneEnds(const sS3TCColourFitLanes& lanes, const sS3TCColourFitRowSpread<tLanes>& base,
                           const sS3TCColourFitSpread<tLanes>& factor, size_t lane, Vec* a, Vec* b) {
    using tVec = typename tLanes::tVec;
    constexpr int kWidth = tLanes::kWidth;
    tVec error, ends[2 * kChannels];
    S3TCColourFitVectorErrors<tLanes>(lanes, base, factor, int(lane) / kWidth * kWidth, &error, ends);
    float values[kWidth];
    for (int c = 0; c < kChannels; ++c) {
        std::memcpy(values, &ends[c], sizeof values);
        (*a)[c] = values[lane % kWidth];
        std::memcpy(values, &ends[kChannels + c], sizeof values);
        (*b)[c] = values[lane % kWidth];
    }
}

// The part of a split's normal equations that the running sums at one cut contribute,
// given the line positions of the clusters before (t) and after (u) the cut.
sS3TCColourFitRow S3TCColourFitCutFactor(float t, float u) {
    const float s = 1.0f - t, v = 1.0f - u;
    return {s * s - v * v, t * t - u * u, s * t - v * u, {s - v, s - v, s - v}, {t - u, t - u, t - u}};
}

void S3TCColourFitAddCut(const sS3TCColourFitRow& factor, float weight, const float* sum, sS3TCColourFitRow* row) {
    row->alpha2 += factor.alpha2 * weight;
    row->beta2 += factor.beta2 * weight;
    row->alphaBeta += factor.alphaBeta * weight;
    for (int c = 0; c < kChannels; ++c) {
        row->alphaX[c] += factor.alphaX[c] * sum[c];
        row->betaX[c] += factor.betaX[c] * sum[c];
    }
}

// The best split of one ordering into the mode's clusters: every split's quantised error
// is computed a row of splits at a time, and the first split that beats the best so far
// by the most takes the lead; only the lead's end points are kept, from the same
// arithmetic.
template <class tLanes>
inline void BestSplitOver(const sPrefix& prefix, size_t n, bool threeColour, const Vec& low, const Vec& high,
                          sFitResult* best) {
    const sS3TCColourFitLanes lanes = S3TCColourFitLanesOf(prefix, n);
    const float* t = threeColour ? kThreeT : kFourT;
    const int clusters = threeColour ? 3 : 4;
    // The last cluster's share (the total) and the factors of each cut.
    const float total = prefix.weight[n];
    const float tLast = t[clusters - 1], sLast = 1.0f - tLast;
    sS3TCColourFitRow tail{sLast * sLast * total, tLast * tLast * total, sLast * tLast * total, {}, {}};
    for (int c = 0; c < kChannels; ++c) {
        tail.alphaX[c] = sLast * prefix.sum[n][c];
        tail.betaX[c] = tLast * prefix.sum[n][c];
    }
    sS3TCColourFitRow cutFactor[3];
    for (int m = 0; m + 1 < clusters; ++m) cutFactor[m] = S3TCColourFitCutFactor(t[m], t[m + 1]);
    // The fixed parts of the row whose later cuts are j and k (k alone with three colours):
    // the tail with the last cut's share, plus the middle cut's.
    sS3TCColourFitRow afterLast[kS3TCBlockPixels + 1], middle[kS3TCBlockPixels + 1];
    for (size_t k = 0; k <= n; ++k) {
        afterLast[k] = tail;
        S3TCColourFitAddCut(cutFactor[clusters - 2], prefix.weight[k], prefix.sum[k].data(), &afterLast[k]);
        middle[k] = sS3TCColourFitRow{};
        S3TCColourFitAddCut(cutFactor[1], prefix.weight[k], prefix.sum[k].data(), &middle[k]);
    }
    // Spread over the lanes once, so that a row's fixed parts are a sum of two vectors.
    sS3TCColourFitRowSpread<tLanes> lastSpread[kS3TCBlockPixels + 1], middleSpread[kS3TCBlockPixels + 1];
    for (size_t k = 0; k <= n; ++k) {
        S3TCColourFitRowSpreadOf<tLanes>(afterLast[k], &lastSpread[k]);
        S3TCColourFitRowSpreadOf<tLanes>(middle[k], &middleSpread[k]);
    }
    auto rowOf = [&](size_t j, size_t k, sS3TCColourFitRowSpread<tLanes>* row) {
        const sS3TCColourFitRowSpread<tLanes>& last = lastSpread[k];
        if (threeColour) {
            row->alpha2 = last.alpha2, row->beta2 = last.beta2, row->alphaBeta = last.alphaBeta;
            for (int c = 0; c < kChannels; ++c) row->alphaX[c] = last.alphaX[c], row->betaX[c] = last.betaX[c];
            return;
        }
        const sS3TCColourFitRowSpread<tLanes>& mid = middleSpread[j];
        row->alpha2 = last.alpha2 + mid.alpha2;
        row->beta2 = last.beta2 + mid.beta2;
        row->alphaBeta = last.alphaBeta + mid.alphaBeta;
        for (int c = 0; c < kChannels; ++c) {
            row->alphaX[c] = last.alphaX[c] + mid.alphaX[c];
            row->betaX[c] = last.betaX[c] + mid.betaX[c];
        }
    };

    sS3TCColourFitSpread<tLanes> spread;
    S3TCColourFitSpreadOf<tLanes>(cutFactor[0], low, high, &spread);
    float error[kS3TCColourFitLanes];
    float leadError = best->error;
    size_t leadI = 0, leadJ = 0, leadK = 0;
    bool led = false;
    // The row's first minimum among lanes 0..j of `at` takes the lead if it beats it.
    auto consider = [&](const float* at, size_t j, size_t k) {
        size_t i = 0;
        for (size_t lane = 1; lane <= j; ++lane)
            if (at[lane] < at[i]) i = lane;
        if (at[i] < leadError) leadError = at[i], leadI = i, leadJ = j, leadK = k, led = true;
    };
    // With eight lanes, rows of at most four splits go two to a vector: the second row's
    // lanes repeat the first four running sums, and its fixed parts fill the upper half.
    constexpr int kHalf = tLanes::kWidth / 2;
    constexpr size_t kPairedRows = tLanes::kWidth == 8 ? size_t(kHalf) : 0;
    sS3TCColourFitLanes halves = lanes;
    for (int l = kHalf; l < tLanes::kWidth; ++l) {
        halves.weight[l] = lanes.weight[l - kHalf];
        for (int c = 0; c < kChannels; ++c) halves.sum[c][l] = lanes.sum[c][l - kHalf];
    }
    using tVec = typename tLanes::tVec;
    using tMask = typename tLanes::tMask;
    tMask upper{};
    for (int l = kHalf; l < tLanes::kWidth; ++l) upper[l] = -1;
    // The splits whose first cut i runs from 0 to j after the fixed later cuts: rows that
    // start at lane 0 fill their vectors best.
    for (size_t k = 0; k <= n; ++k)
        for (size_t j = threeColour ? k : 0; j <= k; ++j) {
            if (!threeColour && j + 1 < kPairedRows && j + 1 <= k) {
                const sS3TCColourFitRowSpread<tLanes>& last = lastSpread[k];
                const sS3TCColourFitRowSpread<tLanes>& first = middleSpread[j];
                const sS3TCColourFitRowSpread<tLanes>& second = middleSpread[j + 1];
                sS3TCColourFitRowSpread<tLanes> pair;
                pair.alpha2 = last.alpha2 + (upper ? second.alpha2 : first.alpha2);
                pair.beta2 = last.beta2 + (upper ? second.beta2 : first.beta2);
                pair.alphaBeta = last.alphaBeta + (upper ? second.alphaBeta : first.alphaBeta);
                for (int c = 0; c < kChannels; ++c) {
                    pair.alphaX[c] = last.alphaX[c] + (upper ? second.alphaX[c] : first.alphaX[c]);
                    pair.betaX[c] = last.betaX[c] + (upper ? second.betaX[c] : first.betaX[c]);
                }
                tVec result;
                S3TCColourFitVectorErrors<tLanes>(halves, pair, spread, 0, &result, nullptr);
                std::memcpy(error, &result, sizeof result);
                // No lane below the lead (lanes past a row's end included): neither row leads.
                const tMask beats = result < (tVec{} + leadError);
                uint64_t words[sizeof beats / sizeof(uint64_t)], any = 0;
                std::memcpy(words, &beats, sizeof words);
                for (uint64_t word : words) any |= word;
                if (any) {
                    consider(error, j, k);
                    consider(error + kHalf, j + 1, k);
                }
                ++j;
                continue;
            }
            sS3TCColourFitRowSpread<tLanes> row;
            rowOf(j, k, &row);
            if (S3TCColourFitRowErrors<tLanes>(lanes, row, spread, j, leadError, error)) consider(error, j, k);
        }
    if (!led) return;
    Vec a, b;
    sS3TCColourFitRowSpread<tLanes> row;
    rowOf(leadJ, leadK, &row);
    S3TCColourFitLaneEnds<tLanes>(lanes, row, spread, leadI, &a, &b);
    Vec widened;
    *best = {leadError, a, b, QuantisePoint(a, &widened), QuantisePoint(b, &widened)};
}

void BestSplitFour(const sPrefix& prefix, size_t n, bool threeColour, const Vec& low, const Vec& high,
                   sFitResult* best) {
    BestSplitOver<sS3TCColourFitFour>(prefix, n, threeColour, low, high, best);
}

// Everything the eight-lane split search calls is compiled into it for AVX.
__attribute__((target("avx"), flatten)) void BestSplitEight(const sPrefix& prefix, size_t n, bool threeColour,
                                                            const Vec& low, const Vec& high, sFitResult* best) {
    BestSplitOver<sS3TCColourFitEight>(prefix, n, threeColour, low, high, best);
}

void BestSplit(const sPrefix& prefix, size_t n, bool threeColour, const Vec& low, const Vec& high, bool wide,
               sFitResult* best) {
    (wide ? BestSplitEight : BestSplitFour)(prefix, n, threeColour, low, high, best);
}

// One candidate: order along the axis, split, re-order along the fitted line, until an
// ordering recurs or the limit is reached.
sFitResult FitFromAxis(const sFitSet& set, Vec axis, bool threeColour, const Vec& low, const Vec& high, bool wide) {
    sFitResult best;
    sOrder seen[kMaxOrderings];
    for (int round = 0; round < kMaxOrderings; ++round) {
        const sOrder order = OrderAlong(set, axis);
        if (std::find(seen, seen + round, order) != seen + round) break;
        BestSplit(PrefixSums(set, order), order.count, threeColour, low, high, wide, &best);
        seen[round] = order;
        for (int c = 0; c < kChannels; ++c) axis[c] = best.b[c] - best.a[c];
        if (Dot(axis, axis) <= 0.0f) break;
    }
    return best;
}

sFitResult FitClusters(const sFitSet& set, bool threeColour, const Vec& low, const Vec& high, bool wide) {
    const Vec principalAxis = PrincipalAxis(set), farthestAxis = FarthestPairAxis(set);
    sFitResult principal = FitFromAxis(set, principalAxis, threeColour, low, high, wide);
    // Both candidates start from their first ordering alone: the same ordering, the same fit.
    if (OrderAlong(set, farthestAxis) == OrderAlong(set, principalAxis)) return principal;
    sFitResult farthest = FitFromAxis(set, farthestAxis, threeColour, low, high, wide);
    return farthest.error < principal.error ? farthest : principal;
}

bool InsideBox(const sFitResult& fit, const sFitSet& set) {
    for (int c = 0; c < kChannels; ++c)
        if (fit.a[c] < set.low[c] || fit.a[c] > set.high[c] || fit.b[c] < set.low[c] || fit.b[c] > set.high[c])
            return false;
    return true;
}

// For every 8-bit target, the end point pair whose colour 2 comes closest, per grid.
struct sSingleColourEntry {
    uint8_t near, far;
};
using SingleColourTable = std::array<sSingleColourEntry, 256>;

SingleColourTable BuildSingleColourTable(int grid, bool threeColour) {
    SingleColourTable table{};
    std::array<int, 256> bestError;
    bestError.fill(std::numeric_limits<int>::max());
    for (int q0 = 0; q0 <= grid; ++q0)
        for (int q1 = 0; q1 <= grid; ++q1) {
            const int e0 = (q0 * 255 + (grid + 1) / 2) / grid, e1 = (q1 * 255 + (grid + 1) / 2) / grid;
            const int value = threeColour ? (e0 + e1) >> 1 : (5 * e0 + 3 * e1) >> 3;
            for (int target = 0; target < 256; ++target) {
                const int error = std::abs(value - target) * 256 + std::abs(q0 - q1);  // ties: closer end points
                if (error < bestError[size_t(target)])
                    bestError[size_t(target)] = error, table[size_t(target)] = {uint8_t(q0), uint8_t(q1)};
            }
        }
    return table;
}

const SingleColourTable& SingleColourTableFor(int channel, bool threeColour) {
    static const SingleColourTable k5Four = BuildSingleColourTable(31, false);
    static const SingleColourTable k6Four = BuildSingleColourTable(63, false);
    static const SingleColourTable k5Three = BuildSingleColourTable(31, true);
    static const SingleColourTable k6Three = BuildSingleColourTable(63, true);
    if (channel == 1) return threeColour ? k6Three : k6Four;
    return threeColour ? k5Three : k5Four;
}

// End points whose colour 2 is the single colour.
void SingleColourEndpoints(const uint8_t* bgra, bool threeColour, uint16_t* c0, uint16_t* c1) {
    const uint8_t rgb[kChannels] = {bgra[2], bgra[1], bgra[0]};
    int near[kChannels], far[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        const sSingleColourEntry entry = SingleColourTableFor(c, threeColour)[rgb[c]];
        near[c] = entry.near;
        far[c] = entry.far;
    }
    *c0 = Pack565(near);
    *c1 = Pack565(far);
}

// Each taking-part pixel gets the palette entry nearest in the metric.
void AssignNearest(const uint8_t* pixels, const bool taking[kS3TCBlockPixels], uint16_t c0, uint16_t c1,
                   bool threeColour, uint8_t indices[kS3TCBlockPixels]) {
    uint8_t palette[4][4];
    S3TCColourPalette(c0, c1, false, palette);
    const int entries = threeColour ? 3 : 4;
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        if (!taking[p]) {
            indices[p] = kTransparentIndex;
            continue;
        }
        float best = std::numeric_limits<float>::max();
        for (int e = 0; e < entries; ++e) {
            float error = 0;
            for (int c = 0; c < kChannels; ++c) {
                const float d = (float(pixels[p * 4 + 2 - c]) - float(palette[e][2 - c])) * kMetric[c];
                error += d * d;
            }
            if (error < best) best = error, indices[p] = uint8_t(e);
        }
    }
}

}  // namespace

void S3TCEncodeColourFull(const uint8_t pixels[kS3TCBlockPixels * 4], bool transparency, uint8_t block[8]) {
    S3TCEncodeColourFullWith(pixels, transparency, block, S3TCFitLanes::kDetect);
}

void S3TCEncodeColourFullWith(const uint8_t pixels[kS3TCBlockPixels * 4], bool transparency, uint8_t block[8],
                              S3TCFitLanes fitLanes) {
    const bool wide = fitLanes == S3TCFitLanes::kDetect && platform::ProcessorHasWideVectors();
    bool taking[kS3TCBlockPixels];
    bool anyLeftOut = false, anyTaking = false;
    for (uint32_t p = 0; p < kS3TCBlockPixels; ++p) {
        taking[p] = !transparency || pixels[p * 4 + 3] > kTransparencyCut;
        anyLeftOut |= !taking[p];
        anyTaking |= taking[p];
    }
    const bool threeColour = anyLeftOut;
    uint8_t indices[kS3TCBlockPixels];
    if (!anyTaking) {
        std::memset(indices, kTransparentIndex, sizeof indices);
        S3TCWriteColourBlock(0, 0, true, indices, block);
        return;
    }
    const sFitSet set = CollectPoints(pixels, taking);
    bool allSame = true;
    for (const sFitPoint& point : set) allSame &= SamePoint(point.x, set.point[0].x);
    uint16_t c0 = 0, c1 = 0;
    if (allSame) {
        uint32_t first = 0;
        while (!taking[first]) ++first;
        SingleColourEndpoints(&pixels[first * 4], threeColour, &c0, &c1);
    } else if (set.count == 2) {
        Vec widened;
        c0 = QuantisePoint(set.point[0].x, &widened);
        c1 = QuantisePoint(set.point[1].x, &widened);
    } else {
        const Vec zero{}, one = {kMetric[0], kMetric[1], kMetric[2]};
        sFitResult fit = FitClusters(set, threeColour, zero, one, wide);
        if (!InsideBox(fit, set)) fit = FitClusters(set, threeColour, set.low, set.high, wide);
        c0 = fit.c0;
        c1 = fit.c1;
    }
    if (!allSame) S3TCRefineEndpoints(pixels, taking, threeColour, &c0, &c1);
    if (c0 != c1 && (threeColour ? c0 > c1 : c0 < c1)) std::swap(c0, c1);
    if (c0 == c1) {
        std::memset(indices, 0, sizeof indices);
        for (uint32_t p = 0; p < kS3TCBlockPixels; ++p)
            if (!taking[p]) indices[p] = kTransparentIndex;
    } else {
        AssignNearest(pixels, taking, c0, c1, threeColour, indices);
    }
    S3TCWriteColourBlock(c0, c1, threeColour, indices, block);
}
