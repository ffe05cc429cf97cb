/*
 * Tests the shape renderer through the canvas it picks for its target. A factory placed ahead of
 * the usual ones gives plain objects a canvas that logs calls, and gives buffers a vertex device
 * when a test asks for one; otherwise buffers are drawn by the span canvas and checked pixel by
 * pixel. The logging canvas shows which state is sent and when, and its answers to DrawPrimitive
 * decide how a shape is broken down further. A test has to set its target before it looks at the
 * canvas, because the canvas is made at that point.
 */
#include "buffers2d/canvas/TovCanvas.h"
#include "buffers2d/canvas/TovShapeRenderer.h"
#include "buffers2d/canvas/TovSpanCanvas.h"
#include "buffers2d/canvas/tests/CanvasTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

std::string RectText(const cKRRect& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A canvas that records what it is told and answers DrawPrimitive from a table by type.
class RecordingCanvas final : public cITovCanvas {
public:
    struct Primitive {
        uint32_t type;
        std::vector<float> points;
    };
    // The log grows until a test clears it; tests do so to look only at what follows a certain
    // step.
    std::vector<std::string> calls;
    std::vector<Primitive> primitives;
    std::vector<TovSpan> spans;
    // Indexed by primitive type, so a type must be below 9. By default only type 6 is answered
    // with 0; the 1 for the others makes the renderer convert the shape and try again, until it
    // arrives as type 6.
    uint32_t answers[9] = {1, 1, 1, 1, 1, 1, 0, 1, 1};
    cKRRect targetRect{0, 0, 64, 48};
    bool textureResult = true;
    // Reported for whatever object is set, regardless of its real size, so a clip equal to this
    // area must have come from the canvas's answer.
    cKRRect textureArea{10, 12, 20, 22};

    // Only the calls whose name starts with prefix.
    std::vector<std::string> Calls(const std::string& prefix) const {
        std::vector<std::string> out;
        // A match counts only at position 0. A short prefix can take in more than one call:
        // "SetTexture" also finds "SetTextureTile".
        for (const std::string& c : calls)
            if (c.rfind(prefix, 0) == 0) out.push_back(c);
        return out;
    }

    bool QueryInterface(uint32_t iid, void** out) override {
        if (iid == cIKRUnknown::kIID || iid == cITovCanvas::kIID) return KRAnswerInterface<cITovCanvas>(this, out);
        return false;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount < 2) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }
    bool SetTarget(cIKRUnknown*) override {
        calls.push_back("SetTarget");
        return true;
    }
    void ReleaseTarget() override { calls.push_back("ReleaseTarget"); }
    void GetTargetRect(cKRRect* out) override { *out = targetRect; }
    bool SetClip(const cKRRect* clip) override {
        // The clip is read without a null check, so this canvas needs a real rectangle.
        calls.push_back("SetClip " + RectText(*clip));
        return true;
    }
    void SetColors(uint32_t first, uint32_t count, const uint32_t*) override {
        // Only the range is logged, not the colours themselves.
        calls.push_back("SetColors " + std::to_string(first) + " " + std::to_string(count));
    }
    void SetBlendMode(int32_t mode) override { calls.push_back("SetBlendMode " + std::to_string(mode)); }
    void SetPremultiplied(bool on) override { calls.push_back("SetPremultiplied " + std::to_string(on)); }
    void SetModulate(bool on) override { calls.push_back("SetModulate " + std::to_string(on)); }
    void SetAntiAlias(bool on) override { calls.push_back("SetAntiAlias " + std::to_string(on)); }
    void SetLineWidth(float width) override { calls.push_back("SetLineWidth " + std::to_string(width)); }
    void SetGradient(const float* gradient, float, float) override {
        calls.push_back(gradient ? "SetGradient on" : "SetGradient off");
    }
    bool SetTexture(cIKRUnknown* object, float, float, float, float, cKRRect* destination) override {
        calls.push_back(object ? "SetTexture on" : "SetTexture off");
        // Switching the texture off returns false whatever textureResult says, and leaves the
        // destination untouched.
        if (!object) return false;
        if (destination) *destination = textureArea;
        return textureResult;
    }
    void ClearTextureTile() override { calls.push_back("ClearTextureTile"); }
    void SetTextureTile(const cKRRect* tile) override { calls.push_back("SetTextureTile " + RectText(*tile)); }
    void Flush() override { calls.push_back("Flush"); }
    bool Suspend() override {
        calls.push_back("Suspend");
        return true;
    }
    void Resume() override { calls.push_back("Resume"); }
    bool LockSurface(TovSurfaceDesc*, bool) override { return false; }
    void UnlockSurface() override {}
    uint32_t DrawPrimitive(uint32_t type, const float* points, uint32_t count) override {
        // The points are copied, two floats for each, because the caller's array need not outlive
        // the call.
        primitives.push_back({type, {points, points + 2 * count}});
        return answers[type];
    }
    void FillSpans(const TovSpan* s, uint32_t count) override {
        calls.push_back("FillSpans " + std::to_string(count));
        // Spans of several calls are joined here; the number in each logged call tells them apart.
        spans.insert(spans.end(), s, s + count);
    }

private:
    ~RecordingCanvas() override = default;
    uint32_t mRefCount = 0;
};

// An object that is no pixel buffer: only the recording canvas takes it.
class PlainObject final : public cIKRUnknown {
public:
    bool QueryInterface(uint32_t iid, void** out) override {
        // Refusing every other interface is what makes the factory see that this is no pixel
        // buffer.
        if (iid != cIKRUnknown::kIID) return false;
        *out = this;
        // The reference belongs to the caller, who has to release it.
        AddRef();
        return true;
    }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override {
        if (mRefCount < 2) {
            delete this;
            return 0;
        }
        return --mRefCount;
    }

private:
    uint32_t mRefCount = 0;
};

// A vertex-list device that keeps the triangles and quads it is asked to draw.
class RecordingDevice final : public cTovCanvas {
public:
    // Vertices of successive draws pile up, three to a triangle, and nothing here empties the
    // list.
    std::vector<TovCanvasVertex> triangles;
    std::vector<TovCanvasVertex> quads;

protected:
    bool OnTargetSet() override { return true; }
    void OnTargetReleased() override {}
    void ApplyState() override {}
    void SetViewport(const cKRRect&) override {}
    void SetProjection(const Matrix&) override {}
    bool SetTextureSource(cITovBuffer*) override { return true; }
    void GetTexturePages(std::vector<TovTexturePage>&, std::vector<TovTexturePiece>&) override {}
    void SelectTexturePage(int32_t, bool, int32_t) override {}
    void DrawTriangleVertices(const TovCanvasVertex* v, uint32_t count) override {
        triangles.insert(triangles.end(), v, v + count);
    }
    void DrawQuadVertices(const TovCanvasVertex* v, uint32_t count) override { quads.insert(quads.end(), v, v + count); }
};

// Owns the renderer and remembers the canvas last made for it. The factory lambda captures this
// fixture and reads useDevice on each call, so one test can switch from the span canvas to the
// vertex device between targets.
class ShapeRendererTest : public ManagerFixture {
protected:
    void SetUp() override {
        // The recording canvas takes objects that are no pixel buffers; the vertex device
        // takes buffers only while a test asks for it, before the span canvas is asked.
        earlyFactories.push_back(new TestCanvasFactory([this](cIKRUnknown* target) -> cITovCanvas* {
            cITovBuffer* buffer = nullptr;
            // A successful query hands out a reference. Only the yes or no matters here, so it is
            // given back at once.
            if (KRQueryInterface(target, &buffer)) {
                buffer->Release();
                // Null declines the buffer, which leaves it to the span canvas.
                if (!useDevice) return nullptr;
                device = new RecordingDevice;
                // The canvas starts with a count of zero, and this reference goes to whoever asked
                // the factory. The fixture's own pointer has none.
                device->AddRef();
                return device;
            }
            recording = new RecordingCanvas;
            recording->AddRef();
            return recording;
        }));
        // The factory is already in the list when the base SetUp runs, and the renderer is created
        // only after it.
        ManagerFixture::SetUp();
        cKRAutoRef<cITovShapeRenderer> made;
        ASSERT_TRUE(KRCreateInstance(cTovShapeRenderer::kCLSID, made.Receive()));
        renderer = made;
    }
    void TearDown() override {
        // Members are destroyed only after TearDown, so without this the renderer would outlive
        // the base fixture's teardown.
        renderer.Reset();
        ManagerFixture::TearDown();
    }

    // Points the renderer at a new plain object; the recording canvas draws for it.
    void RecordingTarget() {
        // A new object makes the factory build a new canvas, with empty logs and default answers.
        // Pointers to the earlier recording canvas should not be used after this call.
        cKRAutoRef<cIKRUnknown> object(new PlainObject);
        renderer->SetTarget(object);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(recording, nullptr);
        ASSERT_EQ(renderer->GetCanvas(), recording);
    }
    // Points the renderer at a new black buffer; the span canvas draws into it.
    cKRAutoRef<cITovBuffer> SpanTarget(int32_t width, int32_t height) {
        cKRAutoRef<cITovBuffer> target = Make(width, height, kTovFormatX8R8G8B8);
        // Starting from black lets Lit report exactly what was drawn.
        target->Clear(0, nullptr);
        renderer->SetTarget(target);
        return target;
    }
    // The pixels of a buffer that are not black.
    static std::vector<std::pair<int32_t, int32_t>> Lit(cITovBuffer* buffer) {
        std::vector<std::pair<int32_t, int32_t>> lit;
        // Rows form the outer loop, so the pairs come top to bottom and then left to right, an
        // order that expected lists must follow. The mask ignores the top byte, which holds no
        // colour in X8R8G8B8.
        for (int32_t y = 0; y < buffer->GetHeight(); ++y)
            for (int32_t x = 0; x < buffer->GetWidth(); ++x)
                if (buffer->GetPixel(x, y) & 0xffffff) lit.emplace_back(x, y);
        return lit;
    }

    cKRAutoRef<cITovShapeRenderer> renderer;
    // Neither canvas pointer holds a reference; each is good only as long as the canvas it points
    // to is still in use.
    RecordingCanvas* recording = nullptr;
    RecordingDevice* device = nullptr;
    // Read when a target is set, so change it before calling SpanTarget.
    bool useDevice = false;
};

TEST_F(ShapeRendererTest, SetClipMovesByTheTruncatedOrigin) {
    cKRAutoRef<cITovBuffer> target = SpanTarget(100, 80);
    // The fractions are cut off, giving 10 and 5, so the clip 0,0,20,20 lands at 10,5,30,25.
    renderer->SetOrigin(10.7f, 5.2f);
    const cKRRect rect{0, 0, 20, 20};
    EXPECT_TRUE(renderer->SetClip(&rect));
    cKRRect clip;
    renderer->GetClip(&clip);
    EXPECT_EQ(clip, (cKRRect{10, 5, 30, 25}));
    int32_t x = 0, y = 0;
    renderer->GetOrigin(&x, &y);
    EXPECT_EQ(x, 10);
    EXPECT_EQ(y, 5);

    // A clip that leaves nothing is all zeros until the view is restored.
    renderer->SaveView();
    // Moved by the origin this is 210,205,310,305, wholly outside the 100 by 80 target.
    const cKRRect far{200, 200, 300, 300};
    EXPECT_FALSE(renderer->SetClip(&far));
    renderer->GetClip(&clip);
    EXPECT_EQ(clip, cKRRect{});
    renderer->SetColor0(0xffffffff);
    // With the origin added it covers -10,-15 to 210,205, more than the target, so the clip alone
    // decides how many pixels light up.
    const cKRRect all{-20, -20, 200, 200};
    renderer->FillRect(&all);
    EXPECT_TRUE(Lit(target).empty());
    // Brings back the clip saved before the empty one, and the same fill now lights its 400
    // pixels.
    renderer->RestoreView();
    renderer->GetClip(&clip);
    EXPECT_EQ(clip, (cKRRect{10, 5, 30, 25}));
    renderer->FillRect(&all);
    EXPECT_EQ(Lit(target).size(), 20u * 20u);
}

// Non-anti-aliased lines are as many rows thick as the whole-pixel width.
TEST_F(ShapeRendererTest, LineWidthRoundsToWholePixels) {
    struct Case {
        float width;
        int32_t rows;
    };
    // A half rounds up, 2.5 to 3, while 2.4 goes down to 2. Widths that would come to less than
    // one row, even negative ones, still draw one.
    for (const Case c : {Case{2.4f, 2}, Case{2.5f, 3}, Case{0.2f, 1}, Case{-3.0f, 1}, Case{1.0f, 1}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(cTovShapeRenderer::WholePixelWidth(std::max(c.width, 0.0f)), c.rows);
        cKRAutoRef<cITovBuffer> target = SpanTarget(40, 20);
        renderer->SetColor0(0xffffffff);
        renderer->SetLineWidth(c.width);
        renderer->DrawLine(2, 10, 30, 10);
        int32_t rows = 0;
        // Column 15 lies well inside the line from 2 to 30, so the way its ends are drawn does not
        // affect the count.
        for (int32_t y = 0; y < 20; ++y) rows += (target->GetPixel(15, y) & 0xffffff) != 0;
        EXPECT_EQ(rows, c.rows);
        // Detaches the renderer before this round's buffer reference goes out of scope.
        renderer->SetTarget(nullptr);
    }
}

TEST_F(ShapeRendererTest, ColoursGoToTheCanvasAsAWholeTable) {
    renderer->SetColor(1, 0xff00ff00);  // no canvas yet: only kept
    RecordingTarget();
    // The colour kept earlier causes no call of its own: setting the target sends all four entries
    // together.
    EXPECT_EQ(recording->Calls("SetColors"), std::vector<std::string>{"SetColors 0 4"});
    renderer->SetColor(0, 0xffff0000);
    renderer->SetColor(2, 0xff0000ff);
    // One call came with the target and one with each SetColor. Colours do not wait for a
    // primitive, unlike the modes in the next test.
    EXPECT_EQ(recording->Calls("SetColors").size(), 3u);
}

// State set before the target reaches the new canvas with it (the screen buffer's
// modulate and blend mode are set before its canvas buffer re-targets the renderer).
TEST_F(ShapeRendererTest, StateSetBeforeTheTargetReachesTheCanvas) {
    renderer->SetModulate(true);
    renderer->SetBlendMode(1);
    renderer->SetLineWidth(3.0f);
    RecordingTarget();
    // The order counts too. Premultiplied and anti-alias are sent although they were never set,
    // since a new canvas must get the full state. Flags print as 0 or 1, and std::to_string gives
    // a float six decimals.
    const std::vector<std::string> expected{"SetBlendMode 1", "SetPremultiplied 0", "SetModulate 1",
                                            "SetAntiAlias 0", "SetLineWidth 3.000000"};
    std::vector<std::string> sent;
    // Leaves out other calls made while the target is set, such as the colour table.
    for (const std::string& c : recording->calls)
        if (c.rfind("SetBlend", 0) == 0 || c.rfind("SetPre", 0) == 0 || c.rfind("SetMod", 0) == 0 ||
            c.rfind("SetAnti", 0) == 0 || c.rfind("SetLine", 0) == 0)
            sent.push_back(c);
    EXPECT_EQ(sent, expected);

    // Only what changed afterwards is sent, once, at the next primitive.
    recording->calls.clear();
    // Modulate is already on at the canvas, so this must not cause another call.
    renderer->SetModulate(true);
    renderer->SetAntiAlias(true);
    // The setters only note the change; the canvas hears of it when something is drawn.
    EXPECT_TRUE(recording->calls.empty());
    renderer->DrawPixel(1, 1);
    EXPECT_EQ(recording->Calls("SetAnti"), std::vector<std::string>{"SetAntiAlias 1"});
    EXPECT_TRUE(recording->Calls("SetModulate").empty());
}

TEST_F(ShapeRendererTest, TextureWithoutATileClipsToItsArea) {
    RecordingTarget();
    cKRAutoRef<cITovBuffer> texture = Make(4, 4, kTovFormatX8R8G8B8);
    recording->calls.clear();
    // The buffer is 4 by 4 and would cover 10,12,14,16 at this scale. The clip expected below is
    // 10,12,20,22, so it follows the area the canvas reports and not the buffer's size.
    ASSERT_TRUE(renderer->SetTexture(texture, 10, 12, 1, 1));
    const cKRRect rect{0, 0, 64, 48};
    renderer->FillRect(&rect);
    EXPECT_EQ(recording->Calls("SetClip"), std::vector<std::string>{"SetClip 10,12,20,22"});

    recording->calls.clear();
    const cKRRect tile{0, 0, 2, 2};
    // A tiled texture is no longer bound to its area, so the clip opens up to the whole 64 by 48
    // target.
    renderer->SetTextureTile(&tile);
    renderer->FillRect(&rect);
    EXPECT_EQ(recording->Calls("SetClip"), std::vector<std::string>{"SetClip 0,0,64,48"});

    recording->calls.clear();
    renderer->ClearTextureTile();
    renderer->FillRect(&rect);
    EXPECT_EQ(recording->Calls("SetClip"), std::vector<std::string>{"SetClip 10,12,20,22"});
    renderer->ClearTexture();
    renderer->FillRect(&rect);
    // The log was not cleared after the previous fill, so only the last entry belongs to this one.
    EXPECT_EQ(recording->Calls("SetClip").back(), "SetClip 0,0,64,48");
}

TEST_F(ShapeRendererTest, SuspendNestsAndOnlyTheLastResumeReachesTheCanvas) {
    cKRAutoRef<cITovBuffer> target = SpanTarget(8, 8);
    EXPECT_TRUE(target->IsLocked());  // the span canvas holds it while it draws
    // Two suspends followed by one resume leave one outstanding, so the buffer has to stay
    // unlocked until the second resume.
    renderer->Suspend();
    renderer->Suspend();
    renderer->Resume();
    EXPECT_TRUE(renderer->IsSuspended());
    EXPECT_FALSE(target->IsLocked());
    renderer->Resume();
    EXPECT_FALSE(renderer->IsSuspended());
    EXPECT_TRUE(target->IsLocked());
    renderer->Resume();  // one too many: nothing
    EXPECT_FALSE(renderer->IsSuspended());
}

TEST_F(ShapeRendererTest, DrawPixelHitsItsPixelOnEveryPath) {
    // Both rounds use the span canvas, because useDevice is still off.
    for (const bool antiAlias : {false, true}) {
        SCOPED_TRACE(antiAlias);
        cKRAutoRef<cITovBuffer> target = SpanTarget(8, 8);
        renderer->SetColor0(0xffffffff);
        renderer->SetAntiAlias(antiAlias);
        renderer->DrawPixel(3, 4);
        EXPECT_EQ(Lit(target), (std::vector<std::pair<int32_t, int32_t>>{{3, 4}}));
        EXPECT_EQ(target->GetPixel(3, 4) & 0xffffff, 0xffffffu);
        renderer->SetTarget(nullptr);
    }

    // On a vertex canvas the pixel ends as two triangles covering exactly its unit square.
    useDevice = true;
    renderer->SetAntiAlias(false);
    cKRAutoRef<cITovBuffer> target = SpanTarget(8, 8);
    ASSERT_EQ(renderer->GetCanvas(), device);
    renderer->DrawPixel(3, 4);
    // Hands over vertices that may still be waiting, so that all of them are there to be counted.
    renderer->Flush();
    ASSERT_EQ(device->triangles.size(), 6u);
    double area = 0;
    for (size_t i = 0; i < 6; i += 3) {
        const TovCanvasVertex* v = &device->triangles[i];
        // Half the cross product of two edges is the triangle's area, and fabs makes the winding
        // irrelevant. Two halves of a unit square give 0.5 each, 1.0 together.
        area += std::fabs((v[1].x - v[0].x) * (v[2].y - v[0].y) - (v[2].x - v[0].x) * (v[1].y - v[0].y)) / 2;
    }
    EXPECT_DOUBLE_EQ(area, 1.0);
    // The area alone would be right anywhere on the target; the corners tie it to columns 3 to 4
    // and rows 4 to 5.
    for (const TovCanvasVertex& v : device->triangles) {
        EXPECT_TRUE(v.x == 3.0f || v.x == 4.0f) << v.x;
        EXPECT_TRUE(v.y == 4.0f || v.y == 5.0f) << v.y;
    }
}

// The chain of conversions a canvas drives with its answers.
TEST_F(ShapeRendererTest, ConversionsFollowTheCanvasAnswers) {
    struct Case {
        const char* name;
        bool antiAlias;
        std::function<void(cITovShapeRenderer*)> draw;
        // The primitive types the canvas should be offered, in order, with repeats in a row
        // counted once.
        std::vector<uint32_t> types;
    };
    // Two points, the opposite corners 4,4 and 20,12 of one ellipse.
    const float outline[4] = {4, 4, 20, 12};
    const Case cases[] = {
        {"pixel", false, [](cITovShapeRenderer* r) { r->DrawPixel(1, 1); }, {0, 7, 6}},
        {"rectangle", false, [](cITovShapeRenderer* r) { const cKRRect rect{1, 2, 5, 6}; r->FillRect(&rect); }, {3, 7, 6}},
        {"ellipse", false, [](cITovShapeRenderer* r) { r->FillEllipse(0, 0, 16, 16); }, {5, 8, 6}},
        {"outline aa", true, [&](cITovShapeRenderer* r) { r->DrawPrimitives(kTovPrimitiveEllipses, outline, 2); },
         {4, 2, 7, 6}},
        {"outline", false, [&](cITovShapeRenderer* r) { r->DrawPrimitives(kTovPrimitiveEllipses, outline, 2); },
         {4, 7, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new canvas, or the primitives of the case before would be mixed in.
        RecordingTarget();
        renderer->SetAntiAlias(c.antiAlias);
        c.draw(renderer);
        std::vector<uint32_t> types;
        // A conversion may send its result in several calls of one type, and how many does not
        // matter here, so neighbours of equal type are merged.
        for (const auto& p : recording->primitives)
            if (types.empty() || types.back() != p.type) types.push_back(p.type);
        EXPECT_EQ(types, c.types);
    }

    // Runs: one FillSpans with the rectangle's rows, moved by the origin.
    RecordingTarget();
    // Set after RecordingTarget, because a new canvas starts with the default answers again.
    recording->answers[kTovPrimitiveRectangles] = kTovPrimitiveAsSpans;
    renderer->Translate(2, 1);
    // Moved by 2,1 this becomes 3,3,7,7: four rows, the first on row 3 from column 3 and four
    // pixels long.
    const cKRRect rect{1, 2, 5, 6};
    renderer->FillRect(&rect);
    EXPECT_EQ(recording->Calls("FillSpans"), std::vector<std::string>{"FillSpans 4"});
    ASSERT_EQ(recording->spans.size(), 4u);
    EXPECT_EQ(recording->spans[0].start, TovMakeSpan(3, 3, 4).start);
    EXPECT_EQ(recording->spans[0].end, TovMakeSpan(3, 3, 4).end);
    // A trailing incomplete primitive is left out.
    recording->primitives.clear();
    const float points[6] = {0, 0, 1, 1, 2, 2};
    // Three points hold one rectangle and half of another. Only the first two points, four floats,
    // may reach the canvas.
    renderer->DrawPrimitives(kTovPrimitiveRectangles, points, 3);
    ASSERT_EQ(recording->primitives.size(), 1u);
    EXPECT_EQ(recording->primitives[0].points.size(), 4u);
}

// A scaled copy of a source rectangle shows that rectangle, whatever its corner.
TEST_F(ShapeRendererTest, StretchBlitScalesTheSourceRectangle) {
    cKRAutoRef<cITovBuffer> target = SpanTarget(8, 8);
    cKRAutoRef<cITovBuffer> source = Make(4, 4, kTovFormatX8R8G8B8);
    // Every source pixel gets a value of its own, so a wrong pick shows up: pixel 2,1 is 7 *
    // 0x101010, or 0x707070.
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) source->SetPixel(x, y, uint32_t(0x101010 * (1 + x + 4 * y)));
    // The 2 by 2 source area grows to 4 by 4, so each pixel fills a 2 by 2 block: target 3,2 shows
    // source 3,2. The third rectangle has equal left and right, hence no width.
    const cKRRect from{2, 1, 4, 3}, to{0, 0, 4, 4}, empty{2, 2, 2, 4};
    EXPECT_TRUE(renderer->StretchBlit(source, &from, &to));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(target->GetPixel(x, y) & 0xffffff, source->GetPixel(2 + x / 2, 1 + y / 2) & 0xffffff)
                << x << "," << y;
    // The first column past the destination must stay black.
    EXPECT_EQ(target->GetPixel(4, 0) & 0xffffff, 0u);
    EXPECT_FALSE(renderer->StretchBlit(source, &empty, &to));
}

TEST_F(ShapeRendererTest, StateStackRestoresThroughTheSetters) {
    RecordingTarget();
    renderer->SaveState();
    renderer->SetBlendMode(3);
    renderer->SetAntiAlias(true);
    // Sends the changed modes to the canvas, so the restored ones differ from what it last
    // received and have to be sent again.
    renderer->DrawPixel(0, 0);
    recording->calls.clear();
    renderer->RestoreState();
    renderer->RestoreState();  // empty: nothing
    // Restored state also waits for a primitive. Exactly one call per mode shows that the surplus
    // restore added nothing.
    renderer->DrawPixel(0, 0);
    EXPECT_EQ(recording->Calls("SetBlendMode"), std::vector<std::string>{"SetBlendMode 0"});
    EXPECT_EQ(recording->Calls("SetAntiAlias"), std::vector<std::string>{"SetAntiAlias 0"});
}

}  // namespace
