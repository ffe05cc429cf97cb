/*
 * Runs the choosers for display modes, pixel formats, depth-stencil formats and multisample types,
 * and the rectangle intersection and clipping, against small tables of cases. Formats come from
 * the shared registry and are compared by pointer. The multisample test uses a fake caps object
 * that also records which types were queried, so the path of the search is checked along with its
 * result.
 */
#include "graphics/resources/KRGraphic4ClipStretchRects.h"
#include "graphics/device/KRGraphic4FormatChoosers.h"
#include "graphics/formats/KRGraphic4PixelFormatRegistry.h"
#include "graphics/tests/FakeDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

using namespace nKRGraphic4;
using namespace nKRGraphic4::testing;

// The registry must return the same object each time for a code, or the pointer comparisons in
// these tests would fail.
cIPixelFormat* Format(uint32_t code) { return GetPixelFormatRegistry()->GetPixelFormat(code); }

// The third field is the same for all modes built here, so it cannot decide a tie.
sDisplayMode Mode(uint32_t width, uint32_t height, uint32_t refresh, uint32_t format) {
    return {width, height, 1.0f, refresh, Format(format)};
}

TEST(FindBestDisplayMode, TieBreaksAndLimits) {
    struct Case {
        const char* name;
        std::vector<sDisplayMode> modes;
        size_t winner;  // index in modes; modes.size() for none
    } cases[] = {
        {"smaller area", {Mode(1024, 768, 60, D3DFMT_X8R8G8B8), Mode(800, 600, 60, D3DFMT_X8R8G8B8)}, 1},
        {"smaller width at equal area", {Mode(1200, 800, 60, D3DFMT_X8R8G8B8), Mode(800, 1200, 60, D3DFMT_X8R8G8B8)}, 1},
        {"more bits", {Mode(800, 600, 60, D3DFMT_R5G6B5), Mode(800, 600, 60, D3DFMT_X8R8G8B8)}, 1},
        {"fewer X bits", {Mode(800, 600, 60, D3DFMT_X8R8G8B8), Mode(800, 600, 60, D3DFMT_A8R8G8B8)}, 1},
        {"lower refresh", {Mode(800, 600, 85, D3DFMT_X8R8G8B8), Mode(800, 600, 60, D3DFMT_X8R8G8B8)}, 1},
        {"earlier on a full tie", {Mode(800, 600, 60, D3DFMT_X8R8G8B8), Mode(800, 600, 60, D3DFMT_X8R8G8B8)}, 0},
        {"too small", {Mode(640, 480, 60, D3DFMT_X8R8G8B8), Mode(800, 600, 60, D3DFMT_X8R8G8B8)}, 1},
        {"too few bits", {Mode(800, 600, 60, 27 /* R3G3B2 */)}, 1},
        {"refresh above the limit", {Mode(800, 600, 1001, D3DFMT_X8R8G8B8)}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sDisplayMode out{};
        // A mode needs at least 800 by 600 and 16 bits, so R3G3B2 with its 8 bits is refused, and
        // a refresh of 1001 exceeds the limit of 1000. Area is compared before width: 1200 * 800
        // and 800 * 1200 are both 960000, so there the narrower mode wins.
        const bool found = FindBestDisplayMode(&out, c.modes, 800, 600, 16, 32, 0, 1000);
        EXPECT_EQ(found, c.winner < c.modes.size());
        if (found) {
            EXPECT_EQ(out, c.modes[c.winner]);
        }
    }
}

TEST(FindBestPixelFormat, FewestBitsThenAlphaAsWanted) {
    const std::vector<cIPixelFormat*> formats = {Format(D3DFMT_D24S8), Format(D3DFMT_X8R8G8B8),
                                                 Format(D3DFMT_R5G6B5), Format(D3DFMT_A1R5G5B5)};
    // R5G6B5 and A1R5G5B5 both have 16 bits; with no alpha wanted, the one without alpha wins.
    EXPECT_EQ(FindBestPixelFormat(formats, 16, 0), Format(D3DFMT_R5G6B5));
    EXPECT_EQ(FindBestPixelFormat(formats, 16, 1), Format(D3DFMT_A1R5G5B5));
    // D24S8 is listed first and also has 32 bits, but the colour format is the one chosen.
    EXPECT_EQ(FindBestPixelFormat(formats, 17, 0), Format(D3DFMT_X8R8G8B8));
    // No listed format has 8 alpha bits; A1R5G5B5 has one, and at 16 bits it also misses the
    // minimum of 17.
    EXPECT_EQ(FindBestPixelFormat(formats, 17, 8), nullptr);
    // With alpha wanted, fewer X bits count before fewer alpha bits.
    const std::vector<cIPixelFormat*> alpha = {Format(D3DFMT_X4R4G4B4), Format(D3DFMT_A4R4G4B4),
                                               Format(D3DFMT_A1R5G5B5)};
    // X4R4G4B4 has no alpha and drops out. The other two tie at 16 bits and no X bits, so one
    // alpha bit beats four.
    EXPECT_EQ(FindBestPixelFormat(alpha, 16, 1), Format(D3DFMT_A1R5G5B5));
    // With no alpha wanted, having no alpha bits outweighs the four X bits.
    EXPECT_EQ(FindBestPixelFormat(alpha, 16, 0), Format(D3DFMT_X4R4G4B4));
}

TEST(FindPixelFormatNotBefore, StopsAtTheFormatOrTheFirstAfterIt) {
    std::vector<cIPixelFormat*> sorted = {Format(D3DFMT_R5G6B5), Format(D3DFMT_X8R8G8B8), Format(D3DFMT_A8R8G8B8)};
    // The search relies on the list's order, so the list is sorted with the formats' own
    // comparison.
    std::sort(sorted.begin(), sorted.end(), [](cIPixelFormat* a, cIPixelFormat* b) { return a->IsLess(b, false); });
    EXPECT_EQ(FindPixelFormatNotBefore(sorted, sorted[1]), sorted[1]);
    // A format between two listed ones finds the later one; one after all finds the last.
    std::vector<cIPixelFormat*> gap = {sorted[0], sorted[2]};
    EXPECT_EQ(FindPixelFormatNotBefore(gap, sorted[1]), sorted[2]);
    const std::vector<cIPixelFormat*> first = {sorted[0]};
    EXPECT_EQ(FindPixelFormatNotBefore(first, sorted[2]), sorted[0]);
    // An empty list has no last format to fall back on, so the result is null.
    EXPECT_EQ(FindPixelFormatNotBefore({}, sorted[0]), nullptr);
}

TEST(FindBestDepthStencilFormat, FloatThenDepthThenFewerStencilBits) {
    struct Case {
        const char* name;
        std::vector<uint32_t> codes;
        int32_t minDepth, minStencil;
        bool needFloat;
        uint32_t expected;  // 0: none
    } cases[] = {
        {"more depth", {D3DFMT_D16, D3DFMT_D24S8, D3DFMT_D32}, 16, 0, false, D3DFMT_D32},
        {"fewer stencil bits at equal depth", {D3DFMT_D24S8, D3DFMT_D24X8}, 16, 0, false, D3DFMT_D24X8},
        {"stencil wanted", {D3DFMT_D24X8, D3DFMT_D15S1, D3DFMT_D24S8}, 16, 1, false, D3DFMT_D24S8},
        {"float over integer", {D3DFMT_D24S8, 83}, 16, 0, false, 83},
        {"more depth still beats a float best", {83, D3DFMT_D32}, 16, 0, false, D3DFMT_D32},
        {"float required", {D3DFMT_D32, D3DFMT_D24S8}, 16, 0, true, 0},
        {"colour formats take no part", {D3DFMT_X8R8G8B8}, 0, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<cIPixelFormat*> formats;
        for (uint32_t code : c.codes) formats.push_back(Format(code));
        // D15S1 has a stencil bit but only 15 depth bits, below the minimum of 16, which leaves
        // D24S8. The two rows with 83 show that list order does not protect a float format: it
        // replaces D24S8 when listed later, but gives way to D32 even when listed first. A colour
        // format is refused even with both minimums at 0.
        cIPixelFormat* found = FindBestDepthStencilFormat(formats, c.minDepth, c.minStencil, c.needFloat);
        EXPECT_EQ(found, c.expected ? Format(c.expected) : nullptr);
    }
}

TEST(ChooseMultiSampleType, WalksDownFromTheWantedTypeSkippingTheNonMaskableOne) {
    // The reference in held keeps the fake alive; caps is a plain pointer to reach its test fields
    // and is valid only as long as held is.
    cKRAutoRef<cIDeviceCaps> held = new FakeDeviceCaps;
    auto* caps = static_cast<FakeDeviceCaps*>(held.Get());
    // Types 1 and 2 are supported, with quality capped at 4 and 3. Types without an entry count as
    // unsupported.
    caps->multiSampleQualities = {{1, 4}, {2, 3}};
    // Type 20 lies above the range, so the first query is for 16. The walk then goes down to 2,
    // where quality 7 is cut to 3.
    uint32_t type = 20, quality = 7;
    ChooseMultiSampleType(&type, &quality, caps, nullptr, nullptr);
    EXPECT_EQ(type, 2u);
    EXPECT_EQ(quality, 3u);
    EXPECT_EQ(caps->multiSampleQueries.front(), 16u);
    // Type 1 is the non-maskable type. It is taken when asked for by name, but a walk from a
    // higher type must not land on it.
    EXPECT_EQ(std::count(caps->multiSampleQueries.begin(), caps->multiSampleQueries.end(), 1u), 0);

    struct Case {
        uint32_t type, quality, expectedType, expectedQuality;
    } cases[] = {{1, 9, 1, 4}, {1, 2, 1, 2}, {3, 1, 2, 1}, {8, 0, 2, 0}};
    for (const Case& c : cases) {
        type = c.type;
        quality = c.quality;
        ChooseMultiSampleType(&type, &quality, caps, nullptr, nullptr);
        EXPECT_EQ(type, c.expectedType) << c.type;
        EXPECT_EQ(quality, c.expectedQuality) << c.type;
    }
    // Nothing supported: type 1 falls to 0, others walk down to 0.
    caps->multiSampleQualities.clear();
    for (uint32_t wanted : {1u, 4u}) {
        type = wanted;
        quality = 5;
        ChooseMultiSampleType(&type, &quality, caps, nullptr, nullptr);
        EXPECT_EQ(type, 0u);
        EXPECT_EQ(quality, 0u);
    }
}

TEST(Intersect, TouchingEdgesOverlapInAnEmptyRectangle) {
    struct Case {
        cKRRect a, b;
        bool overlaps;
        cKRRect expected;
    } cases[] = {
        {{0, 0, 10, 10}, {5, 2, 20, 8}, true, {5, 2, 10, 8}},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, true, {10, 0, 10, 10}},  // touching
        {{0, 0, 10, 10}, {11, 0, 20, 10}, false, {}},
        {{0, 0, 10, 10}, {0, -5, 10, -1}, false, {}},
        {{-4, -4, 4, 4}, {-2, -2, 2, 2}, true, {-2, -2, 2, 2}},
    };
    for (const Case& c : cases) {
        // Starting from other values shows that a failed intersection overwrites the old contents
        // with the default rectangle.
        cKRRect out{1, 2, 3, 4};
        // Sharing the edge x = 10 counts as an overlap of zero width, while a gap such as 10
        // against 11 does not.
        EXPECT_EQ(out.Intersect(c.a, c.b), c.overlaps);
        EXPECT_EQ(out, c.expected);
    }
}

TEST(ClipStretchRects, ClipsTheSourceInProportion) {
    struct Case {
        const char* name;
        cKRRect destination, clip, source, bounds;
        bool result;
        cKRRect destinationAfter, sourceAfter;
    } cases[] = {
        // A source twice the destination's size loses twice the width the clip removes.
        {"clip left half", {0, 0, 20, 10}, {10, 0, 100, 100}, {0, 0, 40, 20}, {0, 0, 100, 100}, true,
         {10, 0, 20, 10}, {20, 0, 40, 20}},
        {"source bounded", {0, 0, 20, 20}, {0, 0, 100, 100}, {-10, 0, 10, 20}, {0, 0, 100, 100}, true,
         {10, 0, 20, 20}, {0, 0, 10, 20}},
        {"no overlap", {0, 0, 10, 10}, {20, 20, 30, 30}, {0, 0, 10, 10}, {0, 0, 10, 10}, false, {0, 0, 10, 10},
         {0, 0, 10, 10}},
        {"touching clip leaves nothing", {0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 10, 10}, {0, 0, 10, 10}, false,
         {0, 0, 10, 10}, {0, 0, 10, 10}},
        {"source outside its bounds", {0, 0, 10, 10}, {0, 0, 10, 10}, {20, 0, 30, 10}, {0, 0, 10, 10}, false,
         {0, 0, 10, 10}, {20, 0, 30, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cKRRect destination = c.destination, source = c.source;
        // In "source bounded" the source's left edge moves from -10 to 0, losing 10 of its 20
        // columns. The scale is 1, so the destination loses 10 columns too and starts at 10. A
        // touching clip returns false here, unlike in Intersect, because no area would be left to
        // copy. On false both rectangles must keep their original values.
        EXPECT_EQ(ClipStretchRects(destination, c.clip, source, c.bounds), c.result);
        EXPECT_EQ(destination, c.destinationAfter);
        EXPECT_EQ(source, c.sourceAfter);
    }
}

}  // namespace
