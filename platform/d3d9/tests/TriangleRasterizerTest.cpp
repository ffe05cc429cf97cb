#include "platform/d3d9/D3D9PipelineConstants.h"
#include "platform/d3d9/TriangleRasterizer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Folds everything the rasterizer hands the pixel stage into one number, bit for bit
// (a negative zero differs from a positive one).
class HashingSink final : public cIKRSpanSink {
public:
    void Primitive(const sKRAttributePlanes& planes) override {
        Add(planes.ddx, sizeof planes.ddx);
        Add(planes.ddy, sizeof planes.ddy);
        const uint8_t flags[2] = {planes.perspective, planes.constantDiffuse};
        Add(flags, sizeof flags);
    }
    void Span(const sKRSpan& span) override { Rows(span, 1); }
    void Rows(const sKRSpan& span, int32_t rows) override {
        const int32_t where[4] = {span.y, span.x0, span.x1, rows};
        Add(where, sizeof where);
        Add(span.at, sizeof span.at);
    }
    void Add(const void* data, size_t size) {
        const auto* bytes = static_cast<const uint8_t*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
    }

    uint64_t hash = 0xCBF29CE484222325ull;
};

// Random rectangles in every corner order and split, with attributes that run across,
// down, both ways or not at all, negative zeros, corners off the plane of the others and
// rectangles half culled, clipped by the bounds or not rectangles at all: what the
// rectangle path sends the pixel stage, and when it declines, is pinned bit for bit, so
// that making it faster cannot change a single pixel.
TEST(TriangleRasterizerTest, RectanglePathOutputIsPinnedBitForBit) {
    std::mt19937 random(59);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    auto coordinate = [&](int limit) {
        const float steps[] = {0.0f, 0.5f, 0.25f, 0.49f, 0.51f, 0.001f, 0.75f};
        return float(pick(limit) - 8) + steps[pick(7)];
    };
    auto value = [&]() {
        const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, 0.25f, -1.0f, 3.0f};
        return pick(3) == 0 ? values[pick(7)] : std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
    };
    HashingSink sink;
    int drawnCount = 0;
    const sKRRect bounds{0, 0, 64, 48};
    for (int n = 0; n < 4000; ++n) {
        float x[2] = {coordinate(80), coordinate(80)}, y[2] = {coordinate(64), coordinate(64)};
        if (pick(8) == 0) x[1] = x[0];  // empty
        sKRRasterVertex corner[4];  // (x0,y0) (x1,y0) (x1,y1) (x0,y1)
        const int kind = pick(5);   // 0 constant, 1 across, 2 down, 3 both, 4 independent
        tKRVec4 base, across, down;
        for (int c = 0; c < 4; ++c) base[c] = value(), across[c] = value(), down[c] = value();
        const float z = pick(2) ? 0.5f : -0.0f, rhw = pick(4) ? 1.0f : 0.5f;
        for (int i = 0; i < 4; ++i) {
            const int cx = i == 1 || i == 2, cy = i >= 2;
            sKRRasterVertex& v = corner[i];
            v.position = {x[cx], y[cy], z, rhw};
            for (int c = 0; c < 4; ++c) {
                v.diffuse[c] = base[c] + (kind & 1 ? across[c] * float(cx) : 0.0f) + (kind & 2 ? down[c] * float(cy) : 0.0f);
                if (kind == 4) v.diffuse[c] = value();
            }
            v.tex[0] = {float(cx), float(cy) * 0.5f, 0, 0};
            v.tex[1] = {kind == 2 ? -0.0f : float(cx) * 2.0f, 0.0f, 0, 0};
        }
        if (pick(16) == 0) corner[pick(4)].position[3] = 0.25f;  // perspective
        if (pick(16) == 0) corner[pick(4)].position[0] += 0.125f;  // not a rectangle
        // A diagonal and a rotation of its two triangles.
        const int s = pick(4), d = pick(2);
        const int a = s, b = (s + 1) % 4, c = (s + 2) % 4, e = (s + 3) % 4;
        const sKRRasterVertex* first[3];
        const sKRRasterVertex* second[3];
        uint32_t fourth;
        if (d == 0) {
            first[0] = &corner[a], first[1] = &corner[b], first[2] = &corner[c];
            second[0] = &corner[a], second[1] = &corner[c], second[2] = &corner[e];
            fourth = 2;
        } else {
            first[0] = &corner[a], first[1] = &corner[b], first[2] = &corner[e];
            second[0] = &corner[e], second[1] = &corner[b], second[2] = &corner[c];
            fourth = 2;
        }
        const int turn = pick(3);
        const sKRRasterVertex* turned[3] = {second[turn], second[(turn + 1) % 3], second[(turn + 2) % 3]};
        fourth = (fourth + 3 - uint32_t(turn)) % 3;
        if (pick(2)) {  // the second triangle's corners as copies rather than the same vertices
            static sKRRasterVertex copies[3];
            for (int i = 0; i < 3; ++i) copies[i] = *turned[i], turned[i] = &copies[i];
        }
        const uint32_t cull[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
        const sKRRect clip = pick(4) ? bounds : sKRRect{5, 7, 30, 20};
        const bool drawn = cKRTriangleRasterizer::DrawRectangle(first, turned, fourth, clip, cull[pick(3)], pick(8) == 0,
                                                                sink);
        sink.Add(&drawn, 1);
        drawnCount += drawn;
    }
    EXPECT_GT(drawnCount, 1000);  // the path runs, rather than declining everything
    EXPECT_EQ(sink.hash, 5020988696480417318ull);
}

// Rectangles whose four corners carry the same attributes (the user interface's one-colour
// shapes), which take their own way through set-up: signed zeros, infinities and NaNs
// among the attributes, corners from a fraction of a pixel to far beyond the screen and
// beyond the snapping limit, every corner order, culling and bounds; now and then a
// corner that differs in one bit, or in sign only, so the shortcut must decline. What
// reaches the pixel stage is pinned bit for bit.
TEST(TriangleRasterizerTest, AlikeRectanglePathOutputIsPinnedBitForBit) {
    std::mt19937 random(590);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    auto coordinate = [&]() {
        const float steps[] = {0.0f, 0.5f, 0.25f, 0.49f, 0.51f, 0.999f, 0.75f, -0.5f};
        const float spans[] = {80.0f, 80.0f, 80.0f, 3000.0f, 900000.0f, 2e6f};
        const float span = spans[pick(6)];
        return std::floor(std::uniform_real_distribution<float>(-span / 8, span)(random)) + steps[pick(8)];
    };
    auto value = [&]() {
        const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, -1.0f, INFINITY, -INFINITY, NAN, 1e-40f, -1e-40f};
        return pick(2) == 0 ? values[pick(10)] : std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
    };
    HashingSink sink;
    int drawnCount = 0;
    for (int n = 0; n < 6000; ++n) {
        float x[2] = {coordinate(), coordinate()}, y[2] = {coordinate(), coordinate()};
        if (pick(3) == 0) x[1] = x[0] + float(1 + pick(12)), y[1] = y[0] + float(1 + pick(12));  // glyph-sized
        sKRRasterVertex common;
        common.position = {0.0f, 0.0f, pick(2) ? value() : 0.5f, pick(6) ? 1.0f : value()};
        for (int c = 0; c < 4; ++c) common.diffuse[c] = pick(3) ? float(pick(256)) / 255.0f : value();
        common.tex[0] = {pick(2) ? 0.0f : value(), pick(2) ? 0.0f : value(), 0, 0};
        common.tex[1] = {pick(2) ? 0.0f : value(), pick(2) ? -0.0f : value(), 0, 0};
        sKRRasterVertex corner[4];  // (x0,y0) (x1,y0) (x1,y1) (x0,y1)
        for (int i = 0; i < 4; ++i) {
            corner[i] = common;
            corner[i].position[0] = x[i == 1 || i == 2];
            corner[i].position[1] = y[i >= 2];
        }
        if (pick(10) == 0) {  // one attribute of one corner differs: in sign or in its last bit
            sKRRasterVertex& v = corner[pick(4)];
            float* const attributes[] = {&v.position[2], &v.position[3], &v.diffuse[0], &v.diffuse[1],
                                         &v.diffuse[2],  &v.diffuse[3],  &v.tex[0][0],  &v.tex[0][1],
                                         &v.tex[1][0],   &v.tex[1][1]};
            float* f = attributes[pick(10)];
            uint32_t bits;
            std::memcpy(&bits, f, 4);
            bits ^= pick(2) ? 0x80000000u : 1u;
            std::memcpy(f, &bits, 4);
        }
        const int s = pick(4), d = pick(2);
        const int a = s, b = (s + 1) % 4, c = (s + 2) % 4, e = (s + 3) % 4;
        const sKRRasterVertex* first[3];
        const sKRRasterVertex* second[3];
        if (d == 0) {
            first[0] = &corner[a], first[1] = &corner[b], first[2] = &corner[c];
            second[0] = &corner[a], second[1] = &corner[c], second[2] = &corner[e];
        } else {
            first[0] = &corner[a], first[1] = &corner[b], first[2] = &corner[e];
            second[0] = &corner[e], second[1] = &corner[b], second[2] = &corner[c];
        }
        const int turn = pick(3);
        const sKRRasterVertex* turned[3] = {second[turn], second[(turn + 1) % 3], second[(turn + 2) % 3]};
        const uint32_t fourth = (2 + 3 - uint32_t(turn)) % 3;
        const uint32_t cull[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
        const sKRRect clips[] = {{0, 0, 64, 48}, {5, 7, 30, 20}, {0, 0, 792, 566}, {-100, -100, 2000, 1500}};
        const bool drawn = cKRTriangleRasterizer::DrawRectangle(first, turned, fourth, clips[pick(4)], cull[pick(3)],
                                                                pick(16) == 0, sink);
        sink.Add(&drawn, 1);
        drawnCount += drawn;
    }
    EXPECT_GT(drawnCount, 2000);
    EXPECT_EQ(sink.hash, 5500337250530619571ull);
}

// The pair named by its four corners and which of them the second triangle's are, whole
// or with their positions apart from their other members, draws what the pair named by
// the vertices of both triangles draws, whichever corners alike or not, order, split,
// culling, flat shading and bounds; and declines the same pairs.
TEST(TriangleRasterizerTest, RectangleByCornersDrawsWhatRectangleByTrianglesDraws) {
    std::mt19937 random(61);
    auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(random)); };
    auto coordinate = [&]() {
        const float steps[] = {0.0f, 0.5f, 0.25f, 0.51f, -0.5f};
        return float(pick(90) - 10) + steps[pick(5)];
    };
    auto value = [&]() {
        const float values[] = {0.0f, -0.0f, 1.0f, 0.5f, -1.0f, INFINITY, NAN};
        return pick(3) == 0 ? values[pick(7)] : std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
    };
    int drawnCount = 0;
    for (int n = 0; n < 3000; ++n) {
        const float x[2] = {coordinate(), coordinate()}, y[2] = {coordinate(), coordinate()};
        sKRRasterVertex corner[4];  // (x0,y0) (x1,y0) (x1,y1) (x0,y1)
        const bool alike = pick(2) == 0;
        for (int i = 0; i < 4; ++i) {
            sKRRasterVertex& v = corner[i];
            if (alike && i > 0) {
                v = corner[0];
            } else {
                v.position = {0.0f, 0.0f, pick(2) ? value() : 0.5f, pick(6) ? 1.0f : 0.5f};
                for (int c = 0; c < 4; ++c) v.diffuse[c] = value();
                v.tex[0] = {value(), value(), 0, 0};
                v.tex[1] = {value(), value(), 0, 0};
            }
            v.position[0] = x[i == 1 || i == 2];
            v.position[1] = y[i >= 2];
        }
        if (pick(12) == 0) corner[pick(4)].position[1] += 0.25f;  // not a rectangle
        // A diagonal, then the second triangle turned: second[k] names corner order[...].
        const int s = pick(4), a = s, b = (s + 1) % 4, c = (s + 2) % 4, e = (s + 3) % 4;
        const bool other = pick(2) == 1;
        const int firstOf[3] = {a, b, other ? e : c};
        const int secondOf[3] = {other ? e : a, other ? b : c, other ? c : e};
        const int fourthCorner = other ? c : e;
        const int turn = pick(3);
        const sKRRasterVertex* first[3];
        const sKRRasterVertex* second[3];
        const sKRRasterVertex* corners[4];
        uint32_t named[3], fourth = 0;
        for (int k = 0; k < 3; ++k) first[k] = corners[k] = &corner[firstOf[k]];
        corners[3] = &corner[fourthCorner];
        for (int k = 0; k < 3; ++k) {
            const int which = secondOf[(k + turn) % 3];
            second[k] = &corner[which];
            named[k] = which == fourthCorner ? 3 : which == firstOf[0] ? 0 : which == firstOf[1] ? 1 : 2;
            if (named[k] == 3) fourth = uint32_t(k);
        }
        const uint32_t cull[] = {D3DCULL_NONE, D3DCULL_CW, D3DCULL_CCW};
        const sKRRect clips[] = {{0, 0, 64, 48}, {5, 7, 30, 20}, {-10, -10, 100, 100}};
        const sKRRect& clip = clips[pick(3)];
        const uint32_t cullMode = cull[pick(3)];
        const bool flat = pick(10) == 0;
        // The same corners with their positions apart, the vertices' own positions garbage.
        tKRVec4 positions[4];
        sKRRasterVertex rest[4];
        const sKRRasterVertex* restOf[4];
        for (int k = 0; k < 4; ++k) {
            positions[k] = corners[k]->position;
            rest[k] = *corners[k];
            rest[k].position = {value(), value(), value(), value()};
            restOf[k] = &rest[k];
        }
        HashingSink byTriangles, byCorners, byPositions;
        const bool drawn = cKRTriangleRasterizer::DrawRectangle(first, second, fourth, clip, cullMode, flat, byTriangles);
        ASSERT_EQ(cKRTriangleRasterizer::DrawRectangleCorners(corners, named, clip, cullMode, flat, byCorners), drawn)
            << n;
        ASSERT_EQ(byCorners.hash, byTriangles.hash) << n;
        ASSERT_EQ(cKRTriangleRasterizer::DrawRectangleCorners(positions, restOf, named, clip, cullMode, flat,
                                                              byPositions),
                  drawn)
            << n;
        ASSERT_EQ(byPositions.hash, byTriangles.hash) << n;
        drawnCount += drawn;
    }
    EXPECT_GT(drawnCount, 600);  // the path runs, rather than declining everything
}

// A sink that reads some attributes only, and keeps the rows of each span it is sent.
class ReadingSink final : public cIKRSpanSink {
public:
    explicit ReadingSink(uint32_t read) : mRead(read) {}
    uint32_t AttributesRead() const override { return mRead; }
    void Primitive(const sKRAttributePlanes&) override {}
    void Span(const sKRSpan& span) override { Rows(span, 1); }
    void Rows(const sKRSpan& span, int32_t rows) override {
        sent.push_back(rows);
        colours.push_back(span.at[kKRAttrDiffuse]);
    }
    std::vector<int32_t> sent;  // rows per call
    std::vector<float> colours;

private:
    uint32_t mRead;
};

// A rectangle whose only attributes that change down its rows are ones its sink does not
// read (the texture coordinates of an untextured panel, depth without a depth test) goes
// to the sink as one span on all its rows; one that changes what the sink reads goes row
// by row.
TEST(TriangleRasterizerTest, RowsDifferingOnlyInUnreadAttributesAreSentOnce) {
    constexpr uint32_t kColour = 15u << kKRAttrDiffuse, kTex0 = 3u << kKRAttrTex0, kTex1 = 3u << kKRAttrTex1;
    constexpr int32_t kRows = 6;
    struct Case {
        uint32_t read;
        bool texturesStep, depthSteps, colourSteps;
        bool once;
    } cases[] = {{kKRAllAttributes, true, false, false, false},
                 {kColour, true, false, false, true},
                 {kColour | 1u << kKRAttrRhw, true, true, false, true},
                 {kColour | kTex1, true, false, false, true},
                 {kColour | kTex0, true, false, false, false},
                 {kColour | 1u << kKRAttrZ, false, true, false, false},
                 {kColour, false, false, true, false},
                 {kKRAllAttributes, false, false, false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.read << " " << c.texturesStep << c.depthSteps << c.colourSteps);
        sKRRasterVertex corner[4];  // (2,3) (12,3) (12,9) (2,9)
        for (int i = 0; i < 4; ++i) {
            const float cx = i == 1 || i == 2, cy = i >= 2;
            sKRRasterVertex& v = corner[i];
            v.position = {2.0f + 10.0f * cx, 3.0f + float(kRows) * cy, c.depthSteps ? 0.25f * cy : 0.5f, 1.0f};
            v.diffuse = {0.5f, c.colourSteps ? cy : 0.25f, 1.0f, 1.0f};
            v.tex[0] = {cx, c.texturesStep ? cy : 0.0f, 0, 0};
            v.tex[1] = {0.5f, 0.75f, 0, 0};
        }
        const sKRRasterVertex* first[3] = {&corner[0], &corner[1], &corner[2]};
        const sKRRasterVertex* second[3] = {&corner[0], &corner[2], &corner[3]};
        ReadingSink sink(c.read);
        ASSERT_TRUE(cKRTriangleRasterizer::DrawRectangle(first, second, 2, sKRRect{0, 0, 64, 48}, D3DCULL_NONE, false,
                                                         sink));
        EXPECT_EQ(sink.sent, c.once ? std::vector<int32_t>{kRows} : std::vector<int32_t>(kRows, 1));
        EXPECT_EQ(sink.colours[0], 0.5f);
    }
}

}  // namespace
