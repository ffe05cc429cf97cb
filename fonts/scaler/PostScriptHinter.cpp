/*
 * Moves glyph points so that stems cover whole pixels and horizontal edges meet the alignment
 * zones. Stems are collected with AddPostScriptStem while a glyph is read; then the scale, the
 * font values and the outline must be handled in that order, since each step uses results of the
 * one before. Stems are grouped by the point count at which they were declared, and each group
 * gets one map per axis. Applying the maps clears stems and groups, so the same hinter can serve
 * the next glyph.
 */
#include "fonts/scaler/PostScriptHinter.h"

#include "fonts/scaler/ScalerFixed.h"

#include <algorithm>
#include <cstring>

namespace nKRScaler {

namespace {

constexpr int32_t kListStep = 20;
constexpr int32_t kGroupStep = 10;
// One pixel in 26.6, the least width a fitted stem can have.
constexpr int32_t kMinStemWidth = 64;
constexpr int32_t kSnapHalfRange = 16;
// The largest int16 value closes the last segment of a map and the last group, so both searches
// end there.
constexpr int32_t kTopSegment = 0x7FFF;

// Rounds 26.6 to the nearest whole pixel with halves going up: 95 gives 64, 96 gives 128 and -32
// gives 0.
int32_t Round(int32_t v) { return (v + 32) & -64; }

// Makes room for one more stem and must run before each append. It also makes the first
// allocation, since a zeroed list has count and capacity both 0. A stem takes four bytes of edges
// and two for its point count.
void GrowStems(MemoryHandler* handler, HintStemList* list) {
    if (list->count < list->capacity) return;
    const int32_t capacity = list->capacity + kListStep;
    auto* edges = static_cast<int16_t*>(ScalerAlloc(handler, int64_t(capacity) * 4));
    auto* declared = static_cast<int16_t*>(ScalerAlloc(handler, int64_t(capacity) * 2));
    if (list->count) {
        std::memcpy(edges, list->edges, size_t(list->count) * 4);
        std::memcpy(declared, list->declaredAt, size_t(list->count) * 2);
    }
    ScalerFree(handler, list->edges);
    ScalerFree(handler, list->declaredAt);
    list->edges = edges;
    list->declaredAt = declared;
    list->capacity = capacity;
}

void FreeAxisMap(MemoryHandler* handler, HintAxisMap* m) {
    ScalerFree(handler, m->edges);
    ScalerFree(handler, m->fitted);
    ScalerFree(handler, m->segmentTop);
    ScalerFree(handler, m->slope);
    ScalerFree(handler, m->offset);
    *m = {};
}

// Frees the maps inside the groups but keeps the group array and its capacity for reuse.
void ClearGroups(PostScriptHints* h) {
    for (int32_t g = 0; g < h->groupCount; ++g) {
        FreeAxisMap(h->handler, &h->groups[g].x);
        FreeAxisMap(h->handler, &h->groups[g].y);
    }
    h->groupCount = 0;
}

// --- Snap tables ---

int32_t Snap(const HintSnapEntry* table, int32_t count, int32_t width) {
    // Both bounds are inclusive and the first match wins, so a width on a shared bound takes the
    // lower entry. A width outside all ranges is returned unchanged.
    for (int32_t i = 0; i < count; ++i)
        if (width >= table[i].low && width <= table[i].high) return table[i].value;
    return width;
}

// Fills the table with scaled ranges in ascending order of value and returns their number. The
// table needs room for one entry more than kMaxStemSnaps, because the standard width may be added
// to a full set.
int32_t BuildSnapTable(HintSnapEntry* table, const int32_t* widths, int32_t widthCount, int32_t scale,
                       int32_t standard) {
    int32_t count = 0;
    for (int32_t i = 0; i < widthCount && i < kMaxStemSnaps; ++i) {
        const int32_t w = FixedMul(widths[i], scale);
        table[count++] = {w - kSnapHalfRange, w + kSnapHalfRange, w};
    }
    std::sort(table, table + count, [](const HintSnapEntry& a, const HintSnapEntry& b) { return a.value < b.value; });
    // Overlapping neighbours are split halfway between their values. Values 100 and 120 start as
    // 84..116 and 104..136 and end as 84..110 and 110..136. This relies on the sort above.
    for (int32_t i = 1; i < count; ++i)
        if (table[i].low < table[i - 1].high) {
            const int32_t middle = (table[i - 1].value + table[i].value) / 2;
            table[i - 1].high = middle;
            table[i].low = middle;
        }
    const int32_t b = FixedMul(standard, scale);
    if (b <= 0) return count;
    const int32_t r = std::max(Round(b), kMinStemWidth);
    // The range is limited both around the scaled width and around its rounded size. A width of 90
    // rounds to 64 and gives 67..152, where the rounded size sets the top; 100 rounds to 128 and
    // gives 82..170, where it sets the bottom.
    HintSnapEntry entry{std::max(b - 23, r - 46), std::min(b + 70, r + 88), b};
    int32_t kept = 0;
    // Entries whose value lies in the standard range are absorbed and widen it, so later entries
    // are tested against the wider range. The rest are packed to the front in their old order.
    for (int32_t i = 0; i < count; ++i) {
        if (table[i].value >= entry.low && table[i].value <= entry.high) {
            entry.low = std::min(entry.low, table[i].low);
            entry.high = std::max(entry.high, table[i].high);
        } else {
            table[kept++] = table[i];
        }
    }
    count = kept;
    int32_t at = 0;
    while (at < count && table[at].value < entry.value) ++at;
    // Only the lower neighbour's overlap is cut. Where the entry reaches into the one above, the
    // standard width wins because Snap meets it first.
    if (at > 0 && entry.low < table[at - 1].high) entry.low = table[at - 1].high;
    std::memmove(table + at + 1, table + at, size_t(count - at) * sizeof(HintSnapEntry));
    table[at] = entry;
    return count + 1;
}

// --- Fitting ---

int32_t StemWidth(const PostScriptHints* h, bool horizontal, int32_t e1, int32_t e2) {
    // Horizontal stems have their thickness along y, hence the y scale. Snapping before rounding
    // keeps similar stems equal: 94 and 98 alone would round to 64 and 128, but an entry for 96
    // covering both makes each 128.
    int32_t w = FixedMul(e2 - e1, horizontal ? h->yScale : h->xScale);
    w = horizontal ? Snap(h->snapH, h->snapHCount, w) : Snap(h->snapV, h->snapVCount, w);
    return Round(std::max(w, kMinStemWidth));
}

// Rounds the lower edge and adds the width, so a whole-pixel width stays whole. With centre 112
// and width 64 the lower edge is 80, which rounds to 64, and the stem covers 64..128.
void FitCentred(int32_t scale, int32_t e1, int32_t e2, int32_t w, int32_t* f1, int32_t* f2) {
    const int32_t centre = FixedMul((e1 + e2 + 1) / 2, scale);
    *f1 = Round(centre - w / 2);
    *f2 = *f1 + w;
}

// Bottom edges are matched with zone 0 alone and top edges with the zones after it; -1 means no
// zone holds the value.
int32_t ZoneOf(const PostScriptHints* h, int32_t value, bool baseline) {
    for (int32_t z = baseline ? 0 : 1; z < (baseline ? std::min(h->zoneCount, 1) : h->zoneCount); ++z)
        if (value >= h->zones[z].low && value <= h->zones[z].high) return z;
    return -1;
}

void FitHorizontal(const PostScriptHints* h, int32_t e1, int32_t e2, int32_t* f1, int32_t* f2) {
    const int32_t w = StemWidth(h, true, e1, e2);
    const int32_t s1 = FixedMul(e1, h->yScale), s2 = FixedMul(e2, h->yScale);
    const int32_t bottomZone = ZoneOf(h, s1, true);
    const int32_t topZone = ZoneOf(h, s2, false);
    int32_t bottom = 0, top = 0;
    if (bottomZone >= 0) {
        const int32_t flat = h->zones[bottomZone].flat;
        // Unless overshoot is suppressed, the depth below the flat position is rounded separately:
        // with flat 0, an edge at -20 lands on 0 and one at -40 on -64.
        bottom = Round(flat) - (h->suppressOvershoot ? 0 : Round(flat - s1));
    }
    if (topZone >= 0) {
        const int32_t flat = h->zones[topZone].flat;
        const int32_t overshoot = s2 - flat;
        int32_t raise = 0;
        // An overshoot of at least blueShiftScaled but under half a pixel is raised to a full
        // pixel; others are rounded. With blueShiftScaled 10, an overshoot of 5 gives 0, 20 gives
        // 64 and 100 gives 128.
        if (!h->suppressOvershoot)
            raise = (overshoot >= 32 || overshoot < h->blueShiftScaled) ? Round(overshoot) : kPixelOne;
        top = Round(flat) + raise;
    }
    // With one edge in a zone, the other follows from the stem width. With both in zones, both
    // keep their aligned positions and the width is not used.
    if (bottomZone >= 0 && topZone < 0) top = bottom + w;
    if (topZone >= 0 && bottomZone < 0) bottom = top - w;
    if (bottomZone < 0 && topZone < 0) FitCentred(h->yScale, e1, e2, w, &bottom, &top);
    *f1 = bottom;
    *f2 = top;
}

void BuildAxisMap(PostScriptHints* h, bool horizontal, int32_t declaredAt, HintAxisMap* m) {
    const HintStemList& list = horizontal ? h->horizontal : h->vertical;
    const int32_t scale = horizontal ? h->yScale : h->xScale;
    int32_t stems = 0;
    for (int32_t i = 0; i < list.count; ++i) stems += list.declaredAt[i] == declaredAt;
    *m = {};
    // The zeroed map has no segments, which makes MapValue fall back to plain scaling.
    if (stems == 0) return;
    MemoryHandler* handler = h->handler;
    const int32_t edgeCount = 2 * stems;
    m->edges = static_cast<int16_t*>(ScalerAlloc(handler, int64_t(edgeCount) * 2));
    m->fitted = static_cast<int32_t*>(ScalerAlloc(handler, int64_t(edgeCount) * 4));
    int32_t n = 0;
    for (int32_t i = 0; i < list.count; ++i) {
        if (list.declaredAt[i] != declaredAt) continue;
        const int32_t e1 = list.edges[2 * i], e2 = list.edges[2 * i + 1];
        int32_t f1, f2;
        if (horizontal)
            FitHorizontal(h, e1, e2, &f1, &f2);
        else
            FitCentred(scale, e1, e2, StemWidth(h, false, e1, e2), &f1, &f2);
        const int32_t pair[2][2] = {{e1, f1}, {e2, f2}};
        // Insertion keeps the edges ascending, with fitted positions moved alongside, because the
        // segments are built from neighbouring edges.
        for (const auto& p : pair) {
            int32_t j = n++;
            while (j > 0 && m->edges[j - 1] > p[0]) {
                m->edges[j] = m->edges[j - 1];
                m->fitted[j] = m->fitted[j - 1];
                --j;
            }
            m->edges[j] = int16_t(p[0]);
            m->fitted[j] = p[1];
        }
    }
    m->edgeCount = edgeCount;
    // There are at most edgeCount - 1 segments between edges, plus one below and one above, which
    // is the edgeCount + 1 allocated here.
    m->segmentTop = static_cast<int16_t*>(ScalerAlloc(handler, int64_t(edgeCount + 1) * 2));
    m->slope = static_cast<int32_t*>(ScalerAlloc(handler, int64_t(edgeCount + 1) * 4));
    m->offset = static_cast<int32_t*>(ScalerAlloc(handler, int64_t(edgeCount + 1) * 4));
    int32_t count = 0;
    auto add = [&](int32_t top, int32_t slope, int32_t offset) {
        // A segment that continues the same line only extends the previous one.
        if (count > 0 && m->slope[count - 1] == slope && m->offset[count - 1] == offset) {
            m->segmentTop[count - 1] = int16_t(top);
            return;
        }
        m->segmentTop[count] = int16_t(top);
        m->slope[count] = slope;
        m->offset[count] = offset;
        ++count;
    };
    // Below the lowest edge points keep the plain scale, shifted so that this edge meets its
    // fitted position.
    add(m->edges[0], scale, m->fitted[0] - FixedMul(m->edges[0], scale));
    for (int32_t i = 0; i + 1 < edgeCount; ++i) {
        const int32_t d = m->edges[i + 1] - m->edges[i];
        // Coinciding edges span no distance and would make the division below divide by zero.
        if (d == 0) continue;
        // Edges 100 and 180 fitted to 64 and 128 give slope 0.8 and offset -16, so a point at 140
        // maps to 96.
        const int32_t slope = FixedDiv(m->fitted[i + 1] - m->fitted[i], d);
        add(m->edges[i + 1], slope, m->fitted[i] - FixedMul(m->edges[i], slope));
    }
    add(kTopSegment, scale, m->fitted[edgeCount - 1] - FixedMul(m->edges[edgeCount - 1], scale));
    m->segmentCount = count;
}

int32_t MapValue(const HintAxisMap& m, int32_t scale, int32_t v) {
    if (m.segmentCount == 0) return FixedMul(v, scale);
    int32_t s = 0;
    while (s + 1 < m.segmentCount && m.segmentTop[s] < v) ++s;
    return WrapAdd(FixedMul(v, m.slope[s]), m.offset[s]);
}

void AddDeclarationPoint(PostScriptHints* h, int32_t at, int32_t* points, int32_t* count) {
    for (int32_t i = 0; i < *count; ++i)
        if (points[i] == at) return;
    // Inserts in ascending order; duplicates have already returned, so each point count yields one
    // group.
    int32_t j = (*count)++;
    while (j > 0 && points[j - 1] > at) {
        points[j] = points[j - 1];
        --j;
    }
    points[j] = at;
    (void)h;
}

// Makes one group per distinct point count. Stems declared at 0, 0 and 12 give two groups, the
// first ending at point 12 and the second open-ended.
void BuildGroups(PostScriptHints* h) {
    ClearGroups(h);
    const int32_t total = h->horizontal.count + h->vertical.count;
    if (total == 0) return;
    auto* points = static_cast<int32_t*>(ScalerAlloc(h->handler, int64_t(total) * 4));
    int32_t count = 0;
    for (int32_t i = 0; i < h->horizontal.count; ++i) AddDeclarationPoint(h, h->horizontal.declaredAt[i], points, &count);
    for (int32_t i = 0; i < h->vertical.count; ++i) AddDeclarationPoint(h, h->vertical.declaredAt[i], points, &count);
    // Capacity is rounded up to a multiple of ten, so 11 groups get 20 slots. Nothing is copied
    // because ClearGroups has already emptied the old array.
    if (count > h->groupCapacity) {
        const int32_t capacity = ((count + kGroupStep - 1) / kGroupStep) * kGroupStep;
        ScalerFree(h->handler, h->groups);
        h->groups = static_cast<HintGroup*>(ScalerAlloc(h->handler, int64_t(capacity) * sizeof(HintGroup)));
        h->groupCapacity = capacity;
    }
    for (int32_t g = 0; g < count; ++g) {
        HintGroup& group = h->groups[g];
        group.endPoint = g + 1 < count ? points[g + 1] : kTopSegment;
        h->groupCount = g + 1;
        BuildAxisMap(h, false, points[g], &group.x);
        BuildAxisMap(h, true, points[g], &group.y);
    }
    ScalerFree(h->handler, points);
}

}  // namespace

PostScriptHints* CreatePostScriptHints(MemoryHandler* handler, int32_t unitsPerEm) {
    auto* h = static_cast<PostScriptHints*>(ScalerAlloc(handler, sizeof(PostScriptHints)));
    std::memset(static_cast<void*>(h), 0, sizeof(PostScriptHints));
    h->handler = handler;
    h->unitsPerEm = unitsPerEm > 0 ? unitsPerEm : 1000;
    // Matches no real size, so the first call that sets one computes the scales.
    h->xPpem = h->yPpem = -1;
    h->suppressOvershoot = true;
    GrowStems(handler, &h->horizontal);
    GrowStems(handler, &h->vertical);
    return h;
}

void ReleasePostScriptHints(PostScriptHints* h) {
    if (!h) return;
    MemoryHandler* handler = h->handler;
    ClearGroups(h);
    ScalerFree(handler, h->groups);
    for (HintStemList* list : {&h->horizontal, &h->vertical}) {
        ScalerFree(handler, list->edges);
        ScalerFree(handler, list->declaredAt);
    }
    ScalerFree(handler, h);
}

void SetPostScriptHintScale(PostScriptHints* h, int32_t xPpem, int32_t yPpem) {
    if (xPpem == h->xPpem && yPpem == h->yPpem) return;
    h->xPpem = xPpem;
    h->yPpem = yPpem;
    // At 12 pixels per em and 1000 units the scale is 0.768, which takes 700 units to about 537 in
    // 26.6, or 8.4 pixels.
    h->xScale = FixedDiv(xPpem * kPixelOne, h->unitsPerEm);
    h->yScale = FixedDiv(yPpem * kPixelOne, h->unitsPerEm);
}

void AddPostScriptStem(PostScriptHints* h, bool horizontal, int32_t edge1, int32_t edge2, int32_t pointCount) {
    HintStemList* list = horizontal ? &h->horizontal : &h->vertical;
    GrowStems(h->handler, list);
    list->edges[2 * list->count] = int16_t(edge1);
    list->edges[2 * list->count + 1] = int16_t(edge2);
    list->declaredAt[list->count] = int16_t(pointCount);
    list->count++;
}

void DropStemsDeclaredAt(PostScriptHints* h, int32_t pointCount) {
    for (HintStemList* list : {&h->horizontal, &h->vertical}) {
        int32_t kept = 0;
        // Packs the surviving stems in place; kept never passes i, so no unread entry is
        // overwritten.
        for (int32_t i = 0; i < list->count; ++i) {
            if (list->declaredAt[i] == pointCount) continue;
            list->edges[2 * kept] = list->edges[2 * i];
            list->edges[2 * kept + 1] = list->edges[2 * i + 1];
            list->declaredAt[kept++] = list->declaredAt[i];
        }
        list->count = kept;
    }
}

void SetPostScriptFontValues(PostScriptHints* h, const PostScriptFontValues& v) {
    h->blueFuzz = v.blueFuzz;
    h->blueScale = v.blueScale;
    h->blueShift = v.blueShift;
    h->blueShiftScaled = FixedMul(v.blueShift, h->yScale);
    h->zoneCount = 0;
    // Values are taken in pairs and an odd last one is ignored. The first pair is the baseline
    // zone with its flat edge at 0; the others are flat at their bottom value. Both ends are
    // widened by blueFuzz.
    for (int32_t i = 0; i + 1 < v.blueCount && h->zoneCount < kMaxBlueZones; i += 2) {
        const int32_t bottom = v.blueValues[i], top = v.blueValues[i + 1];
        h->zones[h->zoneCount++] = {FixedMul(bottom - v.blueFuzz, h->yScale), FixedMul(top + v.blueFuzz, h->yScale),
                                    i == 0 ? 0 : FixedMul(bottom, h->yScale)};
    }
    // The baseline zone stays first; the others are ordered by position.
    if (h->zoneCount > 2)
        std::sort(h->zones + 1, h->zones + h->zoneCount, [](const HintZone& a, const HintZone& b) { return a.low < b.low; });
    // With blueScale 0.03125 and 2048 units the limit is 64, so overshoot is suppressed at 63
    // pixels per em and allowed at 64.
    h->suppressOvershoot = h->yPpem < FixedMul(v.blueScale, h->unitsPerEm);
    h->stdVW = v.stdVW;
    h->stdHW = v.stdHW;
    h->snapVCount = BuildSnapTable(h->snapV, v.stemSnapV, v.stemSnapVCount, h->xScale, v.stdVW);
    h->snapHCount = BuildSnapTable(h->snapH, v.stemSnapH, v.stemSnapHCount, h->yScale, v.stdHW);
    // Must come last, since building the maps fits the stems with the zones, snap tables and
    // overshoot flag set above.
    BuildGroups(h);
}

void ApplyPostScriptHints(PostScriptHints* h, GlyphOutline* o) {
    const int32_t n = o->pointCount;
    // The phantom points after the outline are scaled without fitting.
    for (int32_t i = n; i < n + kPhantomPointCount; ++i) {
        o->scaledX[i] = FixedMul(o->x[i], h->xScale);
        o->scaledY[i] = FixedMul(o->y[i], h->yScale);
    }
    // Groups count points in charstring order; the outline was reversed after reading.
    ReverseContours(o, OutlineArrays::kFontUnits);
    int32_t g = 0;
    // Points are visited in ascending order, so the group index only moves forward. Points before
    // the first declaration use the first group too.
    for (int32_t i = 0; i < n; ++i) {
        while (g + 1 < h->groupCount && i >= h->groups[g].endPoint) ++g;
        if (h->groupCount == 0) {
            o->scaledX[i] = FixedMul(o->x[i], h->xScale);
            o->scaledY[i] = FixedMul(o->y[i], h->yScale);
        } else {
            o->scaledX[i] = MapValue(h->groups[g].x, h->xScale, o->x[i]);
            o->scaledY[i] = MapValue(h->groups[g].y, h->yScale, o->y[i]);
        }
    }
    ReverseContours(o, OutlineArrays::kScaled);
    ResetPostScriptHints(h);
}

void ResetPostScriptHints(PostScriptHints* h) {
    h->horizontal.count = h->vertical.count = 0;
    ClearGroups(h);
}

}  // namespace nKRScaler
