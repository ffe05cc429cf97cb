#include "fonts/IKRFontSystem.h"
#include "fonts/KRFontSystem.h"
#include "platform/Drives.h"
#include "windows/KRWinDebugDisplay.h"
#include "windows/tests/DebugDisplayFixture.h"

#include <cmath>
#include <limits>

namespace {

const std::string kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr uint32_t kTextColor = 0xff08dc9a;  // (8, 220, 154)

// A display at the left of the screen whose bottom edge sits at kBottom, with a font system
// that knows DejaVu Sans only.
class DebugDisplay : public DebugDisplayFixture {
protected:
    static constexpr int32_t kLeft = 10;
    static constexpr int32_t kBottom = 500;

    void SetUp() override {
        DebugDisplayFixture::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(KRQueryInterface(cKRFontSystem::Create(), fontService.Receive()));
        ASSERT_TRUE(mFrameWork->AddSystemService(fontService));
        ASSERT_TRUE(fontService->Init());
        cKRAutoRef<cIKRFontSystem> fonts;
        ASSERT_TRUE(fontService->QueryInterface(cIKRFontSystem::kIID, fonts.ReceiveVoid()));
        ASSERT_TRUE(fonts->RegisterFontFile(platform::ProgramPathFromHostPath(kDejaVuSans).c_str())) << kDejaVuSans;
        display = new cKRWinDebugDisplay;
        display->SetArea(kLeft, kBottom, kLeft + 700, kBottom);
        ASSERT_TRUE(root->AddChild(display.Get()));
    }
    void TearDown() override {
        if (display) manager->DeleteWindow(display.Get());
        display.Reset();
        DebugDisplayFixture::TearDown();
        if (fontService) fontService->Shutdown();
        fontService.Reset();
    }
    uint32_t Pixel(const std::vector<uint32_t>& screen, int32_t x, int32_t y) {
        return screen[size_t(y) * kScreenWidth + x] | 0xff000000u;
    }

    cKRAutoRef<cIKRSystemService> fontService;
    cKRAutoRef<cKRWinDebugDisplay> display;
};

TEST_F(DebugDisplay, ShowsEntriesOnlyOnceTheServiceShowsAndHidesOnEscape) {
    cKRString text("hello");
    data->AddTextEntry(&text);
    Deliver();
    EXPECT_FALSE(display->IsVisible());  // the service is not shown
    EXPECT_EQ(display->GetEntryWindowCount(), 1u);
    data->Show();
    Deliver();
    EXPECT_TRUE(display->IsVisible());
    EXPECT_TRUE(display->OnKeyDown(cKRWinDebugDisplay::kEscapeKey, 0, 0));
    EXPECT_FALSE(display->IsVisible());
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
    for (const std::string& line : {std::string("i"), std::string("a wider line"), std::string(400, 'W'),
                                    std::string("i")}) {
        text = cKRString(std::string_view(line));
        PaintScreen(0xff404040);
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
    EXPECT_EQ(display->GetEntryWindow(2)->GetTop(), line + graph);
    EXPECT_TRUE(data->RemoveTextEntry(&first));  // sent at once
    EXPECT_EQ(display->GetEntryWindowCount(), 2u);
    EXPECT_EQ(display->GetHeight(), line + graph);
    EXPECT_EQ(display->GetBottom(), kBottom);
    EXPECT_EQ(display->GetEntryWindow(0)->GetTop(), 0);
    EXPECT_EQ(display->GetEntryWindow(1)->GetTop(), graph);
    // Without the grow-upward byte the top edge stays instead.
    display->SetGrowUpward(false);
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
    EXPECT_EQ(display->GetHeight(), 0);
}

struct sSegmentCase {
    const char* name;
    std::vector<float> values;
    std::vector<std::pair<int32_t, int32_t>> segments;
};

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
    auto* graph = static_cast<cKRWinRTDGraphEntry*>(display->GetEntryWindow(0));
    PaintScreen(0xff404040);
    EXPECT_EQ(graph->GetRedrawCount(), 1u);
    // The bars: 50 pixels of the first colour, 100 of the second, then the third to the edge.
    cITovBuffer* picture = graph->GetGraphBuffer();
    ASSERT_NE(picture, nullptr);
    ASSERT_TRUE(picture->Lock(0x800));
    const int32_t right = picture->GetWidth() - 1;
    const std::pair<int32_t, uint32_t> expected[] = {
        {0, 0xff4da417}, {49, 0xff4da417}, {50, 0xffe2da34}, {149, 0xffe2da34}, {150, 0xffc6201c}, {right, 0xffc6201c}};
    for (auto [x, colour] : expected) EXPECT_EQ(picture->GetPixel(x, 0) | 0xff000000u, colour) << "x " << x;
    picture->Unlock(0x800);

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
    const bool before = KRWinRTDShared().outline;
    auto corners = [&](const std::vector<uint32_t>& screen) {
        std::vector<uint32_t> seen;
        for (size_t i = 0; i < display->GetEntryWindowCount(); ++i) {
            cKRRect area;
            display->GetEntryWindow(i)->GetAbsoluteArea(&area);
            seen.push_back(Pixel(screen, area.left, area.bottom - 1));
        }
        return seen;
    };
    if (before) {
        EXPECT_TRUE(display->OnKeyDown(cKRWinDebugDisplay::kOutlineKey, 0, 0));
    }
    EXPECT_EQ(corners(PaintScreen(0xff404040)), (std::vector<uint32_t>{0xff000000, 0xff4da417, 0xff000000}));
    EXPECT_TRUE(display->OnKeyDown(cKRWinDebugDisplay::kOutlineKey, 0, 0));
    EXPECT_EQ(corners(PaintScreen(0xff404040)), (std::vector<uint32_t>(3, kTextColor)));
    EXPECT_TRUE(display->OnKeyDown(cKRWinDebugDisplay::kOutlineKey, 0, 0));
    EXPECT_EQ(KRWinRTDShared().outline, false);
}

}  // namespace
