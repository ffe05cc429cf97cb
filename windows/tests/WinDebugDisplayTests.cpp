/*
 * Adds entries to the debug data service and checks the windows that the debug display makes for
 * them, from entry counts and sizes to painted pixels. A test hands over a string or float array
 * by address, calls Show, and lets Deliver carry the change to the display. Later edits to the
 * same string or array are picked up when PaintScreen draws again, with no new call to the
 * service. The outline switch and the line and graph sizes live in KRWinRTDShared, outside the
 * display, so a changed outline can outlast a test. The last test compares a painted screen with a
 * reference built from pixman and FreeType.
 */
#include "buffers2d/IKRFontRenderer.h"
#include "buffers2d/canvas/TovTextDrawer.h"
#include "controls/tests/PictureReference.h"
#include "fonts/IKRFont.h"
#include "fonts/IKRFontSystem.h"
#include "fonts/KRFontSystem.h"
#include "platform/Drives.h"
#include "windows/KRWinDebugDisplay.h"
#include "windows/tests/DebugDisplayFixture.h"

#include <cmath>
#include <limits>

namespace {

// A host path. FreeTypeFace takes it as it stands, while the font system gets it through
// ProgramPathFromHostPath.
const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint32_t kTextColor = 0xff08dc9a;  // (8, 220, 154)

// A display at the left of the screen whose bottom edge sits at kBottom, with a font system
// that knows DejaVu Sans only and draws through the 2D library's text drawer, as the
// program's does.
class DebugDisplay : public DebugDisplayFixture {
protected:
    static constexpr int32_t kLeft = 10;
    static constexpr int32_t kBottom = 500;

    void SetUp() override {
        DebugDisplayFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so without this check
        // the lines below would run on a half-built fixture.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KRQueryInterface(cKRFontSystem::Create(), fontService.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(fontService));
        ASSERT_TRUE(fontService->Init());
        cKRAutoRef<cIKRFontSystem> fonts;
        ASSERT_TRUE(fontService->QueryInterface(cIKRFontSystem::kIID, fonts.ReceiveVoid()));
        ASSERT_TRUE(fonts->RegisterFontFile(platform::ProgramPathFromHostPath(kDejaVuSans).c_str())) << kDejaVuSans;
        drawer = static_cast<cIKRFontRenderer*>(cTovTextDrawer::Create());
        fonts->SetRenderer(drawer.Get());
        display = new cKRWinDebugDisplay;
        // Top and bottom are both kBottom, so the display starts with no height and grows upwards
        // from that edge as entries arrive.
        display->SetArea(kLeft, kBottom, kLeft + 700, kBottom);
        ASSERT_TRUE(root->AddChild(display.Get()));
    }
    void TearDown() override {
        // The window is deleted through the manager, so this has to come before the base TearDown.
        // The pointer is null when SetUp stopped early.
        if (display) manager->DeleteWindow(display.Get());
        display.Reset();
        DebugDisplayFixture::TearDown();
        if (fontService) fontService->Shutdown();
        fontService.Reset();
        // Released last, after the font service has shut down, because this reference is what
        // keeps the renderer alive for the font system.
        drawer.Reset();
    }
    uint32_t Pixel(const std::vector<uint32_t>& screen, int32_t x, int32_t y) {
        // Pixels are stored row by row. The alpha byte is forced to ff so that a comparison
        // depends on the colour alone.
        return screen[size_t(y) * kScreenWidth + x] | 0xff000000u;
    }

    cKRAutoRef<cIKRSystemService> fontService;
    cKRAutoRef<cIKRFontRenderer> drawer;  // the font system holds no reference
    cKRAutoRef<cKRWinDebugDisplay> display;
};

TEST_F(DebugDisplay, ShowsEntriesOnlyOnceTheServiceShowsAndHidesOnEscape) {
    cKRString text("hello");
    data->AddTextEntry(&text);
    Deliver();
    EXPECT_FALSE(display->IsVisible());  // the service is not shown
    // The entry already has its window although the display is still hidden, so Show has nothing
    // left to build.
    EXPECT_EQ(display->GetEntryWindowCount(), 1u);
    data->Show();
    Deliver();
    EXPECT_TRUE(display->IsVisible());
    EXPECT_TRUE(display->OnKeyDown(cKRWinDebugDisplay::kEscapeKey, 0, 0));
    EXPECT_FALSE(display->IsVisible());
    // A key the display has no use for is reported as unhandled.
    EXPECT_FALSE(display->OnKeyDown('A', 0, 0));
}

TEST_F(DebugDisplay, ATextEntryWidensUpToItsLimitAndKeepsItsWidth) {
    cKRString text("i");
    data->AddTextEntry(&text);
    data->Show();
    Deliver();
    ASSERT_EQ(display->GetEntryWindowCount(), 1u);
    cKRWinRTDEntry* entry = display->GetEntryWindow(0);
    std::vector<int32_t> widths;
    // Four lines in turn: a narrow one, a wider one, one far over the limit, and the narrow one
    // again to show that the entry does not shrink back.
    for (const std::string& line : {std::string("i"), std::string("a wider line"), std::string(400, 'W'),
                                    std::string("i")}) {
        // The service was given the address of this string, so assigning to it changes the entry
        // without adding it again.
        text = cKRString(std::string_view(line));
        PaintScreen(0xff404040);
        // Read after the paint, since painting is what updates the width.
        widths.push_back(entry->GetWidth());
    }
    EXPECT_LT(widths[0], widths[1]);
    EXPECT_EQ(widths[2], display->GetEntryWidth());
    EXPECT_EQ(widths[3], display->GetEntryWidth());
}

TEST_F(DebugDisplay, RemovingAnEntryShrinksTheDisplayWithTheBottomEdgeKept) {
    cKRString first("one"), second("two");
    float values[2] = {30, 40};
    data->AddTextEntry(&first);
    data->AddGraph(values, 2);
    data->AddTextEntry(&second);
    data->Show();
    Deliver();
    const int32_t line = KRWinRTDShared().lineHeight, graph = KRWinRTDShared().graphHeight;
    EXPECT_EQ(display->GetHeight(), 2 * line + graph);
    EXPECT_EQ(display->GetBottom(), kBottom);
    // Entry tops count from the top of the display: the first line and the graph lie above the
    // third entry.
    EXPECT_EQ(display->GetEntryWindow(2)->GetTop(), line + graph);
    // The address identifies the entry, not the text. No Deliver follows, so the checks below rely
    // on the removal taking effect during the call.
    EXPECT_TRUE(data->RemoveTextEntry(&first));  // sent at once
    EXPECT_EQ(display->GetEntryWindowCount(), 2u);
    EXPECT_EQ(display->GetHeight(), line + graph);
    EXPECT_EQ(display->GetBottom(), kBottom);
    EXPECT_EQ(display->GetEntryWindow(0)->GetTop(), 0);
    EXPECT_EQ(display->GetEntryWindow(1)->GetTop(), graph);
    // Without the grow-upward byte the top edge stays instead.
    display->SetGrowUpward(false);
    // Taken before the removal. The display then loses graphHeight at its bottom, the reverse of
    // the removal above.
    const int32_t top = display->GetTop();
    EXPECT_TRUE(data->RemoveGraph(values));
    EXPECT_EQ(display->GetTop(), top);
    EXPECT_EQ(display->GetHeight(), line);
}

TEST_F(DebugDisplay, OnlyTextAndFirstKindGraphsGetWindows) {
    float values[1] = {1};
    data->AddGraph2(values, 1);
    data->Show();
    Deliver();
    EXPECT_EQ(display->GetEntryWindowCount(), 0u);
    // An entry without a window adds no height either.
    EXPECT_EQ(display->GetHeight(), 0);
}

struct sSegmentCase {
    const char* name;
    std::vector<float> values;
    // Start and end column of each bar, with the end exclusive, on a graph 100 pixels wide.
    std::vector<std::pair<int32_t, int32_t>> segments;
};

// Each value is a bar's length, and each bar starts where the one before it ended. For {10, 20.9}
// the second bar runs from 10 to 30, the fraction being dropped. For {60, 60, 5} the second is cut
// at 100 and the third is left empty at {100, 100}. NaN, negative values and minus infinity give
// empty bars, so the 7 after them still starts at 0. A huge or infinite value reaches the edge.
TEST_F(DebugDisplay, SegmentsFollowEachOtherAndEndAtTheRightEdge) {
    const float inf = std::numeric_limits<float>::infinity();
    const sSegmentCase cases[] = {
        {"within", {10, 20.9f}, {{0, 10}, {10, 30}}},
        {"past the edge", {60, 60, 5}, {{0, 60}, {60, 100}, {100, 100}}},
        {"huge", {1e30f, 5}, {{0, 100}, {100, 100}}},
        {"undefined and negative", {std::nanf(""), -5, 7}, {{0, 0}, {0, 0}, {0, 7}}},
        {"infinite", {-inf, inf}, {{0, 0}, {0, 100}}},
    };
    for (const sSegmentCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::pair<int32_t, int32_t>> segments;
        cKRWinRTDGraphEntry::Segments(c.values.data(), uint32_t(c.values.size()), 100, &segments);
        EXPECT_EQ(segments, c.segments);
    }
}

TEST_F(DebugDisplay, AGraphRedrawsOnlyWhenAValueMovedByMoreThanOne) {
    float values[3] = {50, 100, 2000};
    data->AddGraph(values, 3);
    data->Show();
    Deliver();
    // The cast relies on the graph being the sole entry, so that window 0 is a graph window.
    auto* graph = static_cast<cKRWinRTDGraphEntry*>(display->GetEntryWindow(0));
    PaintScreen(0xff404040);
    EXPECT_EQ(graph->GetRedrawCount(), 1u);
    // The bars: 50 pixels of the first colour, 100 of the second, then the third to the edge.
    cITovBuffer* picture = graph->GetGraphBuffer();
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->Lock(0x800));
    const int32_t right = picture->GetWidth() - 1;
    // Samples the first and last column of each bar: 50 long gives 0 to 49, 100 more gives 50 to
    // 149, and 2000 is cut at the right edge.
    const std::pair<int32_t, uint32_t> expected[] = {
        {0, 0xff4da417}, {49, 0xff4da417}, {50, 0xffe2da34}, {149, 0xffe2da34}, {150, 0xffc6201c}, {right, 0xffc6201c}};
    for (auto [x, colour] : expected) EXPECT_EQ(picture->GetPixel(x, 0) | 0xff000000u, colour) << "x " << x;
    picture->Unlock(0x800);

    // Each value is compared with the one last drawn, not the one last seen. Against 50, both 51
    // and 49 differ by exactly 1 and leave the count at 1, although they lie 2 apart. 51.5 differs
    // by 1.5 and is drawn, its repeat is not, and 50 is then 1.5 away from 51.5 and is drawn
    // again.
    const std::pair<float, uint32_t> steps[] = {{51, 1}, {49, 1}, {51.5f, 2}, {51.5f, 2}, {50, 3}};
    for (auto [value, redraws] : steps) {
        values[0] = value;
        PaintScreen(0xff404040);
        EXPECT_EQ(graph->GetRedrawCount(), redraws) << value;
    }
}

TEST_F(DebugDisplay, RFramesEveryEntry) {
    cKRString first("one"), second("two");
    float values[1] = {300};
    data->AddTextEntry(&first);
    data->AddGraph(values, 1);
    data->AddTextEntry(&second);
    data->Show();
    Deliver();
    PaintScreen(0xff404040);  // the text entries take their widths
    // The switch is shared and may still be on from an earlier test, so it is turned off first to
    // give the comparison a known start.
    const bool before = KRWinRTDShared().outline;
    auto corners = [&](const std::vector<uint32_t>& screen) {
        std::vector<uint32_t> seen;
        for (size_t i = 0; i < display->GetEntryWindowCount(); ++i) {
            cKRRect area;
            display->GetEntryWindow(i)->GetAbsoluteArea(&area);
            // The lower left pixel of the entry on the screen. Bottom is exclusive, hence the
            // minus one.
            seen.push_back(Pixel(screen, area.left, area.bottom - 1));
        }
        return seen;
    };
    if (before) {
        EXPECT_TRUE(display->OnKeyDown(cKRWinDebugDisplay::kOutlineKey, 0, 0));
    }
    // Without frames the corner shows the black ground of a text line or the first bar of the
    // graph, which covers the left end because its value is 300.
    EXPECT_EQ(corners(PaintScreen(0xff404040)), (std::vector<uint32_t>{0xff000000, 0xff4da417, 0xff000000}));
    EXPECT_TRUE(display->OnKeyDown(cKRWinDebugDisplay::kOutlineKey, 0, 0));
    EXPECT_EQ(corners(PaintScreen(0xff404040)), (std::vector<uint32_t>(3, kTextColor)));
    // A second press switches the frames off again, which also leaves the shared setting off for
    // later tests.
    EXPECT_TRUE(display->OnKeyDown(cKRWinDebugDisplay::kOutlineKey, 0, 0));
    EXPECT_EQ(KRWinRTDShared().outline, false);
}

}  // namespace

// --- the picture ------------------------------------------------------------------------


namespace {

// Two text lines and a graph on a grey screen against pixman's fills and FreeType's glyphs
// (monochrome, so that every pixel is ink or not). The bound allows each glyph its scan
// converter difference and each line's black box one column at its right end.
TEST_F(DebugDisplay, TwoLinesAndAGraphMatchTheReferencePicture) {
    cKRAutoRef<cIKRFontSystem> fonts;
    ASSERT_TRUE(fontService->QueryInterface(cIKRFontSystem::kIID, fonts.ReceiveVoid()));
    fonts->SetDefaultRenderMode(1);
    cKRString first("Frame 1234"), second("Objects: 56");
    float values[3] = {100, 50, 30};
    data->AddTextEntry(&first);
    data->AddGraph(values, 3);
    data->AddTextEntry(&second);
    data->Show();
    Deliver();
    ASSERT_EQ(display->GetEntryWindowCount(), 3u);
    PaintScreen(0xff404040);  // the lines take their widths
    // The second paint is the one compared, because here the text windows start with their final
    // widths.
    const std::vector<uint32_t> ours = PaintScreen(0xff404040);

    std::vector<uint32_t> reference(size_t(kScreenWidth) * kScreenHeight);
    // The image draws straight into the reference vector, with a row length given in bytes. The
    // vector owns the pixels, so releasing the image later leaves them in place.
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_x8r8g8b8, kScreenWidth, kScreenHeight,
                                                     reference.data(), kScreenWidth * 4);
    ctrltest::PixmanFill(image, 0x404040, {0, 0, kScreenWidth, kScreenHeight});
    const int32_t lineHeight = KRWinRTDShared().lineHeight;
    ctrltest::FreeTypeFace face(kDejaVuSans, cKRWinRTDEntry::kFontSize);
    ASSERT_NE(face.face, nullptr);
    // The glyphs stand on the entry font's baseline, as in the other picture tests.
    cIKRFont* font = fonts->CreateFont(cKRWinDebugDisplay::kFontName, 0, cKRWinRTDEntry::kFontSize, 0, false);
    ASSERT_NE(font, nullptr);
    // Read before the font is given back on the next line.
    const int32_t ascent = font->GetBaseline();
    if (fonts->ReleaseFont(font) == 0) font->Release();
    int32_t bound = 0;
    ctrltest::PixelSet ink;
    // Entries 0 and 2 are the text lines. Entry 1 is the graph and is drawn after the loop.
    for (auto [index, text] : {std::pair<size_t, const char*>(0, "Frame 1234"), std::pair<size_t, const char*>(2, "Objects: 56")}) {
        cKRRect area;
        display->GetEntryWindow(index)->GetAbsoluteArea(&area);
        int32_t advance = 0;
        for (const char* c = text; *c; ++c) {
            FT_Load_Char(face.face, FT_ULong(static_cast<unsigned char>(*c)),
                         FT_LOAD_NO_AUTOHINT | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME);
            // FreeType gives advances in 64ths of a pixel, and adding 32 before the shift rounds
            // to the nearest pixel: 480 (7.5 pixels) becomes 8, 479 becomes 7.
            advance += int32_t((face.face->glyph->advance.x + 32) >> 6);
        }
        ctrltest::PixmanFill(image, 0x000000, {area.left, area.top, area.left + advance + 2, area.top + lineHeight});
        bound += 2 * lineHeight;
        const ctrltest::PixelSet line =
            ctrltest::FreeTypeInk(face.face, text, area.left + cKRWinRTDEntry::kTextIndent, area.top + ascent, &bound);
        ink.insert(line.begin(), line.end());
    }
    cKRRect graph;
    display->GetEntryWindow(1)->GetAbsoluteArea(&graph);
    const int32_t height = KRWinRTDShared().graphHeight;
    // The whole graph is blackened first, so the part to the right of the last bar stays black.
    ctrltest::PixmanFill(image, 0x000000, {graph.left, graph.top, graph.left + KRWinRTDShared().graphWidth, graph.top + height});
    // The values 100, 50 and 30 laid end to end give bars from 0 to 100, 100 to 150 and 150 to
    // 180.
    ctrltest::PixmanFill(image, 0x4da417, {graph.left, graph.top, graph.left + 100, graph.top + height});
    ctrltest::PixmanFill(image, 0xe2da34, {graph.left + 100, graph.top, graph.left + 150, graph.top + height});
    ctrltest::PixmanFill(image, 0xc6201c, {graph.left + 150, graph.top, graph.left + 180, graph.top + height});
    pixman_image_unref(image);
    // The ink goes on last, over the black boxes, which would otherwise cover it. Points outside
    // the screen are dropped before they can index past the vector.
    for (auto [x, y] : ink)
        if (x >= 0 && y >= 0 && x < kScreenWidth && y < kScreenHeight)
            reference[size_t(y) * kScreenWidth + x] = 0xff08dc9a;

    int32_t differing = 0;
    // The top byte is masked off because the x8r8g8b8 format gives it no meaning.
    for (size_t i = 0; i < ours.size(); ++i)
        if ((ours[i] & 0xffffff) != (reference[i] & 0xffffff)) {
            ++differing;
        }
    EXPECT_LE(differing, bound) << SaveDiffPNG("debug-display", ours, reference, kScreenWidth, kScreenHeight);
    // Guards against an empty match: with no glyphs in the reference, a display that drew no text
    // could still stay within the bound.
    EXPECT_GT(ink.size(), 50u);
}

}  // namespace
