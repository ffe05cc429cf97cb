// The 2D drawer on the stand-in device: batch limits, canvas chunks, the clip stack and
// its pixel mapping, blend modes, the program's processing and the brush primitives'
// pixels.
#include "buffers2d/TovBuffer.h"
#include "graphics/draw2d/KRGraphic4IWindowSurface.h"
#include "graphics/shaders/KRGraphic4ShaderProgram.h"
#include "graphics/draw2d/KRGraphic4SolidBrush.h"
#include "graphics/tests/Draw2DTestSupport.h"

#include <cmath>
#include <limits>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// PixelsOf and Rect list points in the same row order, so comparing the two vectors fails on a
// missing pixel as well as on a stray one.
class Draw2DTest : public Draw2DFixture {
protected:
    // Colours carry alpha in the top byte, which BackBuffer masks off, so tests look for the
    // colour & 0xFFFFFF.
    cKRAutoRef<cISolidBrush> SolidBrush(uint32_t fill, uint32_t line) {
        cKRAutoRef<cISolidBrush> brush;
        EXPECT_TRUE(KRQueryInterface(cSolidBrush::Create(), brush.Receive()));
        brush->SetFillColor(&fill);
        brush->SetLineColor(&line);
        return brush;
    }
    // The pixels of colour, as (x, y) pairs in row order.
    std::vector<std::pair<uint32_t, uint32_t>> PixelsOf(uint32_t colour) {
        std::vector<std::pair<uint32_t, uint32_t>> at;
        // BackBuffer ends the scene to read it and begins another, so a test can go on drawing
        // afterwards.
        const std::vector<uint32_t> pixels = BackBuffer();
        for (uint32_t y = 0; y < kHeight; ++y)
            for (uint32_t x = 0; x < kWidth; ++x)
                if (pixels[y * kWidth + x] == colour) at.push_back({x, y});
        return at;
    }
    // Right and bottom are exclusive: Rect(3, 4, 13, 5) is the ten pixels 3 to 12 of row 4.
    std::vector<std::pair<uint32_t, uint32_t>> Rect(uint32_t left, uint32_t top, uint32_t right, uint32_t bottom) {
        std::vector<std::pair<uint32_t, uint32_t>> at;
        for (uint32_t y = top; y < bottom; ++y)
            for (uint32_t x = left; x < right; ++x) at.push_back({x, y});
        return at;
    }
};

TEST_F(Draw2DTest, LockPrimitivesTakesAtMost3276VerticesAnd32768Indices) {
    struct Case {
        uint32_t vertices, indices;
        bool locks;
    } cases[] = {{3276, 3, true}, {3277, 3, false}, {3, 32768, true}, {3, 32769, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.vertices << " vertices, " << c.indices << " indices");
        // The fake device appends each draw to this log, so it is emptied before the one draw that
        // is to be counted.
        device->indexedDraws.clear();
        sDraw2DPrimitives lock;
        ASSERT_EQ(draw2D->LockPrimitives(c.vertices, c.indices, &lock), c.locks);
        // A refused lock leaves nothing to fill or flush.
        if (!c.locks) continue;
        for (uint32_t i = 0; i < c.vertices; ++i) WriteDraw2DVertex(lock, i, 0, 0, 0, 0, 0);
        // With every index 0 the triangles have no area, so only the recorded counts matter, not
        // pixels.
        std::memset(lock.indices, 0, c.indices * sizeof(uint16_t));
        EXPECT_EQ(draw2D->FlushPrimitives(), D3D_OK);
        ASSERT_EQ(device->indexedDraws.size(), 1u);
        const FakeDevice::sIndexedDraw& draw = device->indexedDraws[0];
        // The fake device's primitive types count from 0, one less than Direct3D's.
        EXPECT_EQ(draw.type, uint32_t(D3DPT_TRIANGLELIST - 1));
        EXPECT_EQ(draw.vertexCount, c.vertices);
        // Integer division drops an incomplete triangle: 32768 indices make 10922 triangles, with
        // two indices left over.
        EXPECT_EQ(draw.primitiveCount, c.indices / 3);
        EXPECT_EQ(draw.minIndex, 0u);
    }
}

// The canvas's triangles reach the device in chunks of 3,276 vertices and a last one with
// the rest.
TEST_F(Draw2DTest, ACanvasBatchIsDrawnInChunksOf3276Vertices) {
    cKRAutoRef<cITovBuffer> target;
    ASSERT_TRUE(KRQueryInterface(cTovBuffer::Create(), target.Receive()));
    ASSERT_TRUE(target->Init(kWidth, kHeight, kTovFormatA8R8G8B8, 32));
    cITovCanvas* canvas = draw2D.Get();
    ASSERT_TRUE(canvas->SetTarget(target.Get()));
    const cKRRect all{0, 0, int32_t(kWidth), int32_t(kHeight)};
    ASSERT_TRUE(canvas->SetClip(&all));
    const uint32_t colour = 0xFF204080;
    canvas->SetColors(0, 1, &colour);
    // 1094 * 3 = 3282 vertices is one full chunk of 3276 and 6 more. As 3276 is a multiple of 3,
    // the cut falls between triangles: 1092 in the first draw and 2 in the second.
    const uint32_t triangles = 1094;  // 3,282 vertices
    std::vector<float> points;
    // Every triangle is (1,1), (3,1), (1,3), so pixel (1,1) shows the colour whichever chunk
    // painted it.
    for (uint32_t i = 0; i < triangles; ++i) points.insert(points.end(), {1, 1, 3, 1, 1, 3});
    device->indexedDraws.clear();
    ASSERT_EQ(canvas->DrawPrimitive(kTovPrimitiveTriangles, points.data(), triangles * 3), kTovPrimitiveDrawn);
    // The counts are read only after the flush, so that vertices still waiting in the canvas are
    // drawn too.
    canvas->Flush();
    ASSERT_EQ(device->indexedDraws.size(), 2u);
    EXPECT_EQ(device->indexedDraws[0].vertexCount, 3276u);
    EXPECT_EQ(device->indexedDraws[0].primitiveCount, 1092u);
    EXPECT_EQ(device->indexedDraws[1].vertexCount, 6u);
    EXPECT_EQ(device->indexedDraws[1].primitiveCount, 2u);
    const std::vector<uint32_t> pixels = BackBuffer();
    EXPECT_EQ(pixels[1 * kWidth + 1], colour & 0xFFFFFF);
    // The target is a local that goes before TearDown resets the drawer, so the canvas lets go of
    // it here.
    canvas->ReleaseTarget();
}

// A solid fill: a four-vertex fan in the fill colour, then one outline pass of four
// vertices and six indices a side in the line colour, a one-pixel band inside the shape.
TEST_F(Draw2DTest, ASolidFillRectColoursExactlyItsPixelsWithAnInnerOutline) {
    Clear(0);
    const uint32_t fill = 0xFF00C000, line = 0xFFC00000;
    cKRAutoRef<cISolidBrush> brush = SolidBrush(fill, line);
    draw2D->SetBrush(brush);
    device->indexedDraws.clear();
    // The last two arguments are width and height, so the rectangle covers pixels 5 to 14 both
    // ways.
    draw2D->FillRect(5, 5, 10, 10);
    ASSERT_EQ(device->indexedDraws.size(), 2u);
    EXPECT_EQ(device->indexedDraws[0].vertexCount, 4u);
    EXPECT_EQ(device->indexedDraws[0].primitiveCount, 2u);
    // Four sides of 4 vertices give 16, and 4 * 6 = 24 indices give 8 triangles.
    EXPECT_EQ(device->indexedDraws[1].vertexCount, 16u);
    EXPECT_EQ(device->indexedDraws[1].primitiveCount, 8u);

    const std::vector<uint32_t> pixels = BackBuffer();
    for (uint32_t y = 0; y < kHeight; ++y)
        for (uint32_t x = 0; x < kWidth; ++x) {
            // Every pixel of the target is checked, so paint outside the shape fails too. In row
            // 7, x = 4 must stay 0, x = 5 has the line colour and x = 6 the fill colour.
            const bool inside = x >= 5 && x <= 14 && y >= 5 && y <= 14;
            const bool band = inside && (x == 5 || x == 14 || y == 5 || y == 14);
            const uint32_t expected = band ? line & 0xFFFFFF : inside ? fill & 0xFFFFFF : 0;
            ASSERT_EQ(pixels[y * kWidth + x], expected) << x << "," << y;
        }
}

// A line is one quad in the line colour; its ends coincide, nothing is drawn.
TEST_F(Draw2DTest, ALineIsOneQuadAndACoincidentLineDrawsNothing) {
    Clear(0);
    const uint32_t line = 0xFF3060F0;
    draw2D->SetBrush(SolidBrush(0xFF000000, line));
    device->indexedDraws.clear();
    draw2D->DrawLine(7, 7, 7, 7, 1.0f);
    EXPECT_TRUE(device->indexedDraws.empty());
    draw2D->DrawLine(3, 4, 12, 4, 1.0f);
    ASSERT_EQ(device->indexedDraws.size(), 1u);
    EXPECT_EQ(device->indexedDraws[0].vertexCount, 4u);
    // Both end points are painted: x from 3 to 12 is ten pixels, hence the exclusive right edge of
    // 13.
    EXPECT_EQ(PixelsOf(line & 0xFFFFFF), Rect(3, 4, 13, 5));
}

TEST_F(Draw2DTest, AnEmptyClipDrawsNothingUntilItIsPopped) {
    Clear(0);
    const uint32_t fill = 0xFF808000;
    // Fill and line share one colour here, so PixelsOf finds the interior and the outline
    // together.
    draw2D->SetBrush(SolidBrush(fill, fill));
    // Left and right are both 10, so the clip has no width although its height is 10.
    draw2D->PushClipRect(cKRRect{10, 10, 10, 20}, true, 0.5f);
    device->indexedDraws.clear();
    draw2D->FillRect(0, 0, 8, 8);
    EXPECT_TRUE(device->indexedDraws.empty());
    draw2D->PopClip();
    draw2D->FillRect(0, 0, 8, 8);
    // Fill and outline are separate draws, hence two for one rectangle.
    EXPECT_EQ(device->indexedDraws.size(), 2u);
    EXPECT_EQ(PixelsOf(fill & 0xFFFFFF), Rect(0, 0, 8, 8));
}

// A relative origin moves drawing and clips to what lies right of and below it; a
// rectangle in the origin's coordinates is cut to its parent.
TEST_F(Draw2DTest, ARelativeOriginMovesDrawingAndClipsToItsQuarter) {
    Clear(0);
    const uint32_t fill = 0xFF0080F0;
    draw2D->SetBrush(SolidBrush(fill, fill));
    draw2D->PushOrigin(20, 10, true, 0.5f);
    // The rectangle spans -5 to 5 around the origin, which is 15 to 25 across and 5 to 15 down on
    // the target. The clip starts at (20, 10), so only the 5 by 5 pixels from there remain.
    draw2D->FillRect(-5, -5, 10, 10);
    EXPECT_EQ(PixelsOf(fill & 0xFFFFFF), Rect(20, 10, 25, 15));
}

// A relative push adds its origin to the current one and cuts its rectangle to the current clip.
// An absolute push starts again from the target, so its clip may be larger than that of the record
// below it: after a clip from (20, 10), the absolute origin (3, 4) gives one from (3, 4).
TEST_F(Draw2DTest, TheClipStackComposesOriginsAndNeverGrowsBeyondItsParent) {
    struct Push {
        int32_t x, y;
        cKRRect rect;
        bool relative;
    };
    // In "nested relative" the first clip is 10 to 30 by 10 to 20. The second origin is 10 + 5 =
    // 15, its rectangle becomes 5 to 55 both ways, and the cut gives the first clip again. In
    // "relative disjoint" the second rectangle is 10 to 15 across and the parent ends at 5, so
    // left 10 lies past right 5: an empty clip is kept with crossed edges, not set to zero.
    struct Case {
        const char* name;
        std::vector<Push> pushes;
        int32_t originX, originY;
        cKRRect clip;
    } cases[] = {
        {"relative origin", {{20, 10, {0, 0, 99999, 99999}, true}}, 20, 10, {20, 10, 64, 32}},
        {"absolute origin", {{20, 10, {0, 0, 99999, 99999}, true}, {3, 4, {0, 0, 99999, 99999}, false}}, 3, 4,
         {3, 4, 64, 32}},
        {"nested relative",
         {{10, 10, {0, 0, 20, 10}, true}, {5, 5, {-10, -10, 40, 40}, true}},
         15,
         15,
         {10, 10, 30, 20}},
        {"absolute past the target", {{0, 0, {-10, -10, 100, 100}, false}}, 0, 0, {0, 0, 64, 32}},
        {"relative disjoint", {{0, 0, {0, 0, 5, 5}, true}, {10, 0, {0, 0, 5, 5}, true}}, 10, 0, {10, 0, 5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const Push& p : c.pushes) draw2D->PushClip(p.x, p.y, p.rect, p.relative, 0.5f);
        int32_t x = 0, y = 0;
        draw2D->GetOrigin(&x, &y);
        cKRRect clip;
        draw2D->GetClipRect(&clip);
        EXPECT_EQ(x, c.originX);
        EXPECT_EQ(y, c.originY);
        EXPECT_EQ(clip, c.clip);
        // The 1 is the bottom record, which is there before any push.
        EXPECT_EQ(draw2D->GetClipDepth(), 1 + c.pushes.size());
        // Each case takes off what it pushed, so the next starts from the bottom record.
        for (size_t i = 0; i < c.pushes.size(); ++i) draw2D->PopClip();
    }
    // The bottom record stays.
    draw2D->PopClip();
    EXPECT_EQ(draw2D->GetClipDepth(), 1u);
    cKRRect clip;
    draw2D->GetClipRect(&clip);
    EXPECT_EQ(clip, (cKRRect{0, 0, 64, 32}));
}

// (0.5, 0.5) on the bottom record is the clip-space corner (-1, 1) at depth 0.5, and
// (w + 0.5, h + 0.5) the corner (1, -1).
TEST_F(Draw2DTest, TheBottomRecordMapsPixelCornersOntoClipSpace) {
    draw2D->SetBrush(SolidBrush(0xFF000000, 0xFF000000));
    draw2D->FillRect(0, 0, 1, 1);  // the draw flushes the constants
    float c[8] = {};
    // Two registers of four floats: c[0] and c[1] scale x and y, c[4] and c[5] shift them, c[6] is
    // the depth and c[7] is w.
    ASSERT_EQ(standIn.device->GetVertexShaderConstantF(0, c, 2), D3D_OK);
    auto clip = [&](float x, float y) { return std::pair<float, float>{x * c[0] + c[4], y * c[1] + c[5]}; };
    // For x the scale is 2 / 64 = 0.03125 and the shift -1.015625, so 0.5 gives -1 and 64.5 gives
    // 1. The y scale is negative because clip space points up. These values are exact in binary,
    // so plain equality holds.
    EXPECT_EQ(clip(0.5f, 0.5f), (std::pair<float, float>{-1.0f, 1.0f}));
    EXPECT_EQ(clip(kWidth + 0.5f, kHeight + 0.5f), (std::pair<float, float>{1.0f, -1.0f}));
    EXPECT_EQ(c[6], 0.5f);
    EXPECT_EQ(c[7], 1.0f);
}

// The product is clamped to 0 to 255 and repeated in all four bytes: 0.5 * 256 = 128 gives
// 0x80808080, while 1.0 * 256 = 256 is cut to 0xFF. Negative alpha and NaN both give 0.
TEST_F(Draw2DTest, SetBlendModeSetsTheGlobalAlphaTimes256Clamped) {
    struct Case {
        float alpha;
        uint32_t factor;
    } cases[] = {{1.0f, 0xFFFFFFFF}, {4.0f, 0xFFFFFFFF}, {-0.5f, 0},
                 {0.5f, 0x80808080}, {0.25f, 0x40404040}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alpha);
        draw2D->SetBlendMode(2, c.alpha);
        uint32_t factor = 0;
        // Read from the Direct3D device with no draw in between, so the factor must arrive at once
        // and not wait among the deferred states.
        ASSERT_EQ(standIn.device->GetRenderState(D3DRS_TEXTUREFACTOR, &factor), D3D_OK);
        EXPECT_EQ(factor, c.factor);
    }
    // A blend mode drops the brush.
    draw2D->SetBrush(SolidBrush(0xFF000000, 0xFF000000));
    draw2D->SetBlendMode(0, 1.0f);
    EXPECT_EQ(draw2D->GetBrush(), nullptr);
}

// The program is made with software processing when the device option asks for it, and
// the buffers then use software processing too.
TEST_F(Draw2DTest, ForcedSoftwareProcessingMakesTheProgramAndBuffersSoftware) {
    // Vertex shaders 1.1 in hardware too.
    device->caps->limits[kLimitHWVertexShaderMajor] = 1;
    device->caps->limits[kLimitHWVertexShaderMinor] = 1;
    // The fake capabilities start with software vertex processing only. Hardware is allowed here
    // so that the option makes the difference.
    device->caps->flags[kFlagHWFixedFunction] = true;
    device->caps->flags[kFlagHWVertexShaders] = true;
    for (bool forced : {false, true}) {
        SCOPED_TRACE(forced);
        device->caps->options.SetBool("draw2dForceSWVP", forced);
        // The fixture has already set the drawer up, so its resources are dropped and made again
        // under the new option value.
        SendDeviceEvent(3);
        SendDeviceEvent(1);
        int programs = 0, buffers = 0;
        // The registry lists resources of all kinds; asking each for an interface picks out
        // programs and buffers.
        for (cIDeviceObject* object : device->registry->EnumerateResources()) {
            cKRAutoRef<cIShaderProgram> program;
            if (KRQueryInterface(object, program.Receive())) {
                ++programs;
                EXPECT_EQ(program->GetInfo().software, forced ? 1 : 0);
                EXPECT_EQ(program->GetInfo().hardware, forced ? 0 : 1);
            }
            cKRAutoRef<cIDynamicBuffer> buffer;
            if (KRQueryInterface(object, buffer.Receive())) {
                ++buffers;
                EXPECT_EQ(buffer->GetUsageKind(), forced ? uint32_t(kBufferUsageSoftware) : uint32_t(kBufferUsageHardware));
            }
        }
        // The checks in the loop run only for objects that are found, so these counts keep an
        // empty registry from passing.
        EXPECT_GE(programs, 1);
        EXPECT_EQ(buffers, 2);
    }
}

// Kind 3 drops the device resources (drawing does nothing), kind 1 makes them again.
TEST_F(Draw2DTest, CurrentDeviceEventsDropAndRemakeTheResources) {
    const uint32_t fill = 0xFF102030;
    SendDeviceEvent(3);
    draw2D->SetBrush(SolidBrush(fill, fill));
    device->indexedDraws.clear();
    draw2D->FillRect(0, 0, 4, 4);
    EXPECT_TRUE(device->indexedDraws.empty());
    for (cIDeviceObject* object : device->registry->EnumerateResources()) {
        cKRAutoRef<cIDynamicBuffer> buffer;
        EXPECT_FALSE(KRQueryInterface(object, buffer.Receive()));
    }
    SendDeviceEvent(1);
    EXPECT_EQ(draw2D->GetBrush(), nullptr);  // set-up releases the brush
    // The brush given before the event is gone, so drawing needs a new one.
    draw2D->SetBrush(SolidBrush(fill, fill));
    Clear(0);
    draw2D->FillRect(0, 0, 4, 4);
    EXPECT_EQ(PixelsOf(fill & 0xFFFFFF), Rect(0, 0, 4, 4));
}

// The canvas goes to the buffer manager only for the device window's surface.
class WindowSurface final : public cIWindowSurface {
public:
    // The flag is what IsDeviceSurface answers, the one thing in which the test's two surfaces
    // differ.
    explicit WindowSurface(bool device) : mDevice(device) {}
    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid != cIKRUnknown::kIID && iid != cIWindowSurface::kIID) return false;
        return KRAnswerInterface<cIWindowSurface>(this, out);
    }
    // The surfaces live on the stack, so references are not counted and a release never deletes.
    uint32_t AddRef() override { return 1; }
    uint32_t Release() override { return 1; }
    bool QuerySurface(uint32_t, void**) override { return false; }
    bool IsDeviceSurface() override { return mDevice; }

private:
    bool mDevice;
};

TEST_F(Draw2DTest, TheCanvasProviderGivesTheCanvasOnlyForTheDeviceSurface) {
    cKRAutoRef<cITovCanvasFactory> provider;
    ASSERT_TRUE(KRQueryInterface(static_cast<cIDraw2D*>(draw2D.Get()), provider.Receive()));
    WindowSurface deviceSurface(true), otherSurface(false);
    cKRAutoRef<cITovBuffer> plain;
    ASSERT_TRUE(KRQueryInterface(cTovBuffer::Create(), plain.Receive()));
    cKRAutoRef<cITovCanvas> canvas;
    // A window surface that is not the device's is refused, and so is a plain buffer, which is no
    // window surface at all.
    EXPECT_FALSE(provider->CreateCanvas(&otherSurface, canvas.Receive()));
    EXPECT_FALSE(provider->CreateCanvas(plain.Get(), canvas.Receive()));
    ASSERT_TRUE(provider->CreateCanvas(&deviceSurface, canvas.Receive()));
    // The drawer is reachable through several interfaces whose addresses may differ, so it is cast
    // to the canvas one before comparing.
    EXPECT_EQ(canvas.Get(), static_cast<cITovCanvas*>(draw2D.Get()));
}

}  // namespace
