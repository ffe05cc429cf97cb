// The SSE2 passes over a part's indices: the index range across the 16-bit sign, and the
// relative indices with a box equal bit for bit to growing it point by point in index
// order, with ties of 0 and -0 met in other running boxes, NaNs and short tails, for
// positions read as 12 bytes or as 16.
#include "geometry/node/GeometryIndexBounds.h"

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
