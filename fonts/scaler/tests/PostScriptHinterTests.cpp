// The PostScript hinter: stem snapping, alignment zones and overshoot, hint groups, and
// hinted Type 1 glyphs whose stems land on the pixel grid.
#include "fonts/scaler/PostScriptHinter.h"
#include "fonts/scaler/Type1Reader.h"
#include "fonts/scaler/tests/PostScriptFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <utility>
#include <vector>

using namespace nKRScaler;
using namespace pstest;

namespace {

struct Stem {
    bool horizontal;
    int32_t e1, e2, declaredAt;
};

// Runs the hinter over an outline of two-point contours (their order does not change when
// contours are reversed) and answers the fitted x or y of each point.
std::vector<int32_t> Fit(int32_t ppem, const PostScriptFontValues& values, const std::vector<Stem>& stems,
                         const std::vector<std::pair<int32_t, int32_t>>& points, bool wantY) {
    int32_t error = 0;
    MemoryHandler* handler = CreateMemoryHandler(&error);
    PostScriptHints* hints = CreatePostScriptHints(handler, 1000);
    SetPostScriptHintScale(hints, ppem, ppem);
    for (const Stem& s : stems) AddPostScriptStem(hints, s.horizontal, s.e1, s.e2, s.declaredAt);
    SetPostScriptFontValues(hints, values);
    GlyphOutline* o = CreateEmptyOutline(handler, 0, 0, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        AddPoint(o, points[i].first, points[i].second, 1);
        if (i % 2 == 1) CloseContour(o);
    }
    ApplyPostScriptHints(hints, o);
    std::vector<int32_t> out;
    for (int32_t i = 0; i < o->pointCount; ++i) out.push_back(wantY ? o->scaledY[i] : o->scaledX[i]);
    EXPECT_EQ(hints->horizontal.count + hints->vertical.count, 0);  // cleared after applying
    ReleaseOutline(o);
    ReleasePostScriptHints(hints);
    DestroyMemoryHandler(handler);
    return out;
}

PostScriptFontValues Plain() {
    PostScriptFontValues v{};
    v.blueFuzz = 1;
    v.blueScale = 2869;
    v.blueShift = 7;
    return v;
}

TEST(PostScriptHinter, StemWithinSixteenOfASnapWidthTakesIt) {
    // At 100 ppem a unit is 6.4/64 pixel: 85 units are 543, snap width 87 is 556.
    PostScriptFontValues snapped = Plain();
    snapped.stemSnapV[0] = 87;
    snapped.stemSnapVCount = 1;
    const std::vector<Stem> stem = {{false, 100, 185, 0}};
    const std::vector<std::pair<int32_t, int32_t>> edges = {{100, 0}, {185, 0}};
    const auto withSnap = Fit(100, snapped, stem, edges, false);
    const auto without = Fit(100, Plain(), stem, edges, false);
    EXPECT_EQ(withSnap[1] - withSnap[0], 9 * 64);  // 556 rounds up
    EXPECT_EQ(without[1] - without[0], 8 * 64);    // 543 rounds down
    EXPECT_EQ(withSnap[0] % 64, 0);
    // A width 17 away from the snap width keeps its own.
    snapped.stemSnapV[0] = 88;  // 563: 543 is 20 below
    const auto far = Fit(100, snapped, stem, edges, false);
    EXPECT_EQ(far[1] - far[0], 8 * 64);
}

TEST(PostScriptHinter, OvershootAboveAZoneIsAPixelOrNothingUnderSuppression) {
    // At 64 ppem a unit is 4.096/64 pixel: the zone's flat edge 500 is 2048 (32 pixels) and
    // a top edge at 506 lies 0.38 pixel above it.
    PostScriptFontValues values = Plain();
    const int32_t blues[4] = {-10, 0, 500, 520};
    std::copy(blues, blues + 4, values.blueValues);
    values.blueCount = 4;
    values.blueShift = 1;
    const std::vector<Stem> stem = {{true, 400, 506, 0}};
    const std::vector<std::pair<int32_t, int32_t>> points = {{0, 400}, {0, 506}};
    const auto open = Fit(64, values, stem, points, true);
    EXPECT_EQ(open[1], 33 * 64);
    values.blueScale = 6554;  // 0.1: below 100 ppem overshoots are suppressed
    const auto suppressed = Fit(64, values, stem, points, true);
    EXPECT_EQ(suppressed[1], 32 * 64);
    // The stem keeps its rounded width below the aligned top.
    EXPECT_EQ(suppressed[1] - suppressed[0], 7 * 64);
}

TEST(PostScriptHinter, PointsWithoutStemsScalePlainlyAndGroupsSplitThePoints) {
    const std::vector<std::pair<int32_t, int32_t>> points = {{150, 0}, {251, 0}, {150, 0}, {251, 0}};
    const auto plain = Fit(13, Plain(), {}, points, false);
    EXPECT_EQ(plain, (std::vector<int32_t>{124, 208, 124, 208}));  // 13 * 64 / 1000 per unit, truncated
    const Stem a = {false, 150, 251, 0}, b = {false, 120, 150, 2};
    const auto both = Fit(13, Plain(), {a, b}, points, false);
    const auto onlyA = Fit(13, Plain(), {a}, points, false);
    const auto onlyB = Fit(13, Plain(), {{false, 120, 150, 0}}, points, false);
    EXPECT_EQ(both[0], onlyA[0]);
    EXPECT_EQ(both[1], onlyA[1]);
    EXPECT_EQ(both[2], onlyB[2]);
    EXPECT_EQ(both[3], onlyB[3]);
    EXPECT_NE(onlyA[1], onlyB[1]);
}

TEST(PostScriptHinter, HintedUrwStemsLandOnThePixelGrid) {
    Font f(ReadFile("/usr/share/fonts/type1/urw-base35/NimbusSans-Regular.t1"), kFormatType1);
    ASSERT_EQ(f.error, 0);
    for (int32_t ppem = 9; ppem <= 24; ++ppem) {
        ASSERT_TRUE(f.SetSize(ppem));
        for (uint32_t c : {'I', 'l', 'H', 'E'}) {
            ASSERT_TRUE(f.Render(c, 0, kRenderBitmap | kRenderKeepOutline | kRenderHint));
            const GlyphOutline* o = f.scaler->outline;
            ASSERT_GT(o->pointCount, 3);
            // Every point of these letters is a stem edge, except the ends of E's arms in x.
            // A point is mapped through the segment below it, whose slope and offset were
            // truncated: it may land 1/64 beside its fitted edge.
            auto offGrid = [](int32_t v) { return std::min(v & 63, 64 - (v & 63)); };
            for (int32_t i = 0; i < o->pointCount; ++i) {
                if (c != 'E') {
                    EXPECT_LE(offGrid(o->scaledX[i]), 1) << char(c) << " at " << ppem << " point " << i;
                }
                EXPECT_LE(offGrid(o->scaledY[i]), 1) << char(c) << " at " << ppem << " point " << i;
            }
            // The cap height sits on the zone's flat edge: the same for I, H and E.
            int32_t top = INT32_MIN;
            for (int32_t i = 0; i < o->pointCount; ++i) top = std::max(top, o->scaledY[i]);
            if (c != 'l') {
                EXPECT_EQ(top, ((729 * ppem * 64 / 1000) + 32) & -64) << char(c) << " at " << ppem;
            }
        }
    }
}

}  // namespace
