/*
 * Checks the device-independent part of a canvas: batching, clipping, projection, gradients, and
 * the splitting of textures into pieces and tiles. A recording subclass implements the device
 * hooks and logs the calls and vertex batches it receives, while tests feed it texture pages and
 * pieces through public fields. Drawing is deferred, so a test draws primitives, calls Flush and
 * only then reads the batches. State is deferred too: viewport and projection reach the device
 * with a draw or a Reset, not when the clip is set. Each test starts with a fresh canvas, on which
 * the fixture's helpers set a target or a texture.
 */
#include "buffers2d/canvas/TovCanvas.h"
#include "buffers2d/tests/BufferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A device that records every operation the canvas asks of it.
class cRecordingCanvas final : public cTovCanvas {
public:
    // The vertices are copied out of the caller's array, so a batch stays readable after later
    // draws. Viewport and page are the values last set before the batch arrived.
    struct Batch {
        bool quads;
        std::vector<TovCanvasVertex> vertices;
        cKRRect viewport;  // the viewport in force when the batch was drawn
        int32_t page;
    };

    std::vector<std::string> calls;
    std::vector<Batch> batches;
    cKRRect viewport;
    // Four rows of four, so element 4 * row + column. The translation sits in elements 12 to 14.
    float projection[16] = {};
    // Stays at -1 until a page is selected, which marks batches drawn without a texture page.
    int32_t page = -1;
    bool acceptTarget = true;
    // Filled in by a test before it calls SetTexture. GetTexturePages copies both lists out as the
    // device's answer.
    std::vector<TovTexturePage> pages;
    std::vector<TovTexturePiece> pieces;

    // Only the calls whose name starts with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        // Searching backwards from position 0 can match nowhere but at the start, so "SetViewport"
        // finds "SetViewport 0 0 100 100".
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

protected:
    bool OnTargetSet() override {
        calls.push_back("OnTargetSet");
        return acceptTarget;
    }
    void OnTargetReleased() override { calls.push_back("OnTargetReleased"); }
    void ApplyState() override { calls.push_back("ApplyState"); }
    void SetViewport(const cKRRect& r) override {
        viewport = r;
        calls.push_back("SetViewport " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                        std::to_string(r.right) + " " + std::to_string(r.bottom));
    }
    void SetProjection(const Matrix& m) override {
        std::memcpy(projection, m, sizeof(projection));
        calls.push_back("SetProjection");
    }
    // Logs just whether a buffer or null arrived, and accepts both.
    bool SetTextureSource(cITovBuffer* texture) override {
        calls.push_back(texture ? "SetTextureSource buffer" : "SetTextureSource null");
        return true;
    }
    void GetTexturePages(std::vector<TovTexturePage>& outPages, std::vector<TovTexturePiece>& outPieces) override {
        outPages = pages;
        outPieces = pieces;
    }
    void SelectTexturePage(int32_t id, bool scaled, int32_t) override {
        page = id;
        calls.push_back("SelectTexturePage " + std::to_string(id) + (scaled ? " scaled" : ""));
    }
    void DrawTriangleVertices(const TovCanvasVertex* v, uint32_t count) override {
        batches.push_back({false, {v, v + count}, viewport, page});
        calls.push_back("DrawTriangleVertices " + std::to_string(count));
    }
    void DrawQuadVertices(const TovCanvasVertex* v, uint32_t count) override {
        batches.push_back({true, {v, v + count}, viewport, page});
        calls.push_back("DrawQuadVertices " + std::to_string(count));
    }
};

class TovCanvasTest : public BufferFixture {
protected:
    void SetUp() override {
        BufferFixture::SetUp();
        mCanvas = new cRecordingCanvas;
        // This reference is the one that TearDown releases.
        mCanvas->AddRef();
    }
    void TearDown() override {
        // The canvas goes first, while the target and texture it was given are still alive. Both
        // buffers must be gone before the base fixture is torn down.
        mCanvas->Release();
        mTarget.Reset();
        mTexture.Reset();
        BufferFixture::TearDown();
    }

    // A target of the size, clipped to all of it, without a texture (as a renderer
    // configures a new canvas).
    void Target(int32_t width, int32_t height) {
        mTarget = Make(width, height, kTovFormatA8R8G8B8);
        ASSERT_TRUE(mCanvas->SetTarget(mTarget.Get()));
        const cKRRect all{0, 0, width, height};
        // The clip is cut against the target, so the target has to be set before it.
        ASSERT_TRUE(mCanvas->SetClip(&all));
        mCanvas->SetTexture(nullptr, 0, 0, 1, 1, nullptr);
        // The first of the four colours is the drawing colour that solid and textured rectangles
        // are expected to carry.
        const uint32_t colors[4] = {0xff123456, 0, 0, 0};
        mCanvas->SetColors(0, 4, colors);
    }

    // A 64 x 32 texture kept by the device in two 32 x 32 pieces of one 128 x 64 page.
    void TwoPieceTexture(float x, float y, cKRRect* destination = nullptr) {
        mTexture = Make(64, 32, kTovFormatA8R8G8B8);
        mCanvas->pages = {TovTexturePage{5, 2, 128, 64}};
        // Each piece pairs its area in the texture with its place on the page. Texture column 32
        // sits at page column 40, while the first piece ends at 34, so a quad that ran across the
        // edge without a split would sample the wrong columns.
        mCanvas->pieces = {TovTexturePiece{{0, 0, 32, 32}, {2, 2, 34, 34}},
                           TovTexturePiece{{32, 0, 64, 32}, {40, 2, 72, 34}}};
        cKRRect unused;
        // The answer is false although the texture is taken, so the return value does not tell
        // whether a texture is set. HasTexture does.
        EXPECT_FALSE(mCanvas->SetTexture(mTexture.Get(), x, y, 1, 1, destination ? destination : &unused));
    }

    cRecordingCanvas* mCanvas = nullptr;
    cKRAutoRef<cITovBuffer> mTarget;
    cKRAutoRef<cITovBuffer> mTexture;
};

// The sampling offset in texels. Page column 2 on a 128-wide page gives u = 2.03125 / 128.
constexpr float kBias = 1.0f / 32.0f;

// A batch holds one kind of primitive, so a change of kind sends out what is pending. This keeps
// the drawing order: were the triangles held back until Flush, they could land on top of the later
// rectangle.
TEST_F(TovCanvasTest, TrianglesAreFlushedBeforeTheFirstRectangle) {
    Target(100, 100);
    const float triangle[6] = {0, 0, 10, 0, 0, 10};
    // A rectangle is passed as two corner points, hence the count of 2 in the call below.
    const float rect[4] = {20, 20, 30, 40};
    EXPECT_EQ(mCanvas->DrawPrimitive(kTovPrimitiveTriangles, triangle, 3), kTovPrimitiveDrawn);
    EXPECT_TRUE(mCanvas->batches.empty()) << "triangles stay pending";
    EXPECT_EQ(mCanvas->DrawPrimitive(kTovPrimitiveRectangles, rect, 2), kTovPrimitiveDrawn);
    ASSERT_EQ(mCanvas->batches.size(), 1u);
    EXPECT_FALSE(mCanvas->batches[0].quads);
    mCanvas->Flush();
    ASSERT_EQ(mCanvas->batches.size(), 2u);
    const auto& quad = mCanvas->batches[1];
    ASSERT_TRUE(quad.quads);
    ASSERT_EQ(quad.vertices.size(), 4u);
    // Top-left, bottom-left, bottom-right, top-right, in the drawing colour.
    const float expected[4][2] = {{20, 20}, {20, 40}, {30, 40}, {30, 20}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(quad.vertices[i].x, expected[i][0]);
        EXPECT_EQ(quad.vertices[i].y, expected[i][1]);
        EXPECT_EQ(quad.vertices[i].z, 0.5f);
        EXPECT_EQ(quad.vertices[i].color, 0xff123456u);
    }
}

// For the other types the canvas asks the caller to break the shape into simpler ones and queues
// nothing itself. The flush proves that no vertices were left pending.
TEST_F(TovCanvasTest, OnlyRectanglesAndTrianglesAreDrawn) {
    Target(100, 100);
    const float points[16] = {};
    for (uint32_t type : {kTovPrimitivePoints, kTovPrimitiveLines, kTovPrimitiveBeziers, kTovPrimitiveEllipses,
                          kTovPrimitiveFilledEllipses, kTovPrimitiveQuads, kTovPrimitivePolygon})
        EXPECT_EQ(mCanvas->DrawPrimitive(type, points, 8), kTovPrimitiveSimplify) << "type " << type;
    mCanvas->Flush();
    EXPECT_TRUE(mCanvas->batches.empty());
}

TEST_F(TovCanvasTest, AClipThatOnlyTouchesTheTargetGivesTheZeroProjection) {
    Target(100, 100);
    // The right edge of a rectangle is exclusive. The target covers columns 0 to 99 and this clip
    // starts at 100, so the overlap has zero width.
    const cKRRect touching{100, 0, 200, 100};
    EXPECT_FALSE(mCanvas->SetClip(&touching));
    EXPECT_EQ(mCanvas->GetClip(), cKRRect{});
    // Drops the calls made during setup, leaving those that the draw itself triggers.
    mCanvas->calls.clear();
    const float rect[4] = {0, 0, 10, 10};
    mCanvas->DrawPrimitive(kTovPrimitiveRectangles, rect, 2);
    EXPECT_TRUE(mCanvas->Calls("SetViewport").empty());
    ASSERT_EQ(mCanvas->Calls("SetProjection").size(), 1u);
    // A scale of 2 / width has no value for an empty clip. With this matrix every vertex collapses
    // to (0, 0, 0.5), so nothing has any area.
    for (int i = 0; i < 16; ++i) {
        const float expected = i == 14 ? 0.5f : i == 15 ? 1.0f : 0.0f;
        EXPECT_EQ(mCanvas->projection[i], expected) << "element " << i / 4 << ", " << i % 4;
    }
}

// The horizontal scale is 2 / width and the offset -1 - 2 * left / width; vertically the sign
// flips because y grows downwards. For the second case, x = 100 gives 100 * 0.01 - 2 = -1 and x =
// 300 gives 1, while y = 50 gives -0.5 + 1.5 = 1 and y = 250 gives -1.
TEST_F(TovCanvasTest, TheViewportMapsTheClipOntoTheUnitSquare) {
    struct Case {
        cKRRect clip;
        float m00, m11, m30, m31;
    };
    const Case cases[] = {
        {{0, 0, 800, 600}, 2.0f / 800, -2.0f / 600, -1.0f, 1.0f},
        {{100, 50, 300, 250}, 2.0f / 200, -2.0f / 200, -2.0f, 1.5f},
    };
    Target(800, 600);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip.left);
        ASSERT_TRUE(mCanvas->SetClip(&c.clip));
        const float rect[4] = {0, 0, 10, 10};
        // Setting the clip alone does not reach the device. The draw pushes out the new viewport
        // and projection.
        mCanvas->DrawPrimitive(kTovPrimitiveRectangles, rect, 2);
        EXPECT_EQ(mCanvas->viewport, c.clip);
        const float* m = mCanvas->projection;
        EXPECT_FLOAT_EQ(m[0], c.m00);
        EXPECT_FLOAT_EQ(m[5], c.m11);
        EXPECT_FLOAT_EQ(m[12], c.m30);
        EXPECT_FLOAT_EQ(m[13], c.m31);
        EXPECT_EQ(m[14], 0.5f);
        EXPECT_EQ(m[15], 1.0f);
        for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 10, 11}) EXPECT_EQ(m[i], 0.0f) << i;
    }
}

TEST_F(TovCanvasTest, GradientColoursComeFromTheirOwnChannels) {
    struct Case {
        const char* name;
        // Blue, green, red and alpha at the origin, then the same four as change per pixel in x,
        // then in y.
        float gradient[12];
        float x, y;
        uint32_t color;
    };
    const Case cases[] = {
        {"opaque red", {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 0, 0, 0xffff0000},
        {"opaque red far off", {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0}, 5000.5f, -733.25f, 0xffff0000},
        // Blue twice out of range keeps to its byte instead of carrying into green.
        {"blue out of range", {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 3, 4, 0x000000fe},
        // Green rises by 255 over 255 pixels: 128 at x = 128 from the origin at 0.
        {"green slope", {0, 0, 0, 1, 0, 1.0f / 255, 0, 0, 0, 0, 0, 0}, 128, 7, 0xff008000},
    };
    Target(100, 100);
    for (const Case& c : cases) {
        mCanvas->SetGradient(c.gradient, 0, 0);
        EXPECT_EQ(mCanvas->GradientColorAt(c.x, c.y), c.color) << c.name;
    }
    const float red[12] = {0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // While a gradient is set it replaces the drawing colour. This one has no slope, so neither
    // the origin nor the corner's position may alter the result.
    mCanvas->SetGradient(red, 10, 10);
    const float rect[4] = {1, 2, 30, 40};
    mCanvas->DrawPrimitive(kTovPrimitiveRectangles, rect, 2);
    mCanvas->Flush();
    ASSERT_EQ(mCanvas->batches.size(), 1u);
    for (const TovCanvasVertex& v : mCanvas->batches[0].vertices) EXPECT_EQ(v.color, 0xffff0000u);
}

TEST_F(TovCanvasTest, ATexturedRectangleIsSplitAtThePieceEdge) {
    Target(200, 100);
    cKRRect destination;
    TwoPieceTexture(10.5f, 20.25f, &destination);
    EXPECT_EQ(destination, (cKRRect{10, 20, 74, 52})) << "the texture moved by the truncated offset";
    EXPECT_FALSE(mCanvas->IsTextureScaled());
    const float rect[4] = {10.5f, 20.25f, 74.5f, 52.25f};
    // The rectangle covers the texture's 64 x 32 texels at scale 1, so the edge between the
    // pieces, texel 32, falls at 10.5 + 32 = 42.5. The quads keep the fractional position although
    // the reported area is truncated.
    mCanvas->DrawPrimitive(kTovPrimitiveRectangles, rect, 2);
    mCanvas->Flush();
    ASSERT_EQ(mCanvas->batches.size(), 1u);
    const auto& quads = mCanvas->batches[0];
    ASSERT_EQ(quads.vertices.size(), 8u);
    EXPECT_EQ(quads.page, 5);
    // Both pieces lie on page 5, so a single selection and a single batch are enough.
    EXPECT_EQ(mCanvas->Calls("SelectTexturePage"), std::vector<std::string>{"SelectTexturePage 5"});
    EXPECT_EQ(quads.viewport, (cKRRect{0, 0, 200, 100})) << "textured rectangles draw within the clip";
    // Left piece: screen 10.5 .. 42.5, texels 0 .. 32 at page column 2; right piece from
    // page column 40. Every edge samples 1/32 texel in.
    const TovCanvasVertex* left = &quads.vertices[0];
    const TovCanvasVertex* right = &quads.vertices[4];
    EXPECT_FLOAT_EQ(left[0].x, 10.5f);
    EXPECT_FLOAT_EQ(left[2].x, 42.5f);
    EXPECT_FLOAT_EQ(right[0].x, 42.5f);
    EXPECT_FLOAT_EQ(right[2].x, 74.5f);
    EXPECT_FLOAT_EQ(left[0].u, (2 + kBias) / 128);
    EXPECT_FLOAT_EQ(left[2].u, (34 + kBias) / 128);
    EXPECT_FLOAT_EQ(right[0].u, (40 + kBias) / 128);
    EXPECT_FLOAT_EQ(right[2].u, (72 + kBias) / 128);
    EXPECT_FLOAT_EQ(left[0].v, (2 + kBias) / 64);
    EXPECT_FLOAT_EQ(left[1].v, (34 + kBias) / 64);
    EXPECT_EQ(left[0].color, 0xff123456u);
}

// Tile column 5 lies at page column 2 + 5 = 7, so both edges sample 7.5. With u constant across
// the quad, one cell spans the full width of 10 instead of ten cells one pixel wide. Vertically
// the tile still repeats every four pixels.
TEST_F(TovCanvasTest, AOneTexelTileSamplesTheTexelCentre) {
    Target(200, 100);
    TwoPieceTexture(0, 0);
    const cKRRect tile{5, 0, 6, 4};  // one texel wide, four high
    mCanvas->SetTextureTile(&tile);
    const float rect[4] = {0, 0, 10, 8};
    mCanvas->DrawPrimitive(kTovPrimitiveRectangles, rect, 2);
    mCanvas->Flush();
    ASSERT_EQ(mCanvas->batches.size(), 1u);
    const auto& v = mCanvas->batches[0].vertices;
    ASSERT_EQ(v.size(), 8u) << "one column, two rows of cells";
    for (int q = 0; q < 2; ++q) {
        const TovCanvasVertex* quad = &v[4 * q];
        EXPECT_FLOAT_EQ(quad[0].x, 0);
        EXPECT_FLOAT_EQ(quad[2].x, 10);
        EXPECT_FLOAT_EQ(quad[0].u, 7.5f / 128);
        EXPECT_FLOAT_EQ(quad[2].u, 7.5f / 128);
        EXPECT_FLOAT_EQ(quad[0].y, 4.0f * q);
        EXPECT_FLOAT_EQ(quad[1].y, 4.0f * q + 4);
        EXPECT_FLOAT_EQ(quad[0].v, (2 + kBias) / 64);
        EXPECT_FLOAT_EQ(quad[1].v, (6 + kBias) / 64);
    }
}

TEST_F(TovCanvasTest, TilesRepeatOverTheRectangle) {
    Target(200, 100);
    TwoPieceTexture(0, 0);
    const cKRRect tile{0, 0, 4, 4};
    mCanvas->SetTextureTile(&tile);
    const float rect[4] = {0, 0, 10, 4};
    mCanvas->DrawPrimitive(kTovPrimitiveRectangles, rect, 2);
    mCanvas->Flush();
    ASSERT_EQ(mCanvas->batches.size(), 1u);
    const auto& v = mCanvas->batches[0].vertices;
    ASSERT_EQ(v.size(), 12u) << "cells at 0, 4 and 8";
    // The third cell is cut off by the rectangle at x = 10. Its texels are cut by the same amount
    // rather than squeezed: it is 2 pixels wide and ends at page column 2 + 2 = 4.
    const float left[3] = {0, 4, 8}, right[3] = {4, 8, 10};
    for (int q = 0; q < 3; ++q) {
        EXPECT_FLOAT_EQ(v[4 * q].x, left[q]);
        EXPECT_FLOAT_EQ(v[4 * q + 2].x, right[q]);
        EXPECT_FLOAT_EQ(v[4 * q].u, (2 + kBias) / 128) << "every cell starts at the tile's first texel";
        EXPECT_FLOAT_EQ(v[4 * q + 2].u, (2 + right[q] - left[q] + kBias) / 128);
    }
}

TEST_F(TovCanvasTest, AScaledTextureAreaRoundsHalvesDown) {
    Target(200, 100);
    mTexture = Make(64, 32, kTovFormatA8R8G8B8);
    cKRRect destination;
    // 64 and 32 texels at 1 + 1/128 are 64.5 and 32.25 pixels.
    mCanvas->SetTexture(mTexture.Get(), -3.75f, 2.5f, 1.0078125f, 1.0078125f, &destination);
    EXPECT_TRUE(mCanvas->IsTextureScaled());
    // The origin is truncated towards zero, so -3.75 becomes -3 and not -4, and 2.5 becomes 2. The
    // size 64.5 rounds to 64, giving a right edge of -3 + 64 = 61, and 32.25 rounds to 32, giving
    // a bottom of 34.
    EXPECT_EQ(destination, (cKRRect{-3, 2, 61, 34}));
}

// Triangles are not cut at piece edges. The whole triangle is sent once for each piece, with
// texture coordinates for that piece, and the viewport limits what shows to the piece's area.
TEST_F(TovCanvasTest, TexturedTrianglesAreDrawnOncePerPiece) {
    Target(200, 100);
    cKRRect destination;
    TwoPieceTexture(0, 0, &destination);
    const float triangle[6] = {0, 0, 64, 0, 0, 32};
    mCanvas->DrawPrimitive(kTovPrimitiveTriangles, triangle, 3);
    EXPECT_TRUE(mCanvas->batches.empty()) << "textured triangles stay pending";
    mCanvas->Flush();
    ASSERT_EQ(mCanvas->batches.size(), 2u);
    const float pageLeft[2] = {2, 40}, sourceLeft[2] = {0, 32};
    const cKRRect pieceArea[2] = {{0, 0, 32, 32}, {32, 0, 64, 32}};
    for (int p = 0; p < 2; ++p) {
        const auto& batch = mCanvas->batches[p];
        EXPECT_FALSE(batch.quads);
        EXPECT_EQ(batch.viewport, pieceArea[p]) << "piece " << p;
        ASSERT_EQ(batch.vertices.size(), 3u);
        for (int k = 0; k < 3; ++k) {
            const TovCanvasVertex& v = batch.vertices[k];
            // Textured triangles are drawn in white, unlike textured rectangles, which carry the
            // drawing colour.
            EXPECT_EQ(v.color, 0xffffffffu);
            // A vertex outside the piece gets coordinates outside it as well. At x = 0 the second
            // piece yields page column 0 - 32 + 40 = 8, which belongs to the first piece, and the
            // viewport hides that part.
            EXPECT_FLOAT_EQ(v.u, (v.x - sourceLeft[p] + pageLeft[p] + kBias) / 128) << "piece " << p << " vertex " << k;
            EXPECT_FLOAT_EQ(v.v, (v.y + 2 + kBias) / 64);
        }
    }
    EXPECT_EQ(mCanvas->viewport, destination) << "the viewport is restored to the texture's area";
}

TEST_F(TovCanvasTest, TargetsAreBuffersTheDeviceAccepts) {
    mTarget = Make(10, 10, kTovFormatA8R8G8B8);
    EXPECT_FALSE(mCanvas->SetTarget(nullptr));
    EXPECT_FALSE(mCanvas->SetTarget(mCanvas)) << "a canvas is not a pixel buffer";
    mCanvas->acceptTarget = false;
    EXPECT_FALSE(mCanvas->SetTarget(mTarget.Get()));
    // Starts with nonzero values, so an all-zero result shows that the call wrote an empty
    // rectangle, as no refused target was kept.
    cKRRect rect{1, 2, 3, 4};
    mCanvas->GetTargetRect(&rect);
    EXPECT_EQ(rect, cKRRect{});
    mCanvas->acceptTarget = true;
    EXPECT_TRUE(mCanvas->SetTarget(mTarget.Get()));
    EXPECT_TRUE(mCanvas->IsStateDirty());
    mCanvas->GetTargetRect(&rect);
    EXPECT_EQ(rect, (cKRRect{0, 0, 10, 10}));
}

TEST_F(TovCanvasTest, SuspendDrawsWhatIsPendingAndResetReappliesTheState) {
    Target(100, 100);
    const float rect[4] = {0, 0, 5, 5};
    mCanvas->DrawPrimitive(kTovPrimitiveRectangles, rect, 2);
    // Suspending must send out pending vertices first, then mark state and viewport as stale and
    // give up the drawing hold, since the device may be used by others before Resume.
    EXPECT_TRUE(mCanvas->Suspend());
    EXPECT_EQ(mCanvas->batches.size(), 1u);
    EXPECT_TRUE(mCanvas->IsStateDirty());
    EXPECT_TRUE(mCanvas->IsViewportDirty());
    EXPECT_FALSE(mCanvas->IsDrawingHeld());
    mCanvas->Resume();
    mCanvas->calls.clear();
    mCanvas->Reset();
    // The order is part of the check: general state first, then the viewport, then the projection
    // that belongs to it.
    EXPECT_EQ(mCanvas->calls, (std::vector<std::string>{"ApplyState", "SetViewport 0 0 100 100", "SetProjection"}));
    EXPECT_FALSE(mCanvas->IsStateDirty());
    EXPECT_FALSE(mCanvas->IsViewportDirty());
}

TEST_F(TovCanvasTest, ATextureThatIsNotABufferLeavesNoTexture) {
    Target(100, 100);
    TwoPieceTexture(0, 0);
    ASSERT_TRUE(mCanvas->HasTexture());
    mCanvas->calls.clear();
    cKRRect destination;
    // A refused texture also removes the previous one, and the device is told so once with null.
    // Otherwise later draws would keep using the old texture.
    EXPECT_FALSE(mCanvas->SetTexture(mCanvas, 0, 0, 1, 1, &destination));
    EXPECT_FALSE(mCanvas->HasTexture());
    EXPECT_EQ(mCanvas->Calls("SetTextureSource"), std::vector<std::string>{"SetTextureSource null"});
    EXPECT_FALSE(mCanvas->SetTexture(mTexture.Get(), 0, 0, 0, 1, &destination)) << "a zero scale";
    EXPECT_FALSE(mCanvas->HasTexture());
}

TEST_F(TovCanvasTest, NonFiniteCornersDrawNothing) {
    Target(100, 100);
    // Two rectangles, the first with a NaN corner. Just the bad primitive is dropped, so the
    // second still yields its four vertices.
    const float rects[8] = {0, 0, NAN, 5, 1, 1, 4, 4};
    // Two triangles, the first with an infinite y in its second corner. They end up in a batch of
    // their own, after the rectangles.
    const float triangles[12] = {0, 0, 1, INFINITY, 0, 1, 0, 0, 2, 0, 0, 2};
    mCanvas->DrawPrimitive(kTovPrimitiveRectangles, rects, 4);
    mCanvas->DrawPrimitive(kTovPrimitiveTriangles, triangles, 6);
    mCanvas->Flush();
    ASSERT_EQ(mCanvas->batches.size(), 2u);
    EXPECT_EQ(mCanvas->batches[0].vertices.size(), 4u);
    EXPECT_EQ(mCanvas->batches[1].vertices.size(), 3u);
}

}  // namespace
