// The SSE2 passes over a part's indices: the index range across the 16-bit sign, whether
// the indices come in first-use order (in both the SSE2 and the AVX2 form), and the
// relative indices with a box equal bit for bit to growing it point by point in index
// order, with ties of 0 and -0 met in other running boxes, NaNs and short tails, for
// positions read as 12 bytes or as 16.
#include "geometry/node/GeometryIndexBounds.h"

#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

TEST(GeometryIndexBounds, TheRangeSpansTheWholeSixteenBits) {
    const std::vector<std::vector<uint16_t>> cases = {
        {7},
        {0xFFFF, 0x8000, 0x7FFF},
        {3, 9, 1, 0x8001, 2, 5, 6, 4},
        {3, 9, 1, 0x8001, 2, 5, 6, 4, 0},
        {0x9000, 0x9000, 0x9000, 0x9000, 0x9000, 0x9000, 0x9000, 0x9000, 0x9000, 0xFFFF, 0x8FFF},
        {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x7FFF},
    };
    for (const auto& indices : cases) {
        const sIndexRange range = FindIndexRange(indices.data(), indices.size());
        EXPECT_EQ(range.smallest, *std::min_element(indices.begin(), indices.end())) << indices.size();
        EXPECT_EQ(range.largest, *std::max_element(indices.begin(), indices.end())) << indices.size();
    }
}

// Every index at most one past the largest before it, the first the smallest: one by one.
bool IndexBoundsFirstUseOrder(const std::vector<uint16_t>& indices) {
    uint32_t largest = indices[0];
    for (uint16_t index : indices) {
        if (index > largest + 1 || index < indices[0]) return false;
        largest = std::max<uint32_t>(largest, index);
    }
    return true;
}

// Both forms where the processor has AVX2, the SSE2 one elsewhere.
void ExpectRangeAndOrder(const std::vector<uint16_t>& indices, const char* what) {
    std::vector<sIndexRange (*)(const uint16_t*, size_t)> forms = {&FindIndexRangeAndOrderSSE2};
    if (platform::ProcessorHasWideVectors()) forms.push_back(&FindIndexRangeAndOrderAVX2);
    for (size_t f = 0; f < forms.size(); ++f) {
        const sIndexRange range = forms[f](indices.data(), indices.size());
        EXPECT_EQ(range.smallest, *std::min_element(indices.begin(), indices.end())) << what << " form " << f;
        EXPECT_EQ(range.largest, *std::max_element(indices.begin(), indices.end())) << what << " form " << f;
        EXPECT_EQ(range.firstUseOrder, IndexBoundsFirstUseOrder(indices)) << what << " form " << f;
    }
    EXPECT_FALSE(FindIndexRange(indices.data(), indices.size()).firstUseOrder) << what;
}

TEST(GeometryIndexBounds, FirstUseOrderIsFoundAcrossVectorsAndTheSixteenBits) {
    std::vector<uint16_t> strip;
    for (uint16_t v = 0; v < 30; ++v) strip.insert(strip.end(), {v, uint16_t(v + 1), uint16_t(v + 2)});
    const auto with = [](std::vector<uint16_t> indices, size_t at, uint16_t value) {
        indices[at] = value;
        return indices;
    };
    const auto shifted = [](std::vector<uint16_t> indices, uint16_t by) {
        for (uint16_t& index : indices) index = uint16_t(index + by);
        return indices;
    };
    const struct {
        const char* what;
        std::vector<uint16_t> indices;
    } cases[] = {
        {"one index", {7}},
        {"a strip", strip},
        {"a strip near the top of the 16 bits", shifted(strip, 0xFFFF - 31)},
        {"a vertex skipped in the first lane of a wide vector", with(strip, 16, 20)},
        {"a vertex skipped in the last lane of a narrow vector", with(strip, 7, 9)},
        {"a vertex skipped in the tail", with(strip, strip.size() - 1, 40)},
        {"a vertex skipped in the high half", with(strip, 27, 15)},
        {"an index below the first", with(strip, 40, 0)},
        {"the first above the smallest", with(strip, 0, 1)},
        {"a fan", {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 5, 0, 5, 6, 0, 6, 7, 0, 7, 8}},
        {"new vertices after old ones", {0, 1, 2, 1, 0, 3, 2, 1, 4, 0, 3, 5, 4, 5, 6, 1, 2, 7, 0, 6, 8}},
        {"0xFFFF after 0xFFFD", {0xFFFD, 0xFFFF, 0xFFFE}},
        {"0xFFFF after 0xFFFE", {0xFFFD, 0xFFFE, 0xFFFF, 0xFFFF, 0xFFFD, 0xFFFE, 0xFFFF, 0xFFFD, 0xFFFE, 0xFFFF, 0xFFFD,
                                 0xFFFE, 0xFFFF, 0xFFFD, 0xFFFE, 0xFFFF, 0xFFFD}},
        {"0 to 0xFFFF", {0, 0xFFFF, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
    };
    for (const auto& c : cases) ExpectRangeAndOrder(c.indices, c.what);
    // Sequences grown in first-use order with now and then a vertex skipped or one below.
    std::mt19937 random(119);
    for (int round = 0; round < 3000; ++round) {
        const uint16_t first = round % 3 ? uint16_t(random() % 8) : uint16_t(0xFFFF - random() % 40);
        std::vector<uint16_t> indices{first};
        uint32_t largest = first;
        const size_t length = 1 + random() % 70;
        while (indices.size() < length) {
            const uint32_t next = random() % 4 == 0 ? largest + 1 : first + random() % (largest - first + 1);
            const uint32_t bent = random() % 200 == 0 ? next + 1 + random() % 3 : next;
            indices.push_back(uint16_t(std::min<uint32_t>(bent, 0xFFFF)));
            largest = std::max<uint32_t>(largest, indices.back());
        }
        if (random() % 100 == 0) indices[random() % indices.size()] = uint16_t(first - 1);
        ExpectRangeAndOrder(indices, "grown");
    }
}

TEST(GeometryIndexBounds, TheBoxIsTheOneGrownInIndexOrder) {
    // Few distinct values, so that equal minima and maxima (0 against -0) are common.
    const float values[] = {-1.0f, -0.0f, 0.0f, 1.0f, NAN, 2.0f, 0.0f, -0.0f};
    std::mt19937 random(137);
    constexpr uint32_t kStride = 20;  // a position with other bytes after it
    constexpr uint32_t kVertices = 12;
    for (int round = 0; round < 2000; ++round) {
        std::vector<uint8_t> stream(kVertices * kStride, 0xAB);
        for (uint32_t v = 0; v < kVertices; ++v)
            for (int axis = 0; axis < 3; ++axis)
                std::memcpy(&stream[v * kStride + 4 * axis], &values[random() % std::size(values)], 4);
        const uint32_t smallest = 2 + random() % 3;
        std::vector<uint16_t> indices(1 + random() % 40);
        for (uint16_t& index : indices) index = uint16_t(smallest + random() % (kVertices - smallest));
        std::vector<uint16_t> out(indices.size(), 0xFFFF);
        const uint8_t* first = stream.data() + smallest * kStride;
        // Read as 16 bytes (the bytes after each position are not zero) or as 12.
        const bool wideReads = round % 2;
        const cKRBoundingBox box = WriteRelativeIndices(indices.data(), indices.size(), smallest, out.data(), first,
                                                        kStride, wideReads);
        cKRBoundingBox expected = cKRBoundingBox::Empty();
        for (size_t i = 0; i < indices.size(); ++i) {
            EXPECT_EQ(out[i], indices[i] - smallest);
            Vector3f point;
            std::memcpy(&point, first + (indices[i] - smallest) * kStride, sizeof point);
            expected.ExtendByPoint(point);
        }
        ASSERT_EQ(std::memcmp(&box, &expected, sizeof box), 0)
            << "round " << round << ": min " << std::signbit(box.min.x) << std::signbit(box.min.y)
            << std::signbit(box.min.z) << " expected " << std::signbit(expected.min.x) << std::signbit(expected.min.y)
            << std::signbit(expected.min.z);
    }
}

}  // namespace
